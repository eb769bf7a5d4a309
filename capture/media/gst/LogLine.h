#pragma once
// One line on standard error about a device or a setting, with outside text made safe for it.

#include <cstddef>
#include <string>
#include <string_view>

namespace media::gst {

// Outside text (device and input names, settings, driver messages) fit for one log line: bytes
// below 0x20, DEL and bytes that are not valid UTF-8 become \xNN; text longer than maxBytes is cut
// at a character boundary and ends in an ellipsis.
std::string LogSafe(std::string_view text, std::size_t maxBytes = 60);

// Writes "ccdview: <line>" and a newline to standard error, flushed at once. The caller has made
// the outside parts of the line safe with LogSafe.
void LogLine(std::string_view line);

}  // namespace media::gst
