#include "capture/media/gst/virtual/VirtualSource.h"

#include <algorithm>
#include <limits>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/virtual/CachedSource.h"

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

// What a delay or a stall lets through, on the source's streaming thread: frames before
// delayMs past the first frame's timestamp are dropped, then stall.afterFrames frames pass, then
// none for stall.ms past the first one held back (for good without ms), then every frame.
struct FrameGate {
    int delayMs = 0;
    media::gst::TestCameraStall stall;
    GstClockTime first = GST_CLOCK_TIME_NONE;
    GstClockTime stallStart = GST_CLOCK_TIME_NONE;
    int passed = 0;
    bool stallOver = false;

    bool Passes(GstClockTime at) {
        if (!GST_CLOCK_TIME_IS_VALID(first)) first = at;
        if (at < first + GstClockTime(delayMs) * GST_MSECOND) return false;
        if (stall.afterFrames && !stallOver && passed >= *stall.afterFrames) {
            if (!stall.ms) return false;
            if (!GST_CLOCK_TIME_IS_VALID(stallStart)) stallStart = at;
            if (at < stallStart + GstClockTime(*stall.ms) * GST_MSECOND) return false;
            stallOver = true;
        }
        if (passed < std::numeric_limits<int>::max()) ++passed;
        return true;
    }
};

GstPadProbeReturn GateFrame(GstPad*, GstPadProbeInfo* info, gpointer gate) {
    const GstClockTime at = GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info));
    // videotestsrc stamps every frame; an unstamped one has no place in time and passes.
    if (!GST_CLOCK_TIME_IS_VALID(at)) return GST_PAD_PROBE_OK;
    return static_cast<FrameGate*>(gate)->Passes(at) ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

void AddFrameGate(GstElement* source, int delayMs, const media::gst::TestCameraStall& stall) {
    if (delayMs == 0 && !stall.afterFrames) return;
    const media::gst::GstObjectRef<GstPad> pad(gst_element_get_static_pad(source, "src"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, GateFrame,
                      new FrameGate{delayMs, stall},
                      [](gpointer gate) { delete static_cast<FrameGate*>(gate); });
}

// Every Nth frame out of the encoder with its header's size (its start of frame) rewritten.
struct BadJpeg {
    media::gst::TestCameraBadJpeg lie;
    guint64 frames = 0;
};

GstPadProbeReturn RewriteHeader(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* bad = static_cast<BadJpeg*>(data);
    if (++bad->frames % guint64(bad->lie.every) != 0) return GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
    // Marker segments from the start of image: FF xx, a 2-byte length; a start of frame holds
    // the precision, then the height and the width.
    for (gsize at = 2; at + 9 <= map.size && map.data[at] == 0xff;) {
        const guint8 marker = map.data[at + 1];
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            map.data[at + 5] = guint8(bad->lie.size.height >> 8);
            map.data[at + 6] = guint8(bad->lie.size.height);
            map.data[at + 7] = guint8(bad->lie.size.width >> 8);
            map.data[at + 8] = guint8(bad->lie.size.width);
            break;
        }
        at += 2 + (gsize(map.data[at + 2]) << 8 | map.data[at + 3]);
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

// The encoder of a camera that delivers JPEG, behind the failer when there is one, as one element.
media::gst::GstElementRef EncoderTail(media::gst::GstElementRef failer,
                                      const media::gst::TestCameraBadJpeg& badJpeg,
                                      std::string& error) {
    using namespace media::gst;
    GstElementRef encoder = MakeElement("jpegenc", error);
    if (encoder != nullptr && badJpeg.every > 0) {
        const GstObjectRef<GstPad> pad(gst_element_get_static_pad(encoder.get(), "src"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, RewriteHeader, new BadJpeg{badJpeg},
                          [](gpointer bad) { delete static_cast<BadJpeg*>(bad); });
    }
    if (encoder == nullptr || failer == nullptr) return encoder;
    GstElementRef bin = AdoptElement(gst_bin_new(nullptr));
    gst_bin_add_many(GST_BIN(bin.get()), failer.get(), encoder.get(), nullptr);
    if (!gst_element_link(failer.get(), encoder.get())) {
        error = "cannot link the virtual camera's encoder";
        return nullptr;
    }
    GstObjectRef<GstPad> sink(gst_element_get_static_pad(failer.get(), "sink"));
    GstObjectRef<GstPad> src(gst_element_get_static_pad(encoder.get(), "src"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", sink.get()));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", src.get()));
    return bin;
}

}  // namespace

namespace media::gst {

GstElementRef CreateVirtualSource(const VirtualSourceSettings& settings, std::string& error) {
    // A JPEG camera encodes raw pictures of its size and rate, unless its cache holds them encoded.
    const bool cached = settings.cacheFrames > 0;
    const bool encodes = IsEqualGUID(settings.format.subtype, MEDIASUBTYPE_MJPG) && !cached;
    VideoFormat pictures = settings.format;
    if (encodes) pictures.subtype = MEDIASUBTYPE_I420;
    const GstCapsRef caps = CapsOfFormat(pictures);
    if (caps == nullptr) {
        error = "the virtual camera's format has no caps";
        return nullptr;
    }
    GstElementRef source;
    if (cached) {
        source = CreateCachedSource(settings.format, settings.pattern, settings.cacheFrames, error,
                                    kPatternSourceName);
    } else {
        source = MakeElement("videotestsrc", error, kPatternSourceName);
        if (source == nullptr) return nullptr;
        gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", settings.pattern.c_str());
        g_object_set(source.get(), "is-live", TRUE, nullptr);
    }
    if (source == nullptr) return nullptr;
    AddFrameGate(source.get(), settings.delayMs, settings.stall);

    GstElementRef failer;
    if (settings.failure.kind == TestCameraFailure::Kind::AfterFrames) {
        failer = MakeElement("identity", error);
        if (failer == nullptr) return nullptr;
        // identity fails on the buffer that reaches the count, so the count is one past the last
        // frame delivered.
        const int frames = std::min(settings.failure.frames, std::numeric_limits<int>::max() - 1);
        g_object_set(failer.get(), "error-after", frames + 1, nullptr);
    }
    GstElementRef tail =
        encodes ? EncoderTail(std::move(failer), settings.badJpeg, error) : std::move(failer);
    if (encodes && tail == nullptr) return nullptr;
    GstElementRef bin;
    if (settings.failure.kind == TestCameraFailure::Kind::Start)
        bin = AdoptElement(GST_ELEMENT(g_object_new(ccdview_busy_bin_get_type(), nullptr)));
    return MakeSourceBin(std::move(source), caps.get(), std::move(tail), error, std::move(bin));
}

void SetVirtualSourcePattern(GstElement* bin, const std::string& pattern) {
    if (!GST_IS_BIN(bin)) return;
    if (const GstElementRef source{gst_bin_get_by_name(GST_BIN(bin), kPatternSourceName)})
        gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", pattern.c_str());
}

bool IsTestPattern(const char* name) {
    const GstElementRef probe = AdoptElement(gst_element_factory_make("videotestsrc", nullptr));
    if (probe == nullptr) return false;
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(probe.get()), "pattern");
    return property != nullptr && G_IS_PARAM_SPEC_ENUM(property) &&
           g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(property)->enum_class, name) != nullptr;
}

}  // namespace media::gst
