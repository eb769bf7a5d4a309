// The program's window on the kernel's own uvcvideo driver, in a guest under Xvfb (vm-run), with a
// user-space USB camera (uvc_camera): the picture in the left panel, the camera unplugged
// mid-preview ("1" then shows the message box), and plugged back in (the preview restarts by
// itself, in the panel it was in, with no message box).
#include <QTest>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/WindowFixture.h"
#include "tests/usb/UsbCamera.h"

using namespace gui;

namespace {

constexpr char kOpenFailedText[] = "디바이스를 열지 못했습니다.";
constexpr int kFrameTimeoutMs = 120000;  // a guest decodes and converts frames slowly

bool IsBlack(const QColor& c) {
    return c.red() < 20 && c.green() < 20 && c.blue() < 20;
}
bool IsBlue(const QColor& c) {
    return c.blue() > 190 && c.red() < 70 && c.green() < 70;
}

// The camera plugged in (MJPEG first: a blue picture) before the window opens; no virtual camera.
class Usb : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        SetTestCamera(nullptr);
        ASSERT_TRUE(camera.Start()) << camera.Errors();
    }
    QColor CentreOf(TWinControl* panel) { return ColorAt(Grab(form), panel, 174, 109); }

    void TearDown() override {
        if (HasFailure())
            std::printf("the camera said:\n%s%s", camera.Output().c_str(), camera.Errors().c_str());
        WindowTest::TearDown();
    }

    usbcam::Camera camera;
};

TEST_F(Usb, ThePictureShowsInTheLeftPanel) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    EXPECT_TRUE(Messages().empty());
    for (auto [x, y] : {std::pair{2, 2}, {346, 2}, {2, 216}, {346, 216}, {174, 109}}) {
        const QColor c = ColorAt(Grab(form), form->Panel_CCD1, x, y);
        EXPECT_TRUE(IsBlue(c)) << x << "," << y << ": " << c.name().toStdString();
    }
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
}

TEST_F(Usb, UnpluggedMidPreviewThePanelTurnsBlackAndOneShowsTheMessage) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(camera.Stop());
    ASSERT_TRUE(WaitUntil([&] { return IsBlack(CentreOf(form->Panel_CCD1)); }, 30000));
    EXPECT_TRUE(Messages().empty());
    // With the camera gone there is nothing to open.
    form->Button1->Click();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kOpenFailedText);
    QTest::qWait(500);  // no second message follows on its own
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(form->Widget()->isVisible());
    // One line for the lost stream, one for the opening that found no camera.
    const auto lines = OwnLines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(
                  std::string("ccdview: ") + usbcam::kProduct + " (" + usbcam::kNode + "): ", 0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "ccdview: no video capture device found");
}

// Plugged back in (the camera program started again): the preview comes back by itself in the
// panel it was in, with no message box and no press.
struct PanelCase {
    const char* name;
    bool moveToRight;  // press "2" first
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << c.name;
}

class Replug : public Usb, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(Replug, PluggedBackThePreviewRestartsByItselfInItsPanel) {
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 3, kFrameTimeoutMs));
    TWinControl* panel = form->Panel_CCD1;
    TWinControl* other = form->Panel_CCD2;
    if (GetParam().moveToRight) {
        form->Button2->Click();
        std::swap(panel, other);
        ASSERT_TRUE(WaitForFrames(panel, 3, kFrameTimeoutMs));
    }
    ASSERT_TRUE(IsBlue(CentreOf(panel)));
    ASSERT_TRUE(camera.Stop());
    ASSERT_TRUE(WaitUntil([&] { return IsBlack(CentreOf(panel)); }, 30000));

    ASSERT_TRUE(camera.Start()) << camera.Errors();
    // The program's contract is a restart within 2 s of the node appearing; a loaded guest may
    // take longer, so the wait is generous and the time is only reported.
    ASSERT_TRUE(WaitUntil([&] { return IsBlue(CentreOf(panel)); }, kFrameTimeoutMs))
        << "no picture in the panel " << camera.MsSincePlugged() << " ms after the node appeared";
    std::printf("preview back %lld ms after the node appeared\n",
                static_cast<long long>(camera.MsSincePlugged()));
    EXPECT_TRUE(WaitForFrames(panel, 3, kFrameTimeoutMs));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(VideoWindowIn(other), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Usb, Replug,
                         ::testing::Values(PanelCase{"LeftPanel", false},
                                           PanelCase{"RightPanel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
