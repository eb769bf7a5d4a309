#include "capture/media/gst/v4l2/V4l2Format.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

namespace media::gst {
namespace {

struct PixelFormatSubtype {
    std::uint32_t pixelFormat;
    const GUID& subtype;
};

// The pixel formats GStreamer's v4l2src hands on as caps our subtypes stand for.
const PixelFormatSubtype kShown[] = {
    {V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},   {V4L2_PIX_FMT_UYVY, MEDIASUBTYPE_UYVY},
    {V4L2_PIX_FMT_NV12, MEDIASUBTYPE_NV12},   {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420},
    {V4L2_PIX_FMT_YVU420, MEDIASUBTYPE_YV12}, {V4L2_PIX_FMT_GREY, MEDIASUBTYPE_GREY},
    {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24}, {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32},
    {V4L2_PIX_FMT_BGR32, MEDIASUBTYPE_RGB32}, {V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG},
    {V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG},
};

double FramesPerSecond(const V4l2Rate& rate) {
    return rate.numerator > 0 && rate.denominator > 0 ? double(rate.numerator) / rate.denominator
                                                      : 0.0;
}

V4l2Rate NearestRate(const std::vector<V4l2Rate>& rates, const V4l2Rate& wanted) {
    const double target = FramesPerSecond(wanted);
    V4l2Rate best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const V4l2Rate& rate : rates) {
        const double fps = FramesPerSecond(rate);
        if (fps <= 0) continue;
        // With no current rate, the highest.
        const double distance = target > 0 ? std::abs(fps - target) : -fps;
        if (distance < bestDistance) best = rate, bestDistance = distance;
    }
    return best;
}

// A V4L2 time per frame as a rate.
V4l2Rate RateOfInterval(const v4l2_fract& interval) {
    if (interval.numerator == 0 || interval.denominator == 0 ||
        interval.denominator > unsigned(std::numeric_limits<int>::max()) ||
        interval.numerator > unsigned(std::numeric_limits<int>::max()))
        return {};
    return {int(interval.denominator), int(interval.numerator)};
}

double Seconds(const v4l2_fract& interval) {
    return interval.denominator > 0 ? double(interval.numerator) / interval.denominator : 0.0;
}

// The value of [low, high] in steps of step from low nearest to value (the top step when high is
// off the steps).
__u32 NearestInRange(__u32 value, __u32 low, __u32 high, __u32 step) {
    if (high < low) return low;
    const __u32 clamped = std::clamp(value, low, high);
    if (step <= 1) return clamped;
    const std::uint64_t steps = std::min((std::uint64_t(clamped) - low + step / 2) / step,
                                         std::uint64_t(high - low) / step);
    return __u32(low + steps * step);
}

// Of the intervals min + k * step up to max, the one nearest to that of rate, as a rate (rate
// itself when the step is zero); none when it does not fit a fraction of ints.
V4l2Rate NearestStepRate(const v4l2_frmival_stepwise& range, const V4l2Rate& rate) {
    const double low = Seconds(range.min), step = Seconds(range.step);
    const double span = Seconds(range.max) - low;
    if (step <= 0) return rate;
    if (low <= 0 || span < 0 || rate.numerator <= 0) return {};
    const double wanted = std::clamp(1.0 / FramesPerSecond(rate) - low, 0.0, span);
    const double k = std::min(std::round(wanted / step), std::floor(span / step + 1e-9));
    if (k > double(std::numeric_limits<std::uint32_t>::max())) return {};
    // min + k * step = (a * d + k * c * b) / (b * d) for min = a / b, step = c / d.
    const std::uint64_t a = range.min.numerator, b = range.min.denominator,
                        c = range.step.numerator, d = range.step.denominator;
    std::uint64_t kcb = 0, numerator = 0;
    if (__builtin_mul_overflow(std::uint64_t(k), c * b, &kcb) ||
        __builtin_add_overflow(a * d, kcb, &numerator))
        return {};
    const std::uint64_t denominator = b * d, divisor = std::gcd(numerator, denominator);
    constexpr std::uint64_t kMaxInt = std::numeric_limits<int>::max();
    if (numerator / divisor > kMaxInt || denominator / divisor > kMaxInt) return {};
    return RateOfInterval({__u32(numerator / divisor), __u32(denominator / divisor)});
}

// The buffer type the node captures with: single-planar, or else multi-planar.
std::optional<__u32> CaptureType(V4l2Device& node, v4l2_format& format) {
    for (__u32 type : {V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE}) {
        std::memset(&format, 0, sizeof(format));
        format.type = type;
        if (node.Ioctl(VIDIOC_G_FMT, &format) == 0) return type;
    }
    return std::nullopt;
}

std::vector<V4l2Rate> ReadRates(V4l2Device& node, __u32 pixelFormat, __u32 width, __u32 height,
                                const V4l2Rate& near) {
    std::vector<V4l2Rate> rates;
    // Drivers end the list with an error; none lists more than a handful of rates.
    constexpr __u32 kMaxRates = 64;
    for (__u32 index = 0; index < kMaxRates; ++index) {
        v4l2_frmivalenum interval;
        std::memset(&interval, 0, sizeof(interval));
        interval.index = index;
        interval.pixel_format = pixelFormat;
        interval.width = width;
        interval.height = height;
        if (node.Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            if (auto rate = RateOfInterval(interval.discrete); rate.numerator > 0)
                rates.push_back(rate);
            continue;
        }
        // A range of intervals: its two ends, and the current rate when it lies within (on a
        // stepped range, the step nearest to it).
        const auto& range = interval.stepwise;
        const V4l2Rate fastest = RateOfInterval(range.min);
        const V4l2Rate slowest = RateOfInterval(range.max);
        for (const V4l2Rate& rate : {fastest, slowest})
            if (rate.numerator > 0) rates.push_back(rate);
        const double fps = FramesPerSecond(near);
        if (fps > 0 && fps <= FramesPerSecond(fastest) && fps >= FramesPerSecond(slowest)) {
            const bool stepped = interval.type == V4L2_FRMIVAL_TYPE_STEPWISE;
            if (const V4l2Rate rate = stepped ? NearestStepRate(range, near) : near;
                rate.numerator > 0)
                rates.push_back(rate);
        }
        break;  // a range is listed once
    }
    return rates;
}

}  // namespace

std::optional<GUID> SubtypeOfPixelFormat(std::uint32_t pixelFormat) {
    for (const auto& shown : kShown)
        if (shown.pixelFormat == pixelFormat) return shown.subtype;
    return std::nullopt;
}

std::optional<VideoFormat> NearestShownFormat(const V4l2Mode& current,
                                              const std::vector<V4l2Offer>& offers) {
    if (auto subtype = SubtypeOfPixelFormat(current.pixelFormat))
        return VideoFormat{*subtype, current.width, current.height, current.rate.numerator,
                           current.rate.denominator};
    const V4l2Offer* nearest = nullptr;
    long nearestDistance = std::numeric_limits<long>::max();
    for (const V4l2Offer& offer : offers) {
        if (!SubtypeOfPixelFormat(offer.pixelFormat) || offer.width <= 0 || offer.height <= 0)
            continue;
        const long distance = std::labs(long(offer.width) - current.width) +
                              std::labs(long(offer.height) - current.height);
        if (distance < nearestDistance) nearest = &offer, nearestDistance = distance;
    }
    if (nearest == nullptr) return std::nullopt;
    const V4l2Rate rate = NearestRate(nearest->rates, current.rate);
    return VideoFormat{*SubtypeOfPixelFormat(nearest->pixelFormat), nearest->width, nearest->height,
                       rate.numerator, rate.denominator};
}

std::optional<V4l2Mode> ReadCurrentMode(V4l2Device& node) {
    v4l2_format format;
    const auto type = CaptureType(node, format);
    if (!type) return std::nullopt;
    V4l2Mode mode;
    const bool planar = *type == V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    mode.pixelFormat = planar ? format.fmt.pix_mp.pixelformat : format.fmt.pix.pixelformat;
    const __u32 width = planar ? format.fmt.pix_mp.width : format.fmt.pix.width;
    const __u32 height = planar ? format.fmt.pix_mp.height : format.fmt.pix.height;
    constexpr __u32 kMaxSide = 1u << 16;  // V4L2 sizes: no driver goes near this
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
    mode.width = int(width);
    mode.height = int(height);

    v4l2_streamparm parm;
    std::memset(&parm, 0, sizeof(parm));
    parm.type = *type;
    if (node.Ioctl(VIDIOC_G_PARM, &parm) == 0)
        mode.rate = RateOfInterval(parm.parm.capture.timeperframe);
    return mode;
}

std::vector<V4l2Offer> ReadOffers(V4l2Device& node, const V4l2Mode& near) {
    std::vector<V4l2Offer> offers;
    v4l2_format format;
    const auto type = CaptureType(node, format);
    if (!type) return offers;
    // As with the inputs: a driver ends each list with an error, and none is followed further
    // than any real device's count; nor are more offers read in all than a real device makes
    // (each costs its list of rates).
    constexpr __u32 kMaxFormats = 128, kMaxSizes = 256;
    constexpr std::size_t kMaxOffers = 512;
    for (__u32 f = 0; f < kMaxFormats && offers.size() < kMaxOffers; ++f) {
        v4l2_fmtdesc description;
        std::memset(&description, 0, sizeof(description));
        description.index = f;
        description.type = *type;
        if (node.Ioctl(VIDIOC_ENUM_FMT, &description) != 0) break;
        const __u32 pixelFormat = description.pixelformat;
        if (!SubtypeOfPixelFormat(pixelFormat)) continue;  // sizes of no use
        for (__u32 s = 0; s < kMaxSizes && offers.size() < kMaxOffers; ++s) {
            v4l2_frmsizeenum size;
            std::memset(&size, 0, sizeof(size));
            size.index = s;
            size.pixel_format = pixelFormat;
            if (node.Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
            __u32 width = 0, height = 0;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                width = size.discrete.width;
                height = size.discrete.height;
            } else {
                const auto& range = size.stepwise;
                width = NearestInRange(__u32(near.width), range.min_width, range.max_width,
                                       range.step_width);
                height = NearestInRange(__u32(near.height), range.min_height, range.max_height,
                                        range.step_height);
            }
            if (width > 0 && height > 0 && width <= (1u << 16) && height <= (1u << 16))
                offers.push_back({pixelFormat, int(width), int(height),
                                  ReadRates(node, pixelFormat, width, height, near.rate)});
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;  // a range is listed once
        }
    }
    return offers;
}

CurrentFormatReading ReadCurrentFormat(V4l2Device& node) {
    const auto current = ReadCurrentMode(node);
    if (!current) return {};
    if (SubtypeOfPixelFormat(current->pixelFormat)) return {true, NearestShownFormat(*current, {})};
    return {true, NearestShownFormat(*current, ReadOffers(node, *current))};
}

}  // namespace media::gst
