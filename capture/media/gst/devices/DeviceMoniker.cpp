/*
 * Turns a listed device into a new capture filter that shares it, or into a property bag made from
 * its properties alone; the bind context and left moniker are ignored.
 */
#include "capture/media/gst/devices/DeviceMoniker.h"

#include "capture/media/gst/devices/CaptureFilter.h"
#include "capture/media/gst/devices/PropertyBag.h"

namespace media::gst {

HRESULT DeviceMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return HandOut(new CaptureFilter(device_), riid, ppv);
}

HRESULT DeviceMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return HandOut(new PropertyBag(device_->Properties()), riid, ppv);
}

}  // namespace media::gst
