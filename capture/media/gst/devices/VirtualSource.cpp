#include "capture/media/gst/devices/VirtualSource.h"

#include <gst/gst.h>

#include <algorithm>
#include <limits>

namespace {

// A bin that cannot start, for fail=start.
struct CcdviewBusyBin {
    GstBin parent;
};
struct CcdviewBusyBinClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(CcdviewBusyBin, ccdview_busy_bin, GST_TYPE_BIN)

GstStateChangeReturn BusyBinChangeState(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        GST_ELEMENT_ERROR(element, RESOURCE, BUSY, ("Device is busy"),
                          ("the virtual camera is set to fail on start"));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(ccdview_busy_bin_parent_class)->change_state(element, transition);
}

void ccdview_busy_bin_class_init(CcdviewBusyBinClass* klass) {
    GST_ELEMENT_CLASS(klass)->change_state = BusyBinChangeState;
}

void ccdview_busy_bin_init(CcdviewBusyBin*) {}

constexpr const char* kPatternSourceName = "pattern-source";

GstElement* MakeElement(const char* factory, std::string& error, const char* name = nullptr) {
    GstElement* element = gst_element_factory_make(factory, name);
    if (element == nullptr) error = std::string("GStreamer element '") + factory + "' is missing";
    return element;
}

}  // namespace

namespace media::gst {

GstElement* CreateVirtualSource(const VirtualSourceSettings& settings, std::string& error) {
    const bool failsAfterFrames = settings.failure.kind == TestCameraFailure::Kind::AfterFrames;
    GstElement* source = MakeElement("videotestsrc", error, kPatternSourceName);
    GstElement* filter = MakeElement("capsfilter", error);
    GstElement* failer = failsAfterFrames ? MakeElement("identity", error) : nullptr;
    GstCaps* caps = CapsOfFormat(settings.format);
    if (source == nullptr || filter == nullptr || (failsAfterFrames && failer == nullptr) ||
        caps == nullptr) {
        for (GstElement* e : {source, filter, failer})
            if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
        if (caps != nullptr) gst_caps_unref(caps);
        if (error.empty()) error = "the virtual camera's format has no caps";
        return nullptr;
    }

    GstElement* bin = settings.failure.kind == TestCameraFailure::Kind::Start
                          ? GST_ELEMENT(g_object_new(ccdview_busy_bin_get_type(), nullptr))
                          : gst_bin_new(nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", settings.pattern.c_str());
    g_object_set(source, "is-live", TRUE, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(bin), source, filter, nullptr);
    gst_element_link(source, filter);
    GstElement* last = filter;
    if (failer != nullptr) {
        // identity fails on the buffer that reaches the count, so the count is one past the last
        // frame delivered.
        const int frames = std::min(settings.failure.frames, std::numeric_limits<int>::max() - 1);
        g_object_set(failer, "error-after", frames + 1, nullptr);
        gst_bin_add(GST_BIN(bin), failer);
        gst_element_link(filter, failer);
        last = failer;
    }
    GstPad* pad = gst_element_get_static_pad(last, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

void SetVirtualSourcePattern(GstElement* bin, const std::string& pattern) {
    if (!GST_IS_BIN(bin)) return;
    if (GstElement* source = gst_bin_get_by_name(GST_BIN(bin), kPatternSourceName)) {
        gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern.c_str());
        gst_object_unref(source);
    }
}

bool IsTestPattern(const char* name) {
    GstElement* probe = gst_element_factory_make("videotestsrc", nullptr);
    if (probe == nullptr) return false;
    gst_object_ref_sink(probe);
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(probe), "pattern");
    bool known = false;
    if (property != nullptr && G_IS_PARAM_SPEC_ENUM(property))
        known = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(property)->enum_class, name) != nullptr;
    gst_object_unref(probe);
    return known;
}

}  // namespace media::gst
