// The bare GStreamer previews ccdview is compared against: a source of Source.h, converted and
// scaled to the preview size, drawn by ximagesink. The pipelines:
//   today    the one the comparison began with: the whole frame converted to BGR, then scaled,
//            then converted again for the sink;
//   best     the one a GStreamer user writes: scaled first, then converted once, the small picture;
//   jpegdec  the same behind a JPEG decoder, for the mjpeg source.
// It counts the frames ximagesink rendered (its own statistics; frames it dropped do not count).
// With --sink waylandsink the same pipelines draw on Wayland instead (the Wayland bench).
// Once the first frame has been drawn and the warm-up has passed it runs the protocol of Child.h.
//
//   bare_preview [--source cached|mjpeg|mjpeg720|ball] [--pipeline today|best|jpegdec] [--seconds
//   S]
//                [--sink ximagesink|waylandsink] [--warmup S] [--wait] [--print]
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "bench/CachedFrames.h"
#include "bench/Child.h"
#include "bench/Measure.h"
#include "bench/Quality.h"
#include "bench/Source.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ElementUnref {
    void operator()(GstElement* e) const { gst_object_unref(e); }
};
using ElementPtr = std::unique_ptr<GstElement, ElementUnref>;

// The pipeline's text, or none for a pipeline that does not take the source.
std::optional<std::string> Description(const bench::SourceInfo& info, const std::string& pipeline,
                                       const std::string& sink) {
    const bench::SourceKind source = info.kind;
    const std::string size = "width=" + std::to_string(info.width) +
                             ",height=" + std::to_string(info.height) +
                             ",framerate=" + std::to_string(bench::kSourceFps) + "/1";
    const std::string small = "video/x-raw,width=" + std::to_string(bench::kPreviewWidth) +
                              ",height=" + std::to_string(bench::kPreviewHeight);
    std::string tail;
    // videoscale fills the window as ccdview does (its default keeps the frame's 4:3 shape and
    // scales into 292 of the 349 columns, black beside).
    const std::string scale = "videoscale add-borders=false ! ";
    if (pipeline == "today" && source != bench::SourceKind::Mjpeg)
        tail = "videoconvert ! video/x-raw,format=BGR ! " + scale + small + " ! videoconvert";
    else if (pipeline == "best" && source != bench::SourceKind::Mjpeg)
        tail = scale + small + " ! videoconvert";
    else if (pipeline == "jpegdec" && source == bench::SourceKind::Mjpeg)
        tail = "jpegdec ! " + scale + small + " ! videoconvert";
    else
        return std::nullopt;
    const std::string head =
        source == bench::SourceKind::Ball
            ? "videotestsrc is-live=true pattern=ball ! video/x-raw,format=YUY2," + size
            : "appsrc name=source";
    if (sink != "ximagesink" && sink != "waylandsink") return std::nullopt;
    return head + " ! " + tail + " ! " + sink + " name=sink";
}

// Frames the sink has rendered.
guint64 RenderedFrames(GstElement* sink) {
    GstStructure* stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    guint64 rendered = 0;
    if (stats) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
}

// PSNR of the last picture the sink drew against its frame's area average; 0 without one.
double LastPicturePsnr(GstElement* sink, const bench::PanelReference& reference) {
    GstSample* sample = nullptr;
    g_object_get(sink, "last-sample", &sample, nullptr);
    if (sample == nullptr) return 0;
    double psnr = 0;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx ||
         GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRA) &&
        GST_VIDEO_INFO_WIDTH(&info) == bench::kPreviewWidth &&
        GST_VIDEO_INFO_HEIGHT(&info) == bench::kPreviewHeight &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        psnr =
            reference.Psnr(static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                           GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return psnr;
}

// Lets the pipeline play until `until`; false when it posted an error or ended.
bool PlayUntil(GstElement* pipeline, Clock::time_point until) {
    GstBus* bus = gst_element_get_bus(pipeline);
    bool ok = true;
    while (ok && Clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, std::max<GstClockTime>(left.count(), 0),
            static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                std::fprintf(stderr, "bare_preview: %s\n", error->message);
                g_error_free(error);
            }
            gst_message_unref(message);
            ok = false;
        }
    }
    gst_object_unref(bus);
    return ok;
}

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

constexpr auto kStep = std::chrono::milliseconds(5);

}  // namespace

int main(int argc, char** argv) {
    const bench::ChildArguments args{argc, argv};
    const bench::SourceInfo* source = bench::FindSource(args.Option("--source", "cached"));
    const std::string pipelineName = args.Option(
        "--pipeline", source && source->kind == bench::SourceKind::Mjpeg ? "jpegdec" : "best");
    const auto description =
        source ? Description(*source, pipelineName, args.Option("--sink", "ximagesink"))
               : std::optional<std::string>();
    if (!description) {
        std::fprintf(stderr,
                     "usage: bare_preview [--source cached|mjpeg|mjpeg720|ball] "
                     "[--pipeline today|best (raw sources)|jpegdec (mjpeg, mjpeg720)] "
                     "[--sink ximagesink|waylandsink] [--seconds S] "
                     "[--warmup S] [--wait] [--print]\n");
        return 2;
    }
    if (args.Flag("--print")) {
        std::printf("%s\n", description->c_str());
        return 0;
    }
    const double seconds = args.Number("--seconds", 20);
    const double warmup = args.Number("--warmup", 1);
    gst_init(nullptr, nullptr);

    std::unique_ptr<bench::CachedFrames> frames;
    std::unique_ptr<bench::PanelReference> reference;
    if (source->kind != bench::SourceKind::Ball) {
        std::string error;
        frames = std::make_unique<bench::CachedFrames>(*source, error);
        if (error.empty()) reference = std::make_unique<bench::PanelReference>(*frames, error);
        if (!error.empty()) {
            std::fprintf(stderr, "bare_preview: %s\n", error.c_str());
            return 1;
        }
    }
    GError* error = nullptr;
    ElementPtr pipeline(gst_parse_launch(description->c_str(), &error));
    if (!pipeline) {
        std::fprintf(stderr, "bare_preview: %s\n",
                     error ? error->message : "cannot build pipeline");
        return 1;
    }
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    std::unique_ptr<bench::PacedFeeder> feeder;
    if (frames) {
        ElementPtr appsrc(gst_bin_get_by_name(GST_BIN(pipeline.get()), "source"));
        feeder = std::make_unique<bench::PacedFeeder>(appsrc.get(), *frames);
    }
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::fprintf(stderr, "bare_preview: the pipeline does not start\n");
        return 1;
    }
    if (feeder) feeder->Start();

    const auto firstFrameDeadline = Clock::now() + std::chrono::seconds(10);
    while (RenderedFrames(sink.get()) == 0 && Clock::now() < firstFrameDeadline)
        if (!PlayUntil(pipeline.get(), Clock::now() + kStep)) return 1;
    if (RenderedFrames(sink.get()) == 0) {
        std::fprintf(stderr, "bare_preview: no frame within 10 s\n");
        return 1;
    }
    if (!PlayUntil(pipeline.get(), Clock::now() + Seconds(warmup))) return 1;
    bench::PrintEvent("ready");
    if (args.Flag("--wait"))
        while (!bench::InputArrived())
            if (!PlayUntil(pipeline.get(), Clock::now() + kStep)) return 1;

    bench::PrintEvent("start");
    const auto start = Clock::now();
    const double cpuStart = bench::ProcessCpuSeconds();
    const guint64 framesStart = RenderedFrames(sink.get());
    if (!PlayUntil(pipeline.get(), start + Seconds(seconds))) return 1;
    const guint64 shown = RenderedFrames(sink.get()) - framesStart;
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    const double psnr = reference ? LastPicturePsnr(sink.get(), *reference) : 0;
    if (feeder) feeder->Stop();
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    bench::PrintFigures(shown, cpu, wall, psnr);
    return 0;
}
