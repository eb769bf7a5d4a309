// A device's properties as a moniker's storage: "FriendlyName", "Description" where the device
// has one, and "DevicePath", each a VT_BSTR.
#pragma once

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/devices/CaptureDevice.h"

namespace media::gst {

class PropertyBag final : public ComObject<IPropertyBag> {
  public:
    explicit PropertyBag(DeviceProperties properties) : properties_(std::move(properties)) {}

    // E_INVALIDARG for a property the device lacks; value is left untouched then.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) override;

  private:
    DeviceProperties properties_;
};

}  // namespace media::gst
