// Bitmaps read from DIB files (core and info headers, both row orders), their sizes and formats,
// pictures that make a bitmap when asked, and images whose canvas needs pixels.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>

#include "tests/vcl/BmpBytes.h"
#include "vcl/DeviceContext.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace {

using vcltest::Bmp24;
using vcltest::DibHeader;

// A pattern in which every pixel differs, so a flipped or shifted row shows.
QRgb Pattern(int x, int y) {
    // Red gives the column and green the row, so a wrong pixel tells where it came from. In the
    // sizes used here each channel stays within 0 to 255: the lowest blue is 200 - 120 - 40 = 40,
    // at (4, 2).
    return qRgb(40 * x + 10, 60 * y + 5, 200 - 30 * x - 20 * y);
}

// The same pixel in TColor's byte order, red lowest and blue highest, the reverse of QRgb.
// Pattern(1, 0) is red 50, green 5, blue 170, which gives 0xAA0532.
TColor PatternColor(int x, int y) {
    const QRgb c = Pattern(x, y);
    return static_cast<TColor>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

struct DibCase {
    const char* name;
    DibHeader header;
    bool topDown;
    int width, height;
};

// BMP rows are padded to a multiple of four bytes. At 24 bits a width of 3 takes 9 bytes and is
// padded to 12, and 5 takes 15 and is padded to 16, while 4 fills its 12 exactly. So both padded
// and unpadded rows are read.
const DibCase kDibs[] = {
    {"CoreHeaderBottomUp", DibHeader::Core, false, 3, 2},
    {"CoreHeaderOddWidth", DibHeader::Core, false, 5, 3},
    {"InfoHeaderBottomUp", DibHeader::Info, false, 4, 3},
    {"InfoHeaderTopDown", DibHeader::Info, true, 3, 4},
};

class DibFile : public ::testing::TestWithParam<DibCase> {};

// Pattern counts y from the top whatever the file's row order, so the same expectation holds for
// both. A reader that ignored the order would show row 0 at the bottom.
TEST_P(DibFile, LoadsEveryPixelInPlace) {
    const DibCase& c = GetParam();
    const auto bytes = Bmp24(c.header, c.width, c.height, Pattern, c.topDown);
    TBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(bitmap.GetWidth(), c.width);
    EXPECT_EQ(bitmap.GetHeight(), c.height);
    EXPECT_EQ(bitmap.GetPixelFormat(), pf24bit);
    EXPECT_FALSE(bitmap.GetEmpty());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(bitmap.GetCanvas()->Pixel(x, y), PatternColor(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Headers, DibFile, ::testing::ValuesIn(kDibs),
                         [](const auto& info) { return std::string(info.param.name); });

// Each failed load must leave both the size and the pixels as they were, so the bitmap starts with
// a size (2 x 2) that none of the files has.
TEST(Bitmap, DataThatIsNoDibLeavesTheBitmapUnchanged) {
    TBitmap bitmap;
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    auto good = Bmp24(DibHeader::Core, 3, 2, Pattern);
    auto notBm = good;
    notBm[0] = 'X';
    auto oddHeader = good;
    // Byte 14 follows the 14-byte file header and is the low byte of the bitmap header's size, 12
    // in a core header.
    oddHeader[14] = 20;  // a header size no DIB has
    // Twenty bytes hold the file header and only 6 of the core header's 12.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + 20);
    for (const auto* data : {&notBm, &oddHeader, &truncated}) {
        EXPECT_FALSE(bitmap.LoadFromMemory(data->data(), data->size()));
        EXPECT_EQ(bitmap.GetWidth(), 2);
        EXPECT_EQ(bitmap.GetCanvas()->Pixel(1, 1), clWhite);
    }
    EXPECT_FALSE(bitmap.LoadFromFile("/nonexistent/picture.bmp"));
    // A path starting with ":/" names a Qt resource built into the program. This load succeeds on
    // the bitmap that refused the others, and replaces its size.
    EXPECT_TRUE(bitmap.LoadFromFile(":/layouts/core24.bmp"));
    EXPECT_EQ(bitmap.GetWidth(), 4);
}

TEST(Bitmap, ResizingKeepsThePixelsBothSizesShareAndWhitensTheRest) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.GetEmpty());
    bitmap.SetWidth(4);
    EXPECT_TRUE(bitmap.GetEmpty());  // no height yet
    bitmap.SetHeight(3);
    EXPECT_FALSE(bitmap.GetEmpty());
    EXPECT_EQ(bitmap.Image().size(), QSize(4, 3));
    EXPECT_EQ(bitmap.GetCanvas()->Pixel(3, 2), clWhite);

    // One bitmap goes through all the formats. Each turn ends with width 0, which drops the
    // pixels, so the next turn starts on white ones and not on the last red line.
    for (TPixelFormat format : {pfDevice, pf24bit, pf32bit, pf16bit}) {
        SCOPED_TRACE(format);
        bitmap.SetPixelFormat(format);
        bitmap.SetWidth(4);
        bitmap.SetHeight(3);
        // This canvas pointer is used through the size and format changes below, so the bitmap
        // must keep the same canvas object when its pixels are replaced.
        TCanvas* canvas = bitmap.GetCanvas();
        canvas->GetPen()->Color = clRed;
        canvas->MoveTo(0, 1);
        // LineTo leaves out its end point, so the line covers x = 0 to 3 of row 1. Going from 4 x
        // 3 to 6 x 2 keeps that row: x = 3 stays red, and x = 4 is new and white.
        canvas->LineTo(4, 1);
        bitmap.SetWidth(6);
        bitmap.SetHeight(2);
        EXPECT_EQ(canvas->Pixel(3, 1), clRed);
        EXPECT_EQ(canvas->Pixel(4, 1), clWhite);
        EXPECT_EQ(canvas->Pixel(0, 0), clWhite);
        // Picks a format that differs from the current one, so that the pixels really are
        // converted: pf24bit goes to pf32bit, the three others to pf24bit.
        bitmap.SetPixelFormat(format == pf24bit ? pf32bit : pf24bit);
        EXPECT_EQ(canvas->Pixel(0, 1), clRed);  // a change of format keeps the pixels
        bitmap.SetPixelFormat(format);
        bitmap.SetWidth(0);
        EXPECT_TRUE(bitmap.GetEmpty());
    }
}

// The camera's frame bitmap is made and never drawn on nor shown: its pixels cost no memory until
// they are first asked for, and are then white, in the bitmap's size and format.
TEST(Bitmap, NewPixelsAreMadeWhenFirstDrawnOrRead) {
    TBitmap drawn, read, copy;
    for (TBitmap* bitmap : {&drawn, &read}) {
        bitmap->SetPixelFormat(pf24bit);
        bitmap->SetWidth(640);
        bitmap->SetHeight(480);
        bitmap->SetWidth(8);  // a new size and format of pixels not made yet: still none made
        bitmap->SetPixelFormat(pf32bit);
        EXPECT_TRUE(bitmap->GetSurface().Blank());
    }
    // Copying a bitmap whose pixels are not made yet must not make them, in the source or in the
    // copy. The copy takes over the size and format alone.
    copy.Assign(&read);
    EXPECT_TRUE(copy.GetSurface().Blank());
    EXPECT_EQ(copy.GetWidth(), 8);

    drawn.GetCanvas()->MoveTo(0, 0);
    drawn.GetCanvas()->LineTo(3, 0);
    EXPECT_FALSE(drawn.GetSurface().Blank());
    EXPECT_EQ(drawn.GetCanvas()->Pixel(1, 0), clBlack);
    EXPECT_EQ(drawn.GetCanvas()->Pixel(4, 0), clWhite);
    // Reading one pixel is enough to make them all, here the last one of 8 x 480.
    EXPECT_EQ(read.GetCanvas()->Pixel(7, 479), clWhite);
    EXPECT_FALSE(read.GetSurface().Blank());
    // For the copy, Image() is the first request for pixels. It comes through a pointer to const,
    // so even a const bitmap must be able to make them.
    for (const TBitmap* bitmap : {&drawn, &read, &copy}) {
        EXPECT_EQ(bitmap->Image().size(), QSize(8, 480));
        EXPECT_EQ(bitmap->Image().format(), QImage::Format_RGB32);
    }
    EXPECT_EQ(copy.Image().pixel(7, 479), 0xFFFFFFFFu);
}

TEST(Bitmap, AssignCopiesPixelsThatThenGoTheirOwnWay) {
    TBitmap source;
    source.SetPixelFormat(pf24bit);
    source.SetWidth(3);
    source.SetHeight(3);
    TBitmap copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.GetPixelFormat(), pf24bit);
    EXPECT_EQ(copy.GetWidth(), 3);
    copy.GetCanvas()->MoveTo(0, 0);
    copy.GetCanvas()->LineTo(3, 0);
    EXPECT_EQ(copy.GetCanvas()->Pixel(1, 0), clBlack);
    EXPECT_EQ(source.GetCanvas()->Pixel(1, 0), clWhite);
    // Each bitmap's canvas has a device context of its own, so drawing through one handle cannot
    // reach the other bitmap.
    EXPECT_NE(copy.GetCanvas()->GetHandle(), source.GetCanvas()->GetHandle());
}

TEST(Picture, AskingForTheBitmapMakesThePictureHoldOne) {
    TPicture picture;
    int changes = 0;
    // Counts change notices. The total of 2 checked below comes from SetWidth and SetHeight, one
    // each: asking for the bitmap, even when that makes it, is no change.
    picture.SetOnChange([&] { ++changes; });
    EXPECT_FALSE(picture.HasGraphic());
    EXPECT_EQ(picture.GetWidth(), 0);
    TBitmap* bitmap = picture.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(picture.HasGraphic());
    EXPECT_TRUE(bitmap->GetEmpty());
    EXPECT_EQ(picture.GetBitmap(), bitmap);
    bitmap->SetWidth(5);
    bitmap->SetHeight(4);
    EXPECT_EQ(picture.GetWidth(), 5);
    EXPECT_EQ(picture.GetHeight(), 4);
    EXPECT_EQ(changes, 2);
    picture.SetBitmap(nullptr);
    EXPECT_FALSE(picture.HasGraphic());
    // A picture reports a file it cannot load by throwing, where TBitmap::LoadFromFile returns
    // false.
    EXPECT_THROW(picture.LoadFromFile(":/layouts/none.bmp"), Exception);
    picture.LoadFromFile(":/layouts/core24.bmp");
    EXPECT_EQ(picture.GetWidth(), 4);
}

// An image on a shown form, to watch its repaints.
class ImageTest : public ::testing::Test {
  protected:
    // The form owns the panel and the image and frees them with itself, so the test deletes
    // neither. SetParent only decides where they are shown.
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        panel = new TPanel(form.get());
        panel->SetParent(form.get());
        panel->SetBounds(5, 5, 100, 80);
        image = new TImage(form.get());
        image->SetParent(panel);
        image->SetBounds(1, 1, 70, 50);
    }
    // The counter is installed once the window is exposed, to leave the first showing out of the
    // count. Repaints are delivered by the event loop, so the action is followed by a short wait
    // that runs it.
    int ImagePaintsAfter(const std::function<void()>& action) {
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        PaintCounter counter(image->Widget());
        action();
        QTest::qWait(50);
        return counter.paints;
    }
    // Watches the widget's events without taking them: returning false lets each one go on to the
    // widget. The widget must outlive the counter, whose destructor still uses it.
    struct PaintCounter : QObject {
        explicit PaintCounter(QWidget* w) : widget(w) { w->installEventFilter(this); }
        ~PaintCounter() override { widget->removeEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
        QWidget* widget;
        int paints = 0;
    };

    std::unique_ptr<TForm> form;
    TPanel* panel = nullptr;
    TImage* image = nullptr;
};

TEST_F(ImageTest, WithNoPictureItsCanvasDrawsOnAWhiteBitmapOfItsSize) {
    EXPECT_FALSE(image->GetPicture()->HasGraphic());
    TCanvas* canvas = image->GetCanvas();
    ASSERT_TRUE(image->GetPicture()->HasGraphic());
    EXPECT_EQ(image->GetPicture()->GetWidth(), 70);
    EXPECT_EQ(image->GetPicture()->GetHeight(), 50);
    EXPECT_EQ(canvas->Pixel(69, 49), clWhite);
    EXPECT_EQ(canvas, image->GetPicture()->GetBitmap()->GetCanvas());
    // Later size changes of the image leave the picture as it is.
    image->SetWidth(90);
    EXPECT_EQ(image->GetCanvas(), canvas);
    EXPECT_EQ(image->GetPicture()->GetWidth(), 70);
}

TEST_F(ImageTest, AnEmptyBitmapIsReplacedButAPictureIsKept) {
    image->GetPicture()->GetBitmap();  // held, but empty
    image->GetCanvas();
    EXPECT_EQ(image->GetPicture()->GetWidth(), 70);

    // The loaded picture is 4 wide and the image 30: a difference in size is no reason to replace
    // a picture that has pixels.
    TImage* other = new TImage(form.get());
    other->SetBounds(0, 0, 30, 30);
    other->GetPicture()->LoadFromFile(":/layouts/core24.bmp");
    TCanvas* canvas = other->GetCanvas();
    EXPECT_EQ(other->GetPicture()->GetWidth(), 4);
    EXPECT_EQ(canvas->Pixel(0, 0), clRed);
}

TEST_F(ImageTest, DrawingOnItsCanvasRepaintsTheImage) {
    // Taken before the counting starts, because this call makes the bitmap. Only the two drawing
    // calls are left to cause the repaint.
    TCanvas* canvas = image->GetCanvas();
    const int paints = ImagePaintsAfter([&] {
        canvas->MoveTo(0, 0);
        canvas->LineTo(10, 0);
    });
    EXPECT_GT(paints, 0);
}

TEST_F(ImageTest, ShowsItsPictureAtTheOriginUnscaledAndClipped) {
    image->GetPicture()->LoadFromFile(":/layouts/core24.bmp");  // 4 x 2
    // The image now covers x = 1 to 3 and y = 1 to 5 of the panel, so panel (x, y) shows picture
    // (x - 1, y - 1). The picture's fourth column is cut off, and its two rows end at y = 2.
    image->SetBounds(1, 1, 3, 5);
    panel->SetColor(clNavy);
    const QImage shot = panel->Widget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(255, 0, 0));    // the picture's (0, 0)
    EXPECT_EQ(shot.pixelColor(3, 1), QColor(0, 0, 255));    // its (2, 0)
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 255, 0));  // its (1, 1)
    EXPECT_EQ(shot.pixelColor(4, 1), QColor(0, 0, 128));    // the image ends: the panel's navy
    EXPECT_EQ(shot.pixelColor(1, 3), QColor(0, 0, 128));    // below the picture: the panel
}

}  // namespace
