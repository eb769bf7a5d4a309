// The camera object on the kernel's vivid driver (run in a guest by vm-run): with no capability of
// the preview size, the device streams its own current format and rate, whatever was set on it
// beforehand; a pixel format the preview cannot show gives way to the nearest one it can; a device
// with no composite input stays on its input 0.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Node.h"
#include "tests/media/PanelFixture.h"

namespace {

constexpr char kNode[] = "/dev/video0";
// The guest runs this program 10 to 50 times slower than a host: frames come slowly.
constexpr int kFrameWaitMs = 60000;

struct Mode {
    std::uint32_t pixelFormat = 0;
    unsigned width = 0, height = 0;
    unsigned fps = 0;  // whole frames per second; 0 when the interval is not 1/N
    bool operator==(const Mode&) const = default;
};

// "YUYV"; a big-endian variant ends in "-BE".
std::string FourCc(std::uint32_t f) {
    std::string code;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((f >> shift) & 0x7f);
        code += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return (f & 0x80000000u) != 0 ? code + "-BE" : code;
}

std::ostream& operator<<(std::ostream& out, const Mode& m) {
    return out << FourCc(m.pixelFormat) << " " << m.width << "x" << m.height << " @" << m.fps;
}

// What the driver says the node streams now (another open of the node may ask while it streams).
Mode CurrentMode() {
    media::gst::V4l2Node node(kNode);
    EXPECT_TRUE(node.IsOpen());
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(node.Ioctl(VIDIOC_G_FMT, &format), 0);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(node.Ioctl(VIDIOC_G_PARM, &parm), 0);
    const v4l2_fract& t = parm.parm.capture.timeperframe;
    return {format.fmt.pix.pixelformat, format.fmt.pix.width, format.fmt.pix.height,
            t.numerator == 1 ? t.denominator : 0};
}

// Sets the node's format and rate as v4l2-ctl --set-fmt-video and --set-parm do.
void SetMode(const Mode& mode) {
    media::gst::V4l2Node node(kNode);
    ASSERT_TRUE(node.IsOpen());
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = mode.pixelFormat;
    format.fmt.pix.width = mode.width;
    format.fmt.pix.height = mode.height;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    ASSERT_EQ(node.Ioctl(VIDIOC_S_FMT, &format), 0);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {1, mode.fps};
    ASSERT_EQ(node.Ioctl(VIDIOC_S_PARM, &parm), 0);
    ASSERT_EQ(CurrentMode(), mode) << "vivid does not take this mode";
}

int CurrentInput() {
    media::gst::V4l2Node node(kNode);
    int input = -1;
    EXPECT_EQ(node.Ioctl(VIDIOC_G_INPUT, &input), 0);
    return input;
}

void SetInput(int input) {
    media::gst::V4l2Node node(kNode);
    ASSERT_EQ(node.Ioctl(VIDIOC_S_INPUT, &input), 0);
}

// The program's left panel with its image, and the camera object, as the window has them.
class Vivid : public PanelFixture {
  protected:
    Vivid() { frameWaitMs = kFrameWaitMs; }

    // vivid's test pattern is colour bars: a live picture is not black at the centre.
    bool PictureShows() const {
        const QColor c = PanelColourAt(174, 109);
        return c.red() + c.green() + c.blue() > 60;
    }
};

// vivid's webcam offers no 349x219: the device keeps what it has.
TEST_F(Vivid, WebcamStreamsItsDefaultFormatAtItsRate) {
    const Mode before = CurrentMode();
    StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentMode(), before);
    EXPECT_TRUE(PictureShows());
}

struct SetBeforehand {
    const char* name;
    Mode set;
    Mode streamed;
};

class VividSetBeforehand : public Vivid, public testing::WithParamInterface<SetBeforehand> {};

TEST_P(VividSetBeforehand, WebcamStreamsTheFormatItWasSetTo) {
    SetMode(GetParam().set);
    StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentMode(), GetParam().streamed);
    EXPECT_TRUE(PictureShows());
}

INSTANTIATE_TEST_SUITE_P(Webcam, VividSetBeforehand,
                         testing::Values(SetBeforehand{"Yuyv640x480At25",
                                                       {V4L2_PIX_FMT_YUYV, 640, 480, 25},
                                                       {V4L2_PIX_FMT_YUYV, 640, 480, 25}},
                                         SetBeforehand{"Nv12At25",
                                                       {V4L2_PIX_FMT_NV12, 640, 480, 25},
                                                       {V4L2_PIX_FMT_NV12, 640, 480, 25}},
                                         SetBeforehand{"Yu12At15",
                                                       {V4L2_PIX_FMT_YUV420, 320, 180, 15},
                                                       {V4L2_PIX_FMT_YUV420, 320, 180, 15}},
                                         // Pixel formats the preview does not show: the first the
                                         // driver lists that it shows, at the same size and rate.
                                         SetBeforehand{"YvyuGivesWayToYuyv",
                                                       {V4L2_PIX_FMT_YVYU, 640, 480, 25},
                                                       {V4L2_PIX_FMT_YUYV, 640, 480, 25}},
                                         SetBeforehand{"BayerGivesWayToYuyv",
                                                       {V4L2_PIX_FMT_SRGGB8, 640, 480, 25},
                                                       {V4L2_PIX_FMT_YUYV, 640, 480, 25}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every pixel format vivid offers, set beforehand at 320x180 and 15 fps: the preview shows it, or
// the nearest format it can show, and never fails or hangs. Prints which is which.
TEST_F(Vivid, EveryPixelFormatSetBeforehandShowsAPicture) {
    std::vector<std::uint32_t> pixelFormats;
    {
        media::gst::V4l2Node node(kNode);
        for (__u32 index = 0;; ++index) {
            v4l2_fmtdesc description{};
            description.index = index;
            description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (node.Ioctl(VIDIOC_ENUM_FMT, &description) != 0) break;
            pixelFormats.push_back(description.pixelformat);
        }
    }
    ASSERT_FALSE(pixelFormats.empty());
    std::string shown, replaced;
    for (std::uint32_t pixelFormat : pixelFormats) {
        SCOPED_TRACE(FourCc(pixelFormat));
        SetMode({pixelFormat, 320, 180, 15});
        StartPreview();
        ASSERT_TRUE(WaitForFrames(1)) << "no picture";
        EXPECT_TRUE(messages.empty());
        const Mode streamed = CurrentMode();
        EXPECT_EQ(streamed.width, 320u);
        EXPECT_EQ(streamed.height, 180u);
        EXPECT_EQ(streamed.fps, 15u);
        std::string& list = streamed.pixelFormat == pixelFormat ? shown : replaced;
        list += ' ';
        list += FourCc(pixelFormat);
        camera.Close();
    }
    std::printf("shown as they are:%s\nshown as the nearest format shown:%s\n", shown.c_str(),
                replaced.c_str());
}

// S-Video, Webcam, HDMI, TV: no composite input, so no route; input 0 shows.
TEST_F(Vivid, FourInputsWithoutCompositeStayOnInput0) {
    SetInput(0);
    const Mode before = CurrentMode();
    StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentInput(), 0);
    EXPECT_EQ(CurrentMode(), before);
    EXPECT_TRUE(PictureShows());
}

// Left on its HDMI input by another program: with no composite input there is no route, so the
// device stays there and streams that input's own format.
TEST_F(Vivid, FourInputsLeftOnAnotherInputStayThere) {
    SetInput(2);
    const Mode before = CurrentMode();
    StartPreview();
    ASSERT_TRUE(WaitForFrames(2)) << "no picture";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CurrentInput(), 2);
    EXPECT_EQ(CurrentMode(), before);
    EXPECT_TRUE(PictureShows());
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    Application->Initialize();
    return RUN_ALL_TESTS();
}
