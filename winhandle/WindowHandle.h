// Window handles: opaque values that resolve back to the widget of a live control. The class
// library hands them out; the media layer's video window resolves its owner's handle.
#pragma once

#include <cstdint>

class QWidget;

// An opaque handle of a native window; 0 is none.
using HWND = std::uintptr_t;

namespace winhandle {
// A new handle for widget; handles are never reused.
HWND AllocateWindowHandle(QWidget* widget);
// The widget of a handle, or null when the handle is 0, unknown, or its widget is gone.
QWidget* WidgetFromHandle(HWND handle);
}  // namespace winhandle
