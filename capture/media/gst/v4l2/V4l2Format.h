// What a V4L2 device streams when no format was set on its pin: its current format (pixel format
// and size of VIDIOC_G_FMT, rate of VIDIOC_G_PARM), as a capture pin with no format set streams
// what it has; when the preview cannot show that pixel format, the offer of the current input
// nearest to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/media/gst/VideoFormat.h"
#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {

struct V4l2Rate {
    int numerator = 0;  // frames per second; 0: not known
    int denominator = 1;
};

struct V4l2Mode {
    std::uint32_t pixelFormat = 0;  // V4L2 fourcc
    int width = 0;
    int height = 0;
    V4l2Rate rate;
};

// One pixel format and size the device offers, with its rates (empty: not known).
struct V4l2Offer {
    std::uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    std::vector<V4l2Rate> rates;
};

// Our subtype of a V4L2 pixel format the preview shows (YUYV, UYVY, NV12, YU12, YV12, GREY, BGR3,
// XR24/BGR4, MJPG/JPEG), or none.
std::optional<GUID> SubtypeOfPixelFormat(std::uint32_t pixelFormat);

// The current mode when the preview can show its pixel format; else, of the offers it can show,
// the one nearest in size (the driver's order breaks ties) at its rate nearest to the current one
// (the highest when the current rate is not known). None when no offer can be shown.
std::optional<VideoFormat> NearestShownFormat(const V4l2Mode& current,
                                              const std::vector<V4l2Offer>& offers);

// VIDIOC_G_FMT (single-planar, else multi-planar) and VIDIOC_G_PARM; none when the node answers
// neither G_FMT or reports no size, or a size past 65536. A rate not known is 0.
std::optional<V4l2Mode> ReadCurrentMode(V4l2Device& node);
// The pixel formats the preview shows, with their sizes and rates, of the node's current input
// (VIDIOC_ENUM_FMT, VIDIOC_ENUM_FRAMESIZES, VIDIOC_ENUM_FRAMEINTERVALS). A range of sizes gives
// its size nearest to near's, on its steps; a range of rates its two ends and, when near's rate
// lies within, that rate (on a stepped range, its nearest step). Each list ends at the driver's
// first error, what came before kept, or at a count no real device reaches: 128 formats, 256 sizes
// a format, 64 rates a size, 512 offers in all.
std::vector<V4l2Offer> ReadOffers(V4l2Device& node, const V4l2Mode& near);

// The format the node streams now, when none was set: NearestShownFormat over its current mode
// and offers, or none with known false when the node says nothing (not a V4L2 node, or gone).
struct CurrentFormatReading {
    bool known = false;
    std::optional<VideoFormat> format;
};
CurrentFormatReading ReadCurrentFormat(V4l2Device& node);

}  // namespace media::gst
