// Owning handles for GStreamer references: one reference held, given back on destruction.
#pragma once

#include <memory>

#include "capture/media/gst/graph/Gst.h"

namespace media::gst {

struct GstObjectUnref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
struct GstCapsUnref {
    void operator()(GstCaps* p) const { gst_caps_unref(p); }
};
struct GstSampleUnref {
    void operator()(GstSample* p) const { gst_sample_unref(p); }
};

template <class T>
using GstObjectRef = std::unique_ptr<T, GstObjectUnref>;
using GstElementRef = GstObjectRef<GstElement>;
using GstCapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSampleRef = std::unique_ptr<GstSample, GstSampleUnref>;

// Adopts a new element, sinking its floating reference.
inline GstElementRef AdoptElement(GstElement* element) {
    return GstElementRef(element != nullptr ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

}  // namespace media::gst
