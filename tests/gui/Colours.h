// The colours the window tests look for in what is shown, with the margin a grab's conversions
// (the scaler's YUV, the display's depth) leave.
#pragma once

#include <QColor>
#include <cstdlib>

#include "vcl/Types.h"

namespace colours {

// The test cameras' plain pictures.
inline bool IsRed(const QColor& c) {
    return c.red() > 190 && c.green() < 70 && c.blue() < 70;
}
inline bool IsBlue(const QColor& c) {
    return c.blue() > 190 && c.red() < 70 && c.green() < 70;
}
// A panel with no picture, and a video window with none to show.
inline bool IsWhite(const QColor& c) {
    return c.red() > 235 && c.green() > 235 && c.blue() > 235;
}
inline bool IsBlack(const QColor& c) {
    return c.red() < 20 && c.green() < 20 && c.blue() < 20;
}
// Near a colour of the class library's (0x00BBGGRR), as the window's pens and brushes draw it.
inline bool IsNear(const QColor& c, TColor colour) {
    const int bgr = colour;
    return std::abs(c.red() - (bgr & 0xff)) < 50 &&
           std::abs(c.green() - ((bgr >> 8) & 0xff)) < 50 &&
           std::abs(c.blue() - ((bgr >> 16) & 0xff)) < 50;
}

}  // namespace colours
