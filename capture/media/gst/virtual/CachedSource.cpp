#include "capture/media/gst/virtual/CachedSource.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/Gst.h"

namespace {

using media::gst::GstCapsRef;
using media::gst::GstElementRef;

// What the element holds: set once at creation, the pattern under the lock, the rest on the
// streaming thread.
struct CachedState {
    GstCapsRef caps;      // what it delivers
    GstCapsRef pictures;  // what videotestsrc renders
    bool jpeg = false;
    std::size_t count = 1;
    GstClockTime interval = GST_SECOND / 30;

    std::mutex mutex;
    std::string pattern;
    unsigned patternChanges = 0;

    std::vector<GstBuffer*> frames;
    unsigned framesPattern = 0;  // the patternChanges the frames were rendered for
    GstElementRef renderer;      // while frames are missing
    GstElement* rendered = nullptr;
    guint64 next = 0;                           // frames delivered since the start
    GstClockTime origin = GST_CLOCK_TIME_NONE;  // running time of the first one

    void Drop() {
        if (renderer) gst_element_set_state(renderer.get(), GST_STATE_NULL);
        renderer.reset();
        for (GstBuffer* frame : frames) gst_buffer_unref(frame);
        frames.clear();
    }
    ~CachedState() { Drop(); }
};

struct CcdviewCachedSource {
    GstPushSrc parent;
    CachedState* state;
};
struct CcdviewCachedSourceClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(CcdviewCachedSource, ccdview_cached_source, GST_TYPE_PUSH_SRC)

enum { kPropPattern = 1 };

CachedState& State(gpointer self) {
    return *reinterpret_cast<CcdviewCachedSource*>(self)->state;
}

// videotestsrc ! capsfilter [! jpegenc] ! appsink, not live, as fast as it is pulled.
GstElementRef MakeRenderer(const CachedState& state, const std::string& pattern) {
    std::string error;
    GstElementRef pipeline = media::gst::AdoptElement(gst_pipeline_new(nullptr));
    GstElementRef source = media::gst::MakeElement("videotestsrc", error);
    GstElementRef filter = media::gst::MakeCapsFilter(state.pictures.get(), error);
    GstElementRef encoder = state.jpeg ? media::gst::MakeElement("jpegenc", error) : nullptr;
    GstElementRef sink = media::gst::MakeElement("appsink", error, "frames");
    if (!source || !filter || !sink || (state.jpeg && !encoder)) return nullptr;
    gst_util_set_object_arg(G_OBJECT(source.get()), "pattern", pattern.c_str());
    g_object_set(source.get(), "num-buffers", static_cast<gint>(state.count), nullptr);
    g_object_set(sink.get(), "sync", FALSE, nullptr);
    GstBin* bin = GST_BIN(pipeline.get());
    gst_bin_add_many(bin, source.get(), filter.get(), sink.get(), nullptr);
    if (encoder) gst_bin_add(bin, encoder.get());
    const bool linked =
        encoder
            ? gst_element_link_many(source.get(), filter.get(), encoder.get(), sink.get(), nullptr)
            : gst_element_link_many(source.get(), filter.get(), sink.get(), nullptr);
    if (!linked ||
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return nullptr;
    return pipeline;
}

// A copy of frame in pages of its own, given back to the system when the last buffer on it goes,
// as a camera's mapped buffers are: the cache of a camera opened again and again does not pile up
// in the allocator's arenas. Null when the system has no memory for it.
GstBuffer* CopyToOwnPages(GstBuffer* frame) {
    const gsize size = gst_buffer_get_size(frame);
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    gst_buffer_extract(frame, 0, pages, size);
    struct Mapping {
        void* pages;
        gsize size;
    };
    GstMemory* memory = gst_memory_new_wrapped(GST_MEMORY_FLAG_READONLY, pages, size, 0, size,
                                               new Mapping{pages, size}, [](gpointer m) {
                                                   const auto* mapping = static_cast<Mapping*>(m);
                                                   munmap(mapping->pages, mapping->size);
                                                   delete mapping;
                                               });
    GstBuffer* copy = gst_buffer_new();
    gst_buffer_append_memory(copy, memory);
    gst_buffer_copy_into(copy, frame, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
    return copy;
}

// The frame the stream needs next, rendered when the cache does not hold it yet; null on failure.
GstBuffer* CachedFrame(CachedState& state) {
    std::string pattern;
    unsigned changes;
    {
        const std::lock_guard lock(state.mutex);
        pattern = state.pattern;
        changes = state.patternChanges;
    }
    if (changes != state.framesPattern) {
        state.Drop();
        state.framesPattern = changes;
    }
    const std::size_t index = state.next % state.count;
    if (index < state.frames.size()) return state.frames[index];

    if (!state.renderer) {
        state.renderer = MakeRenderer(state, pattern);
        if (!state.renderer) return nullptr;
        state.rendered = gst_bin_get_by_name(GST_BIN(state.renderer.get()), "frames");
        gst_object_unref(state.rendered);  // the pipeline holds it
    }
    const media::gst::GstSampleRef sample(gst_app_sink_pull_sample(GST_APP_SINK(state.rendered)));
    if (!sample) return nullptr;
    // The one copy: the renderer's pool lends its buffers only for a while.
    GstBuffer* frame = CopyToOwnPages(gst_sample_get_buffer(sample.get()));
    if (frame == nullptr) return nullptr;
    state.frames.push_back(frame);
    if (state.frames.size() == state.count) {
        gst_element_set_state(state.renderer.get(), GST_STATE_NULL);
        state.renderer.reset();
    }
    return state.frames.back();
}

GstFlowReturn Create(GstPushSrc* src, GstBuffer** out) {
    CachedState& state = State(src);
    GstBuffer* frame = CachedFrame(state);
    if (frame == nullptr) {
        GST_ELEMENT_ERROR(src, RESOURCE, FAILED, ("The virtual camera cannot render its pictures"),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    // Frames follow on from the running time of the first one, however late the stream began.
    if (!GST_CLOCK_TIME_IS_VALID(state.origin)) {
        state.origin = 0;
        if (GstClock* clock = gst_element_get_clock(GST_ELEMENT(src))) {
            const GstClockTime now = gst_clock_get_time(clock);
            const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(src));
            if (now > base) state.origin = now - base;
            gst_object_unref(clock);
        }
    }
    GstBuffer* buffer = gst_buffer_copy(frame);  // a new buffer on the same memory
    GST_BUFFER_PTS(buffer) = state.origin + state.next * state.interval;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = state.interval;
    GST_BUFFER_OFFSET(buffer) = state.next;
    GST_BUFFER_OFFSET_END(buffer) = state.next + 1;
    ++state.next;
    *out = buffer;
    return GST_FLOW_OK;
}

// Live: the base class waits for the clock to reach each frame's time before it pushes it.
void GetTimes(GstBaseSrc*, GstBuffer* buffer, GstClockTime* start, GstClockTime* end) {
    *start = GST_BUFFER_PTS(buffer);
    *end = *start + GST_BUFFER_DURATION(buffer);
}

GstCaps* GetCaps(GstBaseSrc* src, GstCaps* filter) {
    GstCaps* caps = State(src).caps.get();
    return filter ? gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST)
                  : gst_caps_ref(caps);
}

gboolean Query(GstBaseSrc* src, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // A frame's worth, as a live videotestsrc and a camera report.
        gst_query_set_latency(query, TRUE, State(src).interval, GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(ccdview_cached_source_parent_class)->query(src, query);
}

gboolean Start(GstBaseSrc* src) {
    State(src).next = 0;
    State(src).origin = GST_CLOCK_TIME_NONE;
    return TRUE;
}

gboolean Stop(GstBaseSrc* src) {
    // Frames rendered only in part are rendered again by the next start.
    CachedState& state = State(src);
    if (state.frames.size() < state.count) state.Drop();
    return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    if (id != kPropPattern) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    CachedState& state = State(object);
    const std::lock_guard lock(state.mutex);
    const char* pattern = g_value_get_string(value);
    state.pattern = pattern ? pattern : "";
    ++state.patternChanges;
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    if (id != kPropPattern) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    CachedState& state = State(object);
    const std::lock_guard lock(state.mutex);
    g_value_set_string(value, state.pattern.c_str());
}

void Finalize(GObject* object) {
    delete reinterpret_cast<CcdviewCachedSource*>(object)->state;
    G_OBJECT_CLASS(ccdview_cached_source_parent_class)->finalize(object);
}

void ccdview_cached_source_class_init(CcdviewCachedSourceClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    g_object_class_install_property(
        object, kPropPattern,
        g_param_spec_string("pattern", "Pattern", "The videotestsrc pattern of the frames", "",
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    static GstStaticPadTemplate src =
        GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &src);
    gst_element_class_set_static_metadata(element, "Cached virtual camera", "Source/Video",
                                          "Frames rendered once and cycled, live", "ccdview");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->get_times = GetTimes;
    base->get_caps = GetCaps;
    base->query = Query;
    base->start = Start;
    base->stop = Stop;
    GST_PUSH_SRC_CLASS(klass)->create = Create;
}

void ccdview_cached_source_init(CcdviewCachedSource* self) {
    self->state = new CachedState;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

}  // namespace

namespace media::gst {

GstElementRef CreateCachedSource(const VideoFormat& format, const std::string& pattern, int frames,
                                 std::string& error, const char* name) {
    const bool jpeg = IsEqualGUID(format.subtype, MEDIASUBTYPE_MJPG);
    VideoFormat pictures = format;
    if (jpeg) pictures.subtype = MEDIASUBTYPE_I420;
    GstCapsRef caps = CapsOfFormat(format);
    GstCapsRef pictureCaps = CapsOfFormat(pictures);
    if (caps == nullptr || pictureCaps == nullptr) {
        error = "the virtual camera's format has no caps";
        return nullptr;
    }
    GstElementRef element = AdoptElement(
        GST_ELEMENT(g_object_new(ccdview_cached_source_get_type(), "name", name, nullptr)));
    CachedState& state = State(element.get());
    state.caps = std::move(caps);
    state.pictures = std::move(pictureCaps);
    state.jpeg = jpeg;
    state.count = static_cast<std::size_t>(std::max(frames, 1));
    if (format.fpsNumerator > 0)
        state.interval =
            gst_util_uint64_scale(GST_SECOND, format.fpsDenominator, format.fpsNumerator);
    state.pattern = pattern;
    return element;
}

}  // namespace media::gst
