/*
 * Keeps a list of the frames that video windows report as shown. An application-wide event filter
 * gives each VideoWidget a listener when it is shown; the listener appends to the list, and the
 * queries read it under the same mutex. The list only grows, so a Count() taken before an action
 * is the index to search from afterwards. The application object must exist when a watcher is
 * built and when it is destroyed.
 */
#include "bench/PaintWatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

#include "capture/media/gst/picture/VideoWidget.h"

namespace bench {

using media::gst::VideoWidget;

PaintWatcher::PaintWatcher() {
    QCoreApplication::instance()->installEventFilter(this);
}

PaintWatcher::~PaintWatcher() {
    QCoreApplication::instance()->removeEventFilter(this);
    // Waits for a listener running on a streaming thread.
    for (const QPointer<QObject>& window : windows_)
        if (auto* video = qobject_cast<VideoWidget*>(window.data())) video->SetShownListener({});
}

std::size_t PaintWatcher::Count() const {
    std::lock_guard lock(mutex_);
    return paints_.size();
}

std::optional<PaintWatcher::Paint> PaintWatcher::FirstIn(const QObject* panel,
                                                         std::size_t from) const {
    std::lock_guard lock(mutex_);
    // A from equal to the size finds nothing until another paint arrives.
    for (std::size_t i = from; i < paints_.size(); ++i)
        if (paints_[i].panel == panel) return paints_[i];
    return std::nullopt;
}

std::optional<PaintWatcher::Paint> PaintWatcher::LastIn(const QObject* panel) const {
    std::lock_guard lock(mutex_);
    for (auto it = paints_.rbegin(); it != paints_.rend(); ++it)
        if (it->panel == panel) return *it;
    return std::nullopt;
}

void PaintWatcher::RecordLatencies(bool on) {
    std::lock_guard lock(mutex_);
    recordLatencies_ = on;
}

std::vector<double> PaintWatcher::LatenciesNs() const {
    std::lock_guard lock(mutex_);
    return latenciesNs_;
}

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event) {
    // A video window shown (in a panel): listened to, its paints counted in that panel.
    if (event->type() != QEvent::Show) return false;
    auto* video = qobject_cast<VideoWidget*>(watched);
    if (video == nullptr) return false;
    // Read at show time and kept by the listener, so its paints stay under this panel.
    const QObject* panel = video->parent();
    video->SetShownListener([this, panel](std::uint64_t frames, std::int64_t latencyNs) {
        const auto at = Clock::now();
        std::lock_guard lock(mutex_);
        paints_.push_back({panel, at, frames});
        if (recordLatencies_) latenciesNs_.push_back(double(latencyNs));
    });
    // A window shown again gets a new listener but is listed once.
    if (std::find(windows_.begin(), windows_.end(), video) == windows_.end())
        windows_.emplace_back(video);
    // False lets the event go on to its window.
    return false;
}

}  // namespace bench
