#include "capture/media/gst/picture/PreviewScale.h"

#include <libyuv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/Gst.h"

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

// Lines converted at the source width before they are scaled along together: one scaler call for
// many lines (each call allocates a line of its own), few enough to stay in the cache.
constexpr int kStripLines = 16;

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
    std::array<std::vector<SourceLine>, GST_VIDEO_MAX_PLANES> lines;  // per output line
    std::array<std::vector<std::uint8_t>, GST_VIDEO_MAX_PLANES> blend;
    std::vector<std::uint8_t> opaque;              // an output line's fourth bytes: 0xff
    std::vector<std::uint8_t> bgrx;                // kStripLines source-width lines, converted
    std::array<std::vector<std::uint8_t>, 3> yuv;  // a packed line's planes (BT.709 ...)
    std::vector<std::uint8_t> stretched;           // a line of U (or of U, V pairs), stretched
};

struct PreviewScale {
    GstVideoFilter parent;
    Plan* plan;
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
        plan->lines[std::size_t(p)] = LinesOf(GST_VIDEO_INFO_COMP_HEIGHT(in, c), plan->outHeight);
        plan->blend[std::size_t(p)].resize(std::size_t(bytes));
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
            ConvertLine(plan, from,
                        scaled ? plan.bgrx.data() + std::ptrdiff_t(y - top) * stripStride
                               : target + std::ptrdiff_t(y) * targetStride);
        }
        if (!scaled) continue;
        std::uint8_t* rows = target + std::ptrdiff_t(top) * targetStride;
        libyuv::ARGBScale(plan.bgrx.data(), stripStride, plan.width, lines, rows, targetStride,
                          plan.outWidth, lines, libyuv::kFilterLinear);
        // libyuv's filtered column scaler rounds a byte of 0xff down to 0xfd: the fourth byte is
        // set again, as Format_RGB32 wants it.
        libyuv::ARGBCopyYToAlpha(plan.opaque.data(), 0, rows, targetStride, plan.outWidth, lines);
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

void Finalize(GObject* object) {
    auto* self = reinterpret_cast<PreviewScale*>(object);
    delete self->plan;
    self->plan = nullptr;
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
    auto* video = GST_VIDEO_FILTER_CLASS(klass);
    video->set_info = SetInfo;
    video->transform_frame = TransformFrame;
}

void ccdview_preview_scale_init(PreviewScale* self) {
    self->plan = nullptr;
}

}  // namespace

GstElementRef MakePreviewScaleElement() {
    return AdoptElement(GST_ELEMENT(g_object_new(ccdview_preview_scale_get_type(), nullptr)));
}

}  // namespace media::gst
