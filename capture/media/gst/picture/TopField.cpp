/*
 * Turns each interleaved frame into a progressive one of half the height by describing every other
 * line of the same memory. Negotiation comes first: TransformCaps proposes what may stand on the
 * other pad, then SetCaps stores both layouts and chooses between passthrough and halving. For
 * each later frame PrepareOutputBuffer does the real work from those stored layouts, which leaves
 * Transform nothing to do.
 */
#include "capture/media/gst/picture/TopField.h"

#include <string_view>

#include "capture/media/gst/Elements.h"

namespace media::gst {
namespace {

// The parent instance must stay the first member, since SetCaps and PrepareOutputBuffer cast the
// GstBaseTransform pointer straight to this type.
struct CcdviewTopField {
    GstBaseTransform parent;
    GstVideoInfo in;
    GstVideoInfo out;
};
struct CcdviewTopFieldClass {
    GstBaseTransformClass parent_class;
};

// Formats whose lines lie one after the other in each plane, so that every other line of a plane
// is one field (interlaced 4:2:0 keeps its chroma lines by field as well); tiled ones are not.
#define TOP_FIELD_FORMATS                                                                  \
    "{ BGR, RGB, BGRx, RGBx, xRGB, xBGR, BGRA, RGBA, ARGB, ABGR, YUY2, UYVY, YVYU, VYUY, " \
    "I420, YV12, NV12, NV21, Y42B, NV16, NV61, Y444, NV24, GRAY8 }"

G_DEFINE_TYPE(CcdviewTopField, ccdview_top_field, GST_TYPE_BASE_TRANSFORM)

bool IsInterleaved(const GstStructure* s) {
    const char* mode = gst_structure_get_string(s, "interlace-mode");
    return mode != nullptr && std::string_view(mode) == "interleaved";
}

// An interleaved frame's description made that of its top field.
void MakeField(GstStructure* s) {
    gst_structure_set(s, "interlace-mode", G_TYPE_STRING, "progressive", nullptr);
    gst_structure_remove_field(s, "field-order");
    int height = 0;
    // A fixed height of 576 becomes 288. A range is not an int, so the field is removed instead,
    // which leaves the height open until SetCaps compares the fixed sizes.
    if (gst_structure_get_int(s, "height", &height))
        gst_structure_set(s, "height", G_TYPE_INT, height / 2, nullptr);
    else
        gst_structure_remove_field(s, "height");
    int n = 0, d = 0;
    if (gst_structure_get_fraction(s, "pixel-aspect-ratio", &n, &d)) {
        int fieldN = 0, fieldD = 0;
        // For example 16/15 becomes 8/15, so 720x576 keeps its 4:3 shape at 720x288: 768 by 576
        // before, 384 by 288 after.
        gst_util_fraction_multiply(n, d, 1, 2, &fieldN, &fieldD);  // pixels twice as tall
        gst_structure_set(s, "pixel-aspect-ratio", GST_TYPE_FRACTION, fieldN, fieldD, nullptr);
    }
}

GstCaps* TransformCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filter) {
    GstCapsRef result(gst_caps_new_empty());
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
        if (direction == GST_PAD_SINK) {
            if (IsInterleaved(s)) MakeField(s);
        } else {
            // Upstream may be the frame itself (first, with its size: a decoder upstream reads
            // the size wanted there) or the interleaved frame twice as tall.
            result.reset(gst_caps_merge_structure_full(
                result.release(), gst_structure_copy(s),
                gst_caps_features_copy(gst_caps_get_features(caps, i))));
            // An absent field admits any value, so a wish for 288 lines also lets upstream offer
            // 576 interleaved. SetCaps later refuses an interleaved height whose half is not the
            // output's.
            gst_structure_remove_fields(s, "height", "interlace-mode", "field-order",
                                        "pixel-aspect-ratio", nullptr);
        }
        // The merge takes ownership of the caps, the structure and the features, hence the release
        // and the copies; s must not be used or freed afterwards.
        result.reset(gst_caps_merge_structure_full(
            result.release(), s, gst_caps_features_copy(gst_caps_get_features(caps, i))));
    }
    // The filter goes first so that its order of preference decides the order of the result.
    if (filter != nullptr)
        result.reset(gst_caps_intersect_full(filter, result.get(), GST_CAPS_INTERSECT_FIRST));
    return result.release();  // the caller's reference
}

gboolean SetCaps(GstBaseTransform* transform, GstCaps* incaps, GstCaps* outcaps) {
    auto* self = reinterpret_cast<CcdviewTopField*>(transform);
    if (!gst_video_info_from_caps(&self->in, incaps) ||
        !gst_video_info_from_caps(&self->out, outcaps))
        return FALSE;
    const bool field =
        GST_VIDEO_INFO_INTERLACE_MODE(&self->in) == GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
    // Both buffers share one memory, so the format cannot change and the height must be halved:
    // 576 in, 288 out.
    if (field && (GST_VIDEO_INFO_FORMAT(&self->out) != GST_VIDEO_INFO_FORMAT(&self->in) ||
                  GST_VIDEO_INFO_HEIGHT(&self->out) != GST_VIDEO_INFO_HEIGHT(&self->in) / 2))
        return FALSE;
    gst_base_transform_set_passthrough(transform, !field);
    return TRUE;
}

// The output is the input's memory, described as the top field.
GstFlowReturn PrepareOutputBuffer(GstBaseTransform* transform, GstBuffer* input,
                                  GstBuffer** output) {
    if (gst_base_transform_is_passthrough(transform)) {
        *output = input;
        return GST_FLOW_OK;
    }
    auto* self = reinterpret_cast<CcdviewTopField*>(transform);
    gsize offsets[GST_VIDEO_MAX_PLANES];
    gint strides[GST_VIDEO_MAX_PLANES];
    // The buffer's own meta wins over the layout computed from the caps, as upstream may pad lines
    // or planes.
    const GstVideoMeta* meta = gst_buffer_get_video_meta(input);
    const guint planes = GST_VIDEO_INFO_N_PLANES(&self->in);
    for (guint p = 0; p < planes; ++p) {
        offsets[p] = meta != nullptr ? meta->offset[p] : GST_VIDEO_INFO_PLANE_OFFSET(&self->in, p);
        strides[p] =
            2 * (meta != nullptr ? meta->stride[p] : GST_VIDEO_INFO_PLANE_STRIDE(&self->in, p));
    }
    // GST_BUFFER_COPY_META is left out so that the input's video meta, with its undoubled strides,
    // does not come along beside the one added below.
    GstBuffer* field = gst_buffer_copy_region(
        input,
        GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS |
                           GST_BUFFER_COPY_MEMORY),
        0, gsize(-1));
    if (field == nullptr) return GST_FLOW_ERROR;
    // These came over with the copied flags and would still mark the progressive frame as
    // interlaced.
    GST_BUFFER_FLAG_UNSET(field, GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF |
                                     GST_VIDEO_BUFFER_FLAG_RFF | GST_VIDEO_BUFFER_FLAG_ONEFIELD);
    gst_buffer_add_video_meta_full(
        field, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&self->out),
        guint(GST_VIDEO_INFO_WIDTH(&self->out)), guint(GST_VIDEO_INFO_HEIGHT(&self->out)), planes,
        offsets, strides);
    *output = field;
    return GST_FLOW_OK;
}

GstFlowReturn Transform(GstBaseTransform*, GstBuffer*, GstBuffer*) {
    return GST_FLOW_OK;  // the output buffer already holds the field
}

void ccdview_top_field_class_init(CcdviewTopFieldClass* klass) {
    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Top field", "Filter/Video",
                                          "Interlaced frames as their top field, not copied",
                                          "ccdview");
    AddFilterPadTemplates(element, GST_VIDEO_CAPS_MAKE(TOP_FIELD_FORMATS),
                          GST_VIDEO_CAPS_MAKE(TOP_FIELD_FORMATS));
    auto* transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = TransformCaps;
    transform->set_caps = SetCaps;
    transform->prepare_output_buffer = PrepareOutputBuffer;
    transform->transform = Transform;
    // SetCaps alone decides on passthrough; the base class must not switch it on by itself when
    // both caps are equal.
    transform->passthrough_on_same_caps = FALSE;
}

void ccdview_top_field_init(CcdviewTopField* self) {
    gst_video_info_init(&self->in);
    gst_video_info_init(&self->out);
}

}  // namespace

GstElementRef MakeTopFieldElement() {
    return AdoptElement(GST_ELEMENT(g_object_new(ccdview_top_field_get_type(), nullptr)));
}

}  // namespace media::gst
