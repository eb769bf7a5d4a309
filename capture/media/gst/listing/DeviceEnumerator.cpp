#include "capture/media/gst/listing/DeviceEnumerator.h"

#include <string_view>

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/Gst.h"
#include "capture/media/gst/filter/CaptureFilter.h"
#include "capture/media/gst/listing/DeviceChoice.h"
#include "capture/media/gst/listing/DeviceList.h"

namespace media::gst {
namespace {

// A device's properties as a moniker's storage: "FriendlyName", "Description" where the device
// has one, and "DevicePath", each a VT_BSTR.
class PropertyBag final : public ComObject<IPropertyBag> {
  public:
    explicit PropertyBag(DeviceProperties properties) : properties_(std::move(properties)) {}

    // E_INVALIDARG for a property the device lacks; value is left untouched then.
    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        const std::u16string_view key(name);
        const std::string* text = nullptr;
        if (key == u"FriendlyName") text = &properties_.friendlyName;
        if (key == u"DevicePath") text = &properties_.devicePath;
        if (key == u"Description" && properties_.description) text = &*properties_.description;
        if (text == nullptr) return E_INVALIDARG;

        BSTR bstr = com::AllocBstrFromUtf8(*text);
        if (bstr == nullptr) return E_OUTOFMEMORY;
        VariantClear(value);
        value->vt = VT_BSTR;
        value->bstrVal = bstr;
        return S_OK;
    }

  private:
    DeviceProperties properties_;
};

// One listed device: binds to a new capture filter of the device each time, or to its
// property bag.
class DeviceMoniker final : public ComObject<IMoniker> {
  public:
    explicit DeviceMoniker(CaptureDevicePtr device) : device_(std::move(device)) {}

    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        return HandOut(new CaptureFilter(device_), riid, ppv);
    }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        return HandOut(new PropertyBag(device_->Properties()), riid, ppv);
    }

  private:
    CaptureDevicePtr device_;
};

// Walks a fixed list of devices, handing out one moniker per device.
class MonikerEnumerator final : public ComObject<IEnumMoniker> {
  public:
    explicit MonikerEnumerator(std::vector<CaptureDevicePtr> devices)
        : devices_(std::move(devices)) {}

    // Up to count new monikers; S_OK when count were handed out, S_FALSE when the list ran out.
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        if (fetched != nullptr) *fetched = 0;
        if (monikers == nullptr && count > 0) return E_POINTER;
        ULONG handed = 0;
        while (handed < count && next_ < devices_.size()) {
            monikers[handed] = new DeviceMoniker(devices_[next_++]);  // its one reference goes out
            ++handed;
        }
        if (fetched != nullptr) *fetched = handed;
        return handed == count ? S_OK : S_FALSE;
    }

  private:
    std::vector<CaptureDevicePtr> devices_;
    size_t next_ = 0;
};

class SystemDeviceEnum final : public ComObject<ICreateDevEnum> {
  public:
    explicit SystemDeviceEnum(std::string chosen) : chosen_(std::move(chosen)) {}

    // The devices are listed now, so each enumeration sees the current test cameras and devices.
    HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum, DWORD) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        if (!IsEqualGUID(category, CLSID_VideoInputDeviceCategory)) return S_FALSE;
        auto devices = PutDeviceFirst(ListCaptureDevices(), chosen_);
        if (devices.empty()) return S_FALSE;
        *ppEnum = new MonikerEnumerator(std::move(devices));
        return S_OK;
    }

  private:
    const std::string chosen_;
};

}  // namespace

HRESULT CreateSystemDeviceEnum(std::string chosen, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    return HandOut(new SystemDeviceEnum(std::move(chosen)), riid, ppv);
}

}  // namespace media::gst
