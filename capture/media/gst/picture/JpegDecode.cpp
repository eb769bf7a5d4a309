#include "capture/media/gst/picture/JpegDecode.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/Gst.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

// The reductions libjpeg-turbo decodes with SIMD IDCTs (1/8 needs only each block's DC value).
constexpr int kReductions[] = {8, 4, 2};

// More scans than any camera sends: a frame with more is dropped (a progressive frame can make
// libjpeg redo its whole picture for each scan), as TurboJPEG's TJFLAG_LIMITSCANS does.
constexpr int kMaxScans = 500;

#define JPEG_DECODE_FORMATS "{ I420, Y42B, Y444, GRAY8, BGR }"

int Reduced(int side, int reduction) {
    return (side + reduction - 1) / reduction;  // as libjpeg scales by 1/reduction
}

// libjpeg's errors end the frame's decoding (a jump back to Decode's start); its warnings are
// counted, the first one kept; nothing is printed.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX];
    int warnings;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    if (errors->warnings++ == 0) (*info->err->format_message)(info, errors->warning);
}

void OutputMessage(j_common_ptr) {}

// Called as libjpeg reads the frame: stops a frame of too many scans.
void OnProgress(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxScans);
    std::longjmp(errors->jump, 1);
}

// The size and sampling of a frame's header, and of the stream its frames must match.
struct Shape {
    int width = 0;  // 0: not known
    int height = 0;
    std::string
        sampling;  // GStreamer's names for JPEG samplings (jpegparse's caps); empty: not known
};

// The name of a header's sampling: GStreamer's where it has one, else the components' factors.
std::string SamplingOf(const jpeg_decompress_struct& info) {
    const jpeg_component_info* c = info.comp_info;
    if (info.num_components == 1) return "GRAYSCALE";
    if (info.num_components == 3 && info.jpeg_color_space == JCS_RGB) return "RGB";
    if (info.num_components == 3 && info.jpeg_color_space == JCS_YCbCr &&
        c[1].h_samp_factor == c[2].h_samp_factor && c[1].v_samp_factor == c[2].v_samp_factor &&
        c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1) {
        const int h = c[0].h_samp_factor, v = c[0].v_samp_factor;
        if (h == 1 && v == 1) return "YCbCr-4:4:4";
        if (h == 2 && v == 1) return "YCbCr-4:2:2";
        if (h == 2 && v == 2) return "YCbCr-4:2:0";
        if (h == 4 && v == 1) return "YCbCr-4:1:1";
        if (h == 1 && v == 2) return "YCbCr-4:4:0";
    }
    std::string factors = info.jpeg_color_space == JCS_YCbCr ? "YCbCr" : "components";
    for (int i = 0; i < info.num_components; ++i) {
        factors.append(i == 0 ? " " : ",");
        factors.append(std::to_string(c[i].h_samp_factor));
        factors.append("x");
        factors.append(std::to_string(c[i].v_samp_factor));
    }
    return factors;
}

// The raw layout of a frame decoded as libjpeg's calc_output_dimensions has set it up: the
// components as libjpeg scales them (each with an IDCT of its own size, so that at a reduction a
// 4:2:0 frame's chroma comes out as large as its luma: 4:4:4), when GStreamer has a format of
// those planes; else BGR pixels, which libjpeg converts and upsamples to.
GstVideoFormat LayoutOf(const jpeg_decompress_struct& info) {
    if (info.num_components == 1) return GST_VIDEO_FORMAT_GRAY8;
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr) return GST_VIDEO_FORMAT_BGR;
    const jpeg_component_info* c = info.comp_info;
    const int lumaWidth = int(c[0].downsampled_width), lumaHeight = int(c[0].downsampled_height);
    if (lumaWidth != int(info.output_width) || lumaHeight != int(info.output_height) ||
        c[1].downsampled_width != c[2].downsampled_width ||
        c[1].downsampled_height != c[2].downsampled_height)
        return GST_VIDEO_FORMAT_BGR;
    const int w = int(c[1].downsampled_width), h = int(c[1].downsampled_height);
    if (w == lumaWidth && h == lumaHeight) return GST_VIDEO_FORMAT_Y444;
    if (w == (lumaWidth + 1) / 2 && h == lumaHeight) return GST_VIDEO_FORMAT_Y42B;
    if (w == (lumaWidth + 1) / 2 && h == (lumaHeight + 1) / 2) return GST_VIDEO_FORMAT_I420;
    return GST_VIDEO_FORMAT_BGR;
}

// Whether the frame ends with its end-of-image marker, after the zero bytes some cameras pad a
// frame with: a frame cut short does not.
bool EndsWhole(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && data[size - 1] == 0) --size;
    return size >= 2 && data[size - 2] == 0xff && data[size - 1] == 0xd9;
}

// libjpeg's decompressor and what the element knows of the stream, on the streaming thread.
struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<std::uint8_t> scratch;  // rows that do not fit the frame's planes, and past them

    Shape stream;            // what every frame must be: the caps' size and sampling, where they
    bool streamSet = false;  // say, else the first frame's
    gint64 lastMisfit = 0;   // when the last frame that differs came (monotonic µs; 0: none yet)

    bool Create() {
        if (created) return true;
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = ErrorExit;
        errors.base.emit_message = EmitMessage;
        errors.base.output_message = OutputMessage;
        if (setjmp(errors.jump) != 0) return false;
        jpeg_create_decompress(&info);
        progress.progress_monitor = OnProgress;
        info.progress = &progress;
        created = true;
        return true;
    }
    void Destroy() {
        if (created) jpeg_destroy_decompress(&info);
        created = false;
    }
    ~Decoder() { Destroy(); }
};

struct CcdviewJpegDecode {
    GstVideoDecoder parent;
    Decoder* decoder;
    GstVideoCodecState* input;
    // What the output state describes: the frames' size and sampling, and the reduction and the
    // layout decoded at.
    int width;
    int height;
    std::string* sampling;
    int reduction;
    GstVideoFormat format;
};
struct CcdviewJpegDecodeClass {
    GstVideoDecoderClass parent_class;
};

G_DEFINE_TYPE(CcdviewJpegDecode, ccdview_jpeg_decode, GST_TYPE_VIDEO_DECODER)

// Reads the frame's header into the decompressor: false, with libjpeg's reason, when it has none.
bool ReadHeader(Decoder& d, const GstMapInfo& jpeg) {
    d.errors.warnings = 0;
    if (setjmp(d.errors.jump) != 0) {
        jpeg_abort_decompress(&d.info);
        return false;
    }
    jpeg_mem_src(&d.info, jpeg.data, static_cast<unsigned long>(jpeg.size));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

// Sets the decompressor up for 1/reduction of the header read; the layout it gives then.
GstVideoFormat SetUp(Decoder& d, int reduction) {
    d.info.scale_num = 1;
    d.info.scale_denom = unsigned(reduction);
    d.info.out_color_space = d.info.num_components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    if (setjmp(d.errors.jump) != 0) return GST_VIDEO_FORMAT_UNKNOWN;
    jpeg_calc_output_dimensions(&d.info);
    const GstVideoFormat format = LayoutOf(d.info);
    if (format == GST_VIDEO_FORMAT_BGR) {
        d.info.out_color_space = JCS_EXT_BGR;
        jpeg_calc_output_dimensions(&d.info);
    }
    return format;
}

// Whether every component of the frame, as SetUp scaled it, still covers the window: the picture
// and its colour are never decoded smaller than they are shown.
bool CoversWindow(const jpeg_decompress_struct& info, GstVideoFormat format, int windowWidth,
                  int windowHeight) {
    if (int(info.output_width) < windowWidth || int(info.output_height) < windowHeight)
        return false;
    if (format == GST_VIDEO_FORMAT_BGR) return true;  // upsampled by libjpeg, as before
    for (int c = 0; c < info.num_components; ++c)
        if (int(info.comp_info[c].downsampled_width) < windowWidth ||
            int(info.comp_info[c].downsampled_height) < windowHeight)
            return false;
    return true;
}

// The reduction for the frame whose header was read, from the size the element downstream names
// first (none: the whole frame): the smallest at which every component still covers it, and only
// one whose caps downstream takes.
int ReductionWanted(GstVideoDecoder* decoder, Decoder& d) {
    const GstCapsRef offered(gst_pad_peer_query_caps(GST_VIDEO_DECODER_SRC_PAD(decoder), nullptr));
    if (offered == nullptr || gst_caps_is_empty(offered.get()) || gst_caps_is_any(offered.get()))
        return 1;
    const GstStructure* first = gst_caps_get_structure(offered.get(), 0);
    int windowWidth = 0, windowHeight = 0;
    if (!gst_structure_get_int(first, "width", &windowWidth) ||
        !gst_structure_get_int(first, "height", &windowHeight))
        return 1;
    const int width = int(d.info.image_width), height = int(d.info.image_height);
    for (int reduction = JpegReductionFor(width, height, windowWidth, windowHeight); reduction > 1;
         reduction /= 2) {
        const GstVideoFormat format = SetUp(d, reduction);
        if (format == GST_VIDEO_FORMAT_UNKNOWN ||
            !CoversWindow(d.info, format, windowWidth, windowHeight))
            continue;
        const GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                  gst_video_format_to_string(format), "width",
                                                  G_TYPE_INT, int(d.info.output_width), "height",
                                                  G_TYPE_INT, int(d.info.output_height), nullptr));
        if (gst_caps_can_intersect(caps.get(), offered.get())) return reduction;
    }
    return 1;
}

void SetOutput(CcdviewJpegDecode* self, const Shape& frame, int reduction, GstVideoFormat format,
               int width, int height) {
    auto* decoder = GST_VIDEO_DECODER(self);
    GstVideoCodecState* state = gst_video_decoder_set_output_state(decoder, format, guint(width),
                                                                   guint(height), self->input);
    if (state == nullptr) return;
    if (GST_VIDEO_FORMAT_INFO_IS_YUV(state->info.finfo)) {
        // JPEG's YCbCr: full-range BT.601, chroma centred between the luma samples.
        state->info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
        state->info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
        state->info.colorimetry.transfer = GST_VIDEO_TRANSFER_UNKNOWN;
        state->info.colorimetry.primaries = GST_VIDEO_COLOR_PRIMARIES_UNKNOWN;
        state->info.chroma_site = GST_VIDEO_CHROMA_SITE_JPEG;
    } else if (GST_VIDEO_FORMAT_INFO_IS_RGB(state->info.finfo)) {
        gst_video_colorimetry_from_string(&state->info.colorimetry, GST_VIDEO_COLORIMETRY_SRGB);
    }
    gst_video_codec_state_unref(state);
    self->width = frame.width;
    self->height = frame.height;
    *self->sampling = frame.sampling;
    self->reduction = reduction;
    self->format = format;
}

// Drops a frame that cannot be decoded: a warning on the bus, and the stream goes on.
GstFlowReturn DropFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame, const char* why) {
    GstFlowReturn result = GST_FLOW_OK;
    GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("A JPEG frame cannot be decoded"),
                            ("%s", why), result);
    gst_video_decoder_drop_frame(decoder, frame);
    return result;
}

// The rows of one component for one call of jpeg_read_raw_data: the frame's own where the rows
// libjpeg writes (whole blocks) fit its plane, else scratch rows copied afterwards; rows past the
// plane's end (the last blocks' padding) go to scratch and stay there.
struct RawRows {
    JSAMPROW rows[MAX_COMPONENTS][4 * DCTSIZE];
    JSAMPARRAY planes[MAX_COMPONENTS];
};

// Decodes the frame set up by SetUp into the mapped picture; nullptr, or why it cannot be shown.
const char* Decode(Decoder& d, const GstMapInfo& jpeg, GstVideoFrame& picture,
                   GstVideoFormat format) {
    j_decompress_ptr info = &d.info;
    if (setjmp(d.errors.jump) != 0) {
        jpeg_abort_decompress(info);
        return d.errors.message;
    }
    // The fast IDCT at full size, as jpegdec decodes. Reduced, luma has only one IDCT of its own,
    // and chroma scaled up to 8 x 8 is decoded with the accurate one.
    info->dct_method = info->scale_denom == 1 ? JDCT_IFAST : JDCT_ISLOW;
    info->raw_data_out = format != GST_VIDEO_FORMAT_BGR;
    jpeg_start_decompress(info);
    if (format == GST_VIDEO_FORMAT_BGR) {
        auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0);
        while (info->output_scanline < info->output_height) {
            JSAMPROW row = data + std::ptrdiff_t(info->output_scanline) * stride;
            jpeg_read_scanlines(info, &row, 1);
        }
    } else {
        const int components = info->num_components;
        int rowBytes[MAX_COMPONENTS] = {};
        int chunkRows[MAX_COMPONENTS] = {};
        bool direct[MAX_COMPONENTS] = {};
        std::size_t scratchBytes = 0;
        for (int c = 0; c < components; ++c) {
            const jpeg_component_info& component = info->comp_info[c];
            rowBytes[c] = int(component.width_in_blocks) * component.DCT_scaled_size;
            chunkRows[c] = component.v_samp_factor * component.DCT_scaled_size;
            direct[c] = rowBytes[c] <= GST_VIDEO_FRAME_PLANE_STRIDE(&picture, c);
            scratchBytes += std::size_t(rowBytes[c]) * std::size_t(chunkRows[c]);
        }
        if (d.scratch.size() < scratchBytes) d.scratch.resize(scratchBytes);
        RawRows raw;
        std::uint8_t* at = d.scratch.data();
        std::uint8_t* scratchOf[MAX_COMPONENTS] = {};
        for (int c = 0; c < components; ++c) {
            scratchOf[c] = at;
            at += std::size_t(rowBytes[c]) * std::size_t(chunkRows[c]);
            raw.planes[c] = raw.rows[c];
        }
        const int lumaChunk = info->max_v_samp_factor * info->min_DCT_scaled_size;
        for (int chunk = 0; info->output_scanline < info->output_height; ++chunk) {
            for (int c = 0; c < components; ++c) {
                auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, c));
                const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, c);
                const int height = GST_VIDEO_FRAME_COMP_HEIGHT(&picture, c);
                for (int r = 0; r < chunkRows[c]; ++r) {
                    const int y = chunk * chunkRows[c] + r;
                    raw.rows[c][r] = direct[c] && y < height
                                         ? data + std::ptrdiff_t(y) * stride
                                         : scratchOf[c] + std::ptrdiff_t(r) * rowBytes[c];
                }
            }
            jpeg_read_raw_data(info, raw.planes, JDIMENSION(lumaChunk));
            for (int c = 0; c < components; ++c) {
                if (direct[c]) continue;
                auto* data = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, c));
                const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, c);
                const int height = GST_VIDEO_FRAME_COMP_HEIGHT(&picture, c);
                const int width = GST_VIDEO_FRAME_COMP_WIDTH(&picture, c);
                for (int r = 0; r < chunkRows[c]; ++r) {
                    const int y = chunk * chunkRows[c] + r;
                    if (y < height)
                        std::memcpy(data + std::ptrdiff_t(y) * stride, raw.rows[c][r],
                                    std::size_t(width));
                }
            }
        }
    }
    jpeg_finish_decompress(info);
    // A warning leaves a whole picture (extraneous bytes, as some cameras send with every frame)
    // unless the data ran out: then the rest of the picture is grey.
    if (d.errors.warnings > 0 && !EndsWhole(jpeg.data, jpeg.size)) return d.errors.warning;
    if (d.errors.warnings > 0) GST_DEBUG("JPEG frame: %s", d.errors.warning);
    return nullptr;
}

// The real pad that feeds `pad` (a sink pad), through ghost pads and the bins they lead into.
GstPad* FeedingPad(GstPad* pad) {
    GstPad* peer = gst_pad_get_peer(pad);
    for (int depth = 0; peer != nullptr && depth < 16; ++depth) {
        if (GST_IS_GHOST_PAD(peer)) {  // a bin's output: the pad inside it
            GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(peer));
            gst_object_unref(peer);
            peer = target;
        } else if (GST_IS_PROXY_PAD(peer)) {  // inside a bin, its input: what feeds the bin
            GstPad* ghost = GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(peer)));
            gst_object_unref(peer);
            peer = ghost != nullptr ? gst_pad_get_peer(ghost) : nullptr;
            if (ghost != nullptr) gst_object_unref(ghost);
        } else {
            return peer;
        }
    }
    if (peer != nullptr) gst_object_unref(peer);
    return nullptr;
}

// The start of the decoder's lines: the V4L2 device its frames come from (v4l2src's device
// name and node), found upstream; else only what the stream is.
std::string StreamLabel(GstVideoDecoder* decoder) {
    GstPad* pad = GST_PAD(gst_object_ref(GST_VIDEO_DECODER_SINK_PAD(decoder)));
    std::string label;
    for (int depth = 0; pad != nullptr && depth < 32 && label.empty(); ++depth) {
        GstPad* feeding = FeedingPad(pad);
        gst_object_unref(pad);
        pad = nullptr;
        if (feeding == nullptr) break;
        GstElement* element = gst_pad_get_parent_element(feeding);
        gst_object_unref(feeding);
        if (element == nullptr) break;
        GParamSpec* device = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device");
        GParamSpec* name = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device-name");
        if (device != nullptr && device->value_type == G_TYPE_STRING) {
            gchar* path = nullptr;
            gchar* deviceName = nullptr;
            g_object_get(element, "device", &path, nullptr);
            if (name != nullptr && name->value_type == G_TYPE_STRING)
                g_object_get(element, "device-name", &deviceName, nullptr);
            label = logtext::DeviceLabel(deviceName != nullptr ? deviceName : "",
                                         path != nullptr ? path : "");
            g_free(path);
            g_free(deviceName);
        } else {
            pad = gst_element_get_static_pad(element, "sink");
        }
        gst_object_unref(element);
    }
    if (pad != nullptr) gst_object_unref(pad);
    return label.empty() ? "the JPEG stream: " : label;
}

std::string Describe(const Shape& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + " " +
           logtext::LogSafe(shape.sampling, 40);
}

// A run of frames that differ from the stream ends when none has come for this long: a camera
// whose every fifth frame lies is reported once, not six times a second.
constexpr gint64 kMisfitRunUs = 2 * G_USEC_PER_SEC;

// Whether the frame whose header was read is one of the stream: of its size and sampling. One
// that is not is dropped, and the first of a run of them reported in one line.
bool FitsStream(CcdviewJpegDecode* self, const Shape& frame) {
    Decoder& d = *self->decoder;
    if (!d.streamSet) {
        if (d.stream.width == 0) {
            d.stream.width = frame.width;
            d.stream.height = frame.height;
        }
        if (d.stream.sampling.empty()) d.stream.sampling = frame.sampling;
        d.streamSet = true;
    }
    const bool fits = frame.width == d.stream.width && frame.height == d.stream.height &&
                      frame.sampling == d.stream.sampling;
    if (fits) return true;
    const gint64 now = g_get_monotonic_time();
    if (d.lastMisfit == 0 || now - d.lastMisfit > kMisfitRunUs)
        logtext::LogLine(StreamLabel(GST_VIDEO_DECODER(self)) + "a JPEG frame says " +
                         Describe(frame) + " where the stream is " + Describe(d.stream) +
                         ": such frames are dropped");
    d.lastMisfit = now;
    return false;
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    Decoder& d = *self->decoder;
    if (!d.Create()) return DropFrame(decoder, frame, "libjpeg cannot start");
    GstMapInfo jpeg;
    if (!gst_buffer_map(frame->input_buffer, &jpeg, GST_MAP_READ))
        return DropFrame(decoder, frame, "the frame cannot be read");
    if (!ReadHeader(d, jpeg)) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        return DropFrame(decoder, frame, d.errors.message);
    }
    const Shape header{int(d.info.image_width), int(d.info.image_height), SamplingOf(d.info)};
    if (!FitsStream(self, header)) {
        jpeg_abort_decompress(&d.info);
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        return GST_FLOW_OK;
    }
    // The stream's frames need at most their coefficients (progressive: all of them at once, two
    // bytes each), a few rows and libjpeg's tables: a frame that asks for more is not decoded.
    d.info.mem->max_memory_to_use =
        8L * long(d.stream.width) * long(d.stream.height) + 16L * 1024 * 1024;

    const bool changed = header.width != self->width || header.height != self->height ||
                         header.sampling != *self->sampling;
    // A resized window reaches here as a reconfigure (the base class renegotiates when it
    // allocates the frame); the size downstream is asked for again only then.
    if (changed || gst_pad_needs_reconfigure(GST_VIDEO_DECODER_SRC_PAD(decoder))) {
        const int reduction = ReductionWanted(decoder, d);
        if (changed || reduction != self->reduction) {
            const GstVideoFormat format = SetUp(d, reduction);
            if (format == GST_VIDEO_FORMAT_UNKNOWN) {
                jpeg_abort_decompress(&d.info);
                gst_buffer_unmap(frame->input_buffer, &jpeg);
                return DropFrame(decoder, frame, d.errors.message);
            }
            SetOutput(self, header, reduction, format, int(d.info.output_width),
                      int(d.info.output_height));
        }
    }
    const GstVideoFormat format = SetUp(d, self->reduction);
    if (format != self->format) {
        jpeg_abort_decompress(&d.info);
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        return DropFrame(decoder, frame, "the frame's layout cannot be decoded");
    }

    GstFlowReturn result = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (result != GST_FLOW_OK) {
        jpeg_abort_decompress(&d.info);
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        return result;
    }
    GstVideoCodecState* state = gst_video_decoder_get_output_state(decoder);
    GstVideoFrame picture;
    const bool mapped =
        gst_video_frame_map(&picture, &state->info, frame->output_buffer, GST_MAP_WRITE) &&
        GST_VIDEO_FRAME_WIDTH(&picture) == int(d.info.output_width) &&
        GST_VIDEO_FRAME_HEIGHT(&picture) == int(d.info.output_height);
    gst_video_codec_state_unref(state);
    std::string failure;
    if (mapped) {
        if (const char* why = Decode(d, jpeg, picture, format)) failure = why;
        gst_video_frame_unmap(&picture);
    } else {
        jpeg_abort_decompress(&d.info);
        failure = "the picture cannot be written";
    }
    gst_buffer_unmap(frame->input_buffer, &jpeg);
    if (!failure.empty()) return DropFrame(decoder, frame, failure.c_str());
    return gst_video_decoder_finish_frame(decoder, frame);
}

void Forget(CcdviewJpegDecode* self) {
    self->width = 0;
    self->height = 0;
    self->sampling->clear();
    self->reduction = 1;
    self->format = GST_VIDEO_FORMAT_UNKNOWN;
}

// The stream's size and sampling from its caps, where they say them.
void ReadStream(Decoder& d, GstCaps* caps) {
    d.stream = Shape{};
    d.streamSet = false;
    d.lastMisfit = 0;
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height) &&
        width > 0 && height > 0) {
        d.stream.width = width;
        d.stream.height = height;
    }
    if (const char* sampling = gst_structure_get_string(s, "sampling"))
        d.stream.sampling = sampling;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    if (self->input != nullptr) gst_video_codec_state_unref(self->input);
    self->input = gst_video_codec_state_ref(state);
    ReadStream(*self->decoder, state->caps);
    Forget(self);  // the output state is set again at the next frame
    return TRUE;
}

gboolean Start(GstVideoDecoder* decoder) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    Forget(self);
    return self->decoder->Create();
}

gboolean Stop(GstVideoDecoder* decoder) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    self->decoder->Destroy();
    self->decoder->scratch = {};
    if (self->input != nullptr) gst_video_codec_state_unref(self->input);
    self->input = nullptr;
    ReadStream(*self->decoder, nullptr);
    Forget(self);
    return TRUE;
}

void Finalize(GObject* object) {
    Stop(GST_VIDEO_DECODER(object));
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(object);
    delete self->decoder;
    self->decoder = nullptr;
    delete self->sampling;
    self->sampling = nullptr;
    G_OBJECT_CLASS(ccdview_jpeg_decode_parent_class)->finalize(object);
}

void ccdview_jpeg_decode_class_init(CcdviewJpegDecodeClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "JPEG decode", "Codec/Decoder/Image",
                                          "Decodes JPEG at the reduced scale the window needs",
                                          "ccdview");
    AddFilterPadTemplates(element, "image/jpeg", GST_VIDEO_CAPS_MAKE(JPEG_DECODE_FORMATS));
    auto* decoder = GST_VIDEO_DECODER_CLASS(klass);
    decoder->start = Start;
    decoder->stop = Stop;
    decoder->set_format = SetFormat;
    decoder->handle_frame = HandleFrame;
}

void ccdview_jpeg_decode_init(CcdviewJpegDecode* self) {
    self->decoder = new Decoder;
    self->input = nullptr;
    self->sampling = new std::string;
    Forget(self);
    auto* decoder = GST_VIDEO_DECODER(self);
    gst_video_decoder_set_packetized(decoder, TRUE);  // a camera sends one frame a buffer
    gst_video_decoder_set_use_default_pad_acceptcaps(decoder, TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_DECODER_SINK_PAD(decoder));
    gst_video_decoder_set_max_errors(decoder, -1);  // no number of bad frames ends the stream
}

}  // namespace

int JpegReductionFor(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return 1;
    for (const int reduction : kReductions)
        if (Reduced(frameWidth, reduction) >= windowWidth &&
            Reduced(frameHeight, reduction) >= windowHeight)
            return reduction;
    return 1;
}

GstElementRef MakeJpegDecodeElement() {
    return AdoptElement(GST_ELEMENT(g_object_new(ccdview_jpeg_decode_get_type(), nullptr)));
}

}  // namespace media::gst
