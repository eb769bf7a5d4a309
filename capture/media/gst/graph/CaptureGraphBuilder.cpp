/*
 * Checks what a caller asks of the capture graph, then hands the work to the graph itself.
 * SetFiltergraph must succeed before RenderStream, while FindInterface needs no graph.
 * RenderStream turns the caller's filters into a source element and an optional grabber stage, and
 * RenderPreview builds the chain from them.
 */
#include "capture/media/gst/graph/CaptureGraphBuilder.h"

#include "capture/media/gst/SourceElement.h"

namespace media::gst {
namespace {

// A null object or a refused interface both give an empty pointer, so callers test only the
// result. The reference QueryInterface adds belongs to the returned ComPtr.
template <class I>
com::ComPtr<I> Query(IUnknown* object, REFIID riid) {
    com::ComPtr<I> result;
    if (object != nullptr) object->QueryInterface(riid, result.putVoid());
    return result;
}

}  // namespace

HRESULT CaptureGraphBuilder::Create(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return HandOut(new CaptureGraphBuilder(), riid, ppv);
}

// Takes a reference on the graph, given back when the builder goes.
HRESULT CaptureGraphBuilder::SetFiltergraph(IGraphBuilder* graph) {
    if (graph == nullptr) return E_POINTER;
    // One graph per builder: a second call fails even with the same graph. A failed query leaves
    // graph_ empty, so another graph can still be given.
    if (graph_) return E_UNEXPECTED;
    graph_ = Query<IGstGraph>(graph, IID_IGstGraph);
    return graph_ ? S_OK : E_NOINTERFACE;
}

// The interface of the filter itself: a capture filter with more than one input answers for its
// crossbar. Category and type do not narrow the search.
HRESULT CaptureGraphBuilder::FindInterface(const GUID*, const GUID*, IBaseFilter* filter,
                                           REFIID riid, void** ppint) {
    if (ppint == nullptr) return E_POINTER;
    *ppint = nullptr;
    if (filter == nullptr) return E_FAIL;
    return SUCCEEDED(filter->QueryInterface(riid, ppint)) ? S_OK : E_NOINTERFACE;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                          IBaseFilter* intermediate, IBaseFilter* sink) {
    if (!graph_) return E_UNEXPECTED;
    if (source == nullptr) return E_POINTER;
    // A null category or type means no restriction.
    if (category != nullptr && !IsEqualGUID(*category, PIN_CATEGORY_PREVIEW) &&
        !IsEqualGUID(*category, PIN_CATEGORY_CAPTURE))
        return E_INVALIDARG;
    if (type != nullptr && !IsEqualGUID(*type, MEDIATYPE_Video)) return VFW_E_CANNOT_RENDER;
    if (sink != nullptr) return VFW_E_CANNOT_RENDER;  // only the default video renderer

    const auto sourceFilter = Query<IBaseFilter>(source, IID_IBaseFilter);
    // Contains compares pointers, so the filter must be the one given to AddFilter.
    if (!sourceFilter || !graph_->Contains(sourceFilter.get())) return VFW_E_NOT_IN_GRAPH;
    if (intermediate != nullptr && !graph_->Contains(intermediate)) return VFW_E_NOT_IN_GRAPH;
    const auto sourceElement = Query<ISourceElement>(source, IID_ISourceElement);
    if (!sourceElement) return VFW_E_CANNOT_RENDER;
    com::ComPtr<IGrabberStage> stage;
    if (intermediate != nullptr) {
        stage = Query<IGrabberStage>(intermediate, IID_IGrabberStage);
        if (!stage) return VFW_E_CANNOT_CONNECT;
    }

    // The zero timeout reads the state without waiting for a pending change. RenderPreview
    // replaces the source and grabber that a run uses, so it needs a stopped pipeline.
    GstState state = GST_STATE_NULL;
    gst_element_get_state(GST_ELEMENT(graph_->Pipeline()), &state, nullptr, 0);
    if (state != GST_STATE_NULL) return VFW_E_WRONG_STATE;
    return graph_->RenderPreview(sourceElement.get(), stage.get());
}

}  // namespace media::gst
