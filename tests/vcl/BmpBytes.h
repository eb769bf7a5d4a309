// Device-independent bitmap files built byte by byte, for the readers' tests.
#pragma once

#include <QRgb>
#include <functional>
#include <vector>

namespace vcltest {

enum class DibHeader { Core, Info };

// A 24-bit BMP file of width x height; pixel(x, y) gives each pixel, y = 0 the top row. Rows are
// stored bottom-up unless topDown (which only the info header can say).
std::vector<unsigned char> Bmp24(DibHeader header, int width, int height,
                                 const std::function<QRgb(int x, int y)>& pixel,
                                 bool topDown = false);

}  // namespace vcltest
