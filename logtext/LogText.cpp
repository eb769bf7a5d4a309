/*
 * Turns outside text into something fit for one log line and writes such lines to standard error.
 * LogSafe walks the text with a strict UTF-8 decoder, copying harmless characters and spelling out
 * the bytes of the rest in hex until its limit is reached. The device functions build their lines
 * from it, while LogLine prints what it is given unchanged.
 */
#include "logtext/LogText.h"

#include <cstdio>

namespace logtext {
namespace {

struct Character {
    char32_t code = 0;
    std::size_t length = 0;  // 0: the byte at the start is not valid UTF-8
};

bool Continues(std::string_view text, std::size_t at, unsigned char low = 0x80,
               unsigned char high = 0xbf) {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// The well-formed UTF-8 sequence at text[at] (Unicode's table 3-7: no overlong form, no surrogate,
// nothing above U+10FFFF), or length 0.
Character Decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // Narrowing the second byte rules out bad values before any code is computed: e0 80 is
        // overlong, ed a0 would start a surrogate, and f4 90 would pass U+10FFFF.
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return {};
    }
    if (!Continues(text, at + 1, low, high)) return {};
    for (std::size_t k = 2; k < length; ++k)
        if (!Continues(text, at + k)) return {};
    // The mask keeps the lead's payload bits: 0x1f for length 2, 0x0f for 3, 0x07 for 4.
    char32_t code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3f);
    return {code, length};
}

// Characters a terminal obeys (C0, DEL, C1) or that reorder or break the line.
bool Escaped(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    constexpr char kHex[] = "0123456789abcdef";
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
}

}  // namespace

std::string LogSafe(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::string piece;
    std::size_t i = 0;
    while (i < text.size()) {
        const Character c = Decode(text, i);
        // An invalid byte is passed over alone, so the loop always advances and decoding tries
        // again at the very next byte.
        const std::size_t length = c.length == 0 ? 1 : c.length;
        piece.clear();
        if (c.length == 0 || Escaped(c.code))
            AppendEscaped(piece, text.substr(i, length));
        else
            piece.append(text.substr(i, length));
        // Checked on the whole piece, so an escape is never split: with 57 bytes out and a limit
        // of 60, a newline's four-byte \x0a ends the loop.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += length;
    }
    // Text remains only after a cut. The ellipsis comes on top of maxBytes, adding 3 bytes in
    // UTF-8.
    if (i < text.size()) out += "\u2026";
    return out;
}

std::string DeviceLabel(std::string_view name, std::string_view path) {
    if (path.empty()) return LogSafe(name) + ": ";
    return LogSafe(name) + " (" + LogSafe(path) + "): ";
}

std::string DeviceLine(std::string_view name, std::string_view path, std::string_view reason) {
    constexpr std::size_t kMaxReasonBytes = 200;
    // Name and path are each cut at LogSafe's default limit, so a long name cannot use up the room
    // of the reason.
    return DeviceLabel(name, path) + LogSafe(reason, kMaxReasonBytes);
}

void LogLine(std::string_view line) {
    // The precision bounds the read, since a view need not end in a zero byte.
    std::fprintf(stderr, "ccdview: %.*s\n", int(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace logtext
