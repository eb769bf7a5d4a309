/*
 * Copies text one character at a time, taking a well-formed UTF-8 sequence whole and escaping a
 * byte that belongs to none. MultiByteLength decides which of the two applies, so a broken
 * sequence costs one byte and reading resumes at the next. The limit counts bytes of the input,
 * not of the longer escaped output.
 */
#include "capture/media/gst/devices/PrintableText.h"

#include <cstdio>

namespace media::gst {
namespace {

// The length of the well-formed UTF-8 character of two bytes or more at the start of text, or 0.
std::size_t MultiByteLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, which keeps byte(1) and the loop below inside the text when a
    // sequence is cut short.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t most) {
    std::string out;
    std::size_t taken = 0;
    while (taken < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[taken]);
        const std::size_t character = c >= 0x80 ? MultiByteLength(text.substr(taken)) : 0;
        const std::size_t step = character > 0 ? character : 1;
        // With most at 64 and 63 bytes taken, a two-byte character would reach 65, so it is left
        // out and the dots follow.
        if (taken + step > most) break;
        if (character > 0) {
            out.append(text.substr(taken, character));
        } else if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(char(c));
        } else if (c < 0x20 || c >= 0x7F) {
            // Backslash, x, two digits and the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out.append(escaped);
        } else {
            out.push_back(char(c));
        }
        taken += step;
    }
    if (taken < text.size()) out.append("...");
    return out;
}

}  // namespace media::gst
