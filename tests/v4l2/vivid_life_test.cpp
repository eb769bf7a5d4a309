// A camera's life on the kernel's vivid driver, in a guest (vm-run): opened many times with nothing
// left open on the node, unplugged and plugged back, stalled (vivid drops every buffer), changing
// its source format (HDMI timings), and a node the user may not open. Suites are named by the
// vivid parameters they need (see CMakeLists.txt).
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/v4l2/CameraFixture.h"
#include "tests/v4l2/VividDevice.h"

namespace {

using namespace graphtest;
using vivid::Device;

// vivid's parameters of the Life suite (CMakeLists.txt), to load it again.
constexpr char kWebcamParameters[] = "n_devs=1 node_types=0x1 num_inputs=1 input_types=0";

// The lines but for the stall watch's: in a slow guest (the sanitizer build) a second without a
// frame can come while a stream starts or restarts, and is said, rightly.
std::vector<std::string> WithoutStallLines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.find("the picture has stopped") != std::string::npos ||
               line.find("the picture is live") != std::string::npos;
    });
    return lines;
}

// The guest's modules, prepared beside the build's programs (vm-run).
std::string GuestModules() {
    char exe[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir(exe, length > 0 ? size_t(length) : 0);
    return dir.substr(0, dir.rfind('/')) + "/tests/v4l2/guest/modules";
}

// The references the kernel counts on the vivid module (open nodes, udev's passing looks at a new
// one), from /sys; -1 when it is not loaded.
int ModuleReferences() {
    std::FILE* file = std::fopen("/sys/module/vivid/refcnt", "r");
    if (file == nullptr) return -1;
    int count = -1;
    if (std::fscanf(file, "%d", &count) != 1) count = -1;
    std::fclose(file);
    return count;
}

// Unloads vivid once nothing holds it: a released node is closed by the streaming threads as they
// end, which takes a while on a busy machine (a guest that shares one CPU with other work).
bool UnloadVivid() {
    const bool unloaded = QTest::qWaitFor(
        [] { return ModuleReferences() == 0 && std::system("rmmod vivid 2>/dev/null") == 0; },
        120000);
    if (!unloaded)
        ADD_FAILURE() << "vivid is still loaded after 120 s: " << ModuleReferences()
                      << " references, " << vivid::DescriptorsOn() << " of this process's";
    return unloaded;
}

// vivid with one webcam input; the picture is vivid's red test pattern.
class Life : public CameraFixture {
  protected:
    void SetUp() override {
        GraphFixture::SetUp();
        // GStreamer's V4L2 elements warn that vivid has no crop rectangle and that its buffer
        // timestamps follow no clock of theirs.
        expectCleanLog = false;
        ASSERT_TRUE(vivid::ShowPlainRed());
        previewWidth = 320;  // vivid's smallest size
        previewHeight = 180;
    }
};

TEST_F(Life, ManyOpeningsLeaveNothingOpenOnTheNode) {
    constexpr int kOpenings = 12;
    for (int i = 0; i < kOpenings; ++i) {
        if (i > 0) NewGraph();
        Preview();
        // While previewing: the camera's own (formats, inputs, standards), the source element's
        // and its buffer pool's.
        EXPECT_LE(vivid::DescriptorsOn(), 3) << "opening " << i + 1;
    }
    ReleaseAll();
    EXPECT_EQ(vivid::DescriptorsOn(), 0);
    // Run again on one graph: a stopped run releases the node too.
    NewGraph();
    Preview();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(control->StopWhenReady(), S_OK);
        EXPECT_EQ(vivid::DescriptorsOn(), 0) << "stop " << i + 1;
        ASSERT_EQ(control->Run(), S_OK);
    }
}

// Unplugged (vivid's Disconnect control): black with one line and nothing left open on the node;
// vivid plugs the device back once nothing holds it (without a new node), and the next opening
// previews again.
TEST_F(Life, UnpluggedMidPreviewTurnsBlackReleasesTheNodeAndPreviewsOnceBack) {
    Preview();
    ASSERT_TRUE(Device().SetControl("Disconnect", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    // Nothing of the lost stream is left open, before the graph is released.
    EXPECT_TRUE(QTest::qWaitFor([] { return vivid::DescriptorsOn() == 0; }, 30000))
        << vivid::DescriptorsOn() << " left";
    ReleaseAll();
    ASSERT_TRUE(QTest::qWaitFor([] { return Device().IsOpen(); }, 30000));
    NewGraph();
    Preview();
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
}

// The driver unloaded and loaded again once the stream is lost: the node goes and comes back, as
// a USB camera's does. The preview comes back by itself in the same window, with one line.
TEST_F(Life, ADeviceThatGoesAndComesBackResumesItsPreviewByItself) {
    Preview();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Device().SetControl("Disconnect", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
    // The module unloads only once nothing holds the node.
    ASSERT_TRUE(UnloadVivid());
    ASSERT_EQ(
        std::system(("modprobe -d '" + GuestModules() + "' vivid " + kWebcamParameters).c_str()),
        0);
    QElapsedTimer sinceBack;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            struct stat node {};
            if (!sinceBack.isValid() && stat(vivid::kDevice, &node) == 0) sinceBack.start();
            return !Video()->property("streamFailed").toBool() && FramesPainted() > 0 &&
                   !IsBlack(CentreOfVideo());
        },
        30000));
    std::printf("preview back %lld ms after the node\n",
                sinceBack.isValid() ? static_cast<long long>(sinceBack.elapsed()) : -1LL);
    const auto lines = WithoutStallLines(OwnLines(testing::internal::GetCapturedStderr()));
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    const std::string device = "ccdview: " + Device().Card() + " (" + vivid::kDevice + "): ";
    EXPECT_EQ(lines[0], device + "the device was unplugged");
    EXPECT_THAT(lines[1], ::testing::HasSubstr("): the device is back; the preview restarts at "));
}

// Every buffer dropped (vivid keeps them): the stream stalls with no error. The window turns black
// with one line, and the picture comes back with the frames.
TEST_F(Life, AStalledStreamIsShownStoppedAndComesBack) {
    testing::internal::CaptureStderr();
    Preview();
    ASSERT_TRUE(Device().SetControl("Percentage of Dropped Buffers", 100));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Video()->property("streamStalled").toBool(); }, 30000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    const auto stalledAt = FramesPainted();
    ASSERT_TRUE(Device().SetControl("Percentage of Dropped Buffers", 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > stalledAt + 2; }, 30000));
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    const std::string device = "ccdview: " + Device().Card() + " (" + vivid::kDevice + "): ";
    // The stall said, and its end last (a slow guest may say a short one at the start too).
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    EXPECT_THAT(lines, ::testing::Contains(device + "no frame for 1.0 s, the picture has stopped"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), device + "frames again, the picture is live");
}

// vivid's fault injections: a driver that refuses an ioctl as the stream starts, or fails its
// buffer queue mid-stream. The line names the ioctl and the driver's errno, not GStreamer's
// "Failed to allocate required memory." or "Could not read from resource.".
struct FaultCase {
    const char* name;
    const char* control;  // a button: the next such call fails
    bool midStream;       // pressed while previewing, else before Run
    const char* said;
    // Said instead where the driver's refusal of the next ioctl is seen before its poll error
    // (which comes first depends on the streaming thread's timing), or null.
    const char* orSaid = nullptr;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Faults : public Life, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, TheLineNamesWhatTheDriverRefusedAndWhy) {
    const FaultCase& c = GetParam();
    if (c.midStream) {
        Preview();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Device().SetControl(c.control, 1));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
    } else {
        auto camera = FirstCamera(nullptr);
        ASSERT_TRUE(camera);
        ASSERT_TRUE(ChooseSize(camera.get(), 320, 180));
        ASSERT_EQ(Render(camera), S_OK);
        Embed();
        ASSERT_TRUE(Device().SetControl(c.control, 1));
        testing::internal::CaptureStderr();
        EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    }
    const std::string device = "ccdview: " + Device().Card() + " (" + vivid::kDevice + "): ";
    const std::string either = device + (c.orSaid != nullptr ? c.orSaid : c.said);
    EXPECT_THAT(WithoutStallLines(OwnLines(testing::internal::GetCapturedStderr())),
                ::testing::ElementsAre(::testing::AnyOf(device + c.said, either)));
}

INSTANTIATE_TEST_SUITE_P(
    Life, Faults,
    ::testing::Values(FaultCase{"Streamon", "Inject VIDIOC_STREAMON Error", false,
                                "VIDIOC_STREAMON: Invalid argument"},
                      FaultCase{"Reqbufs", "Inject VIDIOC_REQBUFS Error", false,
                                "VIDIOC_REQBUFS: Invalid argument"},
                      FaultCase{"FatalStreamingError", "Inject Fatal Streaming Error", true,
                                "the driver reported an error on its buffer queue",
                                "VIDIOC_QBUF: Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// vivid with one HDMI input at 1280x720p60. The source changes its timings mid-preview (vivid's
// "Selected DV Timings" signal mode): the preview restarts at the new size or rate by itself, with
// one line and no failure.
class Hdmi : public Life {
  protected:
    // Index of vivid's "DV Timings" menu.
    static constexpr int k1080p24 = 10;
    static constexpr int k720p50 = 8;

    void SendTimings(int menuIndex) {
        ASSERT_TRUE(Device().SetControl("DV Timings", menuIndex));
        ASSERT_TRUE(Device().SetControl("DV Timings Signal Mode", 4));  // Selected DV Timings
    }
    void ExpectLiveAt(LONG width, LONG height) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const SIZE size = ConnectedSize(grabber.get());
                return size.cx == width && size.cy == height;
            },
            60000))
            << "connected " << ConnectedSize(grabber.get()).cx << "x"
            << ConnectedSize(grabber.get()).cy;
        const auto before = FramesPainted();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > before + 2; }, 60000));
        EXPECT_FALSE(Video()->property("streamFailed").toBool());
        EXPECT_FALSE(Video()->property("streamStalled").toBool());
        EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    }
};

TEST_F(Hdmi, NewTimingsOfAnotherSizeOrRateRestartThePreviewAtThem) {
    testing::internal::CaptureStderr();
    previewWidth = 0;  // at the input's own timings
    ASSERT_NO_FATAL_FAILURE(Preview());
    ASSERT_EQ(ConnectedSize(grabber.get()).cx, 1280);

    SendTimings(k1080p24);
    ExpectLiveAt(1920, 1080);
    EXPECT_EQ(Device().Format().width, 1920u);

    SendTimings(k720p50);
    ExpectLiveAt(1280, 720);
    const v4l2_fract interval = Device().TimePerFrame();
    EXPECT_EQ(interval.denominator * 1u, 50u * interval.numerator);

    const std::string device = "ccdview: " + Device().Card() + " (" + vivid::kDevice + "): ";
    EXPECT_THAT(
        WithoutStallLines(OwnLines(testing::internal::GetCapturedStderr())),
        ::testing::ElementsAre(
            device + "the source changed its format; the preview restarts at 1920x1080 at 24 fps",
            device + "the source changed its format; the preview restarts at 1280x720 at 50 fps"));
}

// The camera on the card's input stops sending (vivid's signal modes) while it previews: the panel
// turns black with one line, not the card's noise shown as a live picture, and the picture comes
// back with the signal, with one line.
struct SignalCase {
    const char* name;
    const char* modeControl;  // vivid's signal mode menu: 0 the current mode, 1 no signal
    const char* input;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class Signal : public Life, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(Signal, NoSignalIsShownBlackAndThePictureComesBackWithIt) {
    const SignalCase& c = GetParam();
    // At the input's own format (an S-Video input offers PAL's sizes).
    previewWidth = 0;
    ASSERT_NO_FATAL_FAILURE(Preview());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Device().SetControl(c.modeControl, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("noSignal").toBool(); }, 30000));
    EXPECT_TRUE(IsBlack(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    ASSERT_TRUE(Device().SetControl(c.modeControl, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Video()->property("noSignal").toBool(); }, 30000));
    const auto shown = FramesPainted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > shown + 2; }, 30000));
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    const std::string device = "ccdview: " + Device().Card() + " (" + vivid::kDevice + "): ";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(WithoutStallLines(OwnLines(err)),
                ::testing::ElementsAre(device + "no signal on input \"" + c.input + "\"",
                                       device + "signal on input \"" + c.input + "\" again"))
        << err;
}

INSTANTIATE_TEST_SUITE_P(SVideo, Signal,
                         ::testing::Values(SignalCase{"SVideo", "Standard Signal Mode",
                                                      "S-Video 0"}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Hdmi, Signal,
                         ::testing::Values(SignalCase{"Hdmi", "DV Timings Signal Mode", "HDMI 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// vivid with a webcam and an S-Video input. While another program streams the device, the driver
// refuses a route: that is said in one line with its reason, not passed over in silence.
using TwoInputs = Life;

TEST_F(TwoInputs, ARefusedRouteIsSaidWithTheDriversReason) {
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    LONG inputs = 0;
    ComPtr<IAMCrossbar> crossbar = Crossbar(&inputs);
    ASSERT_TRUE(crossbar);
    ASSERT_EQ(inputs, 2);
    vivid::OtherStreamer other;
    ASSERT_TRUE(other.Start());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(crossbar->Route(0, 1)));
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre(::testing::MatchesRegex(
                    "ccdview: vivid \\(/dev/video0\\): input \"S-Video 0\" cannot be selected: "
                    "Device or resource busy")));
}

// Run as a user who may not open the node (CMakeLists.txt makes it mode 000 and drops root): the
// device is still listed, by the name its driver gives the node, and the opening fails with one
// line giving the reason.
class Unreadable : public GraphFixture {};

TEST_F(Unreadable, TheOpeningFailsAndSaysWhy) {
    ASSERT_NE(geteuid(), 0u) << "run as a user who may not open " << vivid::kDevice;
    expectCleanLog = false;
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera) << "the node is not listed";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FAILED(Render(camera)));
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre(::testing::MatchesRegex(
                    "ccdview: vivid-[0-9]+-vid-cap \\(/dev/video0\\): Permission denied")));
}

// The node's permissions changed between openings (chmod, which this test may do: it runs as the
// node's owner without the power to pass over permissions, CMakeLists.txt). Each opening takes the
// node as it is now: one made readable previews, one made unreadable says so.
class Permission : public CameraFixture {
  protected:
    void SetUp() override {
        GraphFixture::SetUp();
        expectCleanLog = false;
    }
    static bool Readable() { return access(vivid::kDevice, R_OK | W_OK) == 0; }
    static void SetMode(mode_t mode) { ASSERT_EQ(chmod(vivid::kDevice, mode), 0); }
    // An opening as the camera makes it, in a new graph.
    HRESULT Open() {
        NewGraph();
        auto camera = FirstCamera(nullptr);
        if (!camera) return E_FAIL;
        const HRESULT rendered = Render(camera);
        if (FAILED(rendered)) return rendered;
        Embed();
        return control->Run();
    }
    void ExpectPicture() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 60000));
        EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    }
    void ExpectDenied() {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(FAILED(Open()));
        EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                    ::testing::ElementsAre(::testing::MatchesRegex(
                        "ccdview: [-a-z0-9]+ \\(/dev/video0\\): Permission denied")));
    }
};

TEST_F(Permission, ADeniedNodeMadeReadablePreviewsAndSaysSoWhenDeniedAgain) {
    ASSERT_FALSE(Readable()) << "run on a node of mode 000 without CAP_DAC_OVERRIDE";
    ExpectDenied();
    SetMode(0660);
    ASSERT_TRUE(vivid::ShowPlainRed());
    EXPECT_EQ(Open(), S_OK);
    ExpectPicture();
    SetMode(0);
    ExpectDenied();
}

TEST_F(Permission, AReadableNodeMadeDeniedSaysSoAndPreviewsWhenReadableAgain) {
    ASSERT_TRUE(Readable());
    ASSERT_TRUE(vivid::ShowPlainRed());
    EXPECT_EQ(Open(), S_OK);
    ExpectPicture();
    SetMode(0);
    ASSERT_FALSE(Readable()) << "run without CAP_DAC_OVERRIDE";
    ExpectDenied();
    SetMode(0660);
    EXPECT_EQ(Open(), S_OK);
    ExpectPicture();
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
