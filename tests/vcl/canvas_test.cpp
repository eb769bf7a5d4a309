// Lines on a canvas, pixel by pixel: the end point is not drawn, dotted pens draw three pixels on
// and three in the brush colour, and a canvas that borrows a handle draws on the owner's pixels.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "vcl/DeviceContext.h"
#include "vcl/Graphics.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Side of the square test bitmap, so valid coordinates run from 0 to 15. ClippedAtTheEdge counts
// on it: its line asks for x = 13 to 19, and only 13, 14 and 15 land on the surface.
constexpr int kSize = 16;

// Nothing is filled in here: the tests rely on pixels being white once the size is set, because
// Inked counts whatever is not white as drawn. The caller owns the bitmap, and the canvas got from
// it draws into its pixels.
std::unique_ptr<TBitmap> WhiteBitmap() {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(kSize);
    bitmap->SetHeight(kSize);
    return bitmap;
}

// Every pixel of the bitmap that is not white.
Pixels Inked(TBitmap& bitmap) {
    Pixels inked;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            if (bitmap.GetCanvas()->Pixel(x, y) != clWhite) inked.insert({x, y});
    return inked;
}

// The expected pixels are a set, so a case says which pixels are covered but not in which order
// they are drawn.
struct LineCase {
    const char* name;
    int x0, y0, x1, y1;
    Pixels expected;
};

// The sloped cases fix the rounding. ShallowSlope rises 2 over 6, so y is x / 3 rounded: x = 1
// gives 0, x = 2 gives 1, x = 5 gives 2. SteepSlope steps along y with x = 3 + y / 4, and the tie
// at y = 2 (3.5) goes to 4.
const LineCase kLines[] = {
    {"Horizontal", 2, 5, 8, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
    {"HorizontalLeftwards", 8, 5, 3, 5, {{8, 5}, {7, 5}, {6, 5}, {5, 5}, {4, 5}}},
    {"Vertical", 4, 1, 4, 6, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
    {"VerticalUpwards", 4, 6, 4, 3, {{4, 6}, {4, 5}, {4, 4}}},
    {"Diagonal", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    {"AntiDiagonal", 6, 1, 1, 6, {{6, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}}},
    {"ShallowSlope", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
    {"SteepSlope", 3, 0, 4, 4, {{3, 0}, {3, 1}, {4, 2}, {4, 3}}},
    {"OnePixel", 7, 7, 8, 7, {{7, 7}}},
    {"EmptyLine", 7, 7, 7, 7, {}},
    {"ClippedAtTheEdge", 13, 2, 20, 2, {{13, 2}, {14, 2}, {15, 2}}},
    {"FromOutside", -3, 9, 2, 9, {{0, 9}, {1, 9}}},
};

class SolidLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SolidLine, DrawsFromThePenPositionUpToTheEndPoint) {
    const LineCase& c = GetParam();
    auto bitmap = WhiteBitmap();
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->GetPen()->Color = clRed;
    canvas->MoveTo(c.x0, c.y0);
    canvas->LineTo(c.x1, c.y1);
    EXPECT_EQ(Inked(*bitmap), c.expected);
    // Inked only tells white from not white, so the pen's colour needs this second check.
    for (const auto& [x, y] : c.expected) EXPECT_EQ(canvas->Pixel(x, y), clRed) << x << "," << y;
}

// The case name becomes the test's suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Lines, SolidLine, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The corner (4, 1) is the end point of the first line, which leaves it out, and the start of the
// second, which draws it. Only the last end point, (4, 3), stays white.
TEST(Canvas, LinesContinueFromTheLastEndPoint) {
    auto bitmap = WhiteBitmap();
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->MoveTo(1, 1);
    canvas->LineTo(4, 1);
    canvas->LineTo(4, 3);
    EXPECT_EQ(Inked(*bitmap), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}}));
}

TEST(Canvas, DottedPenDrawsThreeOnThreeOffWithTheGapsInTheBrushColour) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(40);
    bitmap->SetHeight(40);
    TCanvas* canvas = bitmap->GetCanvas();
    // A black line beneath shows that the gaps are painted, not skipped.
    canvas->GetPen()->Color = clBlack;
    canvas->MoveTo(0, 10);
    canvas->LineTo(40, 10);
    canvas->MoveTo(10, 0);
    canvas->LineTo(10, 40);

    TPen pen;
    pen.Style = psDot;
    pen.Color = clRed;
    canvas->SetPen(&pen);
    // The brush has not been touched yet, so the gaps of this line come out in its initial white.
    canvas->MoveTo(0, 10);
    canvas->LineTo(31, 10);
    // Changed between the two lines: the gaps already painted stay white, and those of the
    // vertical line turn yellow.
    canvas->GetBrush()->Color = clYellow;
    canvas->MoveTo(10, 0);
    canvas->LineTo(10, 29);

    for (int x = 0; x < 31; ++x) {
        // The vertical line is at y = 10 here, and 10 % 6 = 4 is a gap, so the pixel is yellow
        // instead of the white expected below.
        if (x == 10) continue;  // where the vertical line crossed later
        // Positions 0 to 2 of each six are pen and 3 to 5 are gap; the last pixel drawn, x = 30,
        // starts a new dash.
        EXPECT_EQ(canvas->Pixel(x, 10), x % 6 < 3 ? clRed : clWhite) << "x=" << x;
    }
    EXPECT_EQ(canvas->Pixel(31, 10), clBlack);  // the end point keeps what was there
    for (int y = 0; y < 29; ++y)
        EXPECT_EQ(canvas->Pixel(10, y), y % 6 < 3 ? clRed : clYellow) << "y=" << y;
    EXPECT_EQ(canvas->Pixel(10, 29), clBlack);
}

TEST(Canvas, EachLineStartsItsPatternAfresh) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(20);
    bitmap->SetHeight(2);
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->GetPen()->Style = psDot;
    canvas->GetBrush()->Color = clBlue;
    canvas->MoveTo(0, 0);
    canvas->LineTo(4, 0);   // on on on off
    canvas->LineTo(12, 0);  // from x = 4: on on on off off off on on
    // If the second line carried on the first one's pattern, x = 4 and x = 5 would still be gap
    // and therefore blue.
    const TColor expected[] = {clBlack, clBlack, clBlack, clBlue, clBlack, clBlack,
                               clBlack, clBlue,  clBlue,  clBlue, clBlack, clBlack};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas->Pixel(x, 0), expected[x]) << "x=" << x;
}

TEST(Canvas, ClearPenDrawsNothingButMovesThePen) {
    auto bitmap = WhiteBitmap();
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->GetPen()->Style = psClear;
    canvas->MoveTo(0, 0);
    canvas->LineTo(5, 5);
    canvas->GetPen()->Style = psSolid;
    // Starts at (5, 5) only because the invisible line moved the pen there; otherwise ink would
    // run from (0, 0).
    canvas->LineTo(8, 5);
    EXPECT_EQ(Inked(*bitmap), (Pixels{{5, 5}, {6, 5}, {7, 5}}));
}

TEST(Canvas, AWidePenCoversItsWidthAcrossTheLine) {
    auto bitmap = WhiteBitmap();
    TCanvas* canvas = bitmap->GetCanvas();
    canvas->GetPen()->Width = 3;
    canvas->MoveTo(3, 8);
    canvas->LineTo(12, 8);
    // Three rows centred on y = 8. The check is made at x = 7, well inside the line, so it does
    // not depend on how the ends are shaped.
    for (int y = 7; y <= 9; ++y) EXPECT_EQ(canvas->Pixel(7, y), clBlack) << "y=" << y;
    EXPECT_EQ(canvas->Pixel(7, 5), clWhite);
    EXPECT_EQ(canvas->Pixel(7, 11), clWhite);
}

TEST(Canvas, ABorrowedHandleDrawsOnTheOwnersPixelsAndOutlivesTheBorrower) {
    auto bitmap = WhiteBitmap();
    int changes = 0;
    bitmap->SetOnChange([&] { ++changes; });
    const HDC handle = bitmap->GetCanvas()->GetHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(vcl::SurfaceFromHandle(handle), &bitmap->GetSurface());

    auto borrower = std::make_unique<TCanvas>();
    EXPECT_EQ(borrower->GetHandle(), 0u);
    borrower->SetHandle(handle);
    borrower->GetPen()->Color = clGreen;
    borrower->MoveTo(2, 2);
    borrower->LineTo(2, 4);
    // Destroyed before the checks, which then show that the handle still belongs to the bitmap.
    borrower.reset();

    EXPECT_EQ(bitmap->GetCanvas()->GetHandle(), handle);
    EXPECT_EQ(vcl::SurfaceFromHandle(handle), &bitmap->GetSurface());
    EXPECT_EQ(bitmap->GetCanvas()->Pixel(2, 3), clGreen);
    EXPECT_EQ(Inked(*bitmap), (Pixels{{2, 2}, {2, 3}}));
    // The single LineTo through the borrowed handle reached the owner's OnChange; moving the pen
    // and destroying the borrower added nothing.
    EXPECT_EQ(changes, 1);
}

TEST(Canvas, AHandleWhoseBitmapIsGoneDrawsNowhere) {
    TCanvas canvas;
    {
        auto bitmap = WhiteBitmap();
        canvas.SetHandle(bitmap->GetCanvas()->GetHandle());
    }
    // The canvas was given a handle but no share in the bitmap's life, so after the inner scope
    // there is no surface to find.
    EXPECT_EQ(vcl::SurfaceFromHandle(canvas.GetHandle()), nullptr);
    canvas.MoveTo(0, 0);
    canvas.LineTo(5, 5);  // no surface: nothing happens
    EXPECT_EQ(canvas.Pixel(1, 1), clBlack);
}

// Black is also what a drawn pixel may hold, so a black reading does not prove that a point is on
// the surface. Inked stays within the bitmap's bounds for this reason.
TEST(Canvas, PixelsOutsideTheSurfaceReadAsBlack) {
    auto bitmap = WhiteBitmap();
    EXPECT_EQ(bitmap->GetCanvas()->Pixel(0, 0), clWhite);
    EXPECT_EQ(bitmap->GetCanvas()->Pixel(-1, 0), clBlack);
    EXPECT_EQ(bitmap->GetCanvas()->Pixel(0, kSize), clBlack);
}

TEST(Colors, SystemColoursResolveToTheClassicScheme) {
    // The lowest byte is red, so this is red 0xD4, green 0xD0 and blue 0xC8.
    EXPECT_EQ(ColorToRGB(clBtnFace), static_cast<TColor>(0xC8D0D4));
    EXPECT_EQ(ColorToRGB(clBtnShadow), clGray);
    EXPECT_EQ(ColorToRGB(clBtnHighlight), clWhite);
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
}

}  // namespace
