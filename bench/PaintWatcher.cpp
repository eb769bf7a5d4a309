#include "bench/PaintWatcher.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QPointer>
#include <QVariant>

namespace bench {

PaintWatcher::PaintWatcher() {
    QCoreApplication::instance()->installEventFilter(this);
}

PaintWatcher::~PaintWatcher() {
    QCoreApplication::instance()->removeEventFilter(this);
}

const PaintWatcher::Paint* PaintWatcher::FirstIn(const QObject* panel, std::size_t from) const {
    for (std::size_t i = from; i < paints_.size(); ++i)
        if (paints_[i].panel == panel) return &paints_[i];
    return nullptr;
}

const PaintWatcher::Paint* PaintWatcher::LastIn(const QObject* panel) const {
    for (auto it = paints_.rbegin(); it != paints_.rend(); ++it)
        if (it->panel == panel) return &*it;
    return nullptr;
}

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event) {
    // Setting a dynamic property sends this event to the object at once, from within its paint.
    if (event->type() != QEvent::DynamicPropertyChange ||
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() != "framesPainted" ||
        watched->objectName() != QLatin1String("VideoWindow"))
        return false;
    const auto at = Clock::now();
    const auto frames = watched->property("framesPainted").toULongLong();
    if (frames == 0) return false;  // a new window announcing itself
    paints_.push_back({watched->parent(), at, frames});
    if (recordLatencies_) {
        // Read once the paint is over, so that the latency belongs to this frame whichever of the
        // two properties the window sets first.
        QMetaObject::invokeMethod(
            this,
            [this, window = QPointer<QObject>(watched)] {
                if (window) latenciesNs_.push_back(window->property("lastLatencyNs").toLongLong());
            },
            Qt::QueuedConnection);
    }
    return false;
}

}  // namespace bench
