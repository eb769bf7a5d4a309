// GStreamer, as this folder includes it. The COM types come first: glib defines TRUE and FALSE as
// macros, which must not precede the COM layer's constants of those names.
#pragma once

// clang-format off
#include "com/Types.h"
#include <gst/gst.h>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
// clang-format on
