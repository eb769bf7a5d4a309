#include "capture/media/gst/devices/DeviceEnumerator.h"

namespace media::gst {
HRESULT CreateSystemDeviceEnum(REFIID, void** ppv) {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
}
}  // namespace media::gst
