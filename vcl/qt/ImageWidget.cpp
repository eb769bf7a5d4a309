/*
 * Draws an image control's picture and keeps the widget's opaque flag in step with it. Painting
 * and opacity both take their rectangle from PictureRect, so they agree on the area covered.
 */
#include "vcl/qt/ImageWidget.h"

#include <QPainter>

#include "vcl/ExtCtrls.h"

namespace vcl {

ImageWidget::ImageWidget(TImage* image) : image_(image) {}

QRect ImageWidget::PictureRect() const {
    if (image_ == nullptr) return {};
    const TPicture* picture = image_->GetPicture();
    if (!picture->HasGraphic() || picture->GetBitmap()->GetEmpty()) return {};
    if (image_->Stretch) return rect();
    const QSize size(picture->GetWidth(), picture->GetHeight());
    // A picture larger than the widget gets a negative offset and is cropped on both sides: width
    // 100 and picture 140 give -20.
    if (image_->Center)
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    return QRect(QPoint(0, 0), size);
}

void ImageWidget::UpdateOpacity() {
    const QRect r = PictureRect();
    const bool covered = !r.isEmpty() && r.contains(rect());
    if (testAttribute(Qt::WA_OpaquePaintEvent) != covered)
        setAttribute(Qt::WA_OpaquePaintEvent, covered);
}

void ImageWidget::paintEvent(QPaintEvent*) {
    const QRect target = PictureRect();
    // Also stops a detached widget, whose image_ is null, before image_ is used below.
    if (target.isEmpty()) return;
    QPainter painter(this);
    painter.drawImage(target, image_->GetPicture()->GetBitmap()->Image());
}

void ImageWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateOpacity();
}

}  // namespace vcl
