#include "capture/media/gst/graph/PreviewChain.h"

#include <string>
#include <string_view>
#include <vector>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/graph/DeviceFailure.h"
#include "capture/media/gst/picture/JpegDecode.h"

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
        GstCapsRef offered(gst_pad_query_caps(pad.get(), nullptr));
        if (offered != nullptr && !gst_caps_is_empty(offered.get()) &&
            !gst_caps_is_any(offered.get()))
            caps.reset(gst_caps_fixate(offered.release()));
    }
    gst_element_set_state(source, GST_STATE_NULL);
    return caps;
}

// Builds the chain into the graph; the caller clears it when this fails. error: why the device's
// stream cannot be previewed, where that is known here (a device that cannot be opened for its
// format reports on the bus).
HRESULT Build(IGstGraph& graph, ISourceElement& source, VideoFormat& format, std::string& error) {
    GstElement* renderer = graph.DefaultRenderer();
    if (renderer == nullptr) return VFW_E_CANNOT_RENDER;

    std::vector<GstElement*> chain;  // borrowed: the graph holds them
    // Puts element into the graph, at the end of the chain.
    const auto append = [&](GstElementRef element) {
        GstElement* added = element.get();
        if (added == nullptr || !graph.AddChainElement(std::move(element))) return false;
        chain.push_back(added);
        return true;
    };

    GstElementRef sourceElement = source.CreateSourceElement(error);
    if (sourceElement == nullptr) {
        if (error.empty()) error = "the device cannot be opened";
        return VFW_E_DEVICE_FAILED;
    }
    GstElement* sourceInGraph = sourceElement.get();
    if (!append(std::move(sourceElement))) return VFW_E_CANNOT_RENDER;

    GstCapsRef caps = source.SourceCaps();
    if (caps == nullptr || !gst_caps_is_fixed(caps.get())) {
        caps = ProbeSourceCaps(sourceInGraph);
        if (caps == nullptr) return VFW_E_CANNOT_RENDER;
        if (!append(MakeCapsFilter(caps.get(), error))) return VFW_E_CANNOT_RENDER;
    }
    const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
    const std::string_view media = gst_structure_get_name(structure);
    format = FormatOf(structure);
    if (format.width <= 0 || format.height <= 0) {
        error = "the device's format has no frame size";
        return VFW_E_CANNOT_RENDER;
    }

    if (media == "image/jpeg") {
        // Decoded at a half, a quarter or an eighth of the frame when the window is that small.
        if (!append(MakeJpegDecodeElement())) return VFW_E_CANNOT_RENDER;
    } else if (media != "video/x-raw") {
        error = "the preview cannot show " + std::string(media);
        return VFW_E_CANNOT_RENDER;
    }
    // Passes the device's own format through when the renderer takes it (it scales in that format
    // and converts the small picture once); converts only formats it does not.
    if (!append(MakeElement("videoconvert", error))) return VFW_E_CANNOT_RENDER;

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
    VideoFormat format;
    std::string error;
    const HRESULT hr = Build(graph, source, format, error);
    if (FAILED(hr)) {
        graph.ClearChain();
        if (!error.empty()) ReportDeviceFailure(source, error);
        return hr;
    }
    if (grabber != nullptr) grabber->SetConnected(&format);
    return S_OK;
}

}  // namespace media::gst
