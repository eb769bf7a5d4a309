// Watches every video window of the application: each newly shown frame (put by the streaming
// thread or painted), when it was shown and in which panel, and its latency, as the window's
// listener hears of them on the thread that showed the frame.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

class PaintWatcher : public QObject {
  public:
    struct Paint {
        const QObject* panel;       // the video window's parent
        Clock::time_point at;       // when the window counted the frame, during its paint
        unsigned long long frames;  // its framesPainted from then on
    };

    // Watches the application's objects from now on (an application-wide event filter).
    PaintWatcher();
    ~PaintWatcher() override;
    PaintWatcher(const PaintWatcher&) = delete;
    PaintWatcher& operator=(const PaintWatcher&) = delete;

    std::size_t Count() const;
    // The first paint in panel among the paints from index `from` on, if any.
    std::optional<Paint> FirstIn(const QObject* panel, std::size_t from) const;
    // The last paint in panel so far, if any.
    std::optional<Paint> LastIn(const QObject* panel) const;

    // While on, the latency of each newly shown frame is kept.
    void RecordLatencies(bool on);
    std::vector<double> LatenciesNs() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    mutable std::mutex mutex_;                // the streaming threads add paints
    std::vector<QPointer<QObject>> windows_;  // listened to
    std::vector<Paint> paints_;
    std::vector<double> latenciesNs_;
    bool recordLatencies_ = false;
};

}  // namespace bench
