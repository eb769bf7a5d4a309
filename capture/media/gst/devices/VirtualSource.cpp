/*
 * Builds the test camera: a live videotestsrc, optionally followed by an element that fails after
 * some frames and by a JPEG encoder, wrapped in a source bin. A camera that must fail at start
 * gets a bin class of its own, whose state change refuses to leave READY. The pattern source
 * carries a fixed name, by which SetVirtualSourcePattern finds it again inside the finished bin.
 * IsTestPattern checks a pattern name against the element's own enum, without building a camera.
 */
#include "capture/media/gst/devices/VirtualSource.h"

#include <algorithm>
#include <limits>

#include "capture/media/gst/Elements.h"

namespace {

// A bin that cannot start, for fail=start.
struct CcdviewBusyBin {
    // GObject casts between an instance and its parent type, so the parent struct has to be the
    // first member; the class struct below follows the same rule.
    GstBin parent;
};
struct CcdviewBusyBinClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(CcdviewBusyBin, ccdview_busy_bin, GST_TYPE_BIN)

GstStateChangeReturn BusyBinChangeState(GstElement* element, GstStateChange transition) {
    // NULL to READY still succeeds; the failure comes at the step to PAUSED, with an error message
    // on the bus as well as the failed return, so a listener on the bus gets a reason.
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

// The encoder of a camera that delivers JPEG, behind the failer when there is one, as one element.
media::gst::GstElementRef EncoderTail(media::gst::GstElementRef failer, std::string& error) {
    using namespace media::gst;
    GstElementRef encoder = MakeElement("jpegenc", error);
    // Without a failer the encoder is the whole tail. A null encoder is returned as it is, with
    // error left as MakeElement set it.
    if (encoder == nullptr || failer == nullptr) return encoder;
    GstElementRef bin = AdoptElement(gst_bin_new(nullptr));
    // Both elements go into the bin before they are linked, since GStreamer links only elements
    // that share a parent.
    gst_bin_add_many(GST_BIN(bin.get()), failer.get(), encoder.get(), nullptr);
    if (!gst_element_link(failer.get(), encoder.get())) {
        error = "cannot link the virtual camera's encoder";
        return nullptr;
    }
    GstObjectRef<GstPad> sink(gst_element_get_static_pad(failer.get(), "sink"));
    GstObjectRef<GstPad> src(gst_element_get_static_pad(encoder.get(), "src"));
    // Ghost pads expose the failer's sink and the encoder's src on the bin, so a caller can link
    // it like a single element.
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", sink.get()));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", src.get()));
    return bin;
}

}  // namespace

namespace media::gst {

GstElementRef CreateVirtualSource(const VirtualSourceSettings& settings, std::string& error) {
    // A JPEG camera encodes raw pictures of its size and rate.
    const bool jpeg = IsEqualGUID(settings.format.subtype, MEDIASUBTYPE_MJPG);
    VideoFormat pictures = settings.format;
    if (jpeg) pictures.subtype = MEDIASUBTYPE_I420;
    const GstCapsRef caps = CapsOfFormat(pictures);
    if (caps == nullptr) {
        error = "the virtual camera's format has no caps";
        return nullptr;
    }
    GstElementRef source = MakeElement("videotestsrc", error, kPatternSourceName);
    if (source == nullptr) return nullptr;
    gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", settings.pattern.c_str());
    // A live source produces frames at the pace of the clock, as a camera does, instead of as fast
    // as they are taken.
    g_object_set(source.get(), "is-live", TRUE, nullptr);

    GstElementRef failer;
    if (settings.failure.kind == TestCameraFailure::Kind::AfterFrames) {
        failer = MakeElement("identity", error);
        if (failer == nullptr) return nullptr;
        // identity fails on the buffer that reaches the count, so the count is one past the last
        // frame delivered.
        const int frames = std::min(settings.failure.frames, std::numeric_limits<int>::max() - 1);
        g_object_set(failer.get(), "error-after", frames + 1, nullptr);
    }
    // The failer sits before the encoder, so it counts raw pictures. A null tail is an error only
    // for JPEG; a raw camera that is not set to fail after frames has none.
    GstElementRef tail = jpeg ? EncoderTail(std::move(failer), error) : std::move(failer);
    if (jpeg && tail == nullptr) return nullptr;
    GstElementRef bin;
    // For the other kinds bin stays null when it is handed to MakeSourceBin.
    if (settings.failure.kind == TestCameraFailure::Kind::Start)
        bin = AdoptElement(GST_ELEMENT(g_object_new(ccdview_busy_bin_get_type(), nullptr)));
    return MakeSourceBin(std::move(source), caps.get(), std::move(tail), error, std::move(bin));
}

void SetVirtualSourcePattern(GstElement* bin, const std::string& pattern) {
    if (!GST_IS_BIN(bin)) return;
    // The lookup returns a reference of its own, which source releases at the end of the
    // statement. A bin without the named element is left as it is.
    if (const GstElementRef source{gst_bin_get_by_name(GST_BIN(bin), kPatternSourceName)})
        gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", pattern.c_str());
}

bool IsTestPattern(const char* name) {
    const GstElementRef probe = AdoptElement(gst_element_factory_make("videotestsrc", nullptr));
    if (probe == nullptr) return false;
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(probe.get()), "pattern");
    // Only the enum's nicks match, such as "smpte" or "ball"; a number written as text does not.
    // The class pointer is read while probe still holds the element.
    return property != nullptr && G_IS_PARAM_SPEC_ENUM(property) &&
           g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(property)->enum_class, name) != nullptr;
}

}  // namespace media::gst
