/*
 * Maps handles to live surfaces through one process-wide table: constructors register, destructors
 * remove, so a dead surface's handle resolves to null. The mutex guards the table alone; a caller
 * must keep the surface alive while using the pointer.
 */
#include "vcl/DeviceContext.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace vcl {
namespace {

struct SurfaceTable {
    std::mutex mutex;
    HDC next = 0x2000;
    std::unordered_map<HDC, Surface*> surfaces;
};

SurfaceTable& Surfaces() {
    static SurfaceTable instance;
    return instance;
}

}  // namespace

Surface::Surface() {
    auto& t = Surfaces();
    std::lock_guard lock(t.mutex);
    handle_ = t.next;
    // Handles run 0x2000, 0x2004, 0x2008; erasing one does not return it for reuse, so a stale
    // handle does not find a newer surface.
    t.next += 4;
    t.surfaces.emplace(handle_, this);
}

Surface::~Surface() {
    auto& t = Surfaces();
    std::lock_guard lock(t.mutex);
    t.surfaces.erase(handle_);
}

void Surface::SetImage(QImage image) {
    // Left set, the flag would make the next Image() replace these pixels with the blank fill.
    blank_ = false;
    image_ = std::move(image);
}

void Surface::SetBlank(QSize size, QImage::Format format, QColor color) {
    image_ = QImage();
    blank_ = true;
    blankSize_ = size;
    blankFormat_ = format;
    blankColor_ = color;
}

void Surface::Realize() const {
    blank_ = false;
    image_ = QImage(blankSize_, blankFormat_);
    image_.fill(blankColor_);
}

void Surface::Changed() {
    if (onChange_) onChange_();
}

Surface* SurfaceFromHandle(HDC handle) {
    auto& t = Surfaces();
    std::lock_guard lock(t.mutex);
    auto it = t.surfaces.find(handle);
    return it == t.surfaces.end() ? nullptr : it->second;
}

}  // namespace vcl
