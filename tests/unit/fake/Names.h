// Short readable names of identifiers and texts, for the fake platform's call log.
#pragma once

#include <string>

#include "com/Guid.h"

namespace fake {
// "IMediaControl", "Video", "RGB24", "VideoInfo", "Preview" …; "null" for GUID_NULL, "?" otherwise.
std::string GuidName(REFGUID guid);
// UTF-8 of a terminated UTF-16 text; "null" for a null pointer.
std::string Text(const char16_t* text);
}  // namespace fake
