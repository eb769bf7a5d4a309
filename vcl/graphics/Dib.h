// Recognises device-independent bitmap files before Qt's reader decodes them.
#pragma once

#include <cstddef>
#include <optional>

namespace vcl {

// The bits per pixel of a BMP file with a core (12-byte) or an info (40 bytes or more) header, or
// nothing when the data is not such a file.
std::optional<int> DibBitsPerPixel(const void* data, std::size_t size);

}  // namespace vcl
