// GStreamer, as the media layer and its tests include it: the one place its headers (and GLib's)
// come in, checked by Tests.IncludesFollowTheDependencyTable.
// glib defines TRUE and FALSE as macros when they are not yet macros; the COM layer declares
// constants of those names, which glib's macros would rewrite, so the COM types come first.
#pragma once

// clang-format off
#include "com/Types.h"
#include <gst/gst.h>
#include <gst/app/app.h>
#include <gst/base/gstbasetransform.h>
#include <gst/base/gstpushsrc.h>
#include <gst/video/gstvideodecoder.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>
// clang-format on
