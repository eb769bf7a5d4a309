// Text from a driver or a device (names of cards and inputs) made safe for one line on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace media::gst {

// Control bytes, bytes that are not UTF-8, '"' and '\' as \xNN, \" and \\; cut after most bytes of
// the text (never inside a character) with "..." added.
std::string PrintableText(std::string_view text, std::size_t most = 64);

}  // namespace media::gst
