#include "vcl/qt/FormWidget.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "vcl/Forms.h"
#include "vcl/graphics/Color.h"

namespace vcl {

FormWidget::FormWidget(TForm* form) : form_(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Drawing on the form's canvas outside a paint asks for one, which paints the form afresh;
    // during a paint the canvas is shown when the paint ends, so no paint asks for another.
    buffer_.SetOnChange([this] {
        if (!painting_) update();
    });
}

// The form's canvas is a blank of the form's colour: its pixels are made only when OnPaint draws
// on it or reads it, for the length of the paint. A form whose canvas is not drawn on is filled
// with its colour and holds no window-sized image. The canvas is not drawn straight into the
// backing store: its lines ignore the paint's clip, which leaves out the opaque panels above the
// form and the parts of the window that are not being repainted.
void FormWidget::paintEvent(QPaintEvent* event) {
    if (size().isEmpty()) return;
    const QColor color = form_ ? ToQColor(form_->GetColor()) : QColor(Qt::black);
    buffer_.SetBlank(size(), QImage::Format_RGB32, color);
    painting_ = true;
    if (form_ != nullptr) form_->Paint();
    painting_ = false;
    QPainter painter(this);
    if (buffer_.Blank())
        painter.fillRect(event->rect(), color);
    else
        painter.drawImage(event->rect(), buffer_.Image(), event->rect());
    // Between paints the canvas reads as the form's colour; a drawing on it then is painted over
    // by the paint it asks for.
    buffer_.SetBlank(size(), QImage::Format_RGB32, color);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    event->setAccepted(form_ == nullptr || form_->CloseRequested());
}

QMargins FormWidget::FrameMargins() const {
    const QRect frame = frameGeometry(), client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

void FormWidget::SetOuterBounds(const QRect& bounds) {
    outer_ = bounds;
    ApplyOuterBounds();
}

void FormWidget::ApplyOuterBounds() {
    const QRect outer = outer_;
    const QMargins margins = FrameMargins();
    // A window's position is that of its frame; its size is that of its client area.
    move(outer.topLeft());
    resize(std::max(1, outer.width() - margins.left() - margins.right()),
           std::max(1, outer.height() - margins.top() - margins.bottom()));
}

// A window manager adds its frame after the window is first shown: the stored outer bounds are
// then applied once more, now that the frame is known. Later moves and resizes are the user's.
void FormWidget::FollowFrame() {
    if (frameApplied_ || !isVisible() || windowState() != Qt::WindowNoState) return;
    if (FrameMargins().isNull()) return;
    frameApplied_ = true;
    ApplyOuterBounds();
}

void FormWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FollowFrame();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FollowFrame();
}

}  // namespace vcl
