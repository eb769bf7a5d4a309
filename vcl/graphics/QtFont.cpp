#include "vcl/graphics/QtFont.h"

#include <QStringList>
#include <cmath>

#include "vcl/Graphics.h"

namespace vcl {

QFont ToQFont(const TFont& font) {
    QFont f;
    f.setFamilies(QStringList{QString::fromStdString(font.Name), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("NanumGothic"), QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        // A cell height includes the internal leading, about a fifth of it for these faces.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Height * 0.8))));
    } else {
        f.setPixelSize(11);
    }
    f.setBold((font.Style & fsBold) != 0);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    return f;
}

}  // namespace vcl
