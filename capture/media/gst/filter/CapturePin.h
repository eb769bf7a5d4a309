// The capture filter's output pin "0": its stream configuration lists the device's formats and
// chooses the one the next stream uses.
#pragma once

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/filter/CaptureSession.h"

namespace media::gst {

class CapturePin final : public ComObject<IPin, IAMStreamConfig> {
  public:
    explicit CapturePin(CaptureSessionPtr session) : session_(std::move(session)) {}

    // A capability with the type's subtype and size (an empty subtype: any); the device delivers
    // it from the next source element on. VFW_E_INVALIDMEDIATYPE when the device has none.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  private:
    CaptureSessionPtr session_;
};

}  // namespace media::gst
