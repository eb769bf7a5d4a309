#include "vcl/graphics/Color.h"

#include <cstdint>

#include "vcl/Graphics.h"

namespace {

constexpr std::uint32_t kSystemColorFlag = 0x80000000u;

constexpr TColor Rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// The classic desktop scheme ("Windows Standard" of the 2000/XP era): a warm grey face, white
// highlights, mid-grey shadows, black text. Indices are the low byte of a system colour.
TColor SystemColor(std::uint32_t index) {
    switch (index) {
        case 0x00:
            return Rgb(212, 208, 200);  // scroll bar
        case 0x01:
            return Rgb(58, 110, 165);  // desktop
        case 0x02:
            return Rgb(10, 36, 106);  // active caption
        case 0x04:
            return Rgb(212, 208, 200);  // menu
        case 0x05:
            return Rgb(255, 255, 255);  // window
        case 0x06:
            return Rgb(0, 0, 0);  // window frame
        case 0x07:
            return Rgb(0, 0, 0);  // menu text
        case 0x08:
            return Rgb(0, 0, 0);  // window text
        case 0x09:
            return Rgb(255, 255, 255);  // caption text
        case 0x0D:
            return Rgb(10, 36, 106);  // highlight
        case 0x0E:
            return Rgb(255, 255, 255);  // highlight text
        case 0x0F:
            return Rgb(212, 208, 200);  // button face
        case 0x10:
            return Rgb(128, 128, 128);  // button shadow
        case 0x11:
            return Rgb(128, 128, 128);  // grey text
        case 0x12:
            return Rgb(0, 0, 0);  // button text
        case 0x14:
            return Rgb(255, 255, 255);  // button highlight
        case 0x15:
            return Rgb(64, 64, 64);  // 3-D dark shadow
        case 0x16:
            return Rgb(212, 208, 200);  // 3-D light
        default:
            return clBlack;
    }
}

}  // namespace

TColor ColorToRGB(TColor color) {
    const auto value = static_cast<std::uint32_t>(color);
    if ((value & kSystemColorFlag) != 0) return SystemColor(value & 0xFFu);
    return static_cast<TColor>(value & 0x00FFFFFFu);
}

namespace vcl {

QColor ToQColor(TColor color) {
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

TColor FromQRgb(QRgb rgb) {
    return static_cast<TColor>(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

}  // namespace vcl
