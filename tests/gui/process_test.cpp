// The built program as a user starts it: its window on the X display, read back with XGetImage, and
// closed the way a window manager closes it (WM_DELETE_WINDOW).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtMath>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/gui/X11Display.h"

// clang-format off
#include <X11/Xatom.h>
// clang-format on

namespace {

using x11::DisplayPtr;
using x11::FindWindow;
using x11::IsRedAt;
using x11::Poll;

// The program's window "Form1" once it is viewable; 0 when none is within 20 s.
Window ProgramWindow(Display* d) {
    Window window = 0;
    Poll([&] { return (window = FindWindow(d, DefaultRootWindow(d), "Form1")) != 0; }, 20000);
    return window;
}

// Whether the left panel shows red, corner to corner, within 20 s.
bool ShowsRed(Display* d, Window w) {
    return Poll([&] { return IsRedAt(d, w, 10, 10) && IsRedAt(d, w, 348, 218); }, 20000);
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
        if (!colours::IsRed(QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF))))
            break;
    }
    XDestroyImage(image);
    return run;
}

// An Xvfb of the test's own, on the display number it finds free itself and says once it listens
// (-displayfd), started through wrapper when one is given (unshare ...); -noreset keeps the root
// window's properties (the desktop's resources) when the last client goes. None when none started,
// the server then stopped; on a machine with no other X server the number is 0.
std::optional<int> StartServer(QProcess& server, int width, int height,
                               const QStringList& wrapper = {}) {
    const QStringList xvfb{"Xvfb",
                           "-displayfd",
                           "1",
                           "-noreset",
                           "-screen",
                           "0",
                           QString("%1x%2x24").arg(width).arg(height),
                           "-nolisten",
                           "tcp"};
    const QStringList command = wrapper + xvfb;
    server.start(command.front(), command.mid(1));
    if (!server.waitForStarted(10000)) return std::nullopt;
    QByteArray said;
    while (!said.contains('\n') && server.waitForReadyRead(30000))
        said += server.readAllStandardOutput();
    bool isNumber = false;
    const int number = said.trimmed().toInt(&isNumber);
    if (isNumber && number >= 0) return number;
    server.kill();
    server.waitForFinished();
    return std::nullopt;
}

// The request a window manager sends for its close button: a WM_PROTOCOLS message whose first
// value is the WM_DELETE_WINDOW atom. With an empty event mask, it goes to the client that created
// the window. The flush matters, since the caller next waits for the process and makes no Xlib
// call that would send the buffered request.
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

// The first of these unshare options that makes an IPC namespace here: as root one of its own,
// otherwise inside a user namespace. None, with unshare's reason, where neither can (in a chroot,
// as Debian's builders run, no user namespace can be made; a user alone makes no IPC namespace).
std::optional<QStringList> IpcNamespace(std::string& reason) {
    for (const QStringList& options :
         {QStringList{"--ipc"}, QStringList{"--user", "--map-root-user", "--ipc"}}) {
        const std::string command = "unshare " + options.join(' ').toStdString();
        QProcess probe;
        probe.start("unshare", options + QStringList{"true"});
        if (!probe.waitForStarted(10000)) {
            reason = "unshare cannot start: " + probe.errorString().toStdString();
            return std::nullopt;
        }
        if (!probe.waitForFinished(10000)) {
            probe.kill();
            probe.waitForFinished();
            reason = command + " did not finish within 10 s";
            continue;
        }
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) return options;
        reason = command + ": " +
                 QString::fromUtf8(probe.readAllStandardError()).trimmed().toStdString();
    }
    return std::nullopt;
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

    const Window window = ProgramWindow(display.get());
    ASSERT_NE(window, 0u) << "no window Form1 within 20 s";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.get(), window, &attributes));
    EXPECT_EQ(attributes.width, 781);
    EXPECT_EQ(attributes.height, 721);
    EXPECT_TRUE(ShowsRed(display.get(), window));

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
    std::string reason;
    const std::optional<QStringList> ipc = IpcNamespace(reason);
    if (!ipc) GTEST_SKIP() << "no IPC namespace can be made here for the X server: " << reason;
    QProcess server;
    const std::optional<int> number =
        StartServer(server, 1280, 1024, QStringList{"unshare"} + *ipc);
    if (!number)
        FAIL() << "Xvfb in an IPC namespace of its own gave no display number: "
               << QString::fromUtf8(server.readAllStandardError()).trimmed().toStdString();
    const std::string name = ":" + std::to_string(*number);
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
    const Window window = ProgramWindow(display.get());
    ASSERT_NE(window, 0u) << "no window Form1 within 20 s";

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

// --- The machine's plug-ins against the program's own --------------------------------------------

namespace {

// The program's environment on the machine's GStreamer registry (whatever plug-in packages are
// installed), or on the registry of its own plug-ins alone (tests/own_plugins.cmake).
enum class Plugins { Machine, Own };

QProcessEnvironment EnvironmentOn(Plugins plugins) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0", "GST_PLUGIN_PATH",
          "GST_PLUGIN_PATH_1_0", "GST_REGISTRY", "GST_REGISTRY_1_0"})
        env.remove(name);
    if (plugins == Plugins::Own) {
        env.insert("GST_PLUGIN_SYSTEM_PATH_1_0", CCDVIEW_OWN_PLUGINS);
        env.insert("GST_REGISTRY_1_0", CCDVIEW_OWN_REGISTRY);
    }
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Why a case does not compare here, or nothing: a sanitizer build's program exits with a leak
// report on the registry of a desktop's many plug-ins (GLib leaves its first block of quarks
// behind).
const char* WhyNotCompared() {
#if defined(__SANITIZE_ADDRESS__)
    return "the sanitizer suite runs on the program's own plug-ins alone (scripts/test); the plain "
           "suite compares";
#else
    return nullptr;
#endif
}

const char* NameOf(Plugins plugins) {
    return plugins == Plugins::Own ? "its own plug-ins" : "the machine's plug-ins";
}

// The element factories of one run's trace from GStreamer's factories tracer, one
// "element factory (plug-in, source module)" each.
std::set<std::string> FactoriesUsed(const QString& trace) {
    QFile file(trace);
    std::set<std::string> used;
    if (!file.open(QIODevice::ReadOnly)) return used;
    static const QRegularExpression line(
        "factory-used, .*factory-type=\\(string\\)([^,]*), factory=\\(string\\)([^,]*), "
        "plugin=\\(string\\)([^,]*), source-module=\\(string\\)([^;]*);");
    for (const QString& text : QString::fromUtf8(file.readAll()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            used.insert(QString("%1 %2 (%3, %4)")
                            .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4))
                            .toStdString());
    }
    return used;
}

// The entries of one set that the other lacks, one a line.
std::string Lacking(const std::set<std::string>& in, const std::set<std::string>& from) {
    std::string lacking;
    for (const std::string& entry : in)
        if (!from.contains(entry)) lacking += "\n  " + entry;
    return lacking.empty() ? "\n  (none)" : lacking;
}

}  // namespace

// What --list-devices says (the virtual cameras and the machine's V4L2 devices, which other
// plug-in packages offer through device providers of their own too: PipeWire, libcamera) is the
// same on the machine's registry as on the program's own. In the vivid guest with PipeWire running
// as well (v4l2.plugins.pipewire).
TEST(Program, ListsTheSameDevicesOnTheMachinesPlugInsAsOnItsOwn) {
    if (const char* why = WhyNotCompared()) GTEST_SKIP() << why;
    std::map<Plugins, std::pair<int, std::string>> said;
    for (const Plugins plugins : {Plugins::Machine, Plugins::Own}) {
        SCOPED_TRACE(NameOf(plugins));
        QProcess program;
        QProcessEnvironment env = EnvironmentOn(plugins);
        env.insert("CCDVIEW_TEST_CAMERA", "name=First;name=Second,inputs=Tuner/blue+Composite/red");
        program.setProcessEnvironment(env);
        program.start(CCDVIEW_PROGRAM, {"--list-devices"});
        ASSERT_TRUE(program.waitForFinished(60000)) << "ccdview --list-devices did not finish";
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit);
        said[plugins] = {program.exitCode(), program.readAllStandardOutput().toStdString()};
    }
    EXPECT_EQ(said[Plugins::Machine], said[Plugins::Own]);
    EXPECT_THAT(said[Plugins::Own].second, testing::StartsWith("CAM1 : First"));
}

// The program's pipelines hold the same elements, from the same plug-ins, on the machine's registry
// as on the program's own: the plug-ins a desktop adds (-bad, -ugly, -libav, -gl, libcamera,
// PipeWire) change nothing the program makes, for each kind of camera, up to its first picture.
TEST(Program, BuildsTheSamePipelinesOnTheMachinesPlugInsAsOnItsOwn) {
    if (const char* why = WhyNotCompared()) GTEST_SKIP() << why;
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display);
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());

    // Each camera shows red in the left panel.
    const char* cameras[] = {"pattern=red", "format=NV12,pattern=red", "format=MJPG,pattern=red",
                             "inputs=Tuner/blue+Composite/red"};
    int run = 0;
    for (const char* camera : cameras) {
        SCOPED_TRACE(camera);
        std::map<Plugins, std::set<std::string>> used;
        for (const Plugins plugins : {Plugins::Machine, Plugins::Own}) {
            SCOPED_TRACE(NameOf(plugins));
            const QString trace = scratch.filePath(QString("trace-%1.log").arg(++run));
            QProcess program;
            QProcessEnvironment env = EnvironmentOn(plugins);
            env.insert("CCDVIEW_TEST_CAMERA", camera);
            env.insert("GST_TRACERS", "factories");
            env.insert("GST_DEBUG", "GST_TRACER:7");
            env.insert("GST_DEBUG_FILE", trace);
            env.insert("GST_DEBUG_NO_COLOR", "1");
            program.setProcessEnvironment(env);
            program.start(CCDVIEW_PROGRAM, {});
            ASSERT_TRUE(program.waitForStarted());
            const Window window = ProgramWindow(display.get());
            ASSERT_NE(window, 0u) << "no window Form1 within 20 s: "
                                  << program.readAllStandardError().toStdString();
            EXPECT_TRUE(ShowsRed(display.get(), window)) << "no red picture in the left panel";
            SendDeleteWindow(display.get(), window);
            ASSERT_TRUE(program.waitForFinished(20000));
            // A crash would hide what it had not made yet; the exit status is the other cases'.
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            used[plugins] = FactoriesUsed(trace);
            ASSERT_TRUE(used[plugins].contains("element appsink (app, gst-plugins-base)"))
                << "the trace names no appsink:" << Lacking(used[plugins], {});
        }
        EXPECT_EQ(used[Plugins::Machine], used[Plugins::Own])
            << "made on the machine's plug-ins only:"
            << Lacking(used[Plugins::Machine], used[Plugins::Own])
            << "\nmade on its own plug-ins only:"
            << Lacking(used[Plugins::Own], used[Plugins::Machine]);
    }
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
        const std::optional<int> number = StartServer(server, 2000, 1600);
        ASSERT_TRUE(number)
            << "Xvfb gave no display number: "
            << QString::fromUtf8(server.readAllStandardError()).trimmed().toStdString();
        const std::string name = ":" + std::to_string(*number);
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
