// The device the user chose (-d, media::Options): the listing puts it first, so that the camera
// object, which opens device 0, opens it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"

namespace media::gst {

// What the opening of a chosen device that matches nothing says.
inline constexpr const char* kNoSuchDevice = "no such video capture device";

// devices with the first one that wanted names moved to the front, the others in their order:
//   - a number N names the node /dev/videoN;
//   - otherwise a device whose path is wanted, or the same file through a link
//     (/dev/v4l/by-id/...), else one whose name (its description, else its friendly name) or
//     friendly name is wanted.
// When none matches, a device named after what was asked for (/dev/videoN for a number) comes
// first, offering nothing and failing its opening with kNoSuchDevice. Empty wanted: unchanged.
std::vector<CaptureDevicePtr> PutDeviceFirst(std::vector<CaptureDevicePtr> devices,
                                             std::string_view wanted);

// Whether device is the stand-in PutDeviceFirst puts first when nothing matches.
bool IsMissingDevice(const CaptureDevice& device);

// The name the camera object labels a device with: its description, else its friendly name.
const std::string& ShownName(const DeviceProperties& properties);

}  // namespace media::gst
