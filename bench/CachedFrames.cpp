#include "bench/CachedFrames.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <chrono>

namespace bench {
namespace {

// The virtual camera's pictures: videotestsrc's pattern at the source's size; a JPEG camera
// encodes I420 pictures with jpegenc's defaults, as the camera does.
std::string RenderPipeline(const SourceInfo& source) {
    const std::string size = ",width=" + std::to_string(source.width) +
                             ",height=" + std::to_string(source.height) +
                             ",framerate=" + std::to_string(kSourceFps) + "/1";
    std::string description = std::string("videotestsrc pattern=") + source.pattern +
                              " num-buffers=" + std::to_string(kCachedFrames) + " ! ";
    if (source.kind == SourceKind::Mjpeg)
        description += "video/x-raw,format=I420" + size + " ! jpegenc";
    else
        description += "video/x-raw,format=YUY2" + size;
    return description + " ! appsink name=render sync=false";
}

}  // namespace

CachedFrames::CachedFrames(const SourceInfo& source, std::string& error) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(RenderPipeline(source).c_str(), &parseError);
    if (pipeline == nullptr) {
        error = parseError ? parseError->message : "cannot build the rendering pipeline";
        if (parseError) g_error_free(parseError);
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "render");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        if (caps_ == nullptr) caps_ = gst_caps_copy(gst_sample_get_caps(sample));
        // A copy of its own: the source's pool keeps only a few buffers.
        buffers_.push_back(gst_buffer_copy_deep(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    if (buffers_.size() != static_cast<std::size_t>(kCachedFrames))
        error = "the rendering pipeline gave " + std::to_string(buffers_.size()) + " frames of " +
                std::to_string(kCachedFrames);
}

CachedFrames::~CachedFrames() {
    for (GstBuffer* buffer : buffers_) gst_buffer_unref(buffer);
    if (caps_) gst_caps_unref(caps_);
}

PacedFeeder::PacedFeeder(GstElement* appsrc, const CachedFrames& frames)
    : appsrc_(appsrc), frames_(frames) {
    // A frame's worth of latency, as a camera (v4l2src) and a live videotestsrc report: a frame
    // is shown one interval after its capture, not dropped as late for the time it takes.
    g_object_set(appsrc_, "caps", frames_.Caps(), "is-live", TRUE, "format", GST_FORMAT_TIME,
                 "do-timestamp", TRUE, "min-latency", static_cast<gint64>(kFrameIntervalNs),
                 nullptr);
}

PacedFeeder::~PacedFeeder() {
    Stop();
}

void PacedFeeder::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void PacedFeeder::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PacedFeeder::Run() {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::nanoseconds(static_cast<long long>(kFrameIntervalNs));
    auto next = Clock::now();
    for (std::size_t n = 0;; ++n) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
        }
        // A new buffer on the same memory; appsrc stamps it.
        GstBuffer* buffer = gst_buffer_copy(frames_[n]);
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
        if (gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer) != GST_FLOW_OK) return;
        next += interval;
        // After a stall (a suspended process), go on from now rather than catch up in a burst.
        if (next < Clock::now() - interval) next = Clock::now();
    }
}

}  // namespace bench
