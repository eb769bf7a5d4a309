/*
 * Allocates strings whose length sits just before the first character, and manages variants that
 * may own one. Callers hold a pointer to the characters, so freeing and measuring step back over
 * the 32-bit prefix.
 */
#include "com/Variant.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "com/Utf.h"

// Layout: a 32-bit byte length, then the characters, then a terminating zero character.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    auto* block = static_cast<std::uint32_t*>(
        std::malloc(sizeof(std::uint32_t) + (len + 1) * sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    // Counts bytes without the terminator: three characters store 6.
    block[0] = len * sizeof(OLECHAR);
    auto* chars = reinterpret_cast<OLECHAR*>(block + 1);
    if (text != nullptr)
        std::memcpy(chars, text, len * sizeof(OLECHAR));
    else
        std::memset(chars, 0, len * sizeof(OLECHAR));
    chars[len] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR s) {
    // Recovers the address malloc returned, so s must come from SysAllocStringLen.
    if (s != nullptr) std::free(reinterpret_cast<std::uint32_t*>(s) - 1);
}

UINT SysStringLen(BSTR s) {
    return s == nullptr ? 0 : (reinterpret_cast<std::uint32_t*>(s) - 1)[0] / sizeof(OLECHAR);
}

void VariantInit(VARIANT* v) {
    std::memset(v, 0, sizeof(*v));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
    if (v == nullptr) return E_INVALIDARG;
    // The string must go before the wipe loses its pointer. Clearing again is harmless, as the tag
    // is then VT_EMPTY.
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

namespace com {

BSTR AllocBstr(std::u16string_view text) {
    // Empty text still allocates a string of length 0, unlike a null text in SysAllocString.
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

BSTR AllocBstrFromUtf8(std::string_view utf8) {
    return AllocBstr(Utf8ToUtf16(utf8));
}

}  // namespace com
