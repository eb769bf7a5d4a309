/*
 * Imitates the COM objects of video capture devices, from enumeration to format selection. The
 * enumerator hands out monikers, a moniker leads to a property bag or a capture filter, and the
 * filter leads to a pin whose configuration part lists and sets formats. Objects below the
 * enumerators carry only a device index and look up its description in the shared platform, where
 * chosen formats are also kept. Methods work out their natural status and pass it through Call,
 * whose result, which a test can script, decides whether any output is filled in.
 */
#include "tests/unit/fake/DeviceObjects.h"

#include <algorithm>
#include <cstring>

#include "tests/unit/fake/Names.h"
#include "tests/unit/fake/Platform.h"

namespace fake {

// Maps an interface identifier to the part that implements it; null means that the object does not
// offer it.
PartBase* DevEnum::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_ICreateDevEnum) ? &part_ : nullptr;
}

HRESULT DevEnum::DevEnumPart::CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnum,
                                                    DWORD flags) {
    *ppEnum = nullptr;
    Platform& p = platform();
    // An empty device list is treated like an unknown category: the natural result is S_FALSE with
    // a null enumerator, not an error.
    const bool any = IsEqualGUID(category, CLSID_VideoInputDeviceCategory) && !p.devices.empty();
    const HRESULT hr = Call("CreateClassEnumerator",
                            GuidName(category) + "," + std::to_string(flags), any ? S_OK : S_FALSE);
    // Both conditions are needed, as S_FALSE also passes SUCCEEDED and must not come with an
    // enumerator.
    if (SUCCEEDED(hr) && any)
        p.Make<MonikerEnum>().Primary().HandOut(reinterpret_cast<void**>(ppEnum));
    return hr;
}

PartBase* MonikerEnum::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_IEnumMoniker) ? &part_ : nullptr;
}

// Hands out a device only with S_OK, as S_FALSE means none was left.
HRESULT MonikerEnum::EnumPart::Next(ULONG count, IMoniker** monikers, ULONG* fetched) {
    Platform& p = platform();
    if (fetched != nullptr) *fetched = 0;
    const bool remains = position < static_cast<int>(p.devices.size());
    const HRESULT hr = Call("Next", std::to_string(count), remains ? S_OK : S_FALSE);
    // Hands out at most one moniker, however many were asked for. Any status other than S_OK
    // leaves position alone, so a scripted failure does not skip a device. With two devices,
    // successive calls give index 0, index 1 and then S_FALSE.
    if (hr == S_OK && remains && count >= 1) {
        p.Make<Moniker>(position++).Primary().HandOut(reinterpret_cast<void**>(monikers));
        if (fetched != nullptr) *fetched = 1;
    }
    return hr;
}

// Looks the device up on each call, so later changes to the description are seen. If the list has
// shrunk below the index, at throws instead of reading past the end.
Device& DeviceObject::Description() const {
    return platform().devices.at(static_cast<std::size_t>(index_));
}

PartBase* Moniker::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_IMoniker) ? &part_ : nullptr;
}

HRESULT Moniker::MonikerPart::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    *ppv = nullptr;
    const bool filter = IsEqualGUID(riid, IID_IBaseFilter);
    const HRESULT hr = Call("BindToObject", GuidName(riid), filter ? S_OK : E_NOINTERFACE);
    if (SUCCEEDED(hr) && filter) {
        // The cast is unchecked and relies on this part living inside a Moniker, which is a
        // DeviceObject. The index is passed on, so the new filter describes the same device.
        const int index = static_cast<DeviceObject&>(Owner()).Index();
        platform().Make<CaptureFilter>(index).Primary().HandOut(ppv);
    }
    return hr;
}

HRESULT Moniker::MonikerPart::BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) {
    *ppv = nullptr;
    const bool bag = IsEqualGUID(riid, IID_IPropertyBag);
    const HRESULT hr = Call("BindToStorage", GuidName(riid), bag ? S_OK : E_NOINTERFACE);
    if (SUCCEEDED(hr) && bag) {
        const int index = static_cast<DeviceObject&>(Owner()).Index();
        platform().Make<PropertyBag>(index).Primary().HandOut(ppv);
    }
    return hr;
}

PartBase* PropertyBag::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_IPropertyBag) ? &part_ : nullptr;
}

HRESULT PropertyBag::BagPart::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
    const Device& device = static_cast<DeviceObject&>(Owner()).Description();
    // A string view must not be built from a null pointer, so a null name becomes an empty one,
    // which matches no property.
    const std::u16string_view property = name != nullptr ? name : u"";
    // The last branch is a temporary, so the whole expression yields a copy; binding it to a const
    // reference keeps that copy alive until the method returns.
    const std::optional<std::u16string>& text = property == u"FriendlyName" ? device.friendlyName
                                                : property == u"Description"
                                                    ? device.description
                                                    : std::optional<std::u16string>{};
    const HRESULT hr = Call("Read", Text(name), text.has_value() ? S_OK : E_FAIL);
    // A test can script success for a property the device lacks, so the text is checked again
    // before it is dereferenced.
    if (SUCCEEDED(hr) && text.has_value()) {
        value->vt = VT_BSTR;
        // Allocates a new string for each read; the caller owns it and frees it by clearing the
        // variant.
        value->bstrVal = com::AllocBstr(*text);
    }
    return hr;
}

PartBase* CaptureFilter::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_IBaseFilter) ? &part_ : nullptr;
}

HRESULT CaptureFilter::FilterPart::FindPin(LPCWSTR id, IPin** ppPin) {
    *ppPin = nullptr;
    const auto& owner = static_cast<DeviceObject&>(Owner());
    // Only the identifier 0 names a pin, and only on a device that has a capture pin. A null
    // identifier is tested before the comparison and simply finds nothing.
    const bool found =
        owner.Description().hasCapturePin && id != nullptr && std::u16string_view(id) == u"0";
    const HRESULT hr = Call("FindPin", Text(id), found ? S_OK : VFW_E_NOT_FOUND);
    if (SUCCEEDED(hr) && found) {
        // Each successful call makes a new pin object. Nothing is lost by that, since the chosen
        // format is stored in the platform under the device index.
        platform()
            .Make<CapturePin>(owner.Index())
            .Primary()
            .HandOut(reinterpret_cast<void**>(ppPin));
    }
    return hr;
}

PartBase* CapturePin::Find(REFIID riid) {
    if (IsEqualGUID(riid, IID_IPin)) return &pin_;
    // The same pin offers stream configuration only if its device does, so a query for it can fail
    // on a valid pin.
    if (IsEqualGUID(riid, IID_IAMStreamConfig) && Description().hasStreamConfig) return &config_;
    return nullptr;
}

HRESULT CapturePin::ConfigPart::SetFormat(AM_MEDIA_TYPE* type) {
    const auto& owner = static_cast<DeviceObject&>(Owner());
    // Starts at 0x0, which is what gets logged when the type is null or its format block is
    // missing or too short.
    Capability format{0, 0, type != nullptr ? type->formattype : GUID_NULL,
                      type != nullptr ? type->cbFormat : 0};
    // The block must hold a whole header before it is copied; anything shorter would be read past
    // its end.
    if (type != nullptr && type->pbFormat != nullptr && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER header;
        std::memcpy(&header, type->pbFormat, sizeof(header));
        format.width = header.bmiHeader.biWidth;
        format.height = header.bmiHeader.biHeight;
    }
    const HRESULT hr =
        Call("SetFormat", std::to_string(format.width) + "x" + std::to_string(format.height), S_OK);
    // Recorded only on success, so a refused format leaves the earlier choice in place. A later
    // success for the same device replaces it.
    if (SUCCEEDED(hr)) platform().chosen[owner.Index()] = format;
    return hr;
}

// The size reported here is the number of bytes GetStreamCaps writes to caps, so callers can size
// their buffer from it. On failure neither output is written.
HRESULT CapturePin::ConfigPart::GetNumberOfCapabilities(int* count, int* size) {
    const auto& owner = static_cast<DeviceObject&>(Owner());
    const HRESULT hr = Call("GetNumberOfCapabilities", "", S_OK);
    if (SUCCEEDED(hr)) {
        *count = static_cast<int>(owner.Description().capabilities.size());
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    }
    return hr;
}

HRESULT CapturePin::ConfigPart::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
    *type = nullptr;
    const auto& capabilities = static_cast<DeviceObject&>(Owner()).Description().capabilities;
    const bool exists = index >= 0 && index < static_cast<int>(capabilities.size());
    const HRESULT hr = Call("GetStreamCaps", std::to_string(index), exists ? S_OK : E_INVALIDARG);
    if (SUCCEEDED(hr) && exists) {
        const Capability& c = capabilities[static_cast<std::size_t>(index)];
        // The caller receives ownership of this record, of the format block inside it and of the
        // reference in pUnk, and has to free all three.
        auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        FillMediaType(platform(), *record, c.formattype, c.cbFormat, c.width, c.height);
        *type = record;
        VIDEO_STREAM_CONFIG_CAPS config{};
        config.guid = c.formattype;
        config.InputSize = {c.width, c.height};
        // Equal minimum and maximum mean that each capability offers exactly one size.
        config.MinOutputSize = config.MaxOutputSize = {c.width, c.height};
        std::memcpy(caps, &config, sizeof(config));
    }
    return hr;
}

PartBase* CrossbarObject::Find(REFIID riid) {
    return IsEqualGUID(riid, IID_IAMCrossbar) ? &part_ : nullptr;
}

HRESULT CrossbarObject::CrossbarPart::get_PinCounts(LONG* outputCount, LONG* inputCount) {
    // Dereferenced without a check: a crossbar object may exist only for a device whose
    // description has a crossbar.
    const Crossbar& crossbar = *static_cast<DeviceObject&>(Owner()).Description().crossbar;
    const HRESULT hr = Call("get_PinCounts", "", S_OK);
    if (SUCCEEDED(hr)) {
        *outputCount = static_cast<LONG>(crossbar.outputs.size());
        *inputCount = static_cast<LONG>(crossbar.inputs.size());
    }
    return hr;
}

HRESULT CrossbarObject::CrossbarPart::Route(LONG outputIndex, LONG inputIndex) {
    const Crossbar& crossbar = *static_cast<DeviceObject&>(Owner()).Description().crossbar;
    // Both indexes count from zero within their own list: with one output and three inputs, 0,2 is
    // valid and 1,0 is not. The route is not stored here; the call just reports whether it is
    // valid.
    const bool valid = outputIndex >= 0 &&
                       outputIndex < static_cast<LONG>(crossbar.outputs.size()) &&
                       inputIndex >= 0 && inputIndex < static_cast<LONG>(crossbar.inputs.size());
    return Call("Route", std::to_string(outputIndex) + "," + std::to_string(inputIndex),
                valid ? S_OK : E_INVALIDARG);
}

HRESULT CrossbarObject::CrossbarPart::get_CrossbarPinInfo(BOOL isInput, LONG index,
                                                          LONG* relatedIndex, LONG* physicalType) {
    const Crossbar& crossbar = *static_cast<DeviceObject&>(Owner()).Description().crossbar;
    const std::vector<LONG>& pins = isInput ? crossbar.inputs : crossbar.outputs;
    const bool exists = index >= 0 && index < static_cast<LONG>(pins.size());
    const HRESULT hr =
        Call("get_CrossbarPinInfo", std::to_string(isInput) + "," + std::to_string(index),
             exists ? S_OK : E_INVALIDARG);
    // Pins are reported as unrelated, with -1 as related index, and the physical type comes
    // straight from the list that isInput selected.
    if (SUCCEEDED(hr) && exists) {
        *relatedIndex = -1;
        *physicalType = pins[static_cast<std::size_t>(index)];
    }
    return hr;
}

// Gives out a counted reference, which FillMediaType stores in pUnk; whoever frees the media type
// has to release it.
IUnknown* MediaTypeToken::HandOut() {
    void* unknown = nullptr;
    part_.HandOut(&unknown);
    return static_cast<IUnknown*>(unknown);
}

void FillMediaType(Platform& platform, AM_MEDIA_TYPE& type, const GUID& formattype, ULONG cbFormat,
                   LONG width, LONG height) {
    // Clears without freeing, so the record must not own a format block or an object yet. It also
    // leaves pbFormat null when cbFormat is 0.
    std::memset(&type, 0, sizeof(type));
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_YUY2;
    type.formattype = formattype;
    type.cbFormat = cbFormat;
    // YUY2 takes two bytes per pixel, so 640x480 gives 614400.
    type.lSampleSize = static_cast<ULONG>(width * height * 2);
    if (cbFormat > 0) {
        VIDEOINFOHEADER header{};
        header.rcSource = {0, 0, width, height};
        header.rcTarget = header.rcSource;
        // Counted in units of 100 ns, so a frame lasts about 33.3 ms, or roughly 30 frames a
        // second.
        header.AvgTimePerFrame = 333333;
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 24;
        header.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3);
        // A short block is a truncated header, so that reading it as a whole one shows.
        type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cbFormat));
        std::memset(type.pbFormat, 0, cbFormat);
        // Copies the smaller of the two sizes: a short block gets just the start of the header,
        // and a longer one keeps zeros after it.
        std::memcpy(type.pbFormat, &header, std::min<std::size_t>(cbFormat, sizeof(header)));
    }
    type.pUnk = platform.Make<MediaTypeToken>().HandOut();
}

}  // namespace fake
