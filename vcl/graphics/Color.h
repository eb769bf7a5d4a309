// Conversions between the class library's colours and Qt's.
#pragma once

#include <QColor>
#include <QRgb>

#include "vcl/Types.h"

namespace vcl {

QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);

}  // namespace vcl
