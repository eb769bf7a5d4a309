/*
 * Moves a receiver's configured DV timings to those its source sends, with a query, a read and a
 * set on the node's current input, and reports true when that set succeeded.
 */
#include "capture/media/gst/v4l2/DvTimings.h"

#include <linux/videodev2.h>

#include "capture/media/gst/v4l2/V4l2Inputs.h"

namespace media::gst {
namespace {

// 1080p50 and 1080p60 share their active size and a 148.5 MHz pixel clock, so only the blanking,
// 528 against 88 pixels of horizontal front porch, tells them apart.
bool SameTimings(const v4l2_bt_timings& a, const v4l2_bt_timings& b) {
    return a.width == b.width && a.height == b.height && a.interlaced == b.interlaced &&
           a.pixelclock == b.pixelclock && a.hfrontporch == b.hfrontporch && a.hsync == b.hsync &&
           a.hbackporch == b.hbackporch && a.vfrontporch == b.vfrontporch && a.vsync == b.vsync &&
           a.vbackporch == b.vbackporch;
}

}  // namespace

bool FollowDvTimings(V4l2Device& node) {
    const std::optional<v4l2_input> input = ReadCurrentInput(node);
    if (!input || (input->capabilities & V4L2_IN_CAP_DV_TIMINGS) == 0) return false;
    v4l2_dv_timings received{};
    v4l2_dv_timings current{};
    if (node.Ioctl(VIDIOC_QUERY_DV_TIMINGS, &received) != 0 ||
        node.Ioctl(VIDIOC_G_DV_TIMINGS, &current) != 0 || received.type != V4L2_DV_BT_656_1120)
        return false;
    if (current.type == V4L2_DV_BT_656_1120 && SameTimings(received.bt, current.bt)) return false;
    return node.Ioctl(VIDIOC_S_DV_TIMINGS, &received) == 0;
}

}  // namespace media::gst
