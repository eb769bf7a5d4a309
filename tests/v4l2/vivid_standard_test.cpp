// Analogue standards on the kernel's vivid driver (run in a guest by vm-run): the camera object on
// an S-Video input sets the standard the input receives when it differs from the card's, sets
// nothing when it does not, says "no signal" on standard error without failing the opening, and
// makes no standard call on a webcam or HDMI input. The standard and format are read back by other
// processes (v4l2-ctl) and other opens of the node while the program previews.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Node.h"
#include "tests/gui/Colours.h"
#include "tests/media/PanelFixture.h"
#include "tests/v4l2/VividDevice.h"

namespace {

constexpr const char* kNode = vivid::kDevice;
// The guest runs this program 10 to 50 times slower than a host: frames come slowly.
constexpr int kFrameWaitMs = 60000;

// vivid's "Standard Signal Mode" control and the indexes of its "Standard" menu.
enum SignalMode { kCurrentStandard = 0, kNoSignal = 1, kNoLock = 2, kSelectedStandard = 4 };
constexpr int kMenuNtscM = 0;
constexpr int kMenuPalBgh = 4;

// Standard output of a shell command run by another process.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
        pclose(pipe);
    }
    return out;
}

// VIDIOC_G_STD as another process sees it ("Video Standard = 0x...").
v4l2_std_id StandardSeenByAnotherProcess() {
    const std::string out = Output(std::string("v4l2-ctl -d ") + kNode + " --get-standard");
    const auto at = out.find("0x");
    return at == std::string::npos ? 0 : std::strtoull(out.c_str() + at, nullptr, 16);
}

void SetStandard(v4l2_std_id standard) {
    media::gst::V4l2Node node(kNode);
    ASSERT_TRUE(node.IsOpen());
    ASSERT_EQ(node.Ioctl(VIDIOC_S_STD, &standard), 0);
}

void SelectInput(int input) {
    media::gst::V4l2Node node(kNode);
    ASSERT_TRUE(node.IsOpen());
    ASSERT_EQ(node.Ioctl(VIDIOC_S_INPUT, &input), 0);
}

// What vivid's current input receives: its signal mode, and for a selected standard which one.
void Receive(SignalMode mode, int menuStandard = kMenuNtscM) {
    const vivid::Device device;
    ASSERT_TRUE(device.SetControl("Standard Signal Mode", mode));
    if (mode == kSelectedStandard) {
        ASSERT_TRUE(device.SetControl("Standard", menuStandard));
    }
}

struct Size {
    unsigned width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << "x" << s.height;
}

// The size the node streams now (another open may ask while it streams).
Size StreamedSize() {
    const v4l2_pix_format format = vivid::Device().Format();
    return {format.width, format.height};
}

// The names of the node's standard ioctls logged since the last call, with the core's ioctl log
// (dev_debug) on: VIDIOC_QUERYSTD and VIDIOC_S_STD come from no one but the program (GStreamer's
// source reads standards, it never detects or sets one).
class IoctlLog {
  public:
    IoctlLog() {
        EXPECT_EQ(std::system("echo 1 >/sys/class/video4linux/video0/dev_debug && dmesg -C"), 0);
    }
    ~IoctlLog() { EXPECT_EQ(std::system("echo 0 >/sys/class/video4linux/video0/dev_debug"), 0); }
    // Lines read "video0: VIDIOC_QUERYSTD", the name whole (not the start of a longer one).
    bool Contains(const std::string& ioctl) const {
        const std::string log = Output("dmesg");
        for (auto at = log.find(ioctl); at != std::string::npos; at = log.find(ioctl, at + 1)) {
            const char next = at + ioctl.size() < log.size() ? log[at + ioctl.size()] : '\n';
            if (next != '_' && !std::isalnum(static_cast<unsigned char>(next))) return true;
        }
        return false;
    }
};

// The program's left panel with its image, and the camera object, as the window has them.
class Vivid : public PanelFixture {
  protected:
    Vivid() { frameWaitMs = kFrameWaitMs; }

    // StartPreview as the window calls it; what the opening printed on standard error.
    std::string StartPreview() {
        testing::internal::CaptureStderr();
        PanelFixture::StartPreview();
        return testing::internal::GetCapturedStderr();
    }
};

// One S-Video input (input_types=0x2).
TEST_F(Vivid, SVideoLeftInPalReceivingNtscIsSetToNtsc) {
    SetStandard(V4L2_STD_PAL);
    Receive(kSelectedStandard, kMenuNtscM);
    const std::string printed = StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StandardSeenByAnotherProcess(), V4L2_STD_NTSC_M);
    EXPECT_EQ(StreamedSize(), (Size{720, 480}));
    EXPECT_EQ(printed, "");
}

TEST_F(Vivid, SVideoInPalReceivingPalIsLeftAsItIs) {
    SetStandard(V4L2_STD_PAL);
    Receive(kSelectedStandard, kMenuPalBgh);  // PAL-B/G/H: set, it would read 0x0f, not 0xff
    const IoctlLog log;
    const std::string printed = StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StandardSeenByAnotherProcess(), V4L2_STD_PAL);
    EXPECT_EQ(StreamedSize(), (Size{720, 576}));
    EXPECT_TRUE(log.Contains("VIDIOC_QUERYSTD")) << "the card was not asked what it receives";
    EXPECT_FALSE(log.Contains("VIDIOC_S_STD"));
    EXPECT_EQ(printed, "");
}

struct Silence {
    const char* name;
    SignalMode mode;
};

class VividSilence : public Vivid, public testing::WithParamInterface<Silence> {};

// vivid streams noise then, as many cards stream blue or black: the opening goes on, and the
// window is black, not the noise, until the signal comes.
TEST_P(VividSilence, SVideoReceivingNothingIsSaidOnceAndShownBlackUntilTheSignalComes) {
    SetStandard(V4L2_STD_PAL);
    Receive(GetParam().mode);
    const std::string printed = StartPreview();
    ASSERT_NE(VideoWindow(), nullptr);
    EXPECT_TRUE(VideoWindow()->property("noSignal").toBool());
    const QColor centre = PanelColourAt(174, 109);
    EXPECT_TRUE(colours::IsBlack(centre)) << centre.name().toStdString();
    EXPECT_TRUE(messages.empty()) << "message box: " << messages.front().text;
    const std::string line = "(/dev/video0): no signal on input \"S-Video 0\"\n";
    EXPECT_EQ(printed.rfind("ccdview: ", 0), 0u) << printed;
    EXPECT_EQ(printed.size() - printed.find(line), line.size()) << printed;
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << "more than one line: " << printed;
    EXPECT_EQ(StandardSeenByAnotherProcess(), V4L2_STD_PAL);
    Receive(kCurrentStandard);
    ASSERT_TRUE(WaitForFrames(2)) << "the program does not preview once the signal comes";
    EXPECT_FALSE(VideoWindow()->property("noSignal").toBool());
}

INSTANTIATE_TEST_SUITE_P(SVideo, VividSilence,
                         testing::Values(Silence{"NoSignal", kNoSignal},
                                         Silence{"NoLock", kNoLock}),
                         [](const auto& info) { return std::string(info.param.name); });

// Input 0 a webcam (input_types=0x8) or HDMI (0xb), input 1 S-Video left in PAL receiving NTSC: no
// composite input, so input 0 streams, and the card's standards are no business of its opening.
TEST_F(Vivid, CameraOrDigitalInputGetsNoStandardCall) {
    SelectInput(1);
    SetStandard(V4L2_STD_PAL);
    Receive(kSelectedStandard, kMenuNtscM);
    SelectInput(0);
    {
        const IoctlLog log;
        const std::string printed = StartPreview();
        ASSERT_TRUE(WaitForFrames(2)) << "no picture";
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(log.Contains("VIDIOC_QUERYSTD"));
        EXPECT_FALSE(log.Contains("VIDIOC_S_STD"));
        EXPECT_EQ(printed, "");
    }
    camera.Close();
    SelectInput(1);
    EXPECT_EQ(StandardSeenByAnotherProcess(), V4L2_STD_PAL);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
