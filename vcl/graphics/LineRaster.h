// Pixel-exact lines for width-1 pens, in the classic raster rule: from the start point up to, not
// including, the end point.
#pragma once

#include <functional>
#include <span>

#include "vcl/Types.h"

namespace vcl {

// The on/off run lengths of a cosmetic pen style, starting with an "on" run; empty for a solid
// line.
std::span<const int> DashPattern(TPenStyle style);

// Calls plot(x, y, on) for each pixel from (x0, y0) up to, not including, (x1, y1). `on` follows
// the pattern from the line's first pixel (always true for an empty pattern).
void RasterizeLine(int x0, int y0, int x1, int y1, std::span<const int> pattern,
                   const std::function<void(int x, int y, bool on)>& plot);

}  // namespace vcl
