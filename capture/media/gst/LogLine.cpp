/*
 * LogSafe escapes and shortens text one character at a time, and LogLine prints a line exactly as
 * given.
 */
#include "capture/media/gst/LogLine.h"

#include <cstdio>

#include "capture/media/gst/Gst.h"

namespace media::gst {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string LogSafe(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (byte >= 0x80) {
            const gunichar c = g_utf8_get_char_validated(text.data() + i, gssize(text.size() - i));
            if (c != gunichar(-1) && c != gunichar(-2))
                length = std::size_t(g_unichar_to_utf8(c, nullptr));
        }
        // maxBytes counts input bytes, not output: 60 control bytes pass uncut and become 240
        // characters.
        if (i + length > maxBytes) break;
        // A byte from 0x80 up with length 1 failed UTF-8 validation, since valid characters there
        // take at least two bytes.
        if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && length == 1))
            AppendEscaped(out, byte);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    // i stops short of the end only when the limit broke the loop.
    if (i < text.size()) out += "\u2026";
    return out;
}

void LogLine(std::string_view line) {
    std::fprintf(stderr, "ccdview: %.*s\n", int(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace media::gst
