// What the preview of an interlaced source costs: an interlaced 720 x 576 YUY2 frame (a PAL capture
// card's) through the preview chain to 349 x 219, once with both fields scaled together, the chain
// without the renderer's top-field element, and once from the top field alone. The frames are
// pushed as fast as the chain takes them, so the figure is CPU per frame, not a frame rate.
// Prints one line per path and one JSON line with the medians.
//
//   interlace_preview [--frames N] [--runs R]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "capture/media/gst/picture/TopField.h"

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr char kSourceCaps[] =
    "video/x-raw,format=YUY2,width=720,height=576,framerate=25/1,"
    "interlace-mode=interleaved,field-order=top-field-first";

// The chain the graph links for a YUY2 device: the converter passes the device's format on, the
// renderer scales it to the window and converts the small picture once. The two halves are joined
// by the caller, directly or through the top field.
constexpr char kChain[] =
    "appsrc name=source format=time ! videoconvert name=convert "
    "videoscale name=scale ! videoconvert "
    "! video/x-raw,format=BGRx,width=349,height=219 ! fakesink sync=false";

// CPU milliseconds per frame of one run; negative when the pipeline failed.
double RunOnce(bool topField, int frames) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(kChain, &error);
    if (pipeline == nullptr) {
        std::fprintf(stderr, "interlace_preview: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstElement* convert = gst_bin_get_by_name(GST_BIN(pipeline), "convert");
    GstElement* scale = gst_bin_get_by_name(GST_BIN(pipeline), "scale");
    bool linked;
    if (topField) {
        GstElement* field = media::gst::MakeTopFieldElement().release();
        gst_bin_add(GST_BIN(pipeline), field);
        linked = gst_element_link(convert, field) && gst_element_link(field, scale);
        gst_object_unref(field);  // the bin holds it
    } else {
        linked = gst_element_link(convert, scale);
    }
    GstCaps* caps = gst_caps_from_string(kSourceCaps);
    gst_app_src_set_caps(GST_APP_SRC(source), caps);
    gst_caps_unref(caps);
    g_object_set(source, "block", TRUE, "max-buffers", guint64(2), nullptr);

    // One picture, pushed again and again: what it shows does not change what scaling it costs.
    const gsize size = gsize(kWidth) * kHeight * 2;
    GstBuffer* picture = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(picture, &map, GST_MAP_WRITE);
    for (gsize i = 0; i < size; ++i) map.data[i] = guint8(i * 7);
    gst_buffer_unmap(picture, &map);

    double perFrameMs = -1;
    if (linked && gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        const double cpuBefore = bench::ProcessCpuSeconds();
        for (int i = 0; i < frames; ++i) {
            GstBuffer* frame = gst_buffer_copy(picture);  // shares the memory
            GST_BUFFER_PTS(frame) = GstClockTime(i) * GST_SECOND / 25;
            GST_BUFFER_DURATION(frame) = GST_SECOND / 25;
            if (gst_app_src_push_buffer(GST_APP_SRC(source), frame) != GST_FLOW_OK) break;
        }
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            perFrameMs = (bench::ProcessCpuSeconds() - cpuBefore) * 1000.0 / frames;
        if (message != nullptr) gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_buffer_unref(picture);
    for (GstElement* e : {source, convert, scale}) gst_object_unref(e);
    gst_object_unref(pipeline);
    return perFrameMs;
}

int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const int frames = Option(argc, argv, "--frames", 500);
    const int runs = Option(argc, argv, "--runs", 5);
    if (frames <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: interlace_preview [--frames N] [--runs R]\n");
        return 2;
    }
    std::vector<double> bothFields, topField;
    for (int run = 0; run < runs; ++run) {  // alternating, so that both see the same machine
        const double both = RunOnce(false, frames);
        const double top = RunOnce(true, frames);
        if (both < 0 || top < 0) return 1;
        bothFields.push_back(both);
        topField.push_back(top);
    }
    const double both = bench::Median(bothFields);
    const double top = bench::Median(topField);
    std::printf("interlaced 720x576 YUY2 to 349x219, CPU ms per frame (median of %d runs of %d):\n",
                runs, frames);
    std::printf("  both fields scaled (no top field)       %.3f\n", both);
    std::printf("  top field scaled (the preview)          %.3f  (%.2f of both)\n", top,
                top / both);
    std::printf("{\"interlaced_both_fields_ms\":%.4f,\"interlaced_top_field_ms\":%.4f}\n", both,
                top);
    return 0;
}
