// The media layer on vivid with PipeWire and WirePlumber running, as on a desktop (with-pipewire in
// the guest): GStreamer then also offers the camera through PipeWire, and the program still takes
// the V4L2 path (the crossbar, the analogue standard and the DV timings need the node itself). The
// camera is listed once, by its card name and node, and streams through v4l2src at its own rate; a
// camera PipeWire streams is busy; a camera unplugged and still away is not listed.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/Ccdcam.h"
#include "tests/v4l2/CameraFixture.h"
#include "tests/v4l2/VividDevice.h"

namespace {

using namespace graphtest;
using vivid::Device;

// Whether another program could stream the node now: it takes buffers (no one else holds them).
// PipeWire holds its buffers for a while after its last client has gone, until it suspends the
// node.
bool NodeFree() {
    const int fd = open(vivid::kDevice, O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_requestbuffers request{};
    request.count = 1;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    const bool free = ioctl(fd, VIDIOC_REQBUFS, &request) == 0;
    request.count = 0;
    if (free) ioctl(fd, VIDIOC_REQBUFS, &request);
    close(fd);
    return free;
}

std::string Text(const VARIANT& value) {
    if (value.vt != VT_BSTR) return {};
    char buffer[256] = {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.bstrVal,
                                          static_cast<int>(SysStringLen(value.bstrVal)), buffer,
                                          sizeof buffer - 1, nullptr, nullptr);
    return std::string(buffer, static_cast<size_t>(bytes));
}

// Every video input device as (FriendlyName, DevicePath), in the listing's order.
std::vector<std::pair<std::string, std::string>> Listing() {
    unsetenv("CCDVIEW_TEST_CAMERA");
    std::vector<std::pair<std::string, std::string>> listed;
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    if (!devices ||
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK)
        return listed;
    for (ComPtr<IMoniker> device; monikers->Next(1, device.put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        std::pair<std::string, std::string> entry;
        if (device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()) == S_OK) {
            for (auto [name, text] : {std::pair{u"FriendlyName", &entry.first},
                                      std::pair{u"DevicePath", &entry.second}}) {
                VARIANT value;
                VariantInit(&value);
                if (bag->Read(name, &value, nullptr) == S_OK) *text = Text(value);
                VariantClear(&value);
            }
        }
        listed.push_back(entry);
        device.reset();
    }
    return listed;
}

// The factory names of the elements in the pipeline, its bins' children included.
std::vector<std::string> Factories(GstPipeline* pipeline) {
    std::vector<std::string> names;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory =
            gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        if (factory != nullptr) names.emplace_back(GST_OBJECT_NAME(factory));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return names;
}

// PipeWire streaming the camera for a client of its own (gst-launch-1.0 with pipewiresrc), as a
// desktop's camera application would.
class PipeWireStreamer {
  public:
    PipeWireStreamer() { process_.setProcessChannelMode(QProcess::MergedChannels); }
    ~PipeWireStreamer() { Stop(); }
    // Starts streaming; true once the first frame has arrived. WirePlumber links a stream that
    // names a format (one that names none stays suspended).
    bool Start() {
        process_.start("gst-launch-1.0",
                       {"pipewiresrc", "target-object=v4l2_input.platform-vivid.0", "!",
                        "video/x-raw,format=YUY2", "!", "fakesink", "silent=false", "-v"});
        if (!process_.waitForStarted(10000)) return false;
        // fakesink prints a "chain" message per buffer.
        while (process_.waitForReadyRead(60000))
            if (process_.readAll().contains("chain")) return true;
        return false;
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

  private:
    QProcess process_;
};

// vivid with one webcam input showing its red test pattern, with PipeWire running.
class PipeWire : public CameraFixture {  // previews at the current format
  protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat socket {};
        ASSERT_TRUE(runtime && stat((std::string(runtime) + "/pipewire-0").c_str(), &socket) == 0)
            << "no PipeWire running: run under tests/v4l2/with-pipewire";
        GraphFixture::SetUp();
        // GStreamer's V4L2 elements warn that vivid has no crop rectangle and that its buffer
        // timestamps follow no clock of theirs.
        expectCleanLog = false;
        ASSERT_TRUE(vivid::ShowPlainRed());
        ASSERT_TRUE(QTest::qWaitFor(NodeFree, 30000)) << "PipeWire still streams the camera";
    }
    GstPipeline* Pipeline() { return Query<IGstGraph>(graph.get(), IID_IGstGraph)->Pipeline(); }
};

TEST_F(PipeWire, TheCameraIsListedOnceByItsCardNameAndNode) {
    const std::string card = Device().Card();
    ASSERT_EQ(card, "vivid");
    CCCDCam camera;
    ASSERT_TRUE(camera.EnumDevices());
    EXPECT_EQ(camera.DeviceLabel(), "CAM1 : " + card);
    // Not PipeWire's entry for it ("vivid (V4L2)"), nor both.
    using Entry = std::pair<std::string, std::string>;
    EXPECT_THAT(Listing(), ::testing::ElementsAre(Entry{card, vivid::kDevice}));
}

TEST_F(PipeWire, ThePictureStreamsThroughV4l2srcAtTheDevicesOwnRate) {
    const v4l2_fract before = Device().TimePerFrame();
    ASSERT_NE(before.denominator, 0u);
    ASSERT_NO_FATAL_FAILURE(Preview());
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    const auto factories = Factories(Pipeline());
    EXPECT_THAT(factories, ::testing::Contains("v4l2src"));
    EXPECT_THAT(factories, ::testing::Not(::testing::Contains("pipewiresrc")));
    // pipewiresrc, with the rate left open, would have set the device to 1 fps.
    const v4l2_fract streaming = Device().TimePerFrame();
    EXPECT_EQ(uint64_t(streaming.numerator) * before.denominator,
              uint64_t(before.numerator) * streaming.denominator)
        << streaming.numerator << "/" << streaming.denominator << " s per frame, was "
        << before.numerator << "/" << before.denominator;
}

// While PipeWire streams the camera for another program, the opening fails with one line and
// leaves nothing open on the node; once that program ends, the camera previews.
TEST_F(PipeWire, ACameraPipeWireStreamsFailsRunWithOneLine) {
    {
        PipeWireStreamer other;
        ASSERT_TRUE(other.Start());
        testing::internal::CaptureStderr();
        auto camera = FirstCamera(nullptr);
        ASSERT_TRUE(camera);
        ASSERT_EQ(Render(camera), S_OK);
        Embed();
        EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
        EXPECT_EQ(FramesPainted(), 0u);
        const auto lines = OwnLines(testing::internal::GetCapturedStderr());
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_THAT(lines[0], ::testing::StartsWith("ccdview: vivid (/dev/video0): "));
        EXPECT_THAT(lines[0], ::testing::HasSubstr("busy"));
        ReleaseAll();
        EXPECT_EQ(vivid::DescriptorsOn(), 0);
    }
    // Once PipeWire has let go of the node, "1" previews.
    ASSERT_TRUE(QTest::qWaitFor(NodeFree, 30000)) << "PipeWire did not let go of the camera";
    NewGraph();
    ASSERT_NO_FATAL_FAILURE(Preview());
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
}

// Unplugged mid-preview (vivid's Disconnect control: the node stays, but opens and calls on it fail
// with ENODEV until its last handle is closed) while something else still holds the node, so that
// vivid cannot plug it back: black with one line, and "1" right after fails at once (the
// camera is no longer listed, or its opening fails), where PipeWire's entry for a camera that is
// gone made the opening wait for pipewiresrc's 30 s start timeout. Once the node is free, vivid
// plugs it back and it previews again.
TEST_F(PipeWire, UnpluggedAndStillAwayTheOpeningFailsAtOnceAndTheCameraComesBackLater) {
    ASSERT_NO_FATAL_FAILURE(Preview());
    testing::internal::CaptureStderr();
    {
        const Device holder;  // keeps vivid's device registered as gone
        ASSERT_TRUE(holder.SetControl("Disconnect", 1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
        EXPECT_TRUE(IsBlack(CentreOfVideo()));
        // "1": the camera object lists the devices, opens the first and runs.
        NewGraph();
        QElapsedTimer opening;
        opening.start();
        auto camera = FirstCamera(nullptr);
        const bool listed = bool(camera);
        bool previews = false;
        if (camera && Render(camera) == S_OK) {
            Embed();
            previews = control->Run() == S_OK;
        }
        EXPECT_FALSE(previews);
        std::printf("\"1\" with the camera gone (%s): %lld ms\n",
                    listed ? "still listed, the opening failed" : "not listed",
                    static_cast<long long>(opening.elapsed()));
        const auto lines = OwnLines(testing::internal::GetCapturedStderr());
        ASSERT_GE(lines.size(), 1u);
        EXPECT_LE(lines.size(), listed ? 2u : 1u) << ::testing::PrintToString(lines);
        EXPECT_THAT(lines[0], ::testing::StartsWith("ccdview: vivid (/dev/video0): "));
        ReleaseAll();
    }
    ASSERT_TRUE(QTest::qWaitFor(NodeFree, 30000)) << "vivid did not plug the device back";
    ASSERT_TRUE(vivid::ShowPlainRed());
    NewGraph();
    ASSERT_NO_FATAL_FAILURE(Preview());
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
