/*
 * Looks a property up by its exact name and hands its text out as a newly allocated BSTR that the
 * caller's VARIANT then owns.
 */
#include "capture/media/gst/devices/PropertyBag.h"

#include <string_view>

namespace media::gst {

HRESULT PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
    if (name == nullptr || value == nullptr) return E_POINTER;
    const std::u16string_view key(name);
    const std::string* text = nullptr;
    if (key == u"FriendlyName") text = &properties_.friendlyName;
    if (key == u"DevicePath") text = &properties_.devicePath;
    if (key == u"Description" && properties_.description) text = &*properties_.description;
    if (text == nullptr) return E_INVALIDARG;

    // Allocated before value is cleared, so running out of memory leaves value as it was.
    BSTR bstr = com::AllocBstrFromUtf8(*text);
    if (bstr == nullptr) return E_OUTOFMEMORY;
    // VariantClear reads the old type, so value must be initialised on entry.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = bstr;
    return S_OK;
}

}  // namespace media::gst
