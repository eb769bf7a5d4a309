#include "bench/DamageCount.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
// clang-format on

namespace bench {

struct DamageCount::State {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    unsigned long long frames = 0;

    ~State() {
        if (display == nullptr) return;
        if (damage != 0) XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }
};

DamageCount::DamageCount(unsigned long window) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr || window == 0) return;
    int errorBase = 0;
    if (!XDamageQueryExtension(s.display, &s.eventBase, &errorBase)) return;
    // A rectangle per request, none merged: each put or flush is an event of its own.
    s.damage = XDamageCreate(s.display, Window(window), XDamageReportRawRectangles);
    XSync(s.display, False);
}

DamageCount::~DamageCount() = default;

bool DamageCount::Counting() const {
    return state_->damage != 0;
}

unsigned long long DamageCount::Frames() {
    State& s = *state_;
    if (s.damage == 0) return 0;
    XSync(s.display, False);
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        if (event.type != s.eventBase + XDamageNotify) continue;
        // A request's rectangles come as a run of events, all but the last marked `more`.
        if (!reinterpret_cast<const XDamageNotifyEvent&>(event).more) ++s.frames;
    }
    return s.frames;
}

}  // namespace bench
