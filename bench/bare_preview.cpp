// The bare GStreamer preview ccdview is compared against: the same live source, conversions and
// size, drawn by ximagesink. Once the first frame has been drawn and a warm-up has passed it prints
// {"event":"start"} (the program measuring alongside starts its own window then), measures for the
// given time, and prints one JSON line: frames the sink rendered, process CPU seconds, wall
// seconds.
//
//   bare_preview [--seconds S] [--warmup S]
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/Measure.h"
#include "bench/Source.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ElementUnref {
    void operator()(GstElement* e) const { gst_object_unref(e); }
};
using ElementPtr = std::unique_ptr<GstElement, ElementUnref>;

// Frames the sink has rendered (its own statistics; late frames it dropped do not count).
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

double Argument(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::stod(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = Argument(argc, argv, "--seconds", 20);
    const double warmup = Argument(argc, argv, "--warmup", 1);
    gst_init(nullptr, nullptr);

    GError* error = nullptr;
    ElementPtr pipeline(gst_parse_launch(bench::kBarePipeline, &error));
    if (!pipeline) {
        std::fprintf(stderr, "bare_preview: %s\n",
                     error ? error->message : "cannot build pipeline");
        return 1;
    }
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::fprintf(stderr, "bare_preview: the pipeline does not start\n");
        return 1;
    }

    const auto firstFrameDeadline = Clock::now() + std::chrono::seconds(10);
    while (RenderedFrames(sink.get()) == 0 && Clock::now() < firstFrameDeadline)
        if (!PlayUntil(pipeline.get(), Clock::now() + std::chrono::milliseconds(5))) return 1;
    if (RenderedFrames(sink.get()) == 0) {
        std::fprintf(stderr, "bare_preview: no frame within 10 s\n");
        return 1;
    }
    if (!PlayUntil(pipeline.get(), Clock::now() + Seconds(warmup))) return 1;

    std::printf("{\"event\":\"start\"}\n");
    std::fflush(stdout);
    const auto start = Clock::now();
    const double cpuStart = bench::ProcessCpuSeconds();
    const guint64 framesStart = RenderedFrames(sink.get());
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (!PlayUntil(pipeline.get(), end)) return 1;
    const guint64 frames = RenderedFrames(sink.get()) - framesStart;
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    std::printf("{\"frames\":%llu,\"cpu_seconds\":%.6f,\"wall_seconds\":%.6f,\"rss_mib\":%.2f}\n",
                static_cast<unsigned long long>(frames), cpu, wall, bench::ResidentMiB());
    return 0;
}
