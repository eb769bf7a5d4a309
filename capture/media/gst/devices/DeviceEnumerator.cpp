/*
 * Answers a request for video input devices with an enumerator over a list taken at that moment,
 * starting GStreamer first if nothing has yet.
 */
#include "capture/media/gst/devices/DeviceEnumerator.h"

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/Gst.h"
#include "capture/media/gst/devices/DeviceList.h"
#include "capture/media/gst/devices/MonikerEnumerator.h"

namespace media::gst {
namespace {

class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
  public:
    // The devices are listed now, so each enumeration sees the current test cameras and devices.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        if (!IsEqualGUID(category, CLSID_VideoInputDeviceCategory)) return S_FALSE;
        auto devices = ListCaptureDevices();
        // S_FALSE counts as success to SUCCEEDED, so a caller has to test for S_OK or a null
        // *ppEnum. A chosen device that is missing still has an entry, so the list is not empty
        // then.
        if (devices.empty()) return S_FALSE;
        *ppEnum = new MonikerEnumerator(std::move(devices));
        return S_OK;
    }
};

}  // namespace

HRESULT CreateSystemDeviceEnum(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    return HandOut(new SystemDeviceEnum, riid, ppv);
}

}  // namespace media::gst
