// The video inputs of a V4L2 device node, and their selection.
#pragma once

#include <linux/videodev2.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"
#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {
// An input's name as its driver gives it: up to the field's 32 bytes, with or without an ending
// zero.
std::string InputName(const v4l2_input& input);
// The connector type of an input from what its driver says: a tuner is a tuner; else the connector
// its name names; else a camera-type input with neither an analogue standard nor digital video
// timings is a camera sensor; anything else is of unknown kind, and never composite.
PhysicalConnectorType ConnectorTypeOfInput(const v4l2_input& input);
// The node's inputs (VIDIOC_ENUMINPUT) up to the driver's first error, or 64 for a driver that
// never ends its list; empty when the node lists none.
std::vector<DeviceInput> ListV4l2Inputs(V4l2Device& node);
// The input the node is on (VIDIOC_G_INPUT), as VIDIOC_ENUMINPUT describes it; none when the
// driver answers neither.
std::optional<v4l2_input> ReadCurrentInput(V4l2Device& node);
// VIDIOC_S_INPUT; drivers refuse it while the node streams. False when refused.
bool SelectV4l2Input(V4l2Device& node, int input);
}  // namespace media::gst
