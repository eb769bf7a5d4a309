// The built program as a user starts it: its window on the X display, read back with XGetImage, and
// closed the way a window manager closes it (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QtMath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Xlib's macros (Status, Bool, None ...) clash with Qt's and GoogleTest's names: include it last.
// clang-format off
#include <X11/Xatom.h>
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

// How many pixels from (x, y) on, to the right or down, are red.
int RedRun(Display* d, Window w, int x, int y, bool across, int most) {
    XImage* image = XGetImage(d, w, x, y, across ? unsigned(most) : 1u,
                              across ? 1u : unsigned(most), AllPlanes, ZPixmap);
    if (!image) return 0;
    int run = 0;
    for (; run < most; ++run) {
        const unsigned long p = XGetPixel(image, across ? run : 0, across ? 0 : run);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (!(r > 190 && g < 70 && b < 70)) break;
    }
    XDestroyImage(image);
    return run;
}

// An Xvfb of the test's own on a free display number; -noreset keeps the root window's properties
// (the desktop's resources) when the last client goes. 0 when none started.
int StartServer(QProcess& server, int width, int height) {
    for (int n = 90; n < 130; ++n) {
        if (QFile::exists(QString("/tmp/.X%1-lock").arg(n))) continue;
        server.start("Xvfb", {QString(":%1").arg(n), "-noreset", "-screen", "0",
                              QString("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp"});
        if (!server.waitForStarted(5000)) return 0;
        const bool up = Poll(
            [&] {
                return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) ||
                       server.state() == QProcess::NotRunning;
            },
            10000);
        if (up && server.state() == QProcess::Running) return n;
        server.kill();
        server.waitForFinished();
    }
    return 0;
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

// The desktop's scale on X11, as a desktop sets it (Xft.dpi among the root window's resources,
// which Qt reads as `Xft.dpi:` and a tab): the window follows it as every Qt 6 program does, its
// layout in logical pixels, and the live picture fills the left panel's device pixels (each side
// rounded as Qt rounds a window's), with no edge of another colour. What the user sets for Qt is
// kept.
TEST(Program, FollowsTheDesktopsScale) {
    struct Case {
        const char* resources;    // the root window's RESOURCE_MANAGER, or null
        const char* userSetting;  // NAME=VALUE in the program's environment, or null
        double scale;             // what the window is scaled by
    };
    const Case cases[] = {
        {nullptr, nullptr, 1.0},
        {"Xft.dpi:\t96\n", nullptr, 1.0},
        {"Xft.dpi:\t192\n", nullptr, 2.0},
        {"Xft.antialias:\t1\nXft.dpi:\t144\n", nullptr, 1.5},
        {"Xft.dpi:\t120\n", nullptr, 1.25},
        {"Xft.dpi:\t192\n", "QT_ENABLE_HIGHDPI_SCALING=0", 1.0},
        {"Xft.dpi:\t96\n", "QT_SCALE_FACTOR=2", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resources ? c.resources : "(none)") + " " +
                     (c.userSetting ? c.userSetting : ""));
        QProcess server;
        const int number = StartServer(server, 2000, 1600);
        if (number == 0) GTEST_SKIP() << "no Xvfb could start";
        const std::string name = ":" + std::to_string(number);
        DisplayPtr display(XOpenDisplay(name.c_str()));
        ASSERT_TRUE(display);
        if (c.resources != nullptr) {
            XChangeProperty(display.get(), DefaultRootWindow(display.get()), XA_RESOURCE_MANAGER,
                            XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources),
                            int(std::strlen(c.resources)));
            XSync(display.get(), False);
        }

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(name));
        env.insert("CCDVIEW_TEST_CAMERA", "pattern=red");
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        for (const char* qt : {"QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR",
                               "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
            env.remove(qt);
        if (c.userSetting != nullptr) {
            const QString setting = c.userSetting;
            env.insert(setting.section('=', 0, 0), setting.section('=', 1));
        }
        program.setProcessEnvironment(env);
        program.start(CCDVIEW_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted());
        Window window = 0;
        EXPECT_TRUE(Poll(
            [&] {
                return (window = FindWindow(display.get(), DefaultRootWindow(display.get()),
                                            "Form1")) != 0;
            },
            20000));
        if (window != 0) {
            XWindowAttributes attributes;
            ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
            EXPECT_EQ(attributes.width, qRound(781 * c.scale));
            EXPECT_EQ(attributes.height, qRound(721 * c.scale));
            const int width = qRound(349 * c.scale), height = qRound(219 * c.scale);
            // Red to the picture's last column and row, from its top left to its bottom right.
            const auto filled = [&] {
                return RedRun(display.get(), window, 0, 1, true, width + 8) == width &&
                       RedRun(display.get(), window, 1, 0, false, height + 8) == height &&
                       RedRun(display.get(), window, width - 1, 0, false, height + 8) == height &&
                       RedRun(display.get(), window, 0, height - 1, true, width + 8) == width;
            };
            EXPECT_TRUE(Poll(filled, 20000))
                << "red across " << RedRun(display.get(), window, 0, 1, true, width + 8)
                << ", down " << RedRun(display.get(), window, 1, 0, false, height + 8);
            SendDeleteWindow(display.get(), window);
        }
        if (!program.waitForFinished(20000)) program.kill();
        EXPECT_EQ(program.exitCode(), 0);
        display.reset();
        server.terminate();
        server.waitForFinished(5000);
    }
}
