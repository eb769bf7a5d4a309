// The seam between capture filters (devices/) and the graph (graph/): what the graph needs of a
// capture filter to stream from it. Every capture filter answers
// QueryInterface(IID_ISourceElement).
#pragma once

#include <string>

#include "capture/media/Interfaces.h"

// GStreamer's own declarations of these (glib's TRUE and FALSE macros would clash with ours here).
typedef struct _GstElement GstElement;
typedef struct _GstCaps GstCaps;

inline constexpr IID IID_ISourceElement = media::MakeGuid(0x2001);

struct ISourceElement : IUnknown {
    // A new element (floating reference) with one always "src" pad, producing the format chosen
    // with IAMStreamConfig::SetFormat, or the device's own default; the crossbar's route applies to
    // it. Null, with a reason in *error (may be null), when the device cannot be opened at all.
    virtual GstElement* CreateSourceElement(std::string* error) = 0;
    // The caps that element produces (new reference), or null when not fixed in advance.
    virtual GstCaps* SourceCaps() = 0;
    // Display name, for messages.
    virtual std::string DeviceName() = 0;
};
