/*
 * Panels and images keep their state here and ask their Qt widgets to repaint when it changes. A
 * picture change calls back into TImage, which may first resize itself to fit.
 */
#include "vcl/ExtCtrls.h"

#include "vcl/qt/ImageWidget.h"
#include "vcl/qt/PanelWidget.h"

// ---- TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, new vcl::PanelWidget(this)) {
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    bevelOuter_ = bevel;
    Invalidate();
}

void TPanel::CaptionChanged() {
    Invalidate();
}

// ---- TImage

TImage::TImage(TComponent* AOwner)
    : TControl(AOwner, new vcl::ImageWidget(this)), picture_(std::make_unique<TPicture>()) {
    picture_->SetOnChange([this] { PictureChanged(); });
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // The widget outlives picture_, as ~TControl deletes it later, so it is detached first;
    // Widget() is null if Qt already deleted it.
    if (auto* widget = static_cast<vcl::ImageWidget*>(Widget())) widget->Detach();
    picture_->SetOnChange({});
}

TCanvas* TImage::GetCanvas() const {
    if (!picture_->HasGraphic() || picture_->GetBitmap()->GetEmpty()) {
        // Drawing needs pixels: a white bitmap as large as the image.
        TBitmap* bitmap = picture_->GetBitmap();
        bitmap->SetWidth(GetWidth());
        bitmap->SetHeight(GetHeight());
    }
    return picture_->GetBitmap()->GetCanvas();
}

void TImage::PictureChanged() {
    // With AutoSize, a 200x100 picture makes the control 200x100 at its current position; an empty
    // bitmap leaves the size alone.
    if (AutoSize && picture_->HasGraphic() && !picture_->GetBitmap()->GetEmpty())
        SetBounds(GetLeft(), GetTop(), picture_->GetWidth(), picture_->GetHeight());
    if (auto* widget = static_cast<vcl::ImageWidget*>(Widget())) {
        widget->UpdateOpacity();
        widget->update();
    }
}
