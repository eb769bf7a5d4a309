// One listed device: binds to its capture filter, or to its property bag.
#pragma once

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/devices/CaptureDevice.h"

namespace media::gst {

class DeviceMoniker final : public ComObject<IMoniker> {
  public:
    explicit DeviceMoniker(CaptureDevicePtr device) : device_(std::move(device)) {}

    // A new capture filter of the device, each time.
    HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) override;
    // The device's IPropertyBag.
    HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid, void** ppv) override;

  private:
    CaptureDevicePtr device_;
};

}  // namespace media::gst
