// A V4L2 device node as its driver answers the readers' ioctls, from tables, for tests of the
// readers' rules (formats, sizes, rates, inputs, standards, DV timings) without a driver. Every
// request is recorded. A list answers its entries by index and then its end (EINVAL, as drivers end
// a list); an index can answer an error of its own (EIO mid-list), and an endless list answers its
// last entry at every index past it (a driver that never ends it). refused makes any request fail
// with the errno given; a request the device has no answer for fails with ENOTTY, as a driver
// without it does.
#pragma once

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {

template <class Entry>
struct ScriptedList {
    ScriptedList() = default;
    ScriptedList(std::vector<Entry> list, int endError = EINVAL, std::map<__u32, int> errorsAt = {},
                 bool never = false)
        : entries(std::move(list)), end(endError), errors(std::move(errorsAt)), endless(never) {}

    std::vector<Entry> entries;
    int end = EINVAL;             // answered past the last entry
    std::map<__u32, int> errors;  // index: errno, answered in that entry's place
    bool endless = false;         // the last entry again at every index past it

    // The entry at index, or the errno the driver answers there.
    int At(__u32 index, const Entry*& entry) const {
        if (auto error = errors.find(index); error != errors.end()) return error->second;
        if (index < entries.size())
            entry = &entries[index];
        else if (endless && !entries.empty())
            entry = &entries.back();
        else
            return end;
        return 0;
    }
};

using ScriptedIntervals = ScriptedList<v4l2_frmivalenum>;

// One entry of VIDIOC_ENUM_FRAMESIZES, and the rates (VIDIOC_ENUM_FRAMEINTERVALS) at that size, or
// at any size of a range.
struct ScriptedSize {
    v4l2_frmsizeenum size{};
    ScriptedIntervals intervals;
};

struct ScriptedFormat {
    __u32 pixelFormat = 0;
    ScriptedList<ScriptedSize> sizes;
};

inline v4l2_frmivalenum DiscreteInterval(__u32 numerator, __u32 denominator) {
    v4l2_frmivalenum interval{};
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = {numerator, denominator};
    return interval;
}

// Times per frame: {1, 30} is 30 fps.
inline ScriptedIntervals Intervals(std::initializer_list<v4l2_fract> times) {
    ScriptedIntervals list;
    for (const v4l2_fract& t : times)
        list.entries.push_back(DiscreteInterval(t.numerator, t.denominator));
    return list;
}

// A range of times per frame; a zero step makes it continuous.
inline ScriptedIntervals IntervalRange(v4l2_fract fastest, v4l2_fract slowest, v4l2_fract step) {
    v4l2_frmivalenum interval{};
    interval.type = step.numerator == 0 ? V4L2_FRMIVAL_TYPE_CONTINUOUS : V4L2_FRMIVAL_TYPE_STEPWISE;
    interval.stepwise = {fastest, slowest, step.numerator == 0 ? v4l2_fract{1, 1} : step};
    ScriptedIntervals list;
    list.entries = {interval};
    return list;
}

inline ScriptedSize DiscreteSize(__u32 width, __u32 height, ScriptedIntervals intervals = {}) {
    ScriptedSize s;
    s.size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
    s.size.discrete = {width, height};
    s.intervals = std::move(intervals);
    return s;
}

// A range of sizes; steps of 1 by 1 make it continuous.
inline ScriptedSize SizeRange(__u32 minWidth, __u32 maxWidth, __u32 stepWidth, __u32 minHeight,
                              __u32 maxHeight, __u32 stepHeight, ScriptedIntervals intervals = {}) {
    ScriptedSize s;
    s.size.type = stepWidth == 1 && stepHeight == 1 ? V4L2_FRMSIZE_TYPE_CONTINUOUS
                                                    : V4L2_FRMSIZE_TYPE_STEPWISE;
    s.size.stepwise = {minWidth, maxWidth, stepWidth, minHeight, maxHeight, stepHeight};
    s.intervals = std::move(intervals);
    return s;
}

class ScriptedV4l2Device final : public V4l2Device {
  public:
    int Ioctl(unsigned long request, void* argument) override {
        requests.push_back(request);
        if (auto error = refused.find(request); error != refused.end()) return error->second;
        switch (request) {
            case VIDIOC_G_FMT:
                return GetFormat(*static_cast<v4l2_format*>(argument));
            case VIDIOC_G_PARM:
                return GetParm(*static_cast<v4l2_streamparm*>(argument));
            case VIDIOC_ENUM_FMT:
                return EnumFormat(*static_cast<v4l2_fmtdesc*>(argument));
            case VIDIOC_ENUM_FRAMESIZES:
                return EnumSize(*static_cast<v4l2_frmsizeenum*>(argument));
            case VIDIOC_ENUM_FRAMEINTERVALS:
                return EnumInterval(*static_cast<v4l2_frmivalenum*>(argument));
            case VIDIOC_ENUMINPUT:
                return EnumInput(*static_cast<v4l2_input*>(argument));
            case VIDIOC_G_INPUT:
                return Give(argument, input);
            case VIDIOC_S_INPUT:
                return SetInput(*static_cast<int*>(argument));
            case VIDIOC_QUERYSTD:
                return Give(argument, received);
            case VIDIOC_G_STD:
                return Give(argument, standard);
            case VIDIOC_S_STD:
                return Take(argument, standard);
            case VIDIOC_QUERY_DV_TIMINGS:
                return Give(argument, receivedTimings);
            case VIDIOC_G_DV_TIMINGS:
                return Give(argument, timings);
            case VIDIOC_S_DV_TIMINGS:
                return Take(argument, timings);
            default:
                return ENOTTY;
        }
    }

    int Count(unsigned long request) const {
        return int(std::count(requests.begin(), requests.end(), request));
    }

    // The current format (VIDIOC_G_FMT) and time per frame (VIDIOC_G_PARM; {0, 0}: none told).
    bool multiplanar = false;
    __u32 pixelFormat = V4L2_PIX_FMT_YUYV, width = 640, height = 480;
    v4l2_fract timePerFrame{1, 30};
    ScriptedList<ScriptedFormat> formats;

    ScriptedList<v4l2_input> inputs;  // their index is set as asked
    int input = 0;                    // VIDIOC_G_INPUT

    v4l2_std_id received = V4L2_STD_UNKNOWN;  // VIDIOC_QUERYSTD
    v4l2_std_id standard = V4L2_STD_PAL;      // VIDIOC_G_STD, VIDIOC_S_STD

    v4l2_dv_timings receivedTimings{};  // VIDIOC_QUERY_DV_TIMINGS
    v4l2_dv_timings timings{};          // VIDIOC_G_DV_TIMINGS, VIDIOC_S_DV_TIMINGS

    std::map<unsigned long, int> refused;  // request: errno
    std::vector<unsigned long> requests;

  private:
    template <class T>
    static int Give(void* argument, const T& value) {
        *static_cast<T*>(argument) = value;
        return 0;
    }
    template <class T>
    static int Take(const void* argument, T& value) {
        value = *static_cast<const T*>(argument);
        return 0;
    }

    __u32 CaptureType() const {
        return multiplanar ? V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
    }

    int GetFormat(v4l2_format& format) const {
        if (format.type != CaptureType()) return EINVAL;
        if (multiplanar) {
            format.fmt.pix_mp.pixelformat = pixelFormat;
            format.fmt.pix_mp.width = width;
            format.fmt.pix_mp.height = height;
        } else {
            format.fmt.pix.pixelformat = pixelFormat;
            format.fmt.pix.width = width;
            format.fmt.pix.height = height;
        }
        return 0;
    }

    int GetParm(v4l2_streamparm& parm) const {
        if (parm.type != CaptureType()) return EINVAL;
        parm.parm.capture.timeperframe = timePerFrame;
        return 0;
    }

    int EnumFormat(v4l2_fmtdesc& description) const {
        if (description.type != CaptureType()) return EINVAL;
        const ScriptedFormat* format = nullptr;
        if (const int error = formats.At(description.index, format)) return error;
        description.pixelformat = format->pixelFormat;
        return 0;
    }

    const ScriptedFormat* FormatOf(__u32 pixel) const {
        for (const ScriptedFormat& format : formats.entries)
            if (format.pixelFormat == pixel) return &format;
        return nullptr;
    }

    int EnumSize(v4l2_frmsizeenum& asked) const {
        const ScriptedFormat* format = FormatOf(asked.pixel_format);
        if (format == nullptr) return EINVAL;
        const ScriptedSize* size = nullptr;
        if (const int error = format->sizes.At(asked.index, size)) return error;
        asked.type = size->size.type;
        std::memcpy(&asked.stepwise, &size->size.stepwise, sizeof asked.stepwise);  // the union
        return 0;
    }

    static bool Holds(const v4l2_frmsizeenum& size, __u32 width, __u32 height) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
            return size.discrete.width == width && size.discrete.height == height;
        const auto& r = size.stepwise;
        return width >= r.min_width && width <= r.max_width && height >= r.min_height &&
               height <= r.max_height;
    }

    int EnumInterval(v4l2_frmivalenum& asked) const {
        const ScriptedFormat* format = FormatOf(asked.pixel_format);
        if (format == nullptr) return EINVAL;
        const auto& sizes = format->sizes.entries;
        const auto size = std::find_if(sizes.begin(), sizes.end(), [&](const ScriptedSize& s) {
            return Holds(s.size, asked.width, asked.height);
        });
        if (size == sizes.end()) return EINVAL;
        const v4l2_frmivalenum* interval = nullptr;
        if (const int error = size->intervals.At(asked.index, interval)) return error;
        asked.type = interval->type;
        std::memcpy(&asked.stepwise, &interval->stepwise, sizeof asked.stepwise);
        return 0;
    }

    int EnumInput(v4l2_input& asked) const {
        const v4l2_input* entry = nullptr;
        if (const int error = inputs.At(asked.index, entry)) return error;
        const __u32 index = asked.index;
        asked = *entry;
        asked.index = index;
        return 0;
    }

    int SetInput(int index) {
        const v4l2_input* entry = nullptr;
        if (index < 0 || inputs.At(__u32(index), entry) != 0) return EINVAL;
        input = index;
        return 0;
    }
};

// A video input as VIDIOC_ENUMINPUT gives it; the name is cut to the field's 32 bytes, with no
// ending zero when it fills them.
inline v4l2_input Input(const char* name, __u32 type, v4l2_std_id standards, __u32 capabilities,
                        __u32 status = 0) {
    v4l2_input input{};
    std::memcpy(input.name, name, std::min(std::strlen(name), sizeof input.name));
    input.type = type;
    input.std = standards;
    input.capabilities = capabilities;
    input.status = status;
    return input;
}

}  // namespace media::gst
