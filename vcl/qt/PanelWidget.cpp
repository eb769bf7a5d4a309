#include "vcl/qt/PanelWidget.h"

#include <QPainter>

#include "vcl/ExtCtrls.h"
#include "vcl/graphics/Color.h"

namespace vcl {

PanelWidget::PanelWidget(TPanel* panel) : panel_(panel) {
    // The panel paints every pixel, so its repaints never reach the form beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width(), h = height();
    painter.fillRect(rect(), ToQColor(panel_->GetColor()));

    int inset = 0;
    const TBevelCut bevel = panel_->GetBevelOuter();
    if ((bevel == bvRaised || bevel == bvLowered) && w > 0 && h > 0) {
        // Light from the top left: the top row and left column, then the bottom row and right
        // column in the other colour (which owns both end corners).
        const QColor light = ToQColor(clBtnHighlight), dark = ToQColor(clBtnShadow);
        const QColor topLeft = bevel == bvRaised ? light : dark;
        const QColor bottomRight = bevel == bvRaised ? dark : light;
        painter.fillRect(0, 0, w - 1, 1, topLeft);
        painter.fillRect(0, 0, 1, h - 1, topLeft);
        painter.fillRect(w - 1, 0, 1, h, bottomRight);
        painter.fillRect(0, h - 1, w, 1, bottomRight);
        inset = 1;
    }
    const std::string caption = panel_->GetCaption();
    if (!caption.empty()) {
        painter.setFont(font());
        painter.setPen(ToQColor(panel_->GetFont()->Color));
        painter.drawText(rect().adjusted(inset, inset, -inset, -inset),
                         Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(caption));
    }
}

}  // namespace vcl
