#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>

#include "vcl/DeviceContext.h"
#include "vcl/Graphics.h"
#include "vcl/graphics/Dib.h"

namespace {

// The Qt pixel layout that holds each format. 24 and 32 bits keep the DIB byte order (blue, green,
// red); formats with a palette are held as 32-bit pixels, so that they can be drawn on directly.
QImage::Format QtFormat(TPixelFormat format) {
    switch (format) {
        case pf15bit:
            return QImage::Format_RGB555;
        case pf16bit:
            return QImage::Format_RGB16;
        case pf24bit:
            return QImage::Format_BGR888;
        default:
            return QImage::Format_RGB32;
    }
}

// Depth 16 maps to pf16bit, so pf15bit is never the result here. A depth outside the list becomes
// pfCustom, which QtFormat holds as 32-bit pixels.
TPixelFormat FormatOfDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return pf1bit;
        case 4:
            return pf4bit;
        case 8:
            return pf8bit;
        case 16:
            return pf16bit;
        case 24:
            return pf24bit;
        case 32:
            return pf32bit;
        default:
            return pfCustom;
    }
}

}  // namespace

TBitmap::TBitmap() : surface_(std::make_unique<vcl::Surface>()) {}

TBitmap::~TBitmap() = default;

int TBitmap::GetWidth() const {
    return width_;
}

void TBitmap::SetWidth(int width) {
    Resize(std::max(0, width), height_);
}

int TBitmap::GetHeight() const {
    return height_;
}

void TBitmap::SetHeight(int height) {
    Resize(width_, std::max(0, height));
}

// The pixels that both sizes share stay; new pixels are white. A bitmap not yet drawn on nor read
// stays blank: its white pixels are made when first asked for.
void TBitmap::Resize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    if (width == 0 || height == 0) {
        surface_->SetImage(QImage());
    } else if (surface_->Blank() || surface_->Image().isNull()) {
        surface_->SetBlank(QSize(width, height), QtFormat(format_), Qt::white);
    } else {
        const QImage& image = surface_->Image();
        QImage resized(width, height, QtFormat(format_));
        resized.fill(Qt::white);
        const QImage old =
            image.format() == resized.format() ? image : image.convertToFormat(resized.format());
        const int rows = std::min(old.height(), height);
        const auto rowBytes = static_cast<std::size_t>(std::min(old.width(), width)) *
                              static_cast<std::size_t>(resized.depth() / 8);
        for (int y = 0; y < rows; ++y)
            std::memcpy(resized.scanLine(y), old.constScanLine(y), rowBytes);
        surface_->SetImage(std::move(resized));
    }
    surface_->Changed();
}

TPixelFormat TBitmap::GetPixelFormat() const {
    return format_;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == format_) return;
    format_ = format;
    if (surface_->Blank())
        surface_->SetBlank(QSize(width_, height_), QtFormat(format), Qt::white);
    else if (!surface_->Image().isNull())
        surface_->SetImage(surface_->Image().convertToFormat(QtFormat(format)));
    surface_->Changed();
}

TCanvas* TBitmap::GetCanvas() const {
    if (!canvas_) {
        canvas_ = std::make_unique<TCanvas>();
        // The handle names the surface, not its current image, so the canvas stays usable after a
        // resize or load swaps the image.
        canvas_->SetHandle(surface_->Handle());
    }
    return canvas_.get();
}

bool TBitmap::GetEmpty() const {
    return width_ == 0 || height_ == 0;
}

bool TBitmap::LoadFromFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    return LoadFromMemory(data.constData(), static_cast<std::size_t>(data.size()));
}

bool TBitmap::LoadFromMemory(const void* data, std::size_t size) {
    const std::optional<int> bitsPerPixel = vcl::DibBitsPerPixel(data, size);
    if (!bitsPerPixel) return false;
    // Qt's own BMP reader, asked for by name: a reader left to detect the format would load every
    // image format plug-in to ask each whether it can read the data.
    QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    reader.setAutoDetectImageFormat(false);
    QImage decoded;
    if (!reader.read(&decoded)) return false;
    format_ = FormatOfDepth(*bitsPerPixel);
    surface_->SetImage(decoded.convertToFormat(QtFormat(format_)));
    width_ = decoded.width();
    height_ = decoded.height();
    surface_->Changed();
    return true;
}

void TBitmap::Assign(const TBitmap* source) {
    if (source == this) return;
    if (source == nullptr) {
        Resize(0, 0);
        return;
    }
    format_ = source->format_;
    width_ = source->width_;
    height_ = source->height_;
    if (source->surface_->Blank())
        surface_->SetBlank(QSize(width_, height_), QtFormat(format_), Qt::white);
    else
        surface_->SetImage(source->surface_->Image());  // shared until either side draws
    surface_->Changed();
}

const QImage& TBitmap::Image() const {
    return surface_->Image();
}

vcl::Surface& TBitmap::GetSurface() const {
    return *surface_;
}

void TBitmap::SetOnChange(std::function<void()> onChange) {
    surface_->SetOnChange(std::move(onChange));
}
