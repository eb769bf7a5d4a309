// Drawing surfaces and their handles (HDC): the pixels a canvas draws on.
#pragma once

#include <QColor>
#include <QImage>
#include <functional>

#include "vcl/Types.h"

namespace vcl {

// The pixels of a bitmap. Its handle resolves to it while it lives.
class Surface {
  public:
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    HDC Handle() const { return handle_; }
    // The pixels; those of a blank surface are made here, when they are first asked for.
    QImage& Image() {
        if (blank_) Realize();
        return image_;
    }
    const QImage& Image() const {
        if (blank_) Realize();
        return image_;
    }
    void SetImage(QImage image);
    // Pixels of one colour that take no memory until they are asked for: a new bitmap that is
    // never drawn on nor shown costs nothing.
    void SetBlank(QSize size, QImage::Format format, QColor color);
    bool Blank() const { return blank_; }
    // Tells the owner that the pixels changed (the image repaints).
    void Changed();
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  private:
    void Realize() const;

    HDC handle_;
    mutable QImage image_;
    mutable bool blank_ = false;
    QSize blankSize_;
    QImage::Format blankFormat_ = QImage::Format_Invalid;
    QColor blankColor_;
    std::function<void()> onChange_;
};

// The surface of a handle, or null when it is 0, unknown or gone.
Surface* SurfaceFromHandle(HDC handle);

}  // namespace vcl
