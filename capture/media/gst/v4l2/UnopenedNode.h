// Capture nodes the device monitor could not list because this user may not open them (a node of
// mode 0600 owned by another user, a "video" group the user is not in). Listed all the same, so
// that opening the camera says why it fails instead of finding no camera; and taken as they are
// at each listing, so that one made readable since previews.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"

namespace media::gst {

// The /dev/videoN nodes of /sys/class/video4linux that are the first node of their device (where
// a driver puts its capture node) and are not among listed: one that cannot be opened is a device
// that fails to open with the reason (errno text), named as the driver names the node; one that
// opens now and captures video (this user was refused it when it appeared) is the real camera a
// probe finds there, without the bus path and serial number udev gives.
std::vector<CaptureDevicePtr> ListUnopenedNodes(const std::set<std::string>& listed);

// The number N of /dev/videoN, or -1 for any other path.
int VideoNodeNumber(const std::string& path);

}  // namespace media::gst
