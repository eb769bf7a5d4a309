// Panels and images.
#pragma once

#include "vcl/Controls.h"

// A raised bevel with its caption centred.
class TPanel : public TWinControl {
  public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    vcl::Property<TPanel, TBevelCut, &TPanel::GetBevelOuter, &TPanel::SetBevelOuter> BevelOuter{
        this};

  protected:
    void CaptionChanged() override;

  private:
    TBevelCut bevelOuter_ = bvRaised;
};

// Draws its picture at (0, 0), unscaled unless Stretch, clipped to the image.
class TImage : public TControl {
  public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* GetPicture() const { return picture_.get(); }
    // The canvas of the picture's bitmap. With no graphic, or an empty bitmap, the picture first
    // gets a white bitmap of the image's size.
    TCanvas* GetCanvas() const;

    vcl::ReadOnlyProperty<TImage, TPicture*, &TImage::GetPicture> Picture{this};
    vcl::ReadOnlyProperty<TImage, TCanvas*, &TImage::GetCanvas> Canvas{this};

    bool Stretch = false;
    bool Center = false;
    bool AutoSize = false;

  private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
};
