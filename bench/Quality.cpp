/*
 * Measures how close a preview-sized picture is to the cached frames. The PanelReference
 * constructor sends the frames one by one through a GStreamer pipeline, takes each back as BGRx
 * and keeps its area average; Psnr then only compares against those averages. Both use the same
 * layout, row by row with B, G and R for each pixel. GStreamer must be initialised first.
 */
#include "bench/Quality.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bench {
namespace {

// The frame, decoded and converted whole to BGRx, area-averaged to the preview's size.
std::vector<double> AreaAverage(const GstVideoFrame& frame) {
    const int width = GST_VIDEO_FRAME_WIDTH(&frame), height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    // Source pixels per preview pixel, which need not be whole numbers.
    const double fx = double(width) / kPreviewWidth, fy = double(height) / kPreviewHeight;
    std::vector<double> out(std::size_t(kPreviewWidth) * kPreviewHeight * 3);
    for (int j = 0; j < kPreviewHeight; ++j)
        for (int i = 0; i < kPreviewWidth; ++i) {
            double sum[3] = {};
            // The source area under this preview pixel. With fx = 2.5, column 1 spans 2.5 to 5, so
            // source columns 2, 3 and 4 weigh 0.5, 1 and 1. The weights of the whole area add up
            // to fx * fy, the divisor below. The tests against width and height stop rounding in
            // x1 or y1 from reading past the frame.
            const double x0 = i * fx, x1 = (i + 1) * fx, y0 = j * fy, y1 = (j + 1) * fy;
            for (int y = int(y0); y < height && y < y1; ++y) {
                const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
                for (int x = int(x0); x < width && x < x1; ++x) {
                    const double weight = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
                    const std::uint8_t* pixel = data + std::ptrdiff_t(y) * stride + x * 4;
                    for (int c = 0; c < 3; ++c) sum[c] += weight * pixel[c];
                }
            }
            for (int c = 0; c < 3; ++c)
                out[(std::size_t(j) * kPreviewWidth + std::size_t(i)) * 3 + std::size_t(c)] =
                    sum[c] / (fx * fy);
        }
    return out;
}

}  // namespace

PanelReference::PanelReference(const CachedFrames& frames, std::string& error) {
    const bool jpeg =
        gst_structure_has_name(gst_caps_get_structure(frames.Caps(), 0), "image/jpeg");
    const std::string description = std::string("appsrc name=source format=time ! ") +
                                    (jpeg ? "jpegdec ! " : "") +
                                    "videoconvert ! video/x-raw,format=BGRx ! appsink name=sink "
                                    "sync=false";
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (pipeline == nullptr) {
        error = parseError ? parseError->message : "cannot build the reference pipeline";
        if (parseError) g_error_free(parseError);
        return;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(source, "caps", frames.Caps(), nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (std::size_t n = 0; n < frames.Size() && error.empty(); ++n) {
        // A copy, so that the timestamp is not written into the cached buffer. The push takes
        // ownership of it, so it is not released here.
        GstBuffer* buffer = gst_buffer_copy(frames[n]);
        GST_BUFFER_PTS(buffer) = GstClockTime(n * kFrameIntervalNs);
        gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        // Each frame is pulled before the next is pushed, which keeps averages_ in the order of
        // the frames. The time limit turns a stalled pipeline into an error.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        GstVideoInfo info;
        GstVideoFrame frame;
        // The order matters: each test needs what the one before it filled in, and only a mapped
        // frame is unmapped.
        if (sample == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
            !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            error = "the reference pipeline gave no frame";
        } else {
            averages_.push_back(AreaAverage(frame));
            gst_video_frame_unmap(&frame);
        }
        // Released after the unmap, because the sample holds the buffer.
        if (sample) gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(source);
    gst_object_unref(pipeline);
}

double PanelReference::Psnr(const std::uint8_t* bgrx, int stride) const {
    double best = std::numeric_limits<double>::max();
    for (const std::vector<double>& average : averages_) {
        double squares = 0;
        for (int y = 0; y < kPreviewHeight; ++y)
            for (int x = 0; x < kPreviewWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double d = bgrx[std::ptrdiff_t(y) * stride + x * 4 + c] -
                                     average[(std::size_t(y) * kPreviewWidth + std::size_t(x)) * 3 +
                                             std::size_t(c)];
                    squares += d * d;
                }
        best = std::min(best, squares / (double(kPreviewWidth) * kPreviewHeight * 3));
    }
    if (averages_.empty()) return 0;
    // A mean squared error of 65.025 gives 10 * log10(1000) = 30 dB. An exact match would divide
    // by zero, so it is given as 99.
    return best == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / best);
}

}  // namespace bench
