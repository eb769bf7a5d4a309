// The hand-off of frames from the streaming thread to the user-interface thread: newest frame
// wins, at most one repaint request in flight, nothing kept once the stream has failed, and the
// newest frame's arrival for the stall watch.
#include <gtest/gtest.h>

#include <vector>

#include "capture/media/gst/picture/FrameStore.h"
#include "capture/media/gst/picture/ShownFrames.h"

namespace {

using media::gst::FrameStore;
using media::gst::GstSampleRef;

GstSampleRef NewSample() {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 16, nullptr);
    GstSampleRef sample(gst_sample_new(buffer, nullptr, nullptr, nullptr));
    gst_buffer_unref(buffer);
    return sample;
}

TEST(FrameStore, TheNewestFrameWinsAndOneRepaintRequestIsInFlight) {
    FrameStore store;
    EXPECT_EQ(store.Latest().sample, nullptr);
    const GstSampleRef a = NewSample(), b = NewSample(), c = NewSample();

    EXPECT_EQ(store.LastArrival(), FrameStore::Clock::time_point{});
    const auto before = FrameStore::Clock::now();
    const auto first = store.Put(a.get(), 100, nullptr);
    EXPECT_NE(first, 0u);
    EXPECT_GE(store.LastArrival(), before);
    EXPECT_TRUE(store.TakeRepaintRequest());  // posts a request
    EXPECT_GT(store.Put(b.get(), 200, nullptr), first);
    EXPECT_FALSE(store.TakeRepaintRequest());  // one is in flight already
    FrameStore::Frame frame = store.Latest();
    EXPECT_EQ(frame.sample.get(), b.get());
    EXPECT_EQ(frame.captureTime, 200u);
    const auto sequence = frame.sequence;
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(a.get()), 1);  // the older frame is let go

    store.RepaintRequestHandled();
    store.Put(c.get(), 300, nullptr);
    EXPECT_TRUE(store.TakeRepaintRequest());  // the next frame posts again
    EXPECT_GT(store.Latest().sequence, sequence);
}

TEST(FrameStore, AFailedStreamKeepsNoFrameUntilReset) {
    FrameStore store;
    const GstSampleRef a = NewSample();
    ASSERT_NE(store.Put(a.get(), 100, nullptr), 0u);
    store.Fail();
    EXPECT_EQ(store.Latest().sample, nullptr);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(a.get()), 1);
    store.RepaintRequestHandled();
    EXPECT_EQ(store.Put(a.get(), 200, nullptr), 0u);  // late frames of the failed stream
    EXPECT_FALSE(store.TakeRepaintRequest());
    EXPECT_EQ(store.Latest().sample, nullptr);

    store.Reset();
    EXPECT_EQ(store.LastArrival(), FrameStore::Clock::time_point{});
    EXPECT_NE(store.Put(a.get(), 300, nullptr), 0u);
    EXPECT_TRUE(store.TakeRepaintRequest());
    EXPECT_EQ(store.Latest().sample.get(), a.get());
}

// Two threads show frames (the streaming thread's put, a paint on the user-interface thread): each
// frame counts once, and a paint of a frame older than one already put does not count at all.
TEST(ShownFrames, EachFrameCountsOnceAndAnOlderOneNotAtAll) {
    media::gst::ShownFrames shown;
    std::vector<std::uint64_t> heard;
    shown.SetListener([&](std::uint64_t frames, std::int64_t) { heard.push_back(frames); });
    GstClock* clock = gst_system_clock_obtain();
    const GstClockTime now = gst_clock_get_time(clock);
    shown.Count(1, clock, now - 5 * GST_MSECOND);  // put
    shown.Count(1, clock, now);                    // then painted on an expose
    shown.Count(3, clock, now);
    shown.Count(2, nullptr, GST_CLOCK_TIME_NONE);  // a paint that took frame 2 before 3 came
    EXPECT_EQ(shown.Frames(), 2u);
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_GT(shown.LastLatencyNs(), 0);
    gst_object_unref(clock);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gst_init(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
