/*
 * Builds a 24-bit BMP in memory in file order: the 14-byte file header, a core or info header,
 * then the pixel rows. The sizes are worked out before anything is written, because the file
 * header at the front already holds the total size and the offset of the pixels.
 */
#include "tests/vcl/BmpBytes.h"

#include <cstdint>

namespace vcltest {
namespace {

// Appends the low bytes of value, least significant first, whatever the host's byte order: 40 in 4
// bytes gives 40, 0, 0, 0.
void Put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

std::vector<unsigned char> Bmp24(DibHeader header, int width, int height,
                                 const std::function<QRgb(int, int)>& pixel, bool topDown) {
    const std::uint32_t headerSize = header == DibHeader::Core ? 12 : 40;
    // Rows are padded to a multiple of 4 bytes: width 3 needs 9 and takes 12, width 5 needs 15 and
    // takes 16.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t offset = 14 + headerSize;
    const std::uint32_t fileSize = offset + static_cast<std::uint32_t>(rowBytes * height);

    std::vector<unsigned char> out{'B', 'M'};
    Put(out, fileSize, 4);
    Put(out, 0, 4);  // reserved
    Put(out, offset, 4);
    Put(out, headerSize, 4);
    if (header == DibHeader::Core) {
        Put(out, static_cast<std::uint32_t>(width), 2);
        Put(out, static_cast<std::uint32_t>(height), 2);
        Put(out, 1, 2);   // planes
        Put(out, 24, 2);  // bits per pixel
    } else {
        Put(out, static_cast<std::uint32_t>(width), 4);
        // A negative height tells the reader that the top row comes first.
        Put(out, static_cast<std::uint32_t>(topDown ? -height : height), 4);
        Put(out, 1, 2);
        Put(out, 24, 2);
        Put(out, 0, 4);  // no compression
        Put(out, static_cast<std::uint32_t>(rowBytes * height), 4);
        Put(out, 2835, 4);  // 72 dots per inch, both ways
        Put(out, 2835, 4);
        Put(out, 0, 4);  // colours used
        Put(out, 0, 4);  // important colours
    }
    for (int row = 0; row < height; ++row) {
        // Bottom-up with height 3, stored row 0 is y = 2.
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixel(x, y);
            out.push_back(static_cast<unsigned char>(qBlue(c)));
            out.push_back(static_cast<unsigned char>(qGreen(c)));
            out.push_back(static_cast<unsigned char>(qRed(c)));
        }
        for (int pad = width * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace vcltest
