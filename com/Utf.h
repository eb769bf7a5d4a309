// Conversions between UTF-8, UTF-16 and code points, with U+FFFD for anything malformed.
#pragma once

#include <string>
#include <string_view>

namespace com {
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Lone surrogates become U+FFFD.
std::u32string Utf16ToCodePoints(std::u16string_view utf16);
}  // namespace com
