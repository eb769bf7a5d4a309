// The capture graph builder: renders a capture filter's preview stream through an intermediate
// filter (the sample grabber) to the graph's default video renderer, and finds a filter's
// interfaces (its crossbar).
#pragma once

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/graph/GraphInternals.h"
#include "com/ComPtr.h"

namespace media::gst {

class CaptureGraphBuilder final : public ComObject<ICaptureGraphBuilder2> {
  public:
    // The factory registered for CLSID_CaptureGraphBuilder2.
    static HRESULT Create(REFIID riid, void** ppv);

    HRESULT SetFiltergraph(IGraphBuilder* graph) override;
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid,
                          void** ppint) override;
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                         IBaseFilter* intermediate, IBaseFilter* sink) override;

  private:
    CaptureGraphBuilder() = default;

    com::ComPtr<IGstGraph> graph_;
};

}  // namespace media::gst
