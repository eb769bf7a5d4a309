#include <QImage>
#include <QPainter>

#include "vcl/DeviceContext.h"
#include "vcl/Graphics.h"
#include "vcl/graphics/Color.h"
#include "vcl/graphics/LineRaster.h"

TCanvas::TCanvas() : pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {}

// The surface belongs to whoever made the handle; a canvas only draws on it.
TCanvas::~TCanvas() = default;

HDC TCanvas::GetHandle() const {
    return handle_;
}

void TCanvas::SetHandle(HDC handle) {
    handle_ = handle;
}

void TCanvas::MoveTo(int x, int y) {
    penX_ = x;
    penY_ = y;
}

void TCanvas::LineTo(int x, int y) {
    const int fromX = penX_, fromY = penY_;
    penX_ = x;
    penY_ = y;
    vcl::Surface* surface = vcl::SurfaceFromHandle(handle_);
    if (surface == nullptr || surface->Image().isNull() || pen_->Style == psClear) return;
    if (fromX == x && fromY == y) return;  // an empty line draws nothing
    QImage& image = surface->Image();

    if (pen_->Width <= 1) {
        // Cosmetic pen: exact pixels, the gaps of a styled line in the brush colour.
        const QColor ink = vcl::ToQColor(pen_->Color);
        const QColor gap = vcl::ToQColor(brush_->Color);
        const QRect bounds = image.rect();
        vcl::RasterizeLine(fromX, fromY, x, y, vcl::DashPattern(pen_->Style),
                           [&](int px, int py, bool on) {
                               if (bounds.contains(px, py))
                                   image.setPixelColor(px, py, on ? ink : gap);
                           });
    } else {
        // Geometric pen: a solid stroke with round ends, as wide pens of any style draw.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(vcl::ToQColor(pen_->Color), pen_->Width, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawLine(fromX, fromY, x, y);
    }
    surface->Changed();
}

TColor TCanvas::Pixel(int x, int y) const {
    const vcl::Surface* surface = vcl::SurfaceFromHandle(handle_);
    if (surface == nullptr || !surface->Image().valid(x, y)) return clBlack;
    return vcl::FromQRgb(surface->Image().pixel(x, y));
}
