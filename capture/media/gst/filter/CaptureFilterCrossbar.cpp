// The crossbar of a capture filter: routing a device's inputs to its one video decoder output.
#include "capture/media/gst/filter/CaptureFilter.h"

namespace media::gst {
namespace {
constexpr LONG kNoRelatedPin = -1;  // the inputs carry video only: no audio pin goes with them
}

HRESULT CaptureFilter::get_PinCounts(LONG* outputCount, LONG* inputCount) {
    if (outputCount == nullptr || inputCount == nullptr) return E_POINTER;
    *outputCount = 1;
    *inputCount = LONG(session_->inputs.size());
    return S_OK;
}

HRESULT CaptureFilter::Route(LONG outputIndex, LONG inputIndex) {
    if (outputIndex != 0 || inputIndex < 0 || inputIndex >= LONG(session_->inputs.size()))
        return E_INVALIDARG;
    if (!SelectInput(int(inputIndex))) return VFW_E_DEVICE_FAILED;
    session_->input = int(inputIndex);
    session_->routed = true;
    session_->elements.ForEach(
        [&](GstElement* element) { session_->device->RouteElement(element, int(inputIndex)); });
    return S_OK;
}

HRESULT CaptureFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex,
                                           LONG* physicalType) {
    if (relatedIndex == nullptr || physicalType == nullptr) return E_POINTER;
    const LONG count = isInput ? LONG(session_->inputs.size()) : 1;
    if (index < 0 || index >= count) return E_INVALIDARG;
    *relatedIndex = kNoRelatedPin;
    *physicalType = isInput ? session_->inputs[size_t(index)].type : PhysConn_Video_VideoDecoder;
    return S_OK;
}

}  // namespace media::gst
