#include "capture/media/gst/picture/JpegDecode.h"

#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/Gst.h"

namespace media::gst {
namespace {

// The reductions libjpeg-turbo decodes with SIMD IDCTs (1/8 needs only each block's DC value).
constexpr int kReductions[] = {8, 4, 2};

#define JPEG_DECODE_FORMATS "{ I420, Y42B, Y444, GRAY8, BGR }"

struct CcdviewJpegDecode {
    GstVideoDecoder parent;
    tjhandle decompressor;
    GstVideoCodecState* input;
    // What the output state describes: the frames' size and layout, and the reduction.
    int width;
    int height;
    GstVideoFormat format;
    int reduction;
    int subsampling;
    std::vector<std::uint8_t>* scratch;  // planes of odd sizes, as libjpeg-turbo writes them
};
struct CcdviewJpegDecodeClass {
    GstVideoDecoderClass parent_class;
};

G_DEFINE_TYPE(CcdviewJpegDecode, ccdview_jpeg_decode, GST_TYPE_VIDEO_DECODER)

int Reduced(int side, int reduction) {
    return (side + reduction - 1) / reduction;  // TJSCALED with 1/reduction
}

// The raw layout a JPEG of this subsampling and colour space is decoded into: its own planes when
// GStreamer has a format for them, else BGR pixels (libjpeg converts and upsamples).
GstVideoFormat FormatOf(int subsampling, int colorspace) {
    if (colorspace == TJCS_GRAY || subsampling == TJSAMP_GRAY) return GST_VIDEO_FORMAT_GRAY8;
    if (colorspace == TJCS_YCbCr) {
        switch (subsampling) {
            case TJSAMP_420:
                return GST_VIDEO_FORMAT_I420;
            case TJSAMP_422:
                return GST_VIDEO_FORMAT_Y42B;
            case TJSAMP_444:
                return GST_VIDEO_FORMAT_Y444;
            default:
                break;  // 4:4:0, 4:1:1
        }
    }
    return GST_VIDEO_FORMAT_BGR;
}

// Whether the frame ends with its end-of-image marker, after the zero bytes some cameras pad a
// frame with: a frame cut short does not.
bool EndsWhole(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && data[size - 1] == 0) --size;
    return size >= 2 && data[size - 2] == 0xff && data[size - 1] == 0xd9;
}

// The reduction for frames of this size and layout: from the size the element downstream names
// first (none: the whole frame), and only one whose caps it takes.
int ReductionWanted(GstVideoDecoder* decoder, int width, int height, GstVideoFormat format) {
    const GstCapsRef offered(gst_pad_peer_query_caps(GST_VIDEO_DECODER_SRC_PAD(decoder), nullptr));
    if (offered == nullptr || gst_caps_is_empty(offered.get()) || gst_caps_is_any(offered.get()))
        return 1;
    const GstStructure* first = gst_caps_get_structure(offered.get(), 0);
    int windowWidth = 0, windowHeight = 0;
    if (!gst_structure_get_int(first, "width", &windowWidth) ||
        !gst_structure_get_int(first, "height", &windowHeight))
        return 1;
    for (int reduction = JpegReductionFor(width, height, windowWidth, windowHeight); reduction > 1;
         reduction /= 2) {
        const GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                                                  gst_video_format_to_string(format), "width",
                                                  G_TYPE_INT, Reduced(width, reduction), "height",
                                                  G_TYPE_INT, Reduced(height, reduction), nullptr));
        if (gst_caps_can_intersect(caps.get(), offered.get())) return reduction;
    }
    return 1;
}

void SetOutput(CcdviewJpegDecode* self, int width, int height, GstVideoFormat format,
               int reduction) {
    auto* decoder = GST_VIDEO_DECODER(self);
    GstVideoCodecState* state =
        gst_video_decoder_set_output_state(decoder, format, guint(Reduced(width, reduction)),
                                           guint(Reduced(height, reduction)), self->input);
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
    self->width = width;
    self->height = height;
    self->format = format;
    self->reduction = reduction;
}

// Drops a frame that cannot be decoded: a warning on the bus, and the stream goes on.
GstFlowReturn DropFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame, const char* why) {
    GstFlowReturn result = GST_FLOW_OK;
    GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("A JPEG frame cannot be decoded"),
                            ("%s", why), result);
    gst_video_decoder_drop_frame(decoder, frame);
    return result;
}

// Decodes the frame into the mapped picture; nullptr, or why it cannot be shown.
const char* Decode(CcdviewJpegDecode* self, const GstMapInfo& jpeg, GstVideoFrame& picture) {
    const int width = GST_VIDEO_FRAME_WIDTH(&picture);
    const int height = GST_VIDEO_FRAME_HEIGHT(&picture);
    // The fast IDCT at full size, as jpegdec decodes. Reduced, luma has only one IDCT of its own,
    // and libjpeg-turbo 2.1 decodes 4:2:0 chroma scaled up to 8 x 8 with the fast one at four
    // times its strength: the accurate one there.
    const int flags = self->reduction == 1 ? TJFLAG_FASTDCT : 0;
    int result = 0;
    if (self->format == GST_VIDEO_FORMAT_BGR) {
        result = tjDecompress2(self->decompressor, jpeg.data, jpeg.size,
                               static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0)),
                               width, GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0), height, TJPF_BGR,
                               flags);
    } else {
        // libjpeg-turbo writes each plane rounded up to whole chroma samples (an odd 4:2:0
        // picture gets a row and a column more): such planes go through scratch memory.
        const int planeCount = int(GST_VIDEO_FRAME_N_PLANES(&picture));
        unsigned char* planes[3] = {};
        int strides[3] = {};
        bool direct = true;
        std::size_t scratchBytes = 0;
        for (int p = 0; p < planeCount; ++p) {
            const int tjWidth = tjPlaneWidth(p, width, self->subsampling);
            const int tjHeight = tjPlaneHeight(p, height, self->subsampling);
            direct = direct && tjWidth <= GST_VIDEO_FRAME_PLANE_STRIDE(&picture, p) &&
                     tjHeight <= GST_VIDEO_FRAME_COMP_HEIGHT(&picture, p);
            scratchBytes += std::size_t(tjWidth) * std::size_t(tjHeight);
        }
        if (direct) {
            for (int p = 0; p < planeCount; ++p) {
                planes[p] = static_cast<unsigned char*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, p));
                strides[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, p);
            }
        } else {
            self->scratch->resize(scratchBytes);
            unsigned char* at = self->scratch->data();
            for (int p = 0; p < planeCount; ++p) {
                planes[p] = at;
                strides[p] = tjPlaneWidth(p, width, self->subsampling);
                at += std::size_t(strides[p]) *
                      std::size_t(tjPlaneHeight(p, height, self->subsampling));
            }
        }
        result = tjDecompressToYUVPlanes(self->decompressor, jpeg.data, jpeg.size, planes, width,
                                         strides, height, flags);
        if (!direct)
            for (int p = 0; p < planeCount; ++p)
                for (int y = 0; y < GST_VIDEO_FRAME_COMP_HEIGHT(&picture, p); ++y)
                    std::memcpy(
                        static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, p)) +
                            std::ptrdiff_t(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&picture, p),
                        planes[p] + std::ptrdiff_t(y) * strides[p],
                        std::size_t(GST_VIDEO_FRAME_COMP_WIDTH(&picture, p)));
    }
    if (result == 0) return nullptr;
    // A warning leaves a whole picture (extraneous bytes, as some cameras send with every frame)
    // unless the data ran out: then the rest of the picture is grey.
    if (tjGetErrorCode(self->decompressor) == TJERR_WARNING && EndsWhole(jpeg.data, jpeg.size)) {
        GST_DEBUG_OBJECT(self, "%s", tjGetErrorStr2(self->decompressor));
        return nullptr;
    }
    return tjGetErrorStr2(self->decompressor);
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    GstMapInfo jpeg;
    if (!gst_buffer_map(frame->input_buffer, &jpeg, GST_MAP_READ))
        return DropFrame(decoder, frame, "the frame cannot be read");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(self->decompressor, jpeg.data, jpeg.size, &width, &height, &subsampling,
                            &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        return DropFrame(decoder, frame, tjGetErrorStr2(self->decompressor));
    }
    const GstVideoFormat format = FormatOf(subsampling, colorspace);
    self->subsampling = subsampling;
    const bool changed = width != self->width || height != self->height || format != self->format;
    // A resized window reaches here as a reconfigure (the base class renegotiates when it
    // allocates the frame); the size downstream is asked for again only then.
    if (changed || gst_pad_needs_reconfigure(GST_VIDEO_DECODER_SRC_PAD(decoder))) {
        const int reduction = ReductionWanted(decoder, width, height, format);
        if (changed || reduction != self->reduction)
            SetOutput(self, width, height, format, reduction);
    }

    GstFlowReturn result = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (result != GST_FLOW_OK) {
        gst_buffer_unmap(frame->input_buffer, &jpeg);
        gst_video_decoder_drop_frame(decoder, frame);
        return result;
    }
    GstVideoCodecState* state = gst_video_decoder_get_output_state(decoder);
    GstVideoFrame picture;
    const bool mapped =
        gst_video_frame_map(&picture, &state->info, frame->output_buffer, GST_MAP_WRITE);
    gst_video_codec_state_unref(state);
    const char* failure = mapped ? Decode(self, jpeg, picture) : "the picture cannot be written";
    if (mapped) gst_video_frame_unmap(&picture);
    gst_buffer_unmap(frame->input_buffer, &jpeg);
    if (failure != nullptr) return DropFrame(decoder, frame, failure);
    return gst_video_decoder_finish_frame(decoder, frame);
}

void Forget(CcdviewJpegDecode* self) {
    self->width = 0;
    self->height = 0;
    self->format = GST_VIDEO_FORMAT_UNKNOWN;
    self->reduction = 1;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    if (self->input != nullptr) gst_video_codec_state_unref(self->input);
    self->input = gst_video_codec_state_ref(state);
    Forget(self);  // the output state is set again at the next frame
    return TRUE;
}

gboolean Start(GstVideoDecoder* decoder) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    if (self->decompressor == nullptr) self->decompressor = tjInitDecompress();
    Forget(self);
    return self->decompressor != nullptr;
}

gboolean Stop(GstVideoDecoder* decoder) {
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(decoder);
    if (self->decompressor != nullptr) tjDestroy(self->decompressor);
    self->decompressor = nullptr;
    if (self->input != nullptr) gst_video_codec_state_unref(self->input);
    self->input = nullptr;
    Forget(self);
    return TRUE;
}

void Finalize(GObject* object) {
    Stop(GST_VIDEO_DECODER(object));
    auto* self = reinterpret_cast<CcdviewJpegDecode*>(object);
    delete self->scratch;
    self->scratch = nullptr;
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
    self->decompressor = nullptr;
    self->input = nullptr;
    self->scratch = new std::vector<std::uint8_t>;
    self->subsampling = TJSAMP_444;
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
