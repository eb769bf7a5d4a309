// A digital input (HDMI, DVI, SDI) whose source has changed its timings: the receiver follows them.
#pragma once

#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {

// On the node's current input, when it takes DV timings: asks what the source sends
// (VIDIOC_QUERY_DV_TIMINGS) and, when that differs from the timings the receiver is set to, sets
// them (VIDIOC_S_DV_TIMINGS), so that the node's format follows the new signal. True when it set
// new timings. Nothing for other inputs, and nothing while another handle streams the node.
bool FollowDvTimings(V4l2Device& node);

}  // namespace media::gst
