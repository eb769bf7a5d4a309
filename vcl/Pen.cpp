// Pens and fonts: plain settings that canvases and controls read when they draw.
#include "vcl/Graphics.h"

void TPen::Assign(const TPen* source) {
    if (source == nullptr || source == this) return;
    Color = source->Color;
    Width = source->Width;
    Style = source->Style;
}

void TFont::Assign(const TFont* source) {
    if (source == nullptr || source == this) return;
    Name = source->Name;
    Height = source->Height;
    Color = source->Color;
    Charset = source->Charset;
    Style = source->Style;
}
