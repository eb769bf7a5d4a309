// The program's window icon as an X11 window manager reads it (_NET_WM_ICON): the program's own
// icon, run from the build tree and installed (cmake --install into a scratch prefix), and none
// when the program finds no icon beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui/X11Display.h"

// clang-format off
#include <X11/Xatom.h>
// clang-format on

namespace {

using x11::DisplayPtr;
using x11::FindWindow;
using x11::Poll;

// One image of _NET_WM_ICON: width, height, then ARGB pixels row by row.
struct IconImage {
    unsigned long width = 0, height = 0;
    std::vector<unsigned long> argb;
    unsigned long At(unsigned long x, unsigned long y) const { return argb[y * width + x]; }
};

// The images of the window's _NET_WM_ICON; nullopt when the property is not set.
std::optional<std::vector<IconImage>> WindowIcon(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 22, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        type != XA_CARDINAL || format != 32) {
        if (data) XFree(data);
        return std::nullopt;
    }
    // Format 32 comes as longs, whatever their size.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    std::vector<IconImage> images;
    for (unsigned long i = 0; i + 2 <= count;) {
        IconImage image{values[i], values[i + 1], {}};
        i += 2;
        if (image.width * image.height > count - i) break;
        image.argb.assign(values + i, values + i + image.width * image.height);
        i += image.width * image.height;
        images.push_back(std::move(image));
    }
    XFree(data);
    return images;
}

// Starts the program with a virtual camera, reads its window's icon once the window shows, and
// closes the program. The caller holds the display open throughout: Xvfb resets itself when its
// last client leaves, and refuses connections meanwhile.
std::optional<std::vector<IconImage>> IconOfProgram(Display* display, const QString& program) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CCDVIEW_TEST_CAMERA", "1");
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    process.start(program, {});
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return std::nullopt;
    }
    Window window = 0;
    const bool shown = Poll(
        [&] { return (window = FindWindow(display, DefaultRootWindow(display), "Form1")) != 0; },
        20000);
    std::optional<std::vector<IconImage>> icon;
    if (shown) {
        // Qt sets the icon before it maps the window.
        icon = WindowIcon(display, window);
    } else {
        ADD_FAILURE() << "no window Form1 within 20 s: "
                      << process.readAllStandardError().toStdString();
    }
    process.terminate();
    if (!process.waitForFinished(10000)) process.kill();
    process.waitForFinished();
    return icon;
}

// A copy of the program installed as the package installs it, into a scratch prefix.
bool Install(const QString& prefix) {
    QProcess install;
    install.start(CMAKE_COMMAND, {"--install", CCDVIEW_BUILD_DIR, "--prefix", prefix});
    if (!install.waitForFinished(60000) || install.exitCode() != 0) {
        ADD_FAILURE() << "cmake --install failed: " << install.readAll().toStdString();
        return false;
    }
    return true;
}

}  // namespace

TEST(WindowIcon, IsTheProgramsIconRunFromTheBuildTreeAndInstalledAndNoneWithoutIt) {
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    DisplayPtr display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display) << "cannot open the display";
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString prefix = scratch.filePath("prefix");
    ASSERT_TRUE(Install(prefix));
    // The program alone, with no share/ beside it or above it.
    const QString alone = scratch.filePath("alone/bin/ccdview");
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("alone/bin")));
    ASSERT_TRUE(QFile::copy(CCDVIEW_PROGRAM, alone));

    struct Case {
        const char* what;
        QString program;
        bool hasIcon;
    };
    const Case cases[] = {
        {"the build tree's program", CCDVIEW_PROGRAM, true},
        {"the installed program", prefix + "/bin/ccdview", true},
        {"the program with no icon beside it", alone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::vector<IconImage>> icon = IconOfProgram(display.get(), c.program);
        if (!c.hasIcon) {
            EXPECT_FALSE(icon.has_value());
            continue;
        }
        ASSERT_TRUE(icon.has_value()) << "_NET_WM_ICON is not set";
        const IconImage* large = nullptr;
        for (const IconImage& image : *icon)
            if (image.width == 64 && image.height == 64) large = &image;
        ASSERT_NE(large, nullptr) << icon->size() << " images, none of 64 x 64";
        // app/resources/ccdview.svg at its own size: the camera's dark body at (8, 20), the clear
        // corner at (1, 1).
        EXPECT_EQ(large->At(8, 20) & 0xFFFFFFFFul, 0xFF3A3F44ul);
        EXPECT_EQ(large->At(1, 1) >> 24 & 0xFF, 0ul);
    }
}
