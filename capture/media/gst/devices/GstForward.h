// The GStreamer types this folder's headers name. Headers declare them instead of including
// <gst/gst.h>, whose glib TRUE and FALSE macros must not come before the COM layer's constants.
#pragma once

extern "C" {
typedef struct _GstCaps GstCaps;
typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;
}
