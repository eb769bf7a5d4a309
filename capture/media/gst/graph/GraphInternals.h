// Interfaces the graph's own objects offer one another (the capture graph builder reaches the
// graph's pipeline and the grabber's stage through them). Not part of the public media interfaces.
#pragma once

#include "capture/media/Interfaces.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/InterfaceId.h"
#include "capture/media/gst/VideoFormat.h"

inline constexpr IID IID_IGstGraph = media::MakeGuid(0x2101);
inline constexpr IID IID_IGrabberStage = media::MakeGuid(0x2102);

struct ISourceElement;
struct IGrabberStage;

// The filter graph as the builder sees it.
struct IGstGraph : IUnknown {
    // Links source through grabber (may be null) to the default renderer and remembers the two:
    // each Run from a stopped pipeline links them anew, so that what was set on the capture filter
    // after rendering (its crossbar's route) applies. The status of BuildPreviewChain.
    virtual HRESULT RenderPreview(ISourceElement* source, IGrabberStage* grabber) = 0;
    // The graph's pipeline (borrowed).
    virtual GstPipeline* Pipeline() = 0;
    // Whether AddFilter added this filter.
    virtual bool Contains(IBaseFilter* filter) = 0;
    // Adds an element of the preview chain to the pipeline; ClearChain removes every element
    // added so, leaving the default renderer in place.
    virtual bool AddChainElement(media::gst::GstElementRef element) = 0;
    virtual void ClearChain() = 0;
    // The input element of the default video renderer, in the pipeline (borrowed), or null when
    // an element of it is missing.
    virtual GstElement* DefaultRenderer() = 0;
};
CCDVIEW_INTERFACE_ID(IGstGraph);

// The sample grabber as the builder sees it.
struct IGrabberStage : IUnknown {
    // The chain through the grabber is linked with this format, or unlinked (null).
    virtual void SetConnected(const media::gst::VideoFormat* format) = 0;
};
CCDVIEW_INTERFACE_ID(IGrabberStage);
