// Watches every video window of the application through the properties it publishes: each newly
// painted frame (framesPainted rising), when it was painted and in which panel, and the latency the
// window recorded with it (lastLatencyNs).
#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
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

    std::size_t Count() const { return paints_.size(); }
    // The first paint in panel among the paints from index `from` on, or null.
    const Paint* FirstIn(const QObject* panel, std::size_t from) const;
    // The last paint in panel so far, or null.
    const Paint* LastIn(const QObject* panel) const;

    // While on, the latency of each newly painted frame is kept.
    void RecordLatencies(bool on) { recordLatencies_ = on; }
    const std::vector<double>& LatenciesNs() const { return latenciesNs_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<Paint> paints_;
    std::vector<double> latenciesNs_;
    bool recordLatencies_ = false;
};

}  // namespace bench
