// What the command line chooses for the media layer: main fills it, and the media classes'
// registration (Register.h) hands it to every device enumerator the camera object creates.
#pragma once

#include <string>

namespace media {

struct Options {
    // -d: the device every listing puts first, so that device 0, the one the camera object opens,
    // is it: a number N (the node /dev/videoN), a node path or a link to one, or a device name as
    // ListVideoDevices gives it. Empty: the listing's own order. When nothing matches, the first
    // entry is a device whose opening fails, with one line naming what was asked for.
    std::string device;
};

}  // namespace media
