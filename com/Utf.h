// Conversions between UTF-8, UTF-16 and code points, with U+FFFD for anything malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace com {
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Lone surrogates become U+FFFD.
std::u32string Utf16ToCodePoints(std::u16string_view utf16);
// The code point that starts at utf16[i] (a surrogate pair read as one), with i moved past it;
// none for a lone surrogate. i < utf16.size().
std::optional<char32_t> NextCodePoint(std::u16string_view utf16, std::size_t& i);
}  // namespace com
