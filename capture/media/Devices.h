// The video capture devices as the command line shows them, and the one the user chose.
#pragma once

#include <string>
#include <vector>

namespace media {

// The line (without "ccdview: ") said when there is no video capture device at all: by an opening
// that found none, and by the listing.
inline constexpr const char kNoVideoDevice[] = "no video capture device found";

// The device every listing of the camera object puts first from now on (so that it is the one
// opened): a number N (the node /dev/videoN), a node path, or a device name as ListVideoDevices
// gives it. Empty: the listing's own order. When nothing matches, the first entry is a device
// whose opening fails, with one line naming what was asked for.
void ChooseVideoDevice(std::string device);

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

// Initialises GStreamer when needed and lists the devices as the camera object would now.
DeviceListing ListVideoDevices();

}  // namespace media
