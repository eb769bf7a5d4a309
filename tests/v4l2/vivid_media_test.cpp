// The media layer on the kernel's vivid driver, in a guest (vm-run): the listing, the capabilities
// the driver offers, the live picture, busy and unplugged devices, the device free for another
// process afterwards, and the crossbar's routes read back from the driver. Suites are named by the
// vivid parameters they need (see CMakeLists.txt).
#include <algorithm>
#include <string>
#include <vector>

#include "capture/Ccdcam.h"
#include "tests/v4l2/CameraFixture.h"
#include "tests/v4l2/VividDevice.h"

namespace {

using namespace graphtest;
using vivid::Device;

// vivid with one webcam input; the picture is vivid's red test pattern.
class Webcam : public CameraFixture {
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
    void TearDown() override {
        GraphFixture::TearDown();
        unsetenv("CCDVIEW_TEST_CAMERA");
    }
};

TEST_F(Webcam, IsListedByItsCardNameAndNode) {
    const std::string card = Device().Card();
    ASSERT_FALSE(card.empty());
    CCCDCam camera;
    ASSERT_TRUE(camera.EnumDevices());
    EXPECT_EQ(camera.DeviceLabel(), "CAM1 : " + card);

    unsetenv("CCDVIEW_TEST_CAMERA");
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0),
              S_OK);
    ComPtr<IMoniker> device;
    ASSERT_EQ(monikers->Next(1, device.put(), nullptr), S_OK);
    EXPECT_EQ(PropertyOf(device.get(), u"FriendlyName"), card);
    EXPECT_EQ(PropertyOf(device.get(), u"DevicePath"), vivid::kDevice);
    device.reset();
    EXPECT_EQ(monikers->Next(1, device.put(), nullptr), S_FALSE);  // one node: capture only
}

TEST_F(Webcam, OffersTheDriversDiscreteSizes) {
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera);
    const auto offered = Capabilities(camera.get());
    const auto driver = Device().DiscreteSizes();
    struct Mapping {
        uint32_t fourcc;
        GUID subtype;
    };
    for (const Mapping m : {Mapping{V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},
                            Mapping{V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY},
                            Mapping{V4L2_PIX_FMT_NV12, MEDIASUBTYPE_NV12},
                            Mapping{V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420},
                            Mapping{V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12},
                            Mapping{V4L2_PIX_FMT_GREY, MEDIASUBTYPE_GREY}}) {
        std::vector<std::pair<int, int>> fromDriver, fromPin;
        for (const auto& s : driver)
            if (s.fourcc == m.fourcc) fromDriver.emplace_back(s.width, s.height);
        for (const auto& c : offered)
            if (IsEqualGUID(c.subtype, m.subtype)) fromPin.emplace_back(c.width, c.height);
        std::sort(fromDriver.begin(), fromDriver.end());
        std::sort(fromPin.begin(), fromPin.end());
        EXPECT_EQ(fromPin, fromDriver)
            << "fourcc " << std::string(reinterpret_cast<const char*>(&m.fourcc), 4);
    }
    EXPECT_FALSE(offered.empty());
}

TEST_F(Webcam, ThePictureShowsAtTheChosenSize) {
    Preview();
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, 320);
    EXPECT_EQ(size.cy, 180);
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    EXPECT_EQ(Video()->size(), QSize(349, 219));
    const v4l2_pix_format streamed = Device().Format();
    EXPECT_EQ(streamed.width, 320u);
    EXPECT_EQ(streamed.height, 180u);
}

TEST_F(Webcam, ADeviceAnotherProcessStreamsFailsRunWithNoPicture) {
    expectCleanLog = false;  // the device reports being busy
    vivid::OtherStreamer other;
    ASSERT_TRUE(other.Start());
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(ChooseSize(camera.get(), 320, 180));
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    EXPECT_EQ(FramesPainted(), 0u);
    EXPECT_EQ(control->StopWhenReady(), S_OK);
}

TEST_F(Webcam, AfterTheGraphIsReleasedAnotherProcessStreamsAtOnce) {
    Preview();
    ReleaseAll();
    EXPECT_TRUE(vivid::OtherStreamer::StreamOnce());
}

// Last of its suite: the device comes back only once every handle on it is closed.
TEST_F(Webcam, UnpluggedMidPreviewTheWindowTurnsBlack) {
    expectCleanLog = false;  // the stream reports its error
    Preview();
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    ASSERT_TRUE(Device().SetControl("Disconnect", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 30000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(0), S_OK);
}

// vivid with one S-Video input at its defaults: any even size from 16x16 to 16384x8640.
using AnySize = Webcam;

TEST_F(AnySize, ARangeOffersNoCapabilityAndTheDevicesCurrentSizeStreams) {
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera);
    const auto offered = Capabilities(camera.get());
    EXPECT_TRUE(offered.empty()) << offered.size() << " capabilities";
    EXPECT_FALSE(ChooseSize(camera.get(), 349, 219));
    const v4l2_pix_format current = Device().Format();
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 60000));
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, LONG(current.width));
    EXPECT_EQ(size.cy, LONG(current.height));
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
}

// vivid with inputs S-Video, Webcam, HDMI and TV, each at its own native size only. Each case
// renders on the input the one before left the device on, so the table crosses from one kind of
// input to the next.
struct RouteCase {
    const char* name;
    LONG input;
    SIZE native;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class FourInputs : public Webcam, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FourInputs, RouteSwitchesTheDeviceToThatInputAndItsPictureShows) {
    const RouteCase& c = GetParam();
    auto camera = FirstCamera(nullptr);
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    LONG inputs = 0;
    ComPtr<IAMCrossbar> crossbar = Crossbar(&inputs);
    ASSERT_TRUE(crossbar);
    ASSERT_EQ(inputs, 4);
    ASSERT_EQ(crossbar->Route(0, c.input), S_OK);
    crossbar.reset();
    EXPECT_EQ(vivid::Device().Input(), c.input);

    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 2; }, 60000));
    EXPECT_EQ(vivid::Device().Input(), c.input);
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, c.native.cx);
    EXPECT_EQ(size.cy, c.native.cy);
    EXPECT_TRUE(IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Vivid, FourInputs,
                         ::testing::Values(RouteCase{"SVideo", 0, {720, 576}},
                                           RouteCase{"Webcam", 1, {640, 360}},
                                           RouteCase{"Hdmi", 2, {1280, 720}},
                                           RouteCase{"Tv", 3, {720, 576}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
