#include "capture/media/gst/picture/PreviewScale.h"

#include <libyuv.h>
#include <libyuv/scale_row.h>  // the column filter's row function, for its start and step

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/Gst.h"
#include "capture/media/gst/picture/WeightedLines.h"

namespace media::gst {
namespace {

// What a camera or jpegdec sends; other formats reach this element through the chain's
// videoconvert. Formats with an unused fourth byte are left out: libyuv keeps that byte, and
// Format_RGB32 wants it 0xff.
#define PREVIEW_SCALE_FORMATS "{ YUY2, UYVY, I420, YV12, NV12, NV21, Y42B, Y444, GRAY8, BGR, RGB }"

// An output line's source lines in one plane: `first`, blended toward `second` by
// fraction / 256 (0: `first` alone).
struct SourceLine {
    int first = 0;
    int second = 0;
    int fraction = 0;
};

// One step of an output line's area average in a plane: the average so far blended toward
// source line `line` by fraction / 256 (the first step: the line itself).
struct AreaStep {
    int line = 0;
    int fraction = 0;
    std::uint32_t weight = 0;  // the line's share of the average, in 65536ths
};

// Up to this many source lines an output line's average is blended line by line (libyuv's rows);
// more (a reduction of 3 or more) are summed with their weights, each sum rounded once.
constexpr std::size_t kBlendedLines = 3;

// From this reduction on, an axis is scaled by the area each output pixel covers (every source
// pixel used, weighted by how much of it falls in), below it bilinear (two source pixels per
// output pixel, closer to the area average at mild reductions and at no cost more).
constexpr double kAreaFrom = 1.5;
// A box of one pixel sampled linearly stands for the area of an output pixel up to about here
// (exactly at 2); from here on lines are first halved, pairs of pixels averaged.
constexpr double kHalvedFrom = 3.5;

// Lines converted at the source width before they are scaled along together: one scaler call for
// many lines (each call allocates a line of its own), few enough to stay in the cache.
constexpr int kStripLines = 16;

using ColumnFilter = void (*)(std::uint8_t* to, const std::uint8_t* from, int width, int x, int dx);
using Halver = void (*)(const std::uint8_t* from, std::ptrdiff_t, std::uint8_t* to, int width);

// libyuv's filtered column rows (two pixels or samples blended per output one, from a 16.16 start
// by a 16.16 step; a start before the line's first pixel they do not take) and its row of pairs
// averaged, in the best kind this processor runs. The 32-bit pixels' filter blends with weights
// of 127 in all, so that it scales each byte by 127/128 (0xff comes out 0xfd); the planes' keeps
// the levels.
ColumnFilter BestPixelFilter() {
#if defined(HAS_SCALEARGBFILTERCOLS_SSSE3)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) return libyuv::ScaleARGBFilterCols_SSSE3;
#endif
#if defined(HAS_SCALEARGBFILTERCOLS_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) return libyuv::ScaleARGBFilterCols_Any_NEON;
#endif
    return libyuv::ScaleARGBFilterCols_C;
}

ColumnFilter BestSampleFilter() {
#if defined(HAS_SCALEFILTERCOLS_SSSE3)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) return libyuv::ScaleFilterCols_SSSE3;
#endif
#if defined(HAS_SCALEFILTERCOLS_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) return libyuv::ScaleFilterCols_Any_NEON;
#endif
    return libyuv::ScaleFilterCols_C;
}

Halver BestHalver() {
#if defined(HAS_SCALEROWDOWN2_AVX2)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) return libyuv::ScaleRowDown2Linear_Any_AVX2;
#endif
#if defined(HAS_SCALEROWDOWN2_SSSE3)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) return libyuv::ScaleRowDown2Linear_Any_SSSE3;
#endif
#if defined(HAS_SCALEROWDOWN2_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) return libyuv::ScaleRowDown2Linear_Any_NEON;
#endif
    return libyuv::ScaleRowDown2Linear_C;
}

// How a plane's line of `width` samples is scaled along to the output's width: halved (pairs
// averaged) while kHalvedFrom samples or more fall under an output one; then, from kAreaFrom on,
// each pair of neighbours averaged (a box of one sample: sampled linearly it stands for the area
// each output sample covers, exactly at 2), else as it is (bilinear); sampled with the column
// filter.
struct Along {
    int width = 0;  // after the halvings
    int halvings = 0;
    bool area = false;
    bool copy = false;  // of the output's width already
    int fraction = 0;   // area: how far each sample is blended toward the next, in 256ths
    int start = 0;      // in the line the filter reads (its first sample in front of the line's)
    int step = 0;
};

// How far a sample is blended toward its neighbour before a reduction by `scale` samples it
// linearly: nothing at 1 (bilinear), half at 2 and beyond (the mean of the two, a box of one
// sample): closer to the area average than either, in PSNR and in moiré, at every reduction.
double NeighbourBlend(double scale) {
    return std::clamp((scale - 1) / 2, 0.0, 0.5);
}

Along AlongOf(int width, int outWidth) {
    Along along;
    double scale = double(width) / outWidth;
    while (scale >= kHalvedFrom && width / 2 >= outWidth) {
        width /= 2;
        scale = double(width) / outWidth;
        ++along.halvings;
    }
    along.width = width;
    along.copy = width == outWidth;
    along.area = scale >= kAreaFrom;
    // Output sample x is centred at (x + 0.5) * scale - 0.5 in the line; in front of the line
    // stands one sample more, and blended sample i is centred at i - 1 + blend of the line.
    const double blend = along.area ? NeighbourBlend(scale) : 0.0;
    along.fraction = int(std::lround(256 * blend));
    along.start = int(std::lround((0.5 * scale + 0.5 - blend) * 65536));
    along.step = int(std::lround(scale * 65536));
    return along;
}

// Everything a frame's pass needs, worked out once per caps.
struct Plan {
    GstVideoFormat format = GST_VIDEO_FORMAT_UNKNOWN;
    int width = 0;  // source
    int outWidth = 0;
    int outHeight = 0;
    const libyuv::YuvConstants* matrix = &libyuv::kYuvI601Constants;
    // libyuv's SIMD rows hold the U-to-blue factor in a signed byte (at most 2.0 of 64ths), short
    // of BT.709's 2.112 and BT.2020's 2.142: U is stretched by what is missing before it goes in.
    bool stretchU = false;
    std::array<std::uint8_t, 256> stretchedU{};
    int planes = 0;
    std::array<int, GST_VIDEO_MAX_PLANES> lineBytes{};  // bytes of a plane's line read
    std::array<std::vector<SourceLine>, GST_VIDEO_MAX_PLANES> lines;  // per output line, bilinear
    // per output line, where the plane is area-averaged vertically (else empty)
    std::array<std::vector<std::vector<AreaStep>>, GST_VIDEO_MAX_PLANES> area;
    std::vector<WeightedLine> weighted;  // an output line's source lines, for averages of many
    std::vector<std::uint32_t> sums;     // their sums, where they are made one line at a time
    // Along the lines, area-averaged: halved (pairs averaged) `halvings` times, then each pair of
    // neighbours averaged into `neighbours` (a box of a pixel, the first pixel in front) and that
    // sampled with the column filter from `start` by `step` (16.16), so that each output pixel
    // covers about the source pixels under it.
    bool areaAlong = false;
    int halvings = 0;
    int fraction = 0;
    int start = 0;
    int step = 0;
    ColumnFilter columns = nullptr;
    std::vector<std::uint8_t> halved;      // kStripLines lines, halved
    std::vector<std::uint8_t> neighbours;  // one line
    // A YUV or grey frame reduced from kAreaFrom on along: each line's planes scaled along on
    // their own (luma and chroma each at its width), then converted at the output's width
    // straight into the output (the conversion gives the fourth byte 0xff).
    bool planesAlong = false;
    Along luma, chroma;
    ColumnFilter samples = nullptr;
    Halver halver = nullptr;
    std::array<std::vector<std::uint8_t>, 3> alongIn;   // a plane's line for the filter
    std::array<std::vector<std::uint8_t>, 3> halves;    // halved lines, twice
    std::array<std::vector<std::uint8_t>, 3> alongOut;  // a plane's line at the output's width
    std::array<std::vector<std::uint8_t>, GST_VIDEO_MAX_PLANES> blend;
    std::vector<std::uint8_t> opaque;              // an output line's fourth bytes: 0xff
    std::vector<std::uint8_t> bgrx;                // kStripLines source-width lines, converted
    std::array<std::vector<std::uint8_t>, 3> yuv;  // a packed line's planes (BT.709 ...)
    std::vector<std::uint8_t> stretched;           // a line of U (or of U, V pairs), stretched
};

struct PreviewScale {
    GstVideoFilter parent;
    Plan* plan;
    PreviewTarget* target;  // null: none
    bool fourthByteRead;    // the frame being written: its fourth bytes are to be 0xff
    int targetRun;          // frames in a row the target has taken since the pool gave one
    bool poolReleased;      // the element's own pool is inactive, its buffers given back
};
struct PreviewScaleClass {
    GstVideoFilterClass parent_class;
};

G_DEFINE_TYPE(PreviewScale, ccdview_preview_scale, GST_TYPE_VIDEO_FILTER)

const libyuv::YuvConstants* MatrixOf(const GstVideoColorimetry& colorimetry) {
    const bool full = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    switch (colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709:
            return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case GST_VIDEO_COLOR_MATRIX_BT2020:
            return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        default:
            return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

// Where output line y (of outHeight) takes its picture from in a plane of `height` lines: the
// centres of the lines aligned, the two source lines around that point blended.
std::vector<SourceLine> LinesOf(int height, int outHeight) {
    std::vector<SourceLine> lines(static_cast<std::size_t>(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        const double at = std::clamp((y + 0.5) * height / outHeight - 0.5, 0.0, double(height - 1));
        SourceLine& line = lines[std::size_t(y)];
        line.first = int(at);
        line.second = std::min(line.first + 1, height - 1);
        line.fraction = int((at - line.first) * 256 + 0.5);
        if (line.fraction >= 256) line = {line.second, line.second, 0};
        if (line.first == line.second) line.fraction = 0;
    }
    return lines;
}

// The area average of output line y (of outHeight) in a plane of `height` lines, as blend steps:
// the source lines under it, each weighted by how much of it the output line covers.
std::vector<std::vector<AreaStep>> AreaOf(int height, int outHeight) {
    std::vector<std::vector<AreaStep>> lines(static_cast<std::size_t>(outHeight));
    const double scale = double(height) / outHeight;
    for (int y = 0; y < outHeight; ++y) {
        const double top = y * scale, bottom = (y + 1) * scale;
        double sum = 0;
        auto& steps = lines[std::size_t(y)];
        for (int line = int(top); line < height && line < bottom; ++line) {
            const double weight =
                (std::min(bottom, line + 1.0) - std::max(top, double(line))) / scale;
            if (weight < 1.0 / 512) continue;
            sum += weight;
            const int fraction = steps.empty() ? 0 : int(std::lround(256 * weight / sum));
            steps.push_back({line, std::min(fraction, 255), 0});
        }
        if (steps.empty()) steps.push_back({std::min(int(top), height - 1), 0, 0});
        // The weights in 65536ths, summing to exactly that.
        std::uint32_t given = 0;
        double cumulative = 0;
        for (AreaStep& step : steps) {
            const double weight =
                (std::min(bottom, step.line + 1.0) - std::max(top, double(step.line))) / scale;
            cumulative += weight / sum;
            const auto upTo = std::uint32_t(std::lround(cumulative * 65536));
            step.weight = upTo - given;
            given = upTo;
        }
        steps.back().weight += 65536 - given;
    }
    return lines;
}

// The U stretch libyuv needs for the matrix to give blue its full reach: how far the blue of a
// colour with U above neutral falls short of the matrix's own (in RGB levels per level of U).
void PlanUStretch(Plan& plan, const GstVideoColorimetry& colorimetry) {
    double kb = 0.114;  // BT.601
    if (colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT709) kb = 0.0722;
    if (colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT2020) kb = 0.0593;
    const bool full = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    const double wanted = 2 * (1 - kb) * (full ? 1.0 : 255.0 / 224.0);
    constexpr int kY = 60, kU = 40;  // a dark colour, so that blue does not clip
    std::array<std::uint8_t, 16> y{}, u{}, v{}, bgrx{};
    y.fill(kY);
    v.fill(128);
    u.fill(128);
    libyuv::I444ToARGBMatrix(y.data(), 4, u.data(), 4, v.data(), 4, bgrx.data(), 16, plan.matrix, 4,
                             1);
    const int neutral = bgrx[0];
    u.fill(128 + kU);
    libyuv::I444ToARGBMatrix(y.data(), 4, u.data(), 4, v.data(), 4, bgrx.data(), 16, plan.matrix, 4,
                             1);
    const double got = double(bgrx[0] - neutral) / kU;
    const double stretch = got > 0 ? wanted / got : 1.0;
    plan.stretchU = stretch > 1.01 || stretch < 0.99;
    for (int i = 0; i < 256; ++i)
        plan.stretchedU[std::size_t(i)] =
            std::uint8_t(std::clamp(int(128 + (i - 128) * stretch + 0.5), 0, 255));
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo* out) {
    auto* self = reinterpret_cast<PreviewScale*>(filter);
    auto plan = std::make_unique<Plan>();
    plan->format = GST_VIDEO_INFO_FORMAT(in);
    plan->width = GST_VIDEO_INFO_WIDTH(in);
    plan->outWidth = GST_VIDEO_INFO_WIDTH(out);
    plan->outHeight = GST_VIDEO_INFO_HEIGHT(out);
    if (GST_VIDEO_INFO_FORMAT(out) != GST_VIDEO_FORMAT_BGRx || plan->width <= 0 ||
        GST_VIDEO_INFO_HEIGHT(in) <= 0 || plan->outWidth <= 0 || plan->outHeight <= 0)
        return FALSE;
    plan->matrix = MatrixOf(in->colorimetry);
    PlanUStretch(*plan, in->colorimetry);
    plan->planes = int(GST_VIDEO_INFO_N_PLANES(in));
    for (int p = 0; p < plan->planes; ++p) {
        gint components[GST_VIDEO_MAX_COMPONENTS];
        gst_video_format_info_component(in->finfo, guint(p), components);
        const int c = components[0];
        const int bytes = GST_VIDEO_INFO_COMP_WIDTH(in, c) * GST_VIDEO_INFO_COMP_PSTRIDE(in, c);
        plan->lineBytes[std::size_t(p)] = bytes;
        const int height = GST_VIDEO_INFO_COMP_HEIGHT(in, c);
        if (height >= kAreaFrom * plan->outHeight) {
            plan->area[std::size_t(p)] = AreaOf(height, plan->outHeight);
            for (const auto& steps : plan->area[std::size_t(p)])
                plan->weighted.reserve(steps.size());
        } else {
            plan->lines[std::size_t(p)] = LinesOf(height, plan->outHeight);
        }
        plan->blend[std::size_t(p)].resize(std::size_t(bytes));
        plan->sums.resize(std::max(plan->sums.size(), std::size_t(bytes)));
    }
    double along = double(plan->width) / plan->outWidth;
    const GstVideoFormat format = plan->format;
    if (along >= kAreaFrom && format != GST_VIDEO_FORMAT_BGR && format != GST_VIDEO_FORMAT_RGB) {
        plan->planesAlong = true;
        const bool full = format == GST_VIDEO_FORMAT_Y444;
        const int chromaWidth = full ? plan->width : (plan->width + 1) / 2;
        plan->luma = AlongOf(plan->width, plan->outWidth);
        plan->chroma = AlongOf(chromaWidth, plan->outWidth);
        plan->samples = BestSampleFilter();
        plan->halver = BestHalver();
        for (std::size_t k = 0; k < 3; ++k) {
            const int width = k == 0 ? plan->width : chromaWidth;
            plan->alongIn[k].resize(std::size_t(width) + 2);
            plan->halves[k].resize(std::size_t(width) + 2);
            plan->alongOut[k].resize(std::size_t(plan->outWidth));
        }
    } else if (along >= kAreaFrom) {
        plan->areaAlong = true;
        int width = plan->width;
        while (along >= kHalvedFrom && width / 2 >= plan->outWidth) {
            width /= 2;
            along = double(width) / plan->outWidth;
            ++plan->halvings;
        }
        plan->halved.resize(std::size_t(width) * 4 * kStripLines);
        plan->neighbours.resize((std::size_t(width) + 1) * 4);
        // Output pixel x's centre, (x + 0.5) * along - 0.5, in `neighbours` (blended pixel i
        // centred at i - 1 + blend); never before its first pixel, as the filter's rows take no
        // negative start.
        const double blend = NeighbourBlend(along);
        plan->fraction = int(std::lround(256 * blend));
        plan->start = int(std::lround((0.5 * along + 0.5 - blend) * 65536));
        plan->step = int(std::lround(along * 65536));
        plan->columns = BestPixelFilter();
    }
    plan->opaque.assign(std::size_t(plan->outWidth), 0xff);
    plan->bgrx.resize(std::size_t(plan->width) * 4 * kStripLines);
    for (auto& line : plan->yuv) line.resize(std::size_t(plan->width));
    plan->stretched.resize(std::size_t(plan->width) + 1);
    delete self->plan;
    self->plan = plan.release();
    return TRUE;
}

// A line of `count` bytes with U through the stretch: every `step`th byte from `first`.
const std::uint8_t* StretchU(Plan& plan, const std::uint8_t* from, int count, int first, int step) {
    std::uint8_t* to = plan.stretched.data();
    std::copy(from, from + count, to);
    for (int i = first; i < count; i += step) to[i] = plan.stretchedU[from[i]];
    return to;
}

// Converts one source line (a pointer per plane) to `width` BGRx pixels at `to`.
void ConvertLine(Plan& plan, std::array<const std::uint8_t*, GST_VIDEO_MAX_PLANES> from,
                 std::uint8_t* to) {
    const int w = plan.width;
    const int chroma = (w + 1) / 2;
    const bool direct = plan.matrix == &libyuv::kYuvI601Constants && !plan.stretchU;
    std::uint8_t* y = plan.yuv[0].data();
    std::uint8_t* u = plan.yuv[1].data();
    std::uint8_t* v = plan.yuv[2].data();
    const auto stretch = [&](std::size_t plane, int count, int first, int step) {
        if (plan.stretchU) from[plane] = StretchU(plan, from[plane], count, first, step);
    };
    switch (plan.format) {
        case GST_VIDEO_FORMAT_YUY2:
        case GST_VIDEO_FORMAT_UYVY: {
            const bool yuy2 = plan.format == GST_VIDEO_FORMAT_YUY2;
            if (direct) {
                (yuy2 ? libyuv::YUY2ToARGB : libyuv::UYVYToARGB)(from[0], 0, to, 0, w, 1);
                break;
            }
            (yuy2 ? libyuv::YUY2ToI422 : libyuv::UYVYToI422)(from[0], 0, y, 0, u, 0, v, 0, w, 1);
            const std::uint8_t* uLine = plan.stretchU ? StretchU(plan, u, chroma, 0, 1) : u;
            libyuv::I422ToARGBMatrix(y, 0, uLine, 0, v, 0, to, 0, plan.matrix, w, 1);
            break;
        }
        case GST_VIDEO_FORMAT_I420:  // a line of 4:2:0 is one of 4:2:2
        case GST_VIDEO_FORMAT_Y42B:
            stretch(1, chroma, 0, 1);
            libyuv::I422ToARGBMatrix(from[0], 0, from[1], 0, from[2], 0, to, 0, plan.matrix, w, 1);
            break;
        case GST_VIDEO_FORMAT_YV12:  // planes Y, V, U
            stretch(2, chroma, 0, 1);
            libyuv::I422ToARGBMatrix(from[0], 0, from[2], 0, from[1], 0, to, 0, plan.matrix, w, 1);
            break;
        case GST_VIDEO_FORMAT_Y444:
            stretch(1, w, 0, 1);
            libyuv::I444ToARGBMatrix(from[0], 0, from[1], 0, from[2], 0, to, 0, plan.matrix, w, 1);
            break;
        case GST_VIDEO_FORMAT_NV12:  // U, V pairs
            stretch(1, 2 * chroma, 0, 2);
            libyuv::NV12ToARGBMatrix(from[0], 0, from[1], 0, to, 0, plan.matrix, w, 1);
            break;
        case GST_VIDEO_FORMAT_NV21:  // V, U pairs
            stretch(1, 2 * chroma, 1, 2);
            libyuv::NV21ToARGBMatrix(from[0], 0, from[1], 0, to, 0, plan.matrix, w, 1);
            break;
        case GST_VIDEO_FORMAT_GRAY8:
            libyuv::J400ToARGB(from[0], 0, to, 0, w, 1);
            break;
        case GST_VIDEO_FORMAT_BGR:  // bytes B, G, R: libyuv's RGB24
            libyuv::RGB24ToARGB(from[0], 0, to, 0, w, 1);
            break;
        case GST_VIDEO_FORMAT_RGB:  // bytes R, G, B: libyuv's RAW
            libyuv::RAWToARGB(from[0], 0, to, 0, w, 1);
            break;
        default:
            break;
    }
}

// Output line y of plane p area-averaged from the source lines under it: one of them as it is,
// or their blend in the plane's blend line.
const std::uint8_t* AreaLine(Plan& plan, int p, const std::uint8_t* data, int stride, int y) {
    const auto& steps = plan.area[std::size_t(p)][std::size_t(y)];
    const std::uint8_t* average = data + std::ptrdiff_t(steps[0].line) * stride;
    std::uint8_t* blend = plan.blend[std::size_t(p)].data();
    const int bytes = plan.lineBytes[std::size_t(p)];
    if (steps.size() > kBlendedLines) {
        plan.weighted.clear();  // its room kept from frame to frame
        for (const AreaStep& step : steps)
            plan.weighted.push_back({data + std::ptrdiff_t(step.line) * stride, step.weight});
        SumWeightedLines(plan.weighted, bytes, blend, plan.sums.data());
        return blend;
    }
    for (std::size_t i = 1; i < steps.size(); ++i) {
        libyuv::InterpolatePlane(average, 0, data + std::ptrdiff_t(steps[i].line) * stride, 0,
                                 blend, 0, plan.lineBytes[std::size_t(p)], 1, steps[i].fraction);
        average = blend;
    }
    return average;
}

// A plane's line scaled along to the output's width, as `along` says, in the plane's buffers.
const std::uint8_t* ScaleAlong(Plan& plan, const Along& along, const std::uint8_t* line,
                               std::size_t k) {
    if (along.copy && along.halvings == 0) return line;
    int width = along.width << along.halvings;
    for (int h = 0; h < along.halvings; ++h) {
        std::uint8_t* half = plan.halves[k].data() + (h % 2 == 0 ? 0 : (plan.halves[k].size() / 2));
        width /= 2;
        plan.halver(line, 0, half, width);
        line = half;
    }
    if (along.copy) return line;
    std::uint8_t* in = plan.alongIn[k].data();
    in[0] = line[0];
    if (along.area) {  // in[i]: line[i - 1] blended toward line[i]
        libyuv::InterpolatePlane(line, 0, line + 1, 0, in + 1, 0, width - 1, 1, along.fraction);
        in[width] = line[width - 1];
    } else {
        std::copy(line, line + width, in + 1);
        in[width + 1] = line[width - 1];
    }
    std::uint8_t* out = plan.alongOut[k].data();
    plan.samples(out, in, plan.outWidth, along.start, along.step);
    return out;
}

// One output line from its source line's planes (blended or not): each plane scaled along, then
// converted to BGRx at the output's width into `to`.
void ConvertAlong(Plan& plan, std::array<const std::uint8_t*, GST_VIDEO_MAX_PLANES> from,
                  std::uint8_t* to) {
    const int w = plan.width;
    const int chroma = plan.format == GST_VIDEO_FORMAT_Y444 ? w : (w + 1) / 2;
    const std::uint8_t* y = from[0];
    const std::uint8_t* u = from[1];
    const std::uint8_t* v = from[2];
    switch (plan.format) {
        case GST_VIDEO_FORMAT_YUY2:
        case GST_VIDEO_FORMAT_UYVY: {
            std::uint8_t* ys = plan.yuv[0].data();
            std::uint8_t* us = plan.yuv[1].data();
            std::uint8_t* vs = plan.yuv[2].data();
            (plan.format == GST_VIDEO_FORMAT_YUY2 ? libyuv::YUY2ToI422 : libyuv::UYVYToI422)(
                from[0], 0, ys, 0, us, 0, vs, 0, w, 1);
            y = ys;
            u = us;
            v = vs;
            break;
        }
        case GST_VIDEO_FORMAT_YV12:
            std::swap(u, v);
            break;
        case GST_VIDEO_FORMAT_NV12:
        case GST_VIDEO_FORMAT_NV21:
            libyuv::SplitUVPlane(from[1], 0, plan.yuv[1].data(), 0, plan.yuv[2].data(), 0, chroma,
                                 1);
            u = plan.yuv[1].data();
            v = plan.yuv[2].data();
            if (plan.format == GST_VIDEO_FORMAT_NV21) std::swap(u, v);
            break;
        default:
            break;
    }
    const std::uint8_t* yOut = ScaleAlong(plan, plan.luma, y, 0);
    if (plan.format == GST_VIDEO_FORMAT_GRAY8) {
        libyuv::J400ToARGB(yOut, 0, to, 0, plan.outWidth, 1);
        return;
    }
    if (plan.stretchU) u = StretchU(plan, u, chroma, 0, 1);
    const std::uint8_t* uOut = ScaleAlong(plan, plan.chroma, u, 1);
    const std::uint8_t* vOut = ScaleAlong(plan, plan.chroma, v, 2);
    libyuv::I444ToARGBMatrix(yOut, 0, uOut, 0, vOut, 0, to, 0, plan.matrix, plan.outWidth, 1);
}

// The strip's converted lines area-averaged along into the output rows.
void AreaAlong(Plan& plan, int lines, std::uint8_t* rows, int rowStride) {
    const std::uint8_t* from = plan.bgrx.data();
    int width = plan.width;
    int stride = plan.width * 4;
    for (int h = 0; h < plan.halvings; ++h) {  // pairs averaged: exactly half as wide
        const int halfWidth = width / 2;
        std::uint8_t* to = plan.halved.data();
        libyuv::ARGBScale(from, stride, halfWidth * 2, lines, to, halfWidth * 4, halfWidth, lines,
                          libyuv::kFilterLinear);
        from = to;
        width = halfWidth;
        stride = halfWidth * 4;
    }
    std::uint8_t* neighbours = plan.neighbours.data();
    for (int y = 0; y < lines; ++y) {
        const std::uint8_t* line = from + std::ptrdiff_t(y) * stride;
        // neighbours[1 + i]: pixel i blended toward pixel i + 1 (the last pixel alone at the end);
        // neighbours[0]: the first pixel, for the output pixel whose centre is before the first
        // blend.
        std::copy(line, line + 4, neighbours);
        libyuv::InterpolatePlane(line, 0, line + 4, 0, neighbours + 4, 0, (width - 1) * 4, 1,
                                 plan.fraction);
        std::copy(line + std::ptrdiff_t(width - 1) * 4, line + std::ptrdiff_t(width) * 4,
                  neighbours + std::ptrdiff_t(width) * 4);
        plan.columns(rows + std::ptrdiff_t(y) * rowStride, neighbours, plan.outWidth, plan.start,
                     plan.step);
    }
}

GstFlowReturn TransformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    auto* self = reinterpret_cast<PreviewScale*>(filter);
    if (self->plan == nullptr) return GST_FLOW_NOT_NEGOTIATED;
    Plan& plan = *self->plan;
    auto* target = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    const int targetStride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    const bool scaled = plan.outWidth != plan.width;
    const int stripStride = plan.width * 4;
    std::array<const std::uint8_t*, GST_VIDEO_MAX_PLANES> from{};
    for (int top = 0; top < plan.outHeight; top += kStripLines) {
        const int lines = std::min(kStripLines, plan.outHeight - top);
        for (int y = top; y < top + lines; ++y) {
            for (int p = 0; p < plan.planes; ++p) {
                const auto* data =
                    static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(in, p));
                const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(in, p);
                if (!plan.area[std::size_t(p)].empty()) {
                    from[std::size_t(p)] = AreaLine(plan, p, data, stride, y);
                    continue;
                }
                const SourceLine& line = plan.lines[std::size_t(p)][std::size_t(y)];
                const std::uint8_t* first = data + std::ptrdiff_t(line.first) * stride;
                if (line.fraction == 0) {
                    from[std::size_t(p)] = first;
                    continue;
                }
                std::uint8_t* blend = plan.blend[std::size_t(p)].data();
                const int bytes = plan.lineBytes[std::size_t(p)];
                libyuv::InterpolatePlane(first, 0, data + std::ptrdiff_t(line.second) * stride, 0,
                                         blend, 0, bytes, 1, line.fraction);
                from[std::size_t(p)] = blend;
            }
            if (plan.planesAlong) {
                ConvertAlong(plan, from, target + std::ptrdiff_t(y) * targetStride);
                continue;
            }
            ConvertLine(plan, from,
                        scaled ? plan.bgrx.data() + std::ptrdiff_t(y - top) * stripStride
                               : target + std::ptrdiff_t(y) * targetStride);
        }
        if (!scaled || plan.planesAlong) continue;
        std::uint8_t* rows = target + std::ptrdiff_t(top) * targetStride;
        if (plan.areaAlong)
            AreaAlong(plan, lines, rows, targetStride);
        else
            libyuv::ARGBScale(plan.bgrx.data(), stripStride, plan.width, lines, rows, targetStride,
                              plan.outWidth, lines, libyuv::kFilterLinear);
        // libyuv's filtered column scaler rounds a byte of 0xff down to 0xfd: the fourth byte is
        // set again, as Format_RGB32 wants it, unless nobody reads it.
        if (self->fourthByteRead)
            libyuv::ARGBCopyYToAlpha(plan.opaque.data(), 0, rows, targetStride, plan.outWidth,
                                     lines);
    }
    return GST_FLOW_OK;
}

// Either way the size, aspect and format are free (the template fixes the format); the rest of
// the description (rate, interlacing) is the frame's. Asked from the output, the output's own size
// comes first: a decoder upstream that can decode smaller (JpegDecode) finds the window's size
// there.
GstCaps* TransformCaps(GstBaseTransform* transform, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter) {
    GstCapsRef open(gst_caps_new_empty());
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        if (direction == GST_PAD_SRC) {
            GstStructure* sized = gst_structure_copy(gst_caps_get_structure(caps, i));
            gst_structure_remove_fields(sized, "format", "colorimetry", "chroma-site",
                                        "pixel-aspect-ratio", nullptr);
            open.reset(gst_caps_merge_structure_full(
                open.release(), sized, gst_caps_features_copy(gst_caps_get_features(caps, i))));
        }
        GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
        gst_structure_remove_fields(s, "format", "colorimetry", "chroma-site", "width", "height",
                                    "pixel-aspect-ratio", nullptr);
        open.reset(gst_caps_merge_structure_full(
            open.release(), s, gst_caps_features_copy(gst_caps_get_features(caps, i))));
    }
    GstPad* other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(transform)
                                              : GST_BASE_TRANSFORM_SINK_PAD(transform);
    const GstCapsRef formats(gst_pad_get_pad_template_caps(other));
    GstCapsRef result(gst_caps_intersect_full(open.get(), formats.get(), GST_CAPS_INTERSECT_FIRST));
    if (filter != nullptr)
        result.reset(gst_caps_intersect_full(filter, result.get(), GST_CAPS_INTERSECT_FIRST));
    return result.release();  // the caller's reference
}

// The output keeps the frame's size unless told otherwise, and its picture's shape: the pixel
// aspect that the new size needs.
GstCaps* FixateCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps,
                    GstCaps* othercaps) {
    othercaps = gst_caps_make_writable(gst_caps_truncate(othercaps));
    if (direction != GST_PAD_SINK) return gst_caps_fixate(othercaps);
    const GstStructure* in = gst_caps_get_structure(caps, 0);
    GstStructure* out = gst_caps_get_structure(othercaps, 0);
    int width = 0, height = 0, parN = 1, parD = 1;
    gst_structure_get_int(in, "width", &width);
    gst_structure_get_int(in, "height", &height);
    gst_structure_get_fraction(in, "pixel-aspect-ratio", &parN, &parD);
    gst_structure_fixate_field_nearest_int(out, "width", width);
    gst_structure_fixate_field_nearest_int(out, "height", height);
    int outWidth = width, outHeight = height;
    gst_structure_get_int(out, "width", &outWidth);
    gst_structure_get_int(out, "height", &outHeight);
    int n = parN, d = parD;
    if (width > 0 && height > 0 && outWidth > 0 && outHeight > 0 &&
        !gst_util_fraction_multiply(parN, parD, width * outHeight, height * outWidth, &n, &d)) {
        n = parN;
        d = parD;
    }
    if (gst_structure_has_field(out, "pixel-aspect-ratio"))
        gst_structure_fixate_field_nearest_fraction(out, "pixel-aspect-ratio", n, d);
    else
        gst_structure_set(out, "pixel-aspect-ratio", GST_TYPE_FRACTION, n, d, nullptr);
    return gst_caps_fixate(othercaps);
}

// The element's own pool: inactive, it frees the buffers it holds (each as it comes back);
// active, it makes them again as frames need them.
void SetPoolActive(GstBaseTransform* transform, bool active) {
    GstBufferPool* pool = gst_base_transform_get_buffer_pool(transform);
    if (pool == nullptr) return;
    if (gst_buffer_pool_is_active(pool) != gboolean(active))
        gst_buffer_pool_set_active(pool, active);
    gst_object_unref(pool);
}

// The target's buffer where it gives one, else the element's own. The pool's buffers serve the
// frames the target does not take (before the window is shown, at another size, or while the
// server is behind): once the target has taken kPoolIdleFrames in a row, the pool gives its
// buffers back rather than keep them for frames that may not come, and is made active again for
// the next frame it serves (the base class takes it as active once it has set it so itself).
constexpr int kPoolIdleFrames = 60;

GstFlowReturn PrepareOutputBuffer(GstBaseTransform* transform, GstBuffer* input,
                                  GstBuffer** output) {
    auto* self = reinterpret_cast<PreviewScale*>(transform);
    self->fourthByteRead = true;
    if (self->target != nullptr && self->plan != nullptr) {
        if (GstBuffer* buffer = (*self->target)(self->plan->outWidth, self->plan->outHeight)) {
            GST_BASE_TRANSFORM_GET_CLASS(transform)->copy_metadata(transform, input, buffer);
            self->fourthByteRead = false;
            *output = buffer;
            if (!self->poolReleased && ++self->targetRun >= kPoolIdleFrames) {
                SetPoolActive(transform, false);
                self->poolReleased = true;
            }
            return GST_FLOW_OK;
        }
    }
    self->targetRun = 0;
    if (self->poolReleased) {
        SetPoolActive(transform, true);
        self->poolReleased = false;
    }
    return GST_BASE_TRANSFORM_CLASS(ccdview_preview_scale_parent_class)
        ->prepare_output_buffer(transform, input, output);
}

void Finalize(GObject* object) {
    auto* self = reinterpret_cast<PreviewScale*>(object);
    delete self->plan;
    self->plan = nullptr;
    delete self->target;
    self->target = nullptr;
    G_OBJECT_CLASS(ccdview_preview_scale_parent_class)->finalize(object);
}

void ccdview_preview_scale_class_init(PreviewScaleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Preview scale", "Filter/Converter/Video/Scaler",
                                          "Scales and converts to BGRx in one pass", "ccdview");
    AddFilterPadTemplates(element, GST_VIDEO_CAPS_MAKE(PREVIEW_SCALE_FORMATS),
                          GST_VIDEO_CAPS_MAKE("BGRx"));
    auto* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = TransformCaps;
    transform->fixate_caps = FixateCaps;
    transform->prepare_output_buffer = PrepareOutputBuffer;
    auto* video = GST_VIDEO_FILTER_CLASS(klass);
    video->set_info = SetInfo;
    video->transform_frame = TransformFrame;
}

void ccdview_preview_scale_init(PreviewScale* self) {
    self->plan = nullptr;
    self->target = nullptr;
    self->fourthByteRead = true;
    self->targetRun = 0;
    self->poolReleased = false;
}

}  // namespace

GstElementRef MakePreviewScaleElement() {
    return AdoptElement(GST_ELEMENT(g_object_new(ccdview_preview_scale_get_type(), nullptr)));
}

void SetPreviewTarget(GstElement* previewScale, PreviewTarget target) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(previewScale, ccdview_preview_scale_get_type())) return;
    auto* self = reinterpret_cast<PreviewScale*>(previewScale);
    delete self->target;
    self->target = target ? new PreviewTarget(std::move(target)) : nullptr;
}

}  // namespace media::gst
