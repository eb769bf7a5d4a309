#include "capture/media/gst/graph/PreviewChain.h"

#include <string>
#include <string_view>
#include <vector>

#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/graph/GstRef.h"

namespace media::gst {
namespace {

// The format of a source whose caps are not fixed in advance: its element, opened (READY), is asked
// what it can produce, and the first choice is fixed.
GstCapsRef ProbeSourceCaps(GstElement* source) {
    if (gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(source, GST_STATE_NULL);
        return nullptr;
    }
    GstCapsRef caps;
    if (GstObjectRef<GstPad> pad{gst_element_get_static_pad(source, "src")}) {
        GstCaps* offered = gst_pad_query_caps(pad.get(), nullptr);
        if (offered != nullptr && !gst_caps_is_empty(offered) && !gst_caps_is_any(offered))
            caps.reset(gst_caps_fixate(offered));
        else if (offered != nullptr)
            gst_caps_unref(offered);
    }
    gst_element_set_state(source, GST_STATE_NULL);
    return caps;
}

StreamFormat FormatOf(const GstStructure* s) {
    StreamFormat format;
    gst_structure_get_int(s, "width", &format.width);
    gst_structure_get_int(s, "height", &format.height);
    if (!gst_structure_get_fraction(s, "framerate", &format.fpsNumerator, &format.fpsDenominator)) {
        format.fpsNumerator = 0;
        format.fpsDenominator = 1;
    }
    return format;
}

GstElement* MakeCapsFilter(GstCaps* caps) {
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (filter != nullptr) g_object_set(filter, "caps", caps, nullptr);
    return filter;
}

// Builds the chain into the graph; the caller clears it when this fails.
HRESULT Build(IGstGraph& graph, ISourceElement& source, IGrabberStage* grabber,
              StreamFormat& format) {
    GstElement* renderer = graph.DefaultRenderer();
    if (renderer == nullptr) return VFW_E_CANNOT_RENDER;

    std::string error;
    GstElement* sourceElement = source.CreateSourceElement(&error);
    if (sourceElement == nullptr) return VFW_E_DEVICE_FAILED;
    if (!graph.AddChainElement(sourceElement)) return VFW_E_CANNOT_RENDER;
    std::vector<GstElement*> chain{sourceElement};

    GstCapsRef caps(source.SourceCaps());
    if (caps == nullptr || !gst_caps_is_fixed(caps.get())) {
        caps = ProbeSourceCaps(sourceElement);
        if (caps == nullptr) return VFW_E_CANNOT_RENDER;
        GstElement* fixedFormat = MakeCapsFilter(caps.get());
        if (fixedFormat == nullptr || !graph.AddChainElement(fixedFormat))
            return VFW_E_CANNOT_RENDER;
        chain.push_back(fixedFormat);
    }
    const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
    const std::string_view media = gst_structure_get_name(structure);
    format = FormatOf(structure);
    if (format.width <= 0 || format.height <= 0) return VFW_E_CANNOT_RENDER;

    const char* decoder = nullptr;
    if (media == "image/jpeg")
        decoder = "jpegdec";
    else if (media != "video/x-raw")
        return VFW_E_CANNOT_RENDER;
    if (decoder != nullptr) {
        GstElement* decode = gst_element_factory_make(decoder, nullptr);
        if (decode == nullptr || !graph.AddChainElement(decode)) return VFW_E_CANNOT_RENDER;
        chain.push_back(decode);
    }

    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    if (convert == nullptr || !graph.AddChainElement(convert)) return VFW_E_CANNOT_RENDER;
    chain.push_back(convert);

    if (grabber != nullptr) {
        GstCapsRef restriction(grabber->RestrictionCaps());
        gst_caps_set_simple(restriction.get(), "width", G_TYPE_INT, format.width, "height",
                            G_TYPE_INT, format.height, nullptr);
        if (format.fpsNumerator > 0)
            gst_caps_set_simple(restriction.get(), "framerate", GST_TYPE_FRACTION,
                                format.fpsNumerator, format.fpsDenominator, nullptr);
        GstElement* stage = MakeCapsFilter(restriction.get());
        if (stage == nullptr || !graph.AddChainElement(stage)) return VFW_E_CANNOT_RENDER;
        chain.push_back(stage);
    }
    chain.push_back(renderer);

    // Pad templates are checked here; the formats are agreed once, when the stream starts (a full
    // caps query across the converters at link time costs milliseconds per opening).
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        if (!gst_element_link_pads_full(chain[i], "src", chain[i + 1], "sink",
                                        GST_PAD_LINK_CHECK_TEMPLATE_CAPS))
            return VFW_E_CANNOT_RENDER;
    return S_OK;
}

}  // namespace

HRESULT BuildPreviewChain(IGstGraph& graph, ISourceElement& source, IGrabberStage* grabber) {
    graph.ClearChain();
    if (grabber != nullptr) grabber->SetConnected(nullptr);
    StreamFormat format;
    const HRESULT hr = Build(graph, source, grabber, format);
    if (FAILED(hr)) {
        graph.ClearChain();
        return hr;
    }
    if (grabber != nullptr) grabber->SetConnected(&format);
    return S_OK;
}

}  // namespace media::gst
