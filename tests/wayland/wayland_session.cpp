// The program on a Wayland compositor, run as main runs it (Initialize, CreateForm, Run), with a
// script that plays the user from inside the process once the window is up: Wayland lets no
// outside client read another's window or send it input, so frames are counted where the video
// window paints them and read back from a grab of the window's widgets and from the compositor's
// own screenshot, and the buttons are pressed with QtTest's mouse events. The script ends by
// closing the window as the compositor's close request does. Exit status 0 when every check
// held; each failed check is one line on standard error.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/frmMain.h"
#include "capture/media/Register.h"
#include "tests/gui/Colours.h"

namespace {

int failures = 0;

void Check(bool held, const char* what) {
    if (held) return;
    ++failures;
    std::fprintf(stderr, "wayland_session: %s\n", what);
}

QWidget* VideoWindowIn(TWinControl* owner) {
    for (QWidget* child :
         owner->Widget()->findChildren<QWidget*>("VideoWindow", Qt::FindDirectChildrenOnly))
        if (child->isVisible()) return child;
    return nullptr;
}

unsigned long long FramesIn(TWinControl* owner) {
    QWidget* video = VideoWindowIn(owner);
    return video ? video->property("framesPainted").toULongLong() : 0;
}

// Waits until the video window in owner has painted `more` frames beyond what it had.
bool NewFramesIn(TWinControl* owner, unsigned long long more = 3) {
    const unsigned long long from = FramesIn(owner);
    return QTest::qWaitFor([&] { return FramesIn(owner) >= from + more; }, 20000);
}

// The colour at a point of a control, from the widgets as they paint now.
QColor ColorAt(TControl* control, int x, int y) {
    QWidget* form = Form1->Widget();
    const QImage image = form->grab().toImage();
    return image.pixelColor(control->Widget()->mapTo(form, QPoint(x, y)));
}

using colours::IsRed;
using colours::IsWhite;

// The compositor's picture of its outputs (weston --debug allows weston-screenshooter): how many
// pixels are red; -1 when no screenshot could be taken.
long RedPixelsOnScreen() {
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) return -1;
    const QStringList shots = QDir(dir.path()).entryList({"*.png"});
    if (shots.isEmpty()) return -1;
    const QImage shot = QImage(dir.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    long red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) red += IsRed(shot.pixelColor(x, y)) ? 1 : 0;
    return red;
}

// The dotted vertical line of the crosshair on Image1 shows somewhere down its column.
bool CrosshairOnImage1() {
    for (int y = 100; y < 119; ++y)
        if (colours::IsNear(ColorAt(Form1->Image1, 174, y), TForm1::CrosshairColor)) return true;
    return false;
}

void PlayTheUser() {
    Check(QGuiApplication::platformName() == "wayland", "the Qt platform is not wayland");
    Check(QTest::qWaitForWindowExposed(Form1->Widget(), 20000), "the window was never exposed");

    Check(NewFramesIn(Form1->Panel_CCD1), "no frames painted in the left panel");
    Check(NewFramesIn(Form1->Panel_CCD1), "the left panel stopped painting frames");
    Check(IsRed(ColorAt(Form1->Image1, 10, 10)), "the left panel does not show the red picture");
    // The preview is 349 x 219 pixels of red; the compositor shows at least most of it.
    const long red = RedPixelsOnScreen();
    Check(red >= 0, "weston-screenshooter took no screenshot");
    Check(red < 0 || red >= 349 * 219 * 9 / 10, "the compositor's screen lacks the red picture");

    QTest::mouseClick(Form1->Button2->Widget(), Qt::LeftButton);
    Check(NewFramesIn(Form1->Panel_CCD2), "after \"2\": no frames in the right panel");
    Check(VideoWindowIn(Form1->Panel_CCD1) == nullptr,
          "after \"2\": a picture is left in the left panel");
    Check(IsRed(ColorAt(Form1->Image2, 10, 10)), "after \"2\": the right panel is not red");
    Check(IsWhite(ColorAt(Form1->Image1, 10, 10)), "after \"2\": the left panel is not white");
    Check(CrosshairOnImage1(), "after \"2\": no crosshair on the white left panel");

    QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
    Check(NewFramesIn(Form1->Panel_CCD1), "after \"1\": no frames in the left panel");
    Check(VideoWindowIn(Form1->Panel_CCD2) == nullptr,
          "after \"1\": a picture is left in the right panel");

    std::printf(
        "wayland_session: platform %s, %llu frames in the left panel, %ld red pixels on "
        "the compositor's screen\n",
        qPrintable(QGuiApplication::platformName()), FramesIn(Form1->Panel_CCD1), red);
    // xdg_toplevel.close ends as this close of the window.
    Form1->Widget()->windowHandle()->close();
}

}  // namespace

int main() {
    media::RegisterGStreamerClasses();
    media::WaitForPluginPreload();  // the tests change the environment
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        QTimer::singleShot(0, PlayTheUser);
        Application->Run();
    } catch (...) {
        Check(false, "an exception reached main");
    }
    return failures == 0 ? 0 : 1;
}
