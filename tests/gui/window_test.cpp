// The program's window, in a real window with virtual cameras, read back from the display.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "capture/media/Register.h"
#include "tests/gui/WindowFixture.h"

using namespace gui;

namespace {

constexpr char kNoDeviceText[] = "디바이스를 열지 못했습니다.";

bool NoRealCamera() {
    return QDir("/dev").entryList({"video*"}, QDir::System).isEmpty();
}

// Counts the paint events widget receives while during() runs.
int PaintsOf(QWidget* widget, const std::function<void()>& during) {
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    widget->installEventFilter(&counter);
    during();
    widget->removeEventFilter(&counter);
    return counter.paints;
}

// Counts the paints of the form's own surface.
int FormPaints(TForm1* form, int waitMs) {
    int paints = 0;
    const auto previous = form->OnPaint;
    form->OnPaint = [&](TObject* sender) {
        ++paints;
        previous(sender);
    };
    QTest::qWait(waitMs);
    form->OnPaint = previous;
    return paints;
}

}  // namespace

TEST_F(WindowTest, AtStartTheLivePictureFillsTheLeftPanelFromItsTopLeftCorner) {
    SetTestCamera("pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    QWidget* video = VideoWindowIn(form->Panel_CCD1);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 349, 219));

    const QImage shot = Grab(form);
    for (auto [x, y] : {std::pair{0, 0}, {348, 0}, {0, 218}, {348, 218}, {174, 60}})
        EXPECT_TRUE(IsRed(ColorAt(shot, form->Panel_CCD1, x, y))) << x << "," << y;
    // The image's last column and row are not covered by the video.
    EXPECT_FALSE(IsRed(ColorAt(shot, form->Panel_CCD1, 349, 60)));
    EXPECT_FALSE(IsRed(ColorAt(shot, form->Panel_CCD1, 60, 219)));
    // The right panel shows its caption (dark text on the panel face, about its centre).
    bool captionInk = false;
    for (int x = 120; x < 230 && !captionInk; ++x)
        for (int y = 100; y < 120 && !captionInk; ++y)
            captionInk = ColorAt(shot, form->Panel_CCD2, x, y).lightness() < 80;
    EXPECT_TRUE(captionInk);
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
    // The photograph: its top-left pixels, unstretched (the calibration chart's colour bars).
    EXPECT_TRUE(IsWhite(ColorAt(shot, form->Image4, 20, 50)));
    EXPECT_EQ(ColorAt(shot, form->Image4, 60, 50), QColor(255, 255, 0));
    EXPECT_EQ(ColorAt(shot, form->Image4, 220, 50), QColor(255, 0, 0));
    EXPECT_EQ(ColorAt(shot, form->Image4, 300, 50), QColor(0, 0, 0));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowTest, ButtonsMoveThePictureBetweenThePanels) {
    SetTestCamera("pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));

    form->Button2->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD2));
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD1), nullptr);
    EXPECT_TRUE(IsRed(ColorAt(Grab(form), form->Panel_CCD2, 10, 10)));

    form->Button1->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);

    // The button of the panel that shows the picture rebuilds it there.
    QPointer<QWidget> before = VideoWindowIn(form->Panel_CCD1);
    form->Button1->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    EXPECT_NE(VideoWindowIn(form->Panel_CCD1), before.data());
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowTest, WithNoDeviceTheMessageComesOncePerOpening) {
    if (!NoRealCamera()) GTEST_SKIP() << "a real camera is attached";
    SetTestCamera(nullptr);
    Open();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, kNoDeviceText);
    EXPECT_EQ(Messages()[0].caption, "Error");
    EXPECT_EQ(Messages()[0].flags, MB_OK);

    form->Button1->Click();
    EXPECT_EQ(Messages().size(), 2u);
    form->Button2->Click();
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD1), nullptr);
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);

    // The window stays usable.
    form->Button3->Click();
    EXPECT_EQ(form->Image4->Picture->Bitmap->Canvas->Pixel(174, 0), TForm1::CrosshairColor);
    EXPECT_TRUE(form->Widget()->isVisible());
}

TEST_F(WindowTest, Button3DrawsTheCrosshairIntoThePhotographAndLeavesTheCameraAlone) {
    SetTestCamera("pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    QPointer<QWidget> video = VideoWindowIn(form->Panel_CCD1);
    const auto framesBefore = FramesPainted(video);

    form->Button3->Click();
    TCanvas* photo = form->Image4->Picture->Bitmap->Canvas;
    // Dotted: 3 pixels red, 3 in the background colour, from each line's start.
    for (int i = 0; i < 219; ++i)
        EXPECT_EQ(photo->Pixel(174, i), i % 6 < 3 ? TForm1::CrosshairColor : clWhite)
            << "vertical, y=" << i;
    for (int i = 0; i < 349; ++i)
        EXPECT_EQ(photo->Pixel(i, 109), i % 6 < 3 ? TForm1::CrosshairColor : clWhite)
            << "horizontal, x=" << i;
    EXPECT_NE(photo->Pixel(174, 219), TForm1::CrosshairColor);  // the end point is not drawn
    EXPECT_NE(photo->Pixel(349, 109), TForm1::CrosshairColor);
    EXPECT_NE(photo->Pixel(320, 240), TForm1::CrosshairColor);  // not at the photograph's centre

    // Shown in the window.
    ASSERT_TRUE(WaitUntil([&] { return IsCrosshair(ColorAt(Grab(form), form->Image4, 174, 0)); }));
    // The camera is untouched: the same video window goes on painting.
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD1), video.data());
    EXPECT_TRUE(WaitUntil([&] { return FramesPainted(video) > framesBefore + 2; }));
}

TEST_F(WindowTest, EveryPaintDrawsTheCrosshairIntoTheLeftImage) {
    SetTestCamera("pattern=blue");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    // With the picture in the right panel the left image, and its crosshair, show.
    form->Button2->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD2));
    form->Widget()->repaint();
    ASSERT_TRUE(WaitUntil([&] { return IsCrosshair(ColorAt(Grab(form), form->Image1, 174, 0)); }));
    const QImage shot = Grab(form);
    EXPECT_TRUE(IsCrosshair(ColorAt(shot, form->Image1, 0, 109)));
    EXPECT_TRUE(IsWhite(ColorAt(shot, form->Image1, 174, 4)));
    EXPECT_TRUE(IsWhite(ColorAt(shot, form->Image1, 60, 60)));
    EXPECT_EQ(form->Image1->Picture->Width, 349);
    EXPECT_EQ(form->Image1->Picture->Height, 219);
}

TEST_F(WindowTest, AtRestTheWindowDoesNotRepaintItself) {
    if (!NoRealCamera()) GTEST_SKIP() << "a real camera is attached";
    SetTestCamera(nullptr);
    Open();
    ASSERT_EQ(Messages().size(), 1u);
    QTest::qWait(300);
    EXPECT_EQ(FormPaints(form, 1000), 0);
}

TEST_F(WindowTest, WhilePreviewingOnlyTheVideoWindowRepaints) {
    SetTestCamera("pattern=ball");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    QTest::qWait(300);
    EXPECT_EQ(FormPaints(form, 1000), 0);
    EXPECT_GT(FramesPainted(VideoWindowIn(form->Panel_CCD1)), 10u);
}

// On X11 with shared memory, and on Wayland, the frames go straight from the streaming thread into
// the video window (its own surface on Wayland), none through a paint: the live picture costs the
// user-interface thread nothing per frame.
TEST_F(WindowTest, OnADisplayTheLivePictureNeedsNoPaintPerFrame) {
    const QString platform = QGuiApplication::platformName();
    if (platform != "xcb" && platform != "wayland")
        GTEST_SKIP() << "the puts are X11's and Wayland's";
    SetTestCamera("pattern=ball");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    QWidget* video = VideoWindowIn(form->Panel_CCD1);
    QTest::qWait(300);
    const int paints = PaintsOf(video, [&] {
        const auto before = FramesPainted(video);
        EXPECT_TRUE(WaitUntil([&] { return FramesPainted(video) >= before + 20; }));
    });
    EXPECT_LE(paints, 2);  // an expose at most
    // What the frames look like on the screen: the ball's black field.
    const QColor c = ColorAt(Grab(form), form->Panel_CCD1, 5, 5);
    EXPECT_LT(c.red() + c.green() + c.blue(), 60);
}

TEST_F(WindowTest, ClosingWhilePreviewingReleasesTheGraph) {
    SetTestCamera("pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
    EXPECT_GT(media::LiveObjectCount(), 0);
    form->Close();
    EXPECT_FALSE(form->Camera().IsOpen());
    EXPECT_EQ(media::LiveObjectCount(), 0);
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD1), nullptr);
}
