// One line on standard error, with outside text (device and input names, settings, environment
// variables, driver and Qt messages) made safe for a terminal first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logtext {

// Outside text fit for one log line. Printed as it is: valid UTF-8 but for the characters a
// terminal would obey or that would reorder or break the line. Each byte of those is written
// \xNN (two lower-case hex digits), a character's bytes all so:
//   - bytes that are not valid UTF-8 (stray, truncated, overlong, surrogates, above U+10FFFF);
//   - C0 controls U+0000-U+001F and DEL U+007F (a newline is \x0a);
//   - C1 controls U+0080-U+009F (U+009B CSI is \xc2\x9b);
//   - bidi embeddings and overrides U+202A-U+202E and isolates U+2066-U+2069;
//   - the line and paragraph separators U+2028 and U+2029.
// The result holds at most maxBytes bytes of that text, cut before the first character (or escaped
// character) that does not fit whole, and then ends in an ellipsis (U+2026).
std::string LogSafe(std::string_view text, std::size_t maxBytes = 60);

// The start of a line about a device: "<name> (<path>): ", or "<name>: " with no path, both made
// safe with LogSafe.
std::string DeviceLabel(std::string_view name, std::string_view path);

// A line about a device (without "ccdview: "): DeviceLabel, then reason made safe with LogSafe
// and cut at 200 bytes. What a device's failed opening says, and the listing of the command line
// says the same.
std::string DeviceLine(std::string_view name, std::string_view path, std::string_view reason);

// Writes "ccdview: <line>" and a newline to standard error, flushed at once. The caller has made
// the outside parts of the line safe with LogSafe.
void LogLine(std::string_view line);

}  // namespace logtext
