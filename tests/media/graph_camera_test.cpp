// The media graph with the virtual cameras of the device enumerator (CCDVIEW_TEST_CAMERA): the
// format chosen through the capture pin, busy and unplugged devices, the crossbar's routes.
#include <string>

#include "tests/media/GraphFixture.h"

namespace {

using namespace graphtest;

class CameraTest : public GraphFixture {
  protected:
    void TearDown() override {
        GraphFixture::TearDown();
        unsetenv("CCDVIEW_TEST_CAMERA");
    }
};

struct SizeCase {
    const char* name;
    const char* camera;
    SIZE chosen;  // {0, 0}: none chosen
    bool offered;
    SIZE connected;
};

class CaptureSize : public CameraTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CaptureSize, TheConnectedTypeHasTheCaptureSize) {
    const SizeCase& c = GetParam();
    auto camera = FirstCamera(c.camera);
    ASSERT_TRUE(camera);
    if (c.chosen.cx != 0) {
        EXPECT_EQ(ChooseSize(camera.get(), c.chosen.cx, c.chosen.cy), c.offered);
    }
    ASSERT_EQ(Render(camera), S_OK);
    const SIZE size = ConnectedSize(grabber.get());
    EXPECT_EQ(size.cx, c.connected.cx);
    EXPECT_EQ(size.cy, c.connected.cy);

    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    EXPECT_EQ(Video()->size(), QSize(349, 219));
}

INSTANTIATE_TEST_SUITE_P(
    VirtualCameras, CaptureSize,
    ::testing::Values(
        SizeCase{"PreviewSizeChosen", "pattern=red", {349, 219}, true, {349, 219}},
        SizeCase{"NothingChosen", "pattern=red", {0, 0}, false, {640, 480}},
        SizeCase{
            "SizeNotOffered", "sizes=320x240+160x120,pattern=red", {349, 219}, false, {320, 240}},
        SizeCase{
            "SecondSizeChosen", "sizes=320x240+160x120,pattern=red", {160, 120}, true, {160, 120}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, ABusyDeviceFailsRunWithNoPictureAndClosesNormally) {
    expectCleanLog = false;  // the device reports being busy
    // The name carries a terminal control, which the failure line shows escaped.
    auto camera = FirstCamera("name=Busy\x1b[2JCam,fail=start,pattern=red");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    auto internals = Query<IGstGraph>(graph.get(), IID_IGstGraph);
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(GST_ELEMENT(internals->Pipeline()), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_NULL);
    QTest::qWait(100);
    EXPECT_EQ(FramesPainted(), 0u);
    ASSERT_NE(Video(), nullptr);
    EXPECT_FALSE(Video()->isVisible());  // the panel shows its own face, as with no device
    // Again: the same answer, nothing left running.
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    QTest::qWait(100);  // a stale failure posted by the bus would print now
    // One line per failed start, naming the device and GStreamer's reason.
    const std::string line = "ccdview: Busy\\x1b[2JCam (ccdview-test-camera:0): Device is busy";
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre(line, line));
}

TEST_F(CameraTest, ADeviceLostBeforeItsFirstFrameIsOneFailedStartWithOneLine) {
    expectCleanLog = false;  // the stream reports its error
    auto camera = FirstCamera("name=Early,fail=frames:0,pattern=red");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    // The error comes from the streaming thread while Run waits, its queued call with it.
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    QTest::qWait(100);  // the queued call of that run, if it were to print
    EXPECT_THAT(
        OwnLines(testing::internal::GetCapturedStderr()),
        ::testing::ElementsAre(
            "ccdview: Early (ccdview-test-camera:0): Failed after iterations as requested."));
    ASSERT_NE(Video(), nullptr);
    EXPECT_FALSE(Video()->isVisible());
}

TEST_F(CameraTest, AnUnpluggedDeviceTurnsTheWindowBlackAndStaysResponsive) {
    expectCleanLog = false;  // the stream reports its error
    // A name too long for a log line, which the failure line cuts.
    const std::string name(70, 'N');
    auto camera = FirstCamera(("name=" + name + ",fail=frames:15,pattern=red").c_str());
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 10000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    // One line for the lost stream, with GStreamer's reason.
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre("ccdview: " + name.substr(0, 60) +
                                       "\u2026 (ccdview-test-camera:0): Failed after iterations "
                                       "as requested."));
    // Close as the camera does it.
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(0), S_OK);
    EXPECT_EQ(Video(), nullptr);
}

// A stream that stops without an error: the window turns black after about a second with one
// line, and the picture comes back by itself with the frames.
TEST_F(CameraTest, AStalledDeviceIsShownStoppedAndComesBackWithItsFrames) {
    auto camera = FirstCamera("name=Stalling,pattern=red,stall=20+2500");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Video()->property("streamStalled").toBool(); }, 10000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    const auto stalledAt = FramesPainted();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Video()->property("streamStalled").toBool(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > stalledAt + 2; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    EXPECT_FALSE(Video()->property("streamFailed").toBool());
    // The stall said, and its end last (a loaded machine may say a short one at the start too).
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    EXPECT_THAT(lines,
                ::testing::Contains("ccdview: Stalling (ccdview-test-camera:0): no frame for "
                                    "1.0 s, the picture has stopped"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "ccdview: Stalling (ccdview-test-camera:0): frames again, the picture is live");
    // A stall for good stays stopped, and stops and closes as usual.
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
}

// At slow rates the stall time is ten frame intervals, so a 1 fps camera is not stalled between
// two frames.
TEST_F(CameraTest, ASlowCameraIsNotTakenForAStalledOne) {
    auto camera = FirstCamera("name=Slow,pattern=red,fps=1");
    ASSERT_TRUE(camera);
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 20000));
    EXPECT_FALSE(Video()->property("streamStalled").toBool());
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()), ::testing::IsEmpty());
}

struct RouteCase {
    const char* name;
    LONG input;  // -1: not routed
    LONG type;
    QColor shown;
};

class Routing : public CameraTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, TheRoutedInputShows) {
    const RouteCase& c = GetParam();
    auto camera = FirstCamera("inputs=SVideo/blue+Composite/red");
    ASSERT_TRUE(camera);
    // The camera routes after rendering, before running.
    ASSERT_EQ(Render(camera), S_OK);
    Embed();
    LONG inputs = 0;
    ComPtr<IAMCrossbar> crossbar = Crossbar(&inputs);
    ASSERT_TRUE(crossbar);
    ASSERT_EQ(inputs, 2);
    if (c.input >= 0) {
        LONG related = 0, type = 0;
        ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, c.input, &related, &type), S_OK);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(crossbar->Route(0, c.input), S_OK);
    }
    crossbar.reset();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 2; }, 10000));
    const QColor centre = CentreOfVideo();
    EXPECT_NEAR(centre.red(), c.shown.red(), 40) << centre.name().toStdString();
    EXPECT_NEAR(centre.green(), c.shown.green(), 40) << centre.name().toStdString();
    EXPECT_NEAR(centre.blue(), c.shown.blue(), 40) << centre.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CaptureCard, Routing,
    ::testing::Values(RouteCase{"NotRouted", -1, 0, QColor(0, 0, 255)},
                      RouteCase{"SVideo", 0, PhysConn_Video_SVideo, QColor(0, 0, 255)},
                      RouteCase{"Composite", 1, PhysConn_Video_Composite, QColor(255, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, ACameraWithoutACrossbarHasNone) {
    auto camera = FirstCamera("pattern=red");
    ASSERT_TRUE(camera);
    ComPtr<IAMCrossbar> crossbar;
    for (const GUID* type : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video})
        EXPECT_TRUE(FAILED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, type, camera.get(),
                                                  IID_IAMCrossbar, crossbar.putVoid())));
    EXPECT_FALSE(crossbar);
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
