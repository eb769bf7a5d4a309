/*
 * Checks a BMP's signature and header size and reads its bit count without decoding pixels.
 * Numbers are built byte by byte, so alignment and host byte order do not matter.
 */
#include "vcl/graphics/Dib.h"

#include <cstdint>

namespace vcl {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

std::uint32_t ReadLittleEndian(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first: 18 00 gives 0x00, then 0x0018, which is 24.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

std::optional<int> DibBitsPerPixel(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The 26 bytes required here cover the core header's bit count, at file offsets 24 and 25.
    if (bytes == nullptr || size < kFileHeaderSize + kCoreHeaderSize) return std::nullopt;
    if (bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const unsigned char* header = bytes + kFileHeaderSize;
    const std::uint32_t headerSize = ReadLittleEndian(header, 4);
    if (headerSize == kCoreHeaderSize)  // width, height (16 bits each), planes, bit count
        return static_cast<int>(ReadLittleEndian(header + 10, 2));
    if (headerSize >= kInfoHeaderSize && size >= kFileHeaderSize + kInfoHeaderSize)
        return static_cast<int>(ReadLittleEndian(header + 14, 2));
    return std::nullopt;
}

}  // namespace vcl
