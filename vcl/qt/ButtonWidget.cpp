/*
 * Passes a Qt click to the TButton through Dispatch, and fills the background before Qt draws the
 * button.
 */
#include "vcl/qt/ButtonWidget.h"

#include <QPainter>

#include "vcl/StdCtrls.h"
#include "vcl/graphics/Color.h"
#include "vcl/qt/Dispatch.h"

namespace vcl {

ButtonWidget::ButtonWidget(TButton* button) : button_(button) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Dispatch([this] { button_->Click(); }); });
}

void ButtonWidget::paintEvent(QPaintEvent* event) {
    {
        // The corners the style leaves unpainted show the parent's colour.
        QPainter painter(this);
        // This painter has to be gone before the base class opens its own on the same widget,
        // hence the block.
        const TWinControl* parent = button_->GetParent();
        painter.fillRect(rect(), ToQColor(parent ? parent->GetColor() : clBtnFace));
    }
    QPushButton::paintEvent(event);
}

}  // namespace vcl
