/*
 * Shows the newest frame of a stream by two paths: direct puts from another thread, aimed here,
 * and Qt painting from the shared store. State changes, window events and exposes all lead to
 * AimPut, which works out afresh whether the put may write to the window and at what pixel size.
 * The state setters then also ask for a repaint, so that paintEvent draws the black or the newest
 * frame that the new state calls for. Both paths share one ShownFrames for their figures.
 */
#include "capture/media/gst/picture/VideoWidget.h"

#include <QEvent>
#include <QPainter>

#include "capture/media/gst/picture/MappedFrame.h"
#include "capture/media/gst/picture/WaylandPut.h"
#include "capture/media/gst/picture/X11Put.h"

namespace media::gst {

VideoWidget::VideoWidget(std::shared_ptr<const FrameStore> frames,
                         std::shared_ptr<ShownFrames> shown, X11Put* put, WaylandPut* waylandPut,
                         QWidget* parent)
    : QWidget(parent),
      frames_(std::move(frames)),
      shown_(std::move(shown)),
      put_(put),
      waylandPut_(waylandPut) {
    setObjectName("VideoWindow");
    // Qt erases nothing beneath an opaque widget, so each way out of paintEvent has to have
    // covered the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    if (put_ != nullptr) setAttribute(Qt::WA_NativeWindow);
    setProperty("streamFailed", false);
    setProperty("streamStalled", false);
    setProperty("noSignal", false);
}

VideoWidget::~VideoWidget() {
    // The put outlives this widget, so its target is taken away here, before the base class
    // destroys the native window.
    if (put_ != nullptr) put_->SetWindow(0, 0, 0);
    if (waylandPut_ != nullptr) waylandPut_->SetWindow(nullptr, {}, {}, 0);
}

void VideoWidget::SetStreamFailed(bool failed) {
    // paintEvent does not read this flag: it ends the puts through ShowsFrames, and the picture is
    // black once the store gives no image.
    failed_ = failed;
    setProperty("streamFailed", failed);
    AimPut();
    update();
}

void VideoWidget::SetStreamStalled(bool stalled) {
    if (stalled == stalled_) return;
    stalled_ = stalled;
    setProperty("streamStalled", stalled);
    // The aim goes before the black is painted; a frame put afterwards would cover it.
    AimPut();
    update();
}

void VideoWidget::SetNoSignal(bool noSignal) {
    if (noSignal == noSignal_) return;
    noSignal_ = noSignal;
    setProperty("noSignal", noSignal);
    AimPut();
    update();
}

void VideoWidget::ShowNewFrame() {
    // Qt merges repaints asked for before the next paint, so several frames may end in one paint,
    // of the newest.
    update();
}

bool VideoWidget::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::WinIdChange:
        case QEvent::ParentChange:
        case QEvent::ScreenChangeInternal:
            NoteRatio();
            AimPut();
            break;
        default:
            break;
    }
    return handled;
}

bool VideoWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::Expose) {
        NoteRatio();
        AimPut();
    }
    // The event is only observed; the base class lets it go on to the window.
    return QWidget::eventFilter(watched, event);
}

QSize VideoWidget::PixelsOf(QSize logical, qreal ratio) {
    // For example, 333 x 250 at a ratio of 1.5 gives 500 x 375.
    return logical * ratio;
}

void VideoWidget::NoteRatio() {
    const qreal ratio = devicePixelRatioF();
    // ratio_ starts at 0, so the first call counts as a change.
    if (ratio == ratio_) return;
    ratio_ = ratio;
    if (ratioChanged_) ratioChanged_();
}

void VideoWidget::WatchExposes(QWindow* window) {
    if (window == watchedWindow_) return;
    // The QPointer turns null when the window is deleted, so the filter is never removed from a
    // dead one.
    if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window;
    if (window != nullptr) window->installEventFilter(this);
}

bool VideoWidget::ShowsFrames() const {
    return !failed_ && !stalled_ && !noSignal_ && isVisible();
}

void VideoWidget::AimPut() {
    if (waylandPut_ != nullptr) AimWaylandPut();
    if (put_ == nullptr) return;
    QWindow* window = windowHandle();
    WatchExposes(window);
    if (!ShowsFrames() || window == nullptr || !window->isExposed()) {
        put_->SetWindow(0, 0, 0);
        return;
    }
    // Device pixels: frames of any other size (not negotiated yet) are painted, and scaled, by Qt.
    const QSize pixels = PixelsOf(size(), devicePixelRatioF());
    put_->SetWindow(winId(), pixels.width(), pixels.height());
}

// The surface is a child of the top-level window's surface, placed over this widget (the window's
// decorations, drawn by Qt, lie around its contents); its place takes effect with the window's next
// commit, which a repaint of this widget brings.
void VideoWidget::AimWaylandPut() {
    QWidget* top = window();
    QWindow* topWindow = top->windowHandle();
    WatchExposes(topWindow);
    const qreal ratio = devicePixelRatioF();
    // A ratio of 1.5 is cut to 1, differs from it and so is not live; 2.0 gives 2 and passes.
    const int scale = int(ratio);
    // A fractional ratio has no whole buffer scale: Qt paints.
    const bool live = ShowsFrames() && topWindow != nullptr && topWindow->isExposed() &&
                      scale >= 1 && ratio == qreal(scale);
    void* parent = live ? WaylandPut::SurfaceOf(topWindow) : nullptr;
    const QMargins frame = topWindow != nullptr ? topWindow->frameMargins() : QMargins();
    // A widget at (10, 40) in a window with margins of 4 left and 30 above is placed at (14, 70).
    const QPoint at = mapTo(top, QPoint(0, 0)) + QPoint(frame.left(), frame.top());
    const QSize pixels = PixelsOf(size(), ratio);
    // Moves and exposes that change nothing end here, without a request to the compositor or
    // another repaint.
    if (parent == aimedParent_ && at == aimedAt_ && pixels == aimedPixels_) return;
    waylandPut_->SetWindow(parent, at, pixels, scale);
    aimedParent_ = parent;
    aimedAt_ = at;
    aimedPixels_ = pixels;
    if (parent != nullptr) update();
}

void VideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (stalled_ || noSignal_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const FrameStore::Frame frame = frames_->Latest();
    // The mapping borrows the sample, which frame, declared first, holds until the mapping is
    // gone.
    const MappedFrame mapped(frame.sample.get());
    const QImage image = mapped.Image();
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // The frame is of the window's device pixels once negotiated: drawn onto them one to one.
    painter.drawImage(QRectF(rect()), image);
    // Reached only when a picture was drawn, so black paints are not counted.
    shown_->Count(frame.sequence, frame.clock.get(), frame.captureTime);
}

}  // namespace media::gst
