// What a V4L2 device streams when no format was set on its pin: its current format (pixel format
// and size of VIDIOC_G_FMT, rate of VIDIOC_G_PARM), as a capture pin with no format set streams
// what it has; when the preview cannot show that pixel format, the offer of the current input
// nearest to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Node.h"
#include "capture/media/gst/VideoFormat.h"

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
std::optional<VideoFormat> ChooseDefaultFormat(const V4l2Mode& current,
                                               const std::vector<V4l2Offer>& offers);

// VIDIOC_G_FMT and VIDIOC_G_PARM; none when the node cannot be opened or reports no size.
std::optional<V4l2Mode> ReadCurrentMode(const V4l2Node& node);
// The pixel formats, sizes and rates of the node's current input (VIDIOC_ENUM_FMT,
// VIDIOC_ENUM_FRAMESIZES, VIDIOC_ENUM_FRAMEINTERVALS); a range of sizes or rates gives the point
// of it nearest to near.
std::vector<V4l2Offer> ReadOffers(const V4l2Node& node, const V4l2Mode& near);

// The format the node streams when none was set: ChooseDefaultFormat over what the node says, or
// none with known false when the node says nothing (not a V4L2 node, or gone).
struct DefaultFormatReading {
    bool known = false;
    std::optional<VideoFormat> format;
};
DefaultFormatReading ReadDefaultFormat(const V4l2Node& node);

}  // namespace media::gst
