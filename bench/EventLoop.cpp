/*
 * Waits inside a nested Qt event loop, so painting, timers and queued calls go on while the caller
 * stands still.
 */
#include "bench/EventLoop.h"

#include <QEventLoop>
#include <QTimer>

namespace bench {

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    bool held = done();
    // A condition that already holds returns without running any events.
    if (held) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held) loop.quit();
    });
    poll.start();
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return held;
}

}  // namespace bench
