// The device the user chose (-d): the listing puts it first, so that the camera object, which
// opens device 0, opens it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"

namespace media::gst {

// What the opening of a chosen device that matches nothing says.
inline constexpr const char* kNoSuchDevice = "no such video capture device";

// Sets the device asked for (empty: none). Any thread.
void SetChosenDevice(std::string wanted);
std::string ChosenDevice();

// devices with the first one that wanted names moved to the front, the others in their order:
//   - a number N names the node /dev/videoN;
//   - otherwise a device whose path is wanted, or the same file through a link
//     (/dev/v4l/by-id/...), else one whose name (its description, else its friendly name) or
//     friendly name is wanted.
// When none matches, a device named after what was asked for (/dev/videoN for a number) comes
// first, offering nothing and failing its opening with kNoSuchDevice. Empty wanted: unchanged.
std::vector<CaptureDevicePtr> PutDeviceFirst(std::vector<CaptureDevicePtr> devices,
                                             std::string_view wanted);

// PutDeviceFirst with the chosen device.
std::vector<CaptureDevicePtr> PutChosenDeviceFirst(std::vector<CaptureDevicePtr> devices);

// Whether device is the stand-in PutDeviceFirst puts first when nothing matches.
bool IsMissingDevice(const CaptureDevice& device);

}  // namespace media::gst
