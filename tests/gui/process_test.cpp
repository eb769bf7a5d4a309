// The built program as a user starts it: its window on the X display, read back with XGetImage, and
// closed the way a window manager closes it (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (Status, Bool, None ...) clash with Qt's and GoogleTest's names: include it last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

bool Poll(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

std::string WindowName(Display* d, Window w) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(d, w, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

// The top-level window with that title, or 0.
Window FindWindow(Display* d, Window root, const std::string& title) {
    Window parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (WindowName(d, children[i]) == title && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable)
            found = children[i];
        else
            found = FindWindow(d, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

bool IsRedAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 190 && g < 70 && b < 70;
}

// The pixels of a rectangle of the window, 0x00RRGGBB each.
std::vector<unsigned long> PixelsOf(Display* d, Window w, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

void SendDeleteWindow(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace

TEST(Program, ShowsTheLivePictureAndExitsCleanlyWhenClosedWhilePreviewing) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CCDVIEW_TEST_CAMERA", "pattern=red");
    env.insert("GST_DEBUG", "2");  // warnings and errors of GStreamer go to standard error
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(CCDVIEW_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());

    Window window = 0;
    ASSERT_TRUE(Poll(
        [&] {
            return (window =
                        FindWindow(display.get(), DefaultRootWindow(display.get()), "Form1")) != 0;
        },
        20000));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    EXPECT_EQ(attributes.width, 781);
    EXPECT_EQ(attributes.height, 721);
    EXPECT_TRUE(Poll(
        [&] {
            return IsRedAt(display.get(), window, 10, 10) &&
                   IsRedAt(display.get(), window, 348, 218);
        },
        20000));

    SendDeleteWindow(display.get(), window);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(errors.contains("WARN")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("CRITICAL")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("ERROR")) << errors.toStdString();
}

// An X server that cannot reach this machine's shared memory (a display forwarded from another
// machine; here an Xvfb in an IPC namespace of its own) still shows the live picture, not the
// first frame alone.
TEST(Program, KeepsThePictureLiveOnADisplayThatCannotShareItsMemory) {
    QProcess server;
    int number = 0;
    for (int n = 90; n < 130 && number == 0; ++n) {
        if (QFile::exists(QString("/tmp/.X%1-lock").arg(n))) continue;
        const QStringList xvfb = {"Xvfb",         QString(":%1").arg(n), "-screen", "0",
                                  "1280x1024x24", "-nolisten",           "tcp"};
        // As root an IPC namespace of its own; otherwise inside a user namespace.
        for (const QStringList& unshare :
             {QStringList{"--ipc"}, QStringList{"--user", "--map-root-user", "--ipc"}}) {
            server.start("unshare", unshare + xvfb);
            if (!server.waitForStarted(5000)) break;
            const bool up = Poll(
                [&] {
                    return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                           server.state() == QProcess::NotRunning;
                },
                10000);
            if (up && server.state() == QProcess::Running) {
                number = n;
                break;
            }
            server.kill();
            server.waitForFinished();
        }
    }
    if (number == 0) GTEST_SKIP() << "no Xvfb could start in an IPC namespace of its own";
    const std::string name = ":" + std::to_string(number);
    DisplayPtr display(XOpenDisplay(name.c_str()));
    ASSERT_TRUE(display);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(name));
    env.insert("CCDVIEW_TEST_CAMERA", "pattern=ball");
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    program.setProcessEnvironment(env);
    program.start(CCDVIEW_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted());
    Window window = 0;
    ASSERT_TRUE(Poll(
        [&] {
            return (window =
                        FindWindow(display.get(), DefaultRootWindow(display.get()), "Form1")) != 0;
        },
        20000));

    // The left panel's picture, a moving ball: it changes from one look to the next.
    std::vector<unsigned long> before = PixelsOf(display.get(), window, 349, 219);
    int changes = 0;
    Poll(
        [&] {
            const std::vector<unsigned long> now = PixelsOf(display.get(), window, 349, 219);
            if (now != before) ++changes;
            before = now;
            return changes >= 3;
        },
        20000);
    EXPECT_GE(changes, 3) << "the picture stopped";

    SendDeleteWindow(display.get(), window);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    display.reset();  // before its server goes
    server.terminate();
    server.waitForFinished(5000);
}
