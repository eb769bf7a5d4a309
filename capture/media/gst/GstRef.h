// Owning handles for GStreamer and GLib references: one reference held, given back on destruction.
// The media layer holds every GStreamer object it owns in one of these.
#pragma once

#include <memory>

#include "capture/media/gst/Gst.h"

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
struct GstMessageUnref {
    void operator()(GstMessage* p) const { gst_message_unref(p); }
};
struct GstStructureFree {
    void operator()(GstStructure* p) const { gst_structure_free(p); }
};
struct GErrorFree {
    void operator()(GError* p) const { g_error_free(p); }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
// A list of GstObjects, each holding a reference (as gst_device_monitor_get_devices gives).
struct GstObjectListFree {
    void operator()(GList* p) const { g_list_free_full(p, gst_object_unref); }
};

template <class T>
using GstObjectRef = std::unique_ptr<T, GstObjectUnref>;
using GstElementRef = GstObjectRef<GstElement>;
using GstCapsRef = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstSampleRef = std::unique_ptr<GstSample, GstSampleUnref>;
using GstMessageRef = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstStructureRef = std::unique_ptr<GstStructure, GstStructureFree>;
using GErrorRef = std::unique_ptr<GError, GErrorFree>;
using GCharRef = std::unique_ptr<gchar, GFree>;
using GstObjectListRef = std::unique_ptr<GList, GstObjectListFree>;

// Adopts a new element, sinking its floating reference.
inline GstElementRef AdoptElement(GstElement* element) {
    return GstElementRef(element != nullptr ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

// A new reference on a borrowed object.
template <class T>
GstObjectRef<T> RefObject(T* object) {
    return GstObjectRef<T>(object != nullptr ? static_cast<T*>(gst_object_ref(object)) : nullptr);
}

}  // namespace media::gst
