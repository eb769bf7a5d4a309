// The video inputs of a V4L2 device node, and their selection.
#pragma once

#include <string>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"
#include "capture/media/gst/v4l2/V4l2Node.h"

struct v4l2_input;

namespace media::gst {
// The connector type of an input from what its driver says: a tuner is a tuner; else the connector
// its name names; else a camera-type input with neither an analogue standard nor digital video
// timings is a camera sensor; anything else is of unknown kind, and never composite.
PhysicalConnectorType ConnectorTypeOfInput(const v4l2_input& input);
// The node's inputs (VIDIOC_ENUMINPUT); empty when the node cannot be opened or lists none.
std::vector<DeviceInput> ListV4l2Inputs(const V4l2Node& node);
// VIDIOC_S_INPUT; drivers refuse it while the node streams. False when refused.
bool SelectV4l2Input(const V4l2Node& node, int input);
}  // namespace media::gst
