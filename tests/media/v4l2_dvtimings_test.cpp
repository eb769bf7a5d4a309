// A digital input whose source changed its timings: the receiver is set to what the source sends,
// only on an input that takes DV timings, only when they differ, and never when the driver cannot
// tell; over a scripted node.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <vector>

#include "capture/media/gst/v4l2/DvTimings.h"
#include "tests/media/ScriptedV4l2Device.h"

namespace media::gst {
namespace {

// Builds progressive timings from the active size, the pixel clock and the blanking, horizontal
// values first and vertical after them.
v4l2_dv_timings Bt(__u32 width, __u32 height, __u64 pixelClock, __u32 hFrontPorch, __u32 hSync,
                   __u32 hBackPorch, __u32 vFrontPorch, __u32 vSync, __u32 vBackPorch) {
    // Zeroed first, so that interlaced, flags and the other fields not set below are 0 and two
    // calls with equal arguments give equal timings.
    v4l2_dv_timings t{};
    t.type = V4L2_DV_BT_656_1120;
    t.bt.width = width;
    t.bt.height = height;
    t.bt.pixelclock = pixelClock;
    t.bt.hfrontporch = hFrontPorch;
    t.bt.hsync = hSync;
    t.bt.hbackporch = hBackPorch;
    t.bt.vfrontporch = vFrontPorch;
    t.bt.vsync = vSync;
    t.bt.vbackporch = vBackPorch;
    return t;
}

// CEA-861 modes.
const v4l2_dv_timings k1080p60 = Bt(1920, 1080, 148500000, 88, 44, 148, 4, 5, 36);
// The 60 Hz clock times 1000/1001. The whole frame is 2200x1125 with blanking, so 148500000 /
// 2475000 is 60 Hz and 148351648 / 2475000 is about 59.94 Hz. Only the clock tells the two modes
// apart.
const v4l2_dv_timings k1080p5994 = Bt(1920, 1080, 148351648, 88, 44, 148, 4, 5, 36);
// 1650x750 with blanking: 74250000 / 1237500 gives 60 Hz.
const v4l2_dv_timings k720p60 = Bt(1280, 720, 74250000, 110, 40, 220, 5, 5, 20);

// Takes its argument by value, as the next two helpers do, so the shared constants stay as they
// are.
v4l2_dv_timings Interlaced(v4l2_dv_timings t) {
    t.bt.interlaced = 1;
    return t;
}
v4l2_dv_timings WithFlags(v4l2_dv_timings t, __u32 flags) {
    t.bt.flags = flags;
    return t;
}
v4l2_dv_timings OfAnotherType(v4l2_dv_timings t) {
    t.type = 1;  // not BT.656/1120, the one type V4L2 defines
    return t;
}

using Requests = std::vector<unsigned long>;
// The three lists are the exact ioctls, in order, for each depth the follower may reach. This one
// ends once the input is found not to take DV timings.
const Requests kLooked = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT};
// The source's timings are asked for before the receiver's own; nothing is set when they agree or
// cannot be compared.
const Requests kCompared = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERY_DV_TIMINGS,
                            VIDIOC_G_DV_TIMINGS};
const Requests kSet = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERY_DV_TIMINGS,
                       VIDIOC_G_DV_TIMINGS, VIDIOC_S_DV_TIMINGS};

// Leaves out flags and blanking. For the row with other flags it is therefore the request list,
// not this check, that shows nothing was set.
bool SameMode(const v4l2_dv_timings& a, const v4l2_dv_timings& b) {
    return a.type == b.type && a.bt.width == b.bt.width && a.bt.height == b.bt.height &&
           a.bt.pixelclock == b.bt.pixelclock && a.bt.interlaced == b.bt.interlaced;
}

// Each row checks three things: the result, the ioctls issued and the timings the node ends with.
// A refused set needs all three: with EBUSY the requests equal the full list, yet the result is
// false and the node keeps 720p.
TEST(FollowDvTimings, SetsWhatTheSourceSendsWhenItDiffers) {
    const v4l2_input hdmi = Input("HDMI 0", V4L2_INPUT_TYPE_CAMERA, 0, V4L2_IN_CAP_DV_TIMINGS);
    const v4l2_input svideo = Input("S-Video 0", V4L2_INPUT_TYPE_CAMERA, 0xffffff, V4L2_IN_CAP_STD);
    struct Case {
        const char* what;
        v4l2_input input;
        // What the source sends, then what the receiver is set to at the start.
        v4l2_dv_timings received, current;
        // Maps an ioctl to the errno the node answers it with; an empty map refuses nothing.
        std::map<unsigned long, int> refused;
        bool followed;
        Requests requests;
        v4l2_dv_timings after;
    } const cases[] = {
        {"720p to 1080p", hdmi, k1080p60, k720p60, {}, true, kSet, k1080p60},
        {"60 to 59.94 Hz", hdmi, k1080p5994, k1080p60, {}, true, kSet, k1080p5994},
        {"progressive to interlaced",
         hdmi,
         Interlaced(k1080p60),
         k1080p60,
         {},
         true,
         kSet,
         Interlaced(k1080p60)},
        {"the receiver set to timings of no known type",
         hdmi,
         k720p60,
         OfAnotherType(k720p60),
         {},
         true,
         kSet,
         k720p60},
        {"the same timings", hdmi, k1080p60, k1080p60, {}, false, kCompared, k1080p60},
        {"the same timings, other flags",
         hdmi,
         WithFlags(k1080p60, V4L2_DV_FL_IS_CE_VIDEO),
         k1080p60,
         {},
         false,
         kCompared,
         k1080p60},
        {"a source of no known type",
         hdmi,
         OfAnotherType(k1080p60),
         k720p60,
         {},
         false,
         kCompared,
         k720p60},
        {"no signal",
         hdmi,
         k1080p60,
         k720p60,
         {{VIDIOC_QUERY_DV_TIMINGS, ENOLINK}},
         false,
         {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERY_DV_TIMINGS},
         k720p60},
        {"no lock",
         hdmi,
         k1080p60,
         k720p60,
         {{VIDIOC_QUERY_DV_TIMINGS, ENOLCK}},
         false,
         {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERY_DV_TIMINGS},
         k720p60},
        {"timings not read back",
         hdmi,
         k1080p60,
         k720p60,
         {{VIDIOC_G_DV_TIMINGS, ENOTTY}},
         false,
         kCompared,
         k720p60},
        {"another handle streams",
         hdmi,
         k1080p60,
         k720p60,
         {{VIDIOC_S_DV_TIMINGS, EBUSY}},
         false,
         kSet,
         k720p60},
        {"an analogue input", svideo, k1080p60, k720p60, {}, false, kLooked, k720p60},
        {"no current input",
         hdmi,
         k1080p60,
         k720p60,
         {{VIDIOC_G_INPUT, ENOTTY}},
         false,
         {VIDIOC_G_INPUT},
         k720p60},
    };
    for (const Case& c : cases) {
        // A new node for each row, so its request log holds only this row's calls.
        ScriptedV4l2Device node;
        node.inputs.entries = {c.input};
        node.receivedTimings = c.received;
        node.timings = c.current;
        node.refused = c.refused;
        EXPECT_EQ(FollowDvTimings(node), c.followed) << c.what;
        EXPECT_EQ(node.requests, c.requests) << c.what;
        // Where nothing should be followed, the expected timings are the ones the node started
        // with.
        EXPECT_TRUE(SameMode(node.timings, c.after)) << c.what;
    }
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
