// Window handles: opaque values that resolve back to the widget of a live control.
#pragma once

#include "vcl/Types.h"

class QWidget;

namespace vcl {
// A new handle for widget; handles are never reused.
HWND AllocateWindowHandle(QWidget* widget);
// The widget of a handle, or null when the handle is 0, unknown, or its widget is gone.
QWidget* WidgetFromHandle(HWND handle);
}  // namespace vcl
