/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a decoder reads a unit or
 * sequence and moves the index past it, then an appender writes the code point in the other form.
 * Malformed input never stops a conversion; it turns into U+FFFD and decoding resumes at the new
 * index.
 */
#include "com/Utf.h"

namespace com {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The 20 bits left are split into two halves of 10: U+1F600 gives 0xF600, hence 0xD83D and
        // 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed input yields U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t c = 0;
    // Smallest code point that needs this length; anything below it is an overlong form.
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it is read next as a lead: E2 82 41 gives one
        // U+FFFD, then "A".
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    // Here the whole sequence has been consumed, so the overlong C0 80 gives a single U+FFFD.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

}  // namespace

std::optional<char32_t> NextCodePoint(std::u16string_view utf16, std::size_t& i) {
    const char32_t u = utf16[i++];
    // The second unit is taken only when it completes a pair; otherwise it stays for the next
    // call, and a high surrogate before "A" loses only itself.
    if (u >= 0xD800 && u <= 0xDBFF && i < utf16.size() && utf16[i] >= 0xDC00 && utf16[i] <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (utf16[i++] - 0xDC00);
    if (u >= 0xD800 && u <= 0xDFFF) return std::nullopt;
    return u;
}

std::u32string Utf16ToCodePoints(std::u16string_view utf16) {
    std::u32string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size();)
        out += NextCodePoint(utf16, i).value_or(kReplacement);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, i));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // Enough for the worst case: one unit gives at most 3 bytes, and a pair gives 4 for its two
    // units.
    out.reserve(utf16.size() * 3);
    for (char32_t c : Utf16ToCodePoints(utf16)) AppendUtf8(out, c);
    return out;
}

}  // namespace com
