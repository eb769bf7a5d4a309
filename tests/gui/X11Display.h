// What the tests that watch the built program from outside share: an X connection closed with its
// owner, a poll of the display's state, the program's window found by its title and its pixels
// read back. Header-only, for the test programs that link no Qt widgets.
#pragma once

#include <QColor>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/gui/Colours.h"

// Xlib's macros (Status, Bool, None ...) clash with Qt's and GoogleTest's names: include it last.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace x11 {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Asks done() every 50 ms until it holds or timeoutMs passes; true when it held. For state another
// process changes (the display's windows and pixels), which no event of this process tells.
inline bool Poll(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        QThread::msleep(50);
    }
    return done();
}

inline std::string WindowName(Display* d, Window w) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(d, w, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

// The viewable window with that title under root (a top-level one first), or 0.
inline Window FindWindow(Display* d, Window root, const std::string& title) {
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

// The colour of one pixel of a window, read back from the display; invalid when it cannot be read.
inline QColor ColourAt(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

inline bool IsRedAt(Display* d, Window w, int x, int y) {
    const QColor c = ColourAt(d, w, x, y);
    return c.isValid() && colours::IsRed(c);
}

}  // namespace x11
