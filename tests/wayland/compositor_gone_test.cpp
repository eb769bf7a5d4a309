// The program on a compositor that dies under it (weston killed), in each state of its window:
// it ends, status 1, with one line on standard error that says so, and no hang. Each case on a
// weston of its own; skipped where weston cannot run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/gui/Colours.h"
#include "tests/wayland/Weston.h"

namespace {

// How many pixels of the compositor's screen are as `wanted`; -1 when none could be read.
long PixelsOnScreen(const std::function<bool(const QColor&)>& wanted) {
    const QImage shot = wayland::Screenshot();
    if (shot.isNull()) return -1;
    long count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) count += wanted(shot.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// Asks done() until it holds or timeoutMs passes (the screen is another process's state).
bool Poll(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

// The window's face (the panels' and the form's clBtnFace, as Qt's palette draws it).
bool IsPanelFace(const QColor& c) {
    return std::abs(c.red() - 0xd4) < 12 && std::abs(c.green() - 0xd0) < 12 &&
           std::abs(c.blue() - 0xc8) < 12;
}

struct GoneCase {
    const char* name;
    const char* camera;  // CCDVIEW_TEST_CAMERA
    // The state to kill the compositor in, as its screen shows it.
    std::function<bool()> reached;
    std::string said;  // what the program says on standard error before the message box, if any
};

void PrintTo(const GoneCase& c, std::ostream* os) {
    *os << c.name;
}

// The 349 x 219 live picture, most of it.
bool Previewing() {
    return PixelsOnScreen(colours::IsRed) >= 349 * 219 * 9 / 10;
}
// The window, most of its face, and no live picture (the photograph's red bar at most).
bool WindowUp() {
    return PixelsOnScreen(IsPanelFace) >= 200000 && PixelsOnScreen(colours::IsRed) < 349 * 219 / 4;
}

const GoneCase kCases[] = {
    {"WhilePreviewing", "pattern=red", Previewing, ""},
    {"WhileStarting", "delay=60000,pattern=red", WindowUp, ""},
    {"WithTheMessageBoxUp", "fail=start", WindowUp,
     "ccdview: Test Camera (ccdview-test-camera:0): Device is busy\n"},
};

class CompositorGone : public testing::TestWithParam<GoneCase> {};

TEST_P(CompositorGone, TheProgramEndsWithOneLine) {
    const GoneCase& c = GetParam();
    wayland::Weston compositor;
    if (!compositor.Start(1280, 1024)) GTEST_SKIP() << "weston could not start";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "wayland");
    environment.insert("CCDVIEW_TEST_CAMERA", c.camera);
    environment.insert("LANG", "C.UTF-8");
    program.setProcessEnvironment(environment);
    program.start(CCDVIEW_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    // The message box comes up once the failure is said.
    QByteArray said;
    const bool reached = Poll(
        [&] {
            program.waitForReadyRead(0);
            said += program.readAllStandardError();
            return said.size() >= static_cast<qsizetype>(c.said.size()) && c.reached();
        },
        30000);
    kill(compositor.Pid(), SIGKILL);
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(reached) << "the state was never shown; standard error: " << said.toStdString();
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ((said + program.readAllStandardError()).toStdString(),
              c.said +
                  "ccdview: lost the display (WAYLAND_DISPLAY='video'): the compositor closed the "
                  "connection\n");
}

INSTANTIATE_TEST_SUITE_P(Wayland, CompositorGone, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);  // for QProcess
    return RUN_ALL_TESTS();
}
