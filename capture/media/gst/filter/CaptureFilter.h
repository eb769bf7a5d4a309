// The filter of a bound capture device: pin "0" with its stream configuration, the source element
// the graph streams from, and, for a device with more than one input, its crossbar.
#pragma once

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/filter/CaptureSession.h"

namespace media::gst {

class CaptureFilter final : public ComObject<IBaseFilter>,
                            public ISourceElement,
                            public IAMCrossbar {
  public:
    explicit CaptureFilter(CaptureDevicePtr device);

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return ComObject::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ComObject::AddRef(); }
    ULONG Release() override { return ComObject::Release(); }

    // IBaseFilter: "0" is the capture pin; any other name is VFW_E_NOT_FOUND.
    HRESULT FindPin(LPCWSTR id, IPin** ppPin) override;

    // ISourceElement
    GstElementRef CreateSourceElement(std::string& error) override;
    void PrepareToStream() override;
    bool SourceChanged() override;
    void ReleaseDevice() override;
    void WatchForReturn(std::function<void()> back) override;
    void CancelReturnWatch() override;
    FailureCause CauseOfFailure(const std::string& detail) override;
    std::optional<bool> ReadSignal() override;
    GstCapsRef SourceCaps() override;
    std::string DeviceName() override;
    std::string DevicePath() override;

    // IAMCrossbar: one output (the video decoder) and one input per device input.
    HRESULT get_PinCounts(LONG* outputCount, LONG* inputCount) override;
    HRESULT Route(LONG outputIndex, LONG inputIndex) override;
    HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex,
                                LONG* physicalType) override;

  protected:
    void* QueryExtra(REFIID riid) override;

  private:
    bool HasCrossbar() const { return session_->inputs.size() > 1; }
    // Selects input on the device; a refusal is said in one line with the driver's reason.
    bool SelectInput(int input);

    CaptureSessionPtr session_;
    ReturnWatchPtr returnWatch_;
};

}  // namespace media::gst
