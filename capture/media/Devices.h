// The video capture devices as the command line shows them.
#pragma once

#include <string>
#include <vector>

#include "capture/media/Options.h"

namespace media {

// The line (without "ccdview: ") said when there is no video capture device at all: by an opening
// that found none, and by the listing.
inline constexpr const char kNoVideoDevice[] = "no video capture device found";

struct ListedDevice {
    std::string name;  // as the camera object labels the device (its description, else its name)
    std::string node;  // its node (/dev/video0) or other path
};

struct DeviceListing {
    std::vector<ListedDevice> devices;  // in the camera object's order
    // When the chosen device is none of them: the line its opening prints (made safe for a
    // terminal, without the "ccdview: " prefix), and devices is empty.
    std::string failure;
};

// Initialises GStreamer when needed and lists the devices as the camera object would now, with
// the device options.device chooses first.
DeviceListing ListVideoDevices(const Options& options);

}  // namespace media
