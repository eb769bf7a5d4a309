// The hand-off of frames from the streaming thread to the user-interface thread: newest frame
// wins, at most one repaint request in flight, nothing kept once the stream has failed.
#include <gtest/gtest.h>

#include "capture/media/gst/graph/FrameStore.h"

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

    EXPECT_TRUE(store.Put(a.get(), 100, nullptr));   // posts a request
    EXPECT_FALSE(store.Put(b.get(), 200, nullptr));  // one is in flight already
    FrameStore::Frame frame = store.Latest();
    EXPECT_EQ(frame.sample.get(), b.get());
    EXPECT_EQ(frame.captureTime, 200u);
    const auto sequence = frame.sequence;
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(a.get()), 1);  // the older frame is let go

    store.RepaintRequestHandled();
    EXPECT_TRUE(store.Put(c.get(), 300, nullptr));  // the next frame posts again
    EXPECT_GT(store.Latest().sequence, sequence);
}

TEST(FrameStore, AFailedStreamKeepsNoFrameUntilReset) {
    FrameStore store;
    const GstSampleRef a = NewSample();
    ASSERT_TRUE(store.Put(a.get(), 100, nullptr));
    store.Fail();
    EXPECT_EQ(store.Latest().sample, nullptr);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(a.get()), 1);
    store.RepaintRequestHandled();
    EXPECT_FALSE(store.Put(a.get(), 200, nullptr));  // late frames of the failed stream
    EXPECT_EQ(store.Latest().sample, nullptr);

    store.Reset();
    EXPECT_TRUE(store.Put(a.get(), 300, nullptr));
    EXPECT_EQ(store.Latest().sample.get(), a.get());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gst_init(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
