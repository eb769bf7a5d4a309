#include "capture/media/gst/graph/StartWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace media::gst {
namespace {

std::atomic<std::chrono::milliseconds::rep> startTimeoutMs{5000};

// The top-level window an event's receiver lies in; null for an object of no window.
QWindow* WindowOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window()->windowHandle();
    auto* window = qobject_cast<QWindow*>(receiver);
    while (window != nullptr && window->parent() != nullptr) window = window->parent();
    return window;
}

// Whether Qt would deliver window-system input to window now: it is on the screen and no modal
// window blocks it. Qt asks each modal window, topmost first; the topmost one decides here: it
// blocks every window but itself and its own (children, windows opened over it), and a
// window-modal one only the windows it is modal to.
bool TakesInput(QWindow* window) {
    if (window == nullptr || !window->isVisible()) return false;
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal == nullptr || modal == window || modal->isAncestorOf(window)) return true;
    return modal->modality() == Qt::WindowModal && !window->isAncestorOf(modal);
}

// Input that can start a handler: everything but the pointer's whereabouts.
bool IsHeldInput(const QEvent* event) {
    if (!event->isInputEvent()) return false;
    switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            return false;
        default:
            return true;
    }
}

// While it lives, takes the input events and the close requests that reach the windows up when it
// was made (Qt has queued those of the window system already, so these are the program's own).
// Gives them back when it goes: input through a queued call that drops it when its window is gone
// or blocked by a modal window by then, closes as a close asked again.
class HeldBack final : public QObject {
  public:
    HeldBack() {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible()) windows_.emplace_back(window);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldBack() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : input_)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [receiver = receiver, event = std::shared_ptr<QEvent>(std::move(event))] {
                    if (receiver != nullptr && TakesInput(WindowOf(receiver)))
                        QCoreApplication::sendEvent(receiver, event.get());
                },
                Qt::QueuedConnection);
        for (const QPointer<QObject>& receiver : closes_) {
            if (receiver == nullptr) continue;
            QMetaObject::invokeMethod(
                receiver,
                [receiver = receiver.data()] {
                    if (auto* widget = qobject_cast<QWidget*>(receiver)) {
                        if (widget->isVisible()) widget->close();
                    } else if (auto* window = qobject_cast<QWindow*>(receiver)) {
                        if (window->isVisible()) window->close();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const bool close = event->type() == QEvent::Close;
        if (!close && !IsHeldInput(event)) return false;
        QWindow* window = WindowOf(receiver);
        if (window == nullptr ||
            std::find(windows_.begin(), windows_.end(), window) == windows_.end())
            return false;
        if (close) {
            event->ignore();  // the close does not happen now
            if (std::find(closes_.begin(), closes_.end(), receiver) == closes_.end())
                closes_.emplace_back(receiver);
        } else {
            input_.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        }
        return true;
    }

  private:
    std::vector<QPointer<QWindow>> windows_;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> input_;
    std::vector<QPointer<QObject>> closes_;
};

// The waits in progress on the user-interface thread, innermost last.
struct ActiveWait {
    StartSignal* signal;
    QEventLoop* loop;
};
std::vector<ActiveWait> activeWaits;

// Ends loop from the thread that decides the outcome.
std::function<void()> WakerOf(QEventLoop* loop) {
    return [loop] { QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection); };
}

}  // namespace

StartSignal::Outcome WaitForStart(StartSignal& signal, std::chrono::milliseconds timeout) {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return signal.Wait(timeout);

    QEventLoop loop;
    signal.SetWaker(WakerOf(&loop));
    activeWaits.push_back({&signal, &loop});
    if (!signal.Decided()) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeout);
        const HeldBack held;
        // Ends on the waker, at the deadline, or at once when the application exits.
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
    activeWaits.pop_back();
    // A wait around this one on the same signal has its waker back, and is woken when the
    // outcome was decided meanwhile.
    const auto outer = std::find_if(activeWaits.rbegin(), activeWaits.rend(),
                                    [&](const ActiveWait& w) { return w.signal == &signal; });
    if (outer == activeWaits.rend()) {
        signal.SetWaker({});
    } else {
        signal.SetWaker(WakerOf(outer->loop));
        if (signal.Decided()) WakerOf(outer->loop)();
    }
    return signal.Wait(std::chrono::milliseconds(0));
}

std::chrono::milliseconds StartTimeout() {
    return std::chrono::milliseconds(startTimeoutMs.load());
}

void SetStartTimeout(std::chrono::milliseconds timeout) {
    startTimeoutMs = timeout.count();
}

}  // namespace media::gst
