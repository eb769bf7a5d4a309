// Length-prefixed UTF-16 strings (BSTR) and the tagged VARIANT value.
#pragma once

#include <string_view>

#include "com/Types.h"

using BSTR = OLECHAR*;
using VARTYPE = std::uint16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;

// A null text gives a null BSTR.
BSTR SysAllocString(const OLECHAR* text);
// Copies len characters (text may be null: the string is zero-filled).
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
void SysFreeString(BSTR s);  // null is allowed
UINT SysStringLen(BSTR s);   // 0 for null

struct VARIANT {
    VARTYPE vt;
    std::uint16_t reserved1, reserved2, reserved3;
    union {
        LONG lVal;
        BSTR bstrVal;
        LONGLONG llVal;
    };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);

namespace com {
// A BSTR made from UTF-16 text (embedded characters kept).
BSTR AllocBstr(std::u16string_view text);
// A BSTR made from UTF-8 text; invalid sequences become U+FFFD.
BSTR AllocBstrFromUtf8(std::string_view utf8);
}  // namespace com
