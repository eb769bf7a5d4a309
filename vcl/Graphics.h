// Drawing: pens, brushes, fonts, canvases, bitmaps and pictures.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "vcl/Classes.h"

class QImage;
class QPainter;

namespace vcl {
class Surface;  // the pixels a canvas draws on (vcl/DeviceContext.h)
}

class TPen : public TObject {
  public:
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;

    void Assign(const TPen* source);
};

class TBrush : public TObject {
  public:
    TColor Color = clWhite;  // also the colour of the gaps of dotted lines
};

class TFont : public TObject {
  public:
    std::string Name = "MS Sans Serif";
    int Height = -11;  // negative: character height in pixels; positive: cell height
    TColor Color = clWindowText;
    TFontCharset Charset = DEFAULT_CHARSET;
    TFontStyles Style = 0;

    void Assign(const TFont* source);
};

// Draws on the surface its Handle names. A canvas made by a bitmap owns that handle; a fresh canvas
// whose Handle is set to another's draws on the same pixels and leaves them when freed.
class TCanvas : public TObject {
  public:
    TCanvas();
    ~TCanvas() override;

    HDC GetHandle() const;
    void SetHandle(HDC handle);
    TPen* GetPen() const { return pen_.get(); }
    void SetPen(TPen* pen) { pen_->Assign(pen); }
    TBrush* GetBrush() const { return brush_.get(); }

    vcl::Property<TCanvas, HDC, &TCanvas::GetHandle, &TCanvas::SetHandle> Handle{this};
    vcl::Property<TCanvas, TPen*, &TCanvas::GetPen, &TCanvas::SetPen> Pen{this};
    vcl::ReadOnlyProperty<TCanvas, TBrush*, &TCanvas::GetBrush> Brush{this};

    void MoveTo(int x, int y);
    // Draws from the pen position up to, not including, (x, y); the pen position becomes (x, y).
    void LineTo(int x, int y);
    TColor Pixel(int x, int y) const;  // clBlack outside the surface or with no handle

  private:
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    HDC handle_ = 0;
    int penX_ = 0, penY_ = 0;
};

// Pixels in a pixel format, with a canvas that draws on them.
class TBitmap : public TObject {
  public:
    TBitmap();
    ~TBitmap() override;

    int GetWidth() const;
    void SetWidth(int width);
    int GetHeight() const;
    void SetHeight(int height);
    TPixelFormat GetPixelFormat() const;
    void SetPixelFormat(TPixelFormat format);
    TCanvas* GetCanvas() const;
    bool GetEmpty() const;

    vcl::Property<TBitmap, int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
    vcl::Property<TBitmap, int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{this};
    vcl::Property<TBitmap, TPixelFormat, &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat>
        PixelFormat{this};
    vcl::ReadOnlyProperty<TBitmap, TCanvas*, &TBitmap::GetCanvas> Canvas{this};
    vcl::ReadOnlyProperty<TBitmap, bool, &TBitmap::GetEmpty> Empty{this};

    // Reads a device-independent bitmap file (BMP, with a 40-byte or a 12-byte core header).
    // False, with the bitmap unchanged, when the data is not such a bitmap.
    bool LoadFromFile(const std::string& path);  // a Qt resource path (":/...") is accepted
    bool LoadFromMemory(const void* data, std::size_t size);
    void Assign(const TBitmap* source);

    const QImage& Image() const;                       // the pixels, for display and tests
    vcl::Surface& GetSurface() const;                  // the surface the canvas draws on
    void SetOnChange(std::function<void()> onChange);  // called after any change of the pixels

  private:
    void Resize(int width, int height);

    std::unique_ptr<vcl::Surface> surface_;
    mutable std::unique_ptr<TCanvas> canvas_;
    TPixelFormat format_ = pfDevice;
    int width_ = 0;
    int height_ = 0;
};

// Holds a graphic; asking for its Bitmap makes it hold one.
class TPicture : public TObject {
  public:
    TPicture();
    ~TPicture() override;

    TBitmap* GetBitmap() const;
    void SetBitmap(TBitmap* bitmap);  // copies bitmap
    bool HasGraphic() const { return bitmap_ != nullptr; }
    int GetWidth() const;
    int GetHeight() const;

    vcl::Property<TPicture, TBitmap*, &TPicture::GetBitmap, &TPicture::SetBitmap> Bitmap{this};
    vcl::ReadOnlyProperty<TPicture, int, &TPicture::GetWidth> Width{this};
    vcl::ReadOnlyProperty<TPicture, int, &TPicture::GetHeight> Height{this};

    void LoadFromFile(const std::string& path);  // throws Exception when it cannot be read
    void SetOnChange(std::function<void()> onChange);

  private:
    void Changed() const;

    mutable std::unique_ptr<TBitmap> bitmap_;
    std::function<void()> onChange_;
};

// The colour with system colours resolved to their RGB value, in 0x00BBGGRR order.
TColor ColorToRGB(TColor color);
