// The video inputs of a V4L2 device node, and their selection.
#pragma once

#include <string>
#include <vector>

#include "capture/media/gst/devices/CaptureDevice.h"

namespace media::gst {
// The node's inputs (VIDIOC_ENUMINPUT); empty when the node cannot be opened or lists none.
std::vector<DeviceInput> ListV4l2Inputs(const std::string& nodePath);
// VIDIOC_S_INPUT; drivers refuse it while the node streams. False when refused.
bool SelectV4l2Input(const std::string& nodePath, int input);
}  // namespace media::gst
