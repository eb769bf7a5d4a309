/*
 * Backs a push button with a Qt widget, which receives caption changes; a click without a handler
 * does nothing.
 */
#include "vcl/StdCtrls.h"

#include "vcl/qt/ButtonWidget.h"

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new vcl::ButtonWidget(this)) {
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TButton::CaptionChanged() {
    if (auto* button = static_cast<vcl::ButtonWidget*>(Widget()))
        button->setText(QString::fromStdString(GetCaption()));
}
