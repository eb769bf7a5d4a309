// Drawing surfaces and their handles (HDC): the pixels a canvas draws on.
#pragma once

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
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }
    // Tells the owner that the pixels changed (the image repaints).
    void Changed();
    void SetOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  private:
    HDC handle_;
    QImage image_;
    std::function<void()> onChange_;
};

// The surface of a handle, or null when it is 0, unknown or gone.
Surface* SurfaceFromHandle(HDC handle);

}  // namespace vcl
