// The Qt font that shows a class-library font.
#pragma once

#include <QFont>

class TFont;

namespace vcl {

// Family Name first, then sans-serif families that exist here (Hangul included); a negative
// Height is the character height in pixels, a positive one the cell height.
QFont ToQFont(const TFont& font);

}  // namespace vcl
