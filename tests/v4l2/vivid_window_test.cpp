// The program's window on the kernel's vivid driver, in a guest under Xvfb (vm-run): the live
// picture in the left panel, a device another process streams, a device unplugged mid-preview, and
// the device free for another process after Close. Suites are named by the vivid parameters they
// need (see CMakeLists.txt).
#include <QTest>

#include "tests/gui/WindowFixture.h"
#include "tests/v4l2/VividDevice.h"

using namespace gui;

namespace {

constexpr char kOpenFailedText[] = "디바이스를 열지 못했습니다.";
constexpr int kFrameTimeoutMs = 120000;  // a guest converts frames slowly

bool IsBlack(const QColor& c) {
    return c.red() < 20 && c.green() < 20 && c.blue() < 20;
}

// vivid with one webcam input showing its plain red test pattern; no virtual camera.
class Webcam : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetTestCamera(nullptr);
        ASSERT_TRUE(vivid::ShowPlainRed());
    }
    QColor LeftPanelCentre() { return ColorAt(Grab(form), form->Panel_CCD1, 174, 109); }
};

TEST_F(Webcam, ThePictureShowsInTheLeftPanel) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    EXPECT_TRUE(Messages().empty());
    for (auto [x, y] : {std::pair{2, 2}, {346, 2}, {2, 216}, {346, 216}, {100, 60}}) {
        const QColor c = ColorAt(Grab(form), form->Panel_CCD1, x, y);
        EXPECT_TRUE(IsRed(c)) << x << "," << y << ": " << c.name().toStdString();
    }
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
}

TEST_F(Webcam, ADeviceAnotherProcessStreamsShowsTheMessageOnceAndTheProgramLives) {
    {
        vivid::OtherStreamer other;
        ASSERT_TRUE(other.Start());
        Open();
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].text, kOpenFailedText);
        EXPECT_EQ(FramesPainted(VideoWindowIn(form->Panel_CCD1)), 0u);
        QTest::qWait(500);  // no second message follows on its own
        EXPECT_EQ(Messages().size(), 1u);
    }
    // Once the other process has stopped, "1" opens the device.
    form->Button1->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(IsRed(LeftPanelCentre()));
}

TEST_F(Webcam, AfterCloseAnotherProcessStreamsAtOnce) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    form->Close();
    EXPECT_FALSE(form->Camera().IsOpen());
    EXPECT_TRUE(vivid::OtherStreamer::StreamOnce());
}

// Last of its suite: vivid brings the device back only once every handle on it is closed.
// vivid plugs the device back once nothing holds its node: the lost stream holds nothing, so "1"
// previews again as soon as the device is back.
TEST_F(Webcam, UnpluggedMidPreviewThePanelTurnsBlackAndOneShowsThePictureOnceBack) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    ASSERT_TRUE(IsRed(LeftPanelCentre()));
    ASSERT_TRUE(vivid::Device().SetControl("Disconnect", 1));
    ASSERT_TRUE(WaitUntil([&] { return IsBlack(LeftPanelCentre()); }, 30000));
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(WaitUntil([] { return vivid::Device().IsOpen(); }, 30000)) << "not plugged back";
    ASSERT_TRUE(vivid::ShowPlainRed());
    form->Button1->Click();
    EXPECT_TRUE(Messages().empty());
    ASSERT_TRUE(WaitUntil([&] { return IsRed(LeftPanelCentre()); }, kFrameTimeoutMs));
    EXPECT_TRUE(form->Widget()->isVisible());
}

}  // namespace
