// Virtual cameras that are slow to start (delay=) or stop delivering (stall=): the frames a sink
// receives, with their timestamps, and that such a camera leaves PLAYING at once while it holds
// its frames back; and a camera that cycles frames it drew once (cache=) streams as a live one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/virtual/TestCameraConfig.h"
#include "capture/media/gst/virtual/VirtualCamera.h"

namespace media::gst {
namespace {

// Generous: only a broken camera takes this long.
constexpr auto kPatience = std::chrono::seconds(20);

bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The virtual camera that `text` describes, streaming into a fakesink that records the timestamp
// of every frame it receives.
class CameraStream {
  public:
    explicit CameraStream(const std::string& text)
        : pipeline_(AdoptElement(gst_pipeline_new(nullptr))) {
        const TestCameraList list = ParseTestCameras(text);
        if (list.cameras.size() != 1) {
            ADD_FAILURE() << "not one camera: " << text;
            return;
        }
        VirtualCamera camera(list.cameras.front(), 0);
        std::string error;
        GstElementRef source = camera.CreateSourceElement(std::nullopt, 0, error);
        if (source == nullptr) {
            ADD_FAILURE() << error;
            return;
        }
        // The fakesink takes the frames as they come, raw or JPEG, on the camera's own thread.
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(&CameraStream::OnHandoff), this);
        gst_bin_add_many(GST_BIN(pipeline_.get()), source.get(), sink, nullptr);
        gst_element_link(source.get(), sink);
        playing_ =
            gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    ~CameraStream() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }
    CameraStream(const CameraStream&) = delete;
    CameraStream& operator=(const CameraStream&) = delete;

    bool Playing() const { return playing_; }

    // The timestamps of the frames received so far, in milliseconds.
    std::vector<double> Frames() {
        const std::lock_guard lock(mutex_);
        return frames_;
    }
    // The bytes of the frames received so far.
    std::vector<std::string> Pictures() {
        const std::lock_guard lock(mutex_);
        return pictures_;
    }
    bool WaitForFrames(size_t count) {
        return WaitUntil([&] { return Frames().size() >= count; });
    }

    // The pipeline's running time now, in milliseconds: how far the live camera has got.
    double RunningMs() {
        const GstObjectRef<GstClock> clock(gst_element_get_clock(pipeline_.get()));
        if (clock == nullptr) return 0;
        const GstClockTime now = gst_clock_get_time(clock.get());
        return double(GST_CLOCK_DIFF(gst_element_get_base_time(pipeline_.get()), now)) /
               GST_MSECOND;
    }

    // Whether an error came on the bus within the patience.
    bool WaitForError() {
        const GstObjectRef<GstBus> bus(gst_element_get_bus(pipeline_.get()));
        const GstMessageRef message(gst_bus_timed_pop_filtered(
            bus.get(), std::chrono::duration_cast<std::chrono::nanoseconds>(kPatience).count(),
            GST_MESSAGE_ERROR));
        return message != nullptr;
    }

    // Takes the pipeline to NULL on a thread of its own; true when that returned within the
    // patience (a camera that held a streaming thread would hang it).
    bool StopsPromptly() {
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        std::thread([pipeline = RefObject(pipeline_.get()), stopped] {
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
            *stopped = true;
        }).detach();
        return WaitUntil([&] { return stopped->load(); });
    }

  private:
    static void OnHandoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer self) {
        auto* stream = static_cast<CameraStream*>(self);
        const std::lock_guard lock(stream->mutex_);
        stream->frames_.push_back(double(GST_BUFFER_PTS(buffer)) / GST_MSECOND);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            stream->pictures_.emplace_back(reinterpret_cast<const char*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }

    GstElementRef pipeline_;
    bool playing_ = false;
    std::mutex mutex_;
    std::vector<double> frames_;
    std::vector<std::string> pictures_;
};

struct GapCase {
    const char* name;
    const char* camera;
    int delayMs;     // the first frame's timestamp is at least this
    int stallAfter;  // frames before the gap; -1: none
    int stallMs;     // the gap between that frame and the next is at least this
};

void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.camera;
}

class SlowCamera : public testing::TestWithParam<GapCase> {};

// A live camera's first frame is stamped at about 0 running time, so delay= shows in the first
// frame delivered; a stall shows as the gap between two frames' timestamps, and frames come again
// after it.
TEST_P(SlowCamera, HoldsItsFramesBackForTheTimeSetThenDelivers) {
    const GapCase& c = GetParam();
    CameraStream stream(c.camera);
    ASSERT_TRUE(stream.Playing());
    const size_t enough = size_t(std::max(c.stallAfter, 0)) + 5;
    ASSERT_TRUE(stream.WaitForFrames(enough));
    const std::vector<double> frames = stream.Frames();
    EXPECT_GE(frames.front(), c.delayMs);
    for (size_t i = 1; i < enough; ++i) {
        const double gap = frames[i] - frames[i - 1];
        if (int(i) == c.stallAfter)
            EXPECT_GE(gap, c.stallMs) << "frame " << i;
        else
            EXPECT_LT(gap, c.stallMs) << "frame " << i << " comes after a gap of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SlowCamera,
    testing::Values(GapCase{"Stall", "fps=100,sizes=64x48,stall=5+400", 0, 5, 400},
                    GapCase{"StallJpeg", "fps=100,sizes=64x48,format=MJPG,stall=5+400", 0, 5, 400},
                    GapCase{"Delay", "fps=100,sizes=64x48,delay=400", 400, -1, 400},
                    GapCase{"DelayThenStall", "fps=100,sizes=64x48,delay=200,stall=3+300", 200, 3,
                            300},
                    GapCase{"StallCached", "fps=100,sizes=64x48,cache=3,stall=5+400", 0, 5, 400},
                    // A stall before the first frame is one more delay.
                    GapCase{"StallAtStart", "fps=100,sizes=64x48,stall=0+300", 300, -1, 300}),
    [](const auto& info) { return std::string(info.param.name); });

struct HeldCase {
    const char* name;
    const char* camera;
    size_t frames;  // delivered before it holds back every frame
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.camera;
}

class HeldCamera : public testing::TestWithParam<HeldCase> {};

// No frame after the count while the camera goes on (its running time well past where 100 more
// would have come), no error; and it stops at once, holding its frames back.
TEST_P(HeldCamera, DeliversNoMoreFramesAndStopsAtOnce) {
    const HeldCase& c = GetParam();
    CameraStream stream(c.camera);
    ASSERT_TRUE(stream.Playing());
    ASSERT_TRUE(stream.WaitForFrames(c.frames));
    const double from = stream.Frames().empty() ? 0 : stream.Frames().back();
    ASSERT_TRUE(WaitUntil([&] { return stream.RunningMs() > from + 1000; }));
    EXPECT_EQ(stream.Frames().size(), c.frames);
    EXPECT_TRUE(stream.StopsPromptly());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, HeldCamera,
    testing::Values(HeldCase{"StallForGood", "fps=100,sizes=64x48,stall=5", 5},
                    HeldCase{"LongDelay", "fps=100,sizes=64x48,delay=60000", 0},
                    HeldCase{"InALongStall", "fps=100,sizes=64x48,stall=3+60000", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// fail=frames:N counts the frames delivered, not those held back: the error comes after N frames
// with the stall between them.
TEST(StallingCamera, FailsAfterTheFramesItDelivered) {
    CameraStream stream("fps=100,sizes=64x48,stall=3+300,fail=frames:6");
    ASSERT_TRUE(stream.Playing());
    ASSERT_TRUE(stream.WaitForError());
    const std::vector<double> frames = stream.Frames();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_GE(frames[3] - frames[2], 300);
}

class CachedCamera : public testing::TestWithParam<const char*> {};

// Frames keep coming past the cache, one interval apart on their timestamps; the pictures are the
// cache's few, in turn: the ball moves from one to the next and is back after a cycle.
TEST_P(CachedCamera, CyclesItsFramesLiveAtItsRate) {
    constexpr size_t kCache = 3;
    CameraStream stream(std::string("fps=100,sizes=64x48,pattern=ball,cache=3,") + GetParam());
    ASSERT_TRUE(stream.Playing());
    ASSERT_TRUE(stream.WaitForFrames(4 * kCache));
    const std::vector<double> frames = stream.Frames();
    const std::vector<std::string> pictures = stream.Pictures();
    ASSERT_GE(pictures.size(), 4 * kCache);
    for (size_t i = 1; i < 4 * kCache; ++i) {
        EXPECT_NEAR(frames[i] - frames[i - 1], 10.0, 0.01) << "frame " << i;
        EXPECT_NE(pictures[i], pictures[i - 1]) << "frame " << i;
        if (i >= kCache) {
            EXPECT_EQ(pictures[i], pictures[i - kCache]) << "frame " << i;
        }
    }
    // Live: the frames are not pushed ahead of the clock.
    EXPECT_LE(frames[4 * kCache - 1], stream.RunningMs() + 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, CachedCamera, testing::Values("format=YUY2", "format=MJPG"),
                         [](const auto& info) { return info.index == 0 ? "Yuy2" : "Mjpg"; });

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    return result;
}
