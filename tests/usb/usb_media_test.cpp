// The media layer on the kernel's own uvcvideo driver, in a guest (vm-run), with a user-space USB
// camera (uvc_camera): the listing, the capture pin's capabilities against the camera's
// descriptors, the live picture in the camera's default format (MJPEG or YUYV listed first), a
// format set beforehand kept, a camera another process streams, and the camera unplugged
// mid-preview.
#include <linux/videodev2.h>

#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "capture/Ccdcam.h"
#include "capture/media/gst/v4l2/DeviceWatch.h"
#include "tests/usb/UsbCamera.h"
#include "tests/v4l2/CameraFixture.h"
#include "tests/v4l2/VividDevice.h"

namespace {

using namespace graphtest;
using usbcam::First;

constexpr int kFrameTimeoutMs = 120000;  // a guest decodes and converts frames slowly

bool IsBlue(QColor c) {
    return c.blue() > 190 && c.red() < 70 && c.green() < 70;
}
bool IsGreen(QColor c) {
    return c.green() > 190 && c.red() < 70 && c.blue() < 70;
}

// The capture pin's capabilities as (subtype, width, height), sorted.
using Shape = std::tuple<std::string, int, int>;
std::vector<Shape> Shapes(IBaseFilter* filter) {
    std::vector<Shape> result;
    for (const Capability& c : Capabilities(filter)) {
        const std::string subtype = IsEqualGUID(c.subtype, MEDIASUBTYPE_MJPG)   ? "MJPG"
                                    : IsEqualGUID(c.subtype, MEDIASUBTYPE_YUY2) ? "YUY2"
                                                                                : "other";
        result.emplace_back(subtype, c.width, c.height);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The camera plugged in before each case (MJPEG listed first unless a case says otherwise) and
// unplugged after it, so that each case finds it at its defaults.
class Usb : public CameraFixture {
  protected:
    void SetUp() override {
        GraphFixture::SetUp();
        // GStreamer's V4L2 elements warn about what uvcvideo lacks (a crop rectangle) and, on a
        // stream's first frames, about their timestamps.
        expectCleanLog = false;
        unsetenv("CCDVIEW_TEST_CAMERA");
        frameTimeoutMs = kFrameTimeoutMs;  // previews at the current format
        ASSERT_TRUE(camera.Start(FirstListed())) << camera.Errors();
        // The device monitor learns of the camera from udev, on the event loop.
        ASSERT_TRUE(QTest::qWaitFor([] { return Listed(); }, 30000)) << "the camera is not listed";
    }
    static bool Listed() {
        auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
        ComPtr<IEnumMoniker> monikers;
        ComPtr<IMoniker> device;
        return devices &&
               devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) ==
                   S_OK &&
               monikers->Next(1, device.put(), nullptr) == S_OK;
    }
    virtual First FirstListed() const { return First::Mjpeg; }
    std::string DevicePrefix() const {
        return std::string("ccdview: ") + usbcam::kProduct + " (" + usbcam::kNode + "): ";
    }

    void TearDown() override {
        if (HasFailure())
            std::printf("the camera said:\n%s%s", camera.Output().c_str(), camera.Errors().c_str());
        GraphFixture::TearDown();
    }

    usbcam::Camera camera;
};

TEST_F(Usb, IsListedByItsProductNameAndCaptureNodeOnly) {
    CCCDCam cam;
    ASSERT_TRUE(cam.EnumDevices());
    EXPECT_EQ(cam.DeviceLabel(), std::string("CAM1 : ") + usbcam::kProduct);

    unsetenv("CCDVIEW_TEST_CAMERA");
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0),
              S_OK);
    ComPtr<IMoniker> device;
    ASSERT_EQ(monikers->Next(1, device.put(), nullptr), S_OK);
    EXPECT_EQ(PropertyOf(device.get(), u"FriendlyName"), usbcam::kProduct);
    EXPECT_EQ(PropertyOf(device.get(), u"DevicePath"), usbcam::kNode);
    device.reset();
    // uvcvideo's metadata node (/dev/video1) is no camera.
    EXPECT_EQ(monikers->Next(1, device.put(), nullptr), S_FALSE);
}

TEST_F(Usb, OffersTheFormatsAndSizesOfItsDescriptors) {
    auto filter = FirstCamera(nullptr);
    ASSERT_TRUE(filter);
    // uvc_camera's format and frame descriptors.
    const std::vector<Shape> described = {
        {"MJPG", 320, 240}, {"MJPG", 640, 480}, {"YUY2", 320, 240}};
    EXPECT_EQ(Shapes(filter.get()), described);
    // And what the driver made of them.
    std::vector<Shape> driver;
    for (const vivid::DiscreteSize& s : vivid::Device(usbcam::kNode).DiscreteSizes())
        driver.emplace_back(s.fourcc == V4L2_PIX_FMT_MJPEG  ? "MJPG"
                            : s.fourcc == V4L2_PIX_FMT_YUYV ? "YUY2"
                                                            : "other",
                            int(s.width), int(s.height));
    std::sort(driver.begin(), driver.end());
    EXPECT_EQ(driver, described);
}

// The camera's default is its first format's first frame at 25 fps: the preview shows it as the
// device has it.
struct DefaultCase {
    const char* name;
    First first;
    const char* committed;  // as the camera reports the host's commit
    LONG width, height;
    bool (*colour)(QColor);
};

void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstFormat : public Usb, public ::testing::WithParamInterface<DefaultCase> {
  protected:
    First FirstListed() const override { return GetParam().first; }
};

TEST_P(FirstFormat, ThePictureShowsInTheCamerasDefaultFormat) {
    const DefaultCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Preview());
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);
    EXPECT_TRUE(c.colour(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    ASSERT_FALSE(camera.Commits().empty());
    EXPECT_EQ(camera.Commits().back(), c.committed);
}

INSTANTIATE_TEST_SUITE_P(
    Usb, FirstFormat,
    ::testing::Values(DefaultCase{"Mjpeg", First::Mjpeg, "mjpeg 640x480 25", 640, 480, IsBlue},
                      DefaultCase{"Yuyv", First::Yuyv, "yuyv 320x240 25", 320, 240, IsGreen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Usb, AFormatAndRateSetBeforehandAreKept) {
    ASSERT_TRUE(
        vivid::V4l2Ctl({"--set-fmt-video=width=320,height=240,pixelformat=YUYV", "--set-parm=15"}));
    ASSERT_NO_FATAL_FAILURE(Preview());
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, 320);
    EXPECT_EQ(size.cy, 240);
    EXPECT_TRUE(IsGreen(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    ASSERT_FALSE(camera.Commits().empty());
    EXPECT_EQ(camera.Commits().back(), "yuyv 320x240 15");
    const vivid::Device node(usbcam::kNode);
    EXPECT_EQ(node.Format().pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));
    const v4l2_fract interval = node.TimePerFrame();
    EXPECT_EQ(interval.denominator * 1u, 15u * interval.numerator);
}

TEST_F(Usb, ACameraAnotherProcessStreamsFailsRunWithOneLine) {
    vivid::OtherStreamer other;
    ASSERT_TRUE(other.Start());
    auto filter = FirstCamera(nullptr);
    ASSERT_TRUE(filter);
    testing::internal::CaptureStderr();
    const HRESULT rendered = Render(filter);
    if (SUCCEEDED(rendered)) {
        Embed();
        EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
        EXPECT_EQ(FramesPainted(), 0u);
    }
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(DevicePrefix(), 0), 0u) << lines[0];
    if (control) {
        EXPECT_EQ(control->StopWhenReady(), S_OK);
    }
}

// Unplugged (the camera program stopped): the window turns black with one line, and nothing of the
// lost stream is left open on the node, before the graph is released.
TEST_F(Usb, UnpluggedMidPreviewTurnsBlackWithOneLineAndReleasesTheNode) {
    ASSERT_NO_FATAL_FAILURE(Preview());
    EXPECT_TRUE(IsBlue(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    EXPECT_GT(usbcam::DescriptorsOnNode(), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(camera.Stop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
    EXPECT_TRUE(IsBlack(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return usbcam::DescriptorsOnNode() == 0; }, 30000))
        << usbcam::DescriptorsOnNode() << " left";
    QTest::qWait(500);  // no second line follows on its own
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    // Said as an unplug, not as GStreamer's "Could not read from resource.".
    EXPECT_EQ(lines[0], DevicePrefix() + "the device was unplugged");
    EXPECT_EQ(control->StopWhenReady(), S_OK);
}

// The preview's lines but for the stall watch's (a slow guest may say a short stall as a stream
// starts, rightly).
std::vector<std::string> WithoutStallLines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        return line.find("the picture has stopped") != std::string::npos ||
               line.find("the picture is live") != std::string::npos;
    });
    return lines;
}

// A camera lost before its first frame: it streams and never delivers (--frames 0), and is pulled
// while Run waits. Run fails with one line saying it was unplugged; plugged back, the preview comes
// back by itself in the same window, as after an unplug mid-preview. A camera that takes its node
// meanwhile (another product, or the same product with another serial number) is not taken for it.
struct LostCase {
    const char* name;
    bool otherCameraMeanwhile;
    usbcam::Identity other;
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDuringTheStart : public Usb, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostDuringTheStart, ThePreviewComesBackWhenTheSameCameraIsPluggedIn) {
    const LostCase& c = GetParam();
    usbcam::Identity silent;
    silent.frames = 0;
    ASSERT_TRUE(camera.Start(First::Mjpeg, silent)) << camera.Errors();
    ASSERT_TRUE(QTest::qWaitFor([] { return Listed(); }, 30000));
    auto filter = FirstCamera(nullptr);
    ASSERT_TRUE(filter);
    ASSERT_EQ(Render(filter), S_OK);
    Embed();
    // Pulled once the host has started the stream (the camera's commit), while Run waits.
    QTimer pull;
    QObject::connect(&pull, &QTimer::timeout, [&] {
        if (!camera.Commits().empty()) camera.Unplug();
    });
    pull.start(10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    pull.stop();
    EXPECT_FALSE(camera.Commits().empty()) << "the stream had not started";
    ASSERT_TRUE(camera.Stop());

    if (c.otherCameraMeanwhile) {
        // Seen by a subscriber of the device watch made after the graph's, which the watch calls
        // after it: once this one has seen it, the graph has been asked.
        bool seen = false;
        const auto subscription =
            media::gst::DeviceWatch::Instance().WhenAdded([&](GstDevice*) { seen = true; });
        ASSERT_TRUE(camera.Start(First::Mjpeg, c.other)) << camera.Errors();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen; }, 30000));
        EXPECT_EQ(FramesPainted(), 0u);
        EXPECT_TRUE(Video()->property("streamFailed").toBool() || !Video()->isVisible());
        EXPECT_TRUE(camera.Commits().empty()) << "the other camera was streamed";
        ASSERT_TRUE(camera.Stop());
    }

    ASSERT_TRUE(camera.Start()) << camera.Errors();
    if (!QTest::qWaitFor([&] { return FramesPainted() >= 3; }, kFrameTimeoutMs)) {
        ADD_FAILURE() << "no picture " << camera.MsSincePlugged() << " ms after the node appeared; "
                      << testing::internal::GetCapturedStderr();
        return;
    }
    std::printf("preview back %lld ms after the node appeared\n",
                static_cast<long long>(camera.MsSincePlugged()));
    EXPECT_TRUE(IsBlue(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    const auto lines = WithoutStallLines(OwnLines(testing::internal::GetCapturedStderr()));
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], DevicePrefix() + "the device was unplugged");
    EXPECT_EQ(
        lines[1].rfind(DevicePrefix() + "the device is back; the preview restarts at 640x480", 0),
        0u)
        << lines[1];
    EXPECT_EQ(control->StopWhenReady(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Usb, LostDuringTheStart,
    ::testing::Values(LostCase{"PluggedBack", false, {}},
                      LostCase{"AnotherProductOnTheNodeFirst", true, {"ccdview other camera"}},
                      LostCase{"AnotherSerialOnTheNodeFirst", true, {usbcam::kProduct, "0002"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
