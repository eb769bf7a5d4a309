// Why a device's stream failed, as the device itself tells it: asked by the graph right after a
// failed start or a lost stream, while the node still shows what happened.
#pragma once

#include <string>

namespace media::gst {

struct FailureCause {
    // In the program's words ("the device was unplugged", "VIDIOC_STREAMON: Invalid argument");
    // empty when the device knows nothing better than GStreamer's message.
    std::string text;
    // The device is gone (unplugged): the graph watches for its return.
    bool gone = false;
};

}  // namespace media::gst
