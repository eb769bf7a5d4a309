#include "capture/media/gst/graph/StartWait.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace media::gst {
namespace {

std::atomic<std::chrono::milliseconds::rep> startTimeoutMs{5000};

// While it lives, takes what would run a handler of the program in the middle of the camera
// operation: input events that reach objects, close requests. Gives them back when it goes.
class HeldBack final : public QObject {
  public:
    HeldBack() { QCoreApplication::instance()->installEventFilter(this); }
    ~HeldBack() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : input_)
            if (receiver != nullptr) QCoreApplication::postEvent(receiver, event.release());
        // Asked again from the event loop, after the handler that waited has returned.
        for (const QPointer<QObject>& receiver : closes_) {
            if (receiver == nullptr) continue;
            if (auto* widget = qobject_cast<QWidget*>(receiver.data()))
                QMetaObject::invokeMethod(
                    widget, [widget] { widget->close(); }, Qt::QueuedConnection);
            else
                QCoreApplication::postEvent(receiver, new QCloseEvent);  // a window's close
        }
    }
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();  // the close does not happen now
            if (std::find(closes_.begin(), closes_.end(), receiver) == closes_.end())
                closes_.emplace_back(receiver);
            return true;
        }
        if (event->isInputEvent()) {
            input_.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
            return true;
        }
        return false;
    }

  private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> input_;
    std::vector<QPointer<QObject>> closes_;
};

}  // namespace

StartSignal::Outcome WaitForStart(StartSignal& signal, std::chrono::milliseconds timeout) {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return signal.Wait(timeout);

    const auto end = std::chrono::steady_clock::now() + timeout;
    {
        QEventLoop loop;
        // The streaming threads end the loop as soon as they decide the outcome.
        signal.SetWaker(
            [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        if (!signal.Decided()) {
            QTimer deadline;
            deadline.setSingleShot(true);
            deadline.setTimerType(Qt::PreciseTimer);
            QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
            deadline.start(timeout);
            const HeldBack held;
            loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        }
        signal.SetWaker({});
    }
    // The loop also ends early when the application is quitting: then what is left is waited
    // for as before, without events.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return signal.Wait(std::max(left, std::chrono::milliseconds(0)));
}

std::chrono::milliseconds StartTimeout() {
    return std::chrono::milliseconds(startTimeoutMs.load());
}

void SetStartTimeout(std::chrono::milliseconds timeout) {
    startTimeoutMs = timeout.count();
}

}  // namespace media::gst
