// Forms at run time: the order of their events, closing and the message loop, painting without
// feedback, panels' bevels, window handles, and the message box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRawFont>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/vcl/TestForm.h"
#include "vcl/DeviceContext.h"
#include "vcl/MessageBoxHook.h"
#include "vcl/qt/FormWidget.h"
#include "winhandle/WindowHandle.h"

namespace {

// ColorToRGB first turns a system colour such as clBtnFace into a real one. Red is the lowest
// byte: 0x800000 gives blue 128.
QColor Rgb(TColor c) {
    const TColor rgb = ColorToRGB(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// A form made the way the program makes its main form, freed afterwards.
class FormTest : public ::testing::Test {
  protected:
    // CreateForm stores the new form in the pointer and makes it the main form when there is none.
    // Deleting it in TearDown clears that again, which the Run tests check before they start.
    void SetUp() override { Application->CreateForm(form); }
    void TearDown() override { delete form; }

    // For tests that compare paint counts: waits for the first paint, then lets the loop run a
    // little longer so that late paints of the showing don't count as caused by the test.
    void ShowAndSettle() {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->paints > 0; }, 5000));
        QTest::qWait(50);
    }

    TTestForm* form = nullptr;
};

TEST_F(FormTest, OnCreateRunsOnceTheConstructorHasReturned) {
    EXPECT_EQ(form->creates, 1);
    EXPECT_TRUE(form->constructedBeforeCreate);
    EXPECT_EQ(Application->GetMainForm(), form);
    EXPECT_EQ(form->GetOwner(), Application);
    EXPECT_EQ(form->shows, 0);
}

// OnShow is not called inside Show but from the event loop, so each count is read after
// ProcessMessages. Hiding and showing again gives one more OnShow, however many calls ask for it.
TEST_F(FormTest, OnShowFollowsOnceTheFormIsVisible) {
    form->Show();
    EXPECT_TRUE(form->GetVisible());
    Application->ProcessMessages();
    EXPECT_EQ(form->shows, 1);
    form->Show();  // already visible
    Application->ProcessMessages();
    EXPECT_EQ(form->shows, 1);
    form->Hide();
    form->SetVisible(true);
    form->Show();
    Application->ProcessMessages();
    EXPECT_EQ(form->shows, 2);
    // Hidden again before the event loop came round: no OnShow.
    form->Hide();
    form->Show();
    form->Hide();
    Application->ProcessMessages();
    EXPECT_EQ(form->shows, 2);
}

TEST_F(FormTest, AFormClosedByItsOnShowEndsHidden) {
    // This replaces the layout's handler, so form->shows does not count here. Show has returned
    // before the handler runs, which is why the form is still visible just below.
    form->OnShow = [&](TObject*) { form->Close(); };
    form->Show();
    EXPECT_TRUE(form->GetVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->GetVisible(); }, 5000));
    EXPECT_EQ(form->closes, 1);
}

struct CloseCase {
    const char* name;
    TCloseAction action;
    bool hidden;
};

// caFree is not in this table because the fixture deletes its form itself. It has a test of its
// own, with a second form.
const CloseCase kCloses[] = {
    {"Hide", caHide, true},
    {"None", caNone, false},
};

class CloseTest : public FormTest, public ::testing::WithParamInterface<CloseCase> {};

// Closes the form twice, through Close and through the widget, and each must ask OnClose once.
// After caHide the second Show brings the window back; after caNone it finds the form still
// visible.
TEST_P(CloseTest, OnCloseDecidesWhetherTheFormGoes) {
    form->Show();
    form->closeAction = GetParam().action;
    form->Close();
    EXPECT_EQ(form->closes, 1);
    EXPECT_EQ(!form->Widget()->isVisible(), GetParam().hidden);
    // The window system's close button asks the same.
    form->Show();
    form->Widget()->close();
    EXPECT_EQ(form->closes, 2);
    EXPECT_EQ(!form->Widget()->isVisible(), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(Actions, CloseTest, ::testing::ValuesIn(kCloses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, ASecondFormWithCaFreeIsFreedAfterItsClose) {
    auto* second = new TTestForm(Application);
    // A QPointer becomes null when its widget is destroyed. Right after Close the window is hidden
    // but must still exist, as the form is freed later from the event loop, so that Close can
    // return to a live object.
    QPointer<QWidget> window = second->Widget();
    second->Show();
    second->closeAction = caFree;
    second->Close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(Application->GetMainForm(), form);  // the main form is still the first one
}

// Run shows the main form itself, since nothing here calls Show on it. It also frees the forms
// before it returns, so the test deletes none and watches the widgets through QPointers.
TEST(Run, EndsWhenTheMainFormClosesAndFreesTheForms) {
    ASSERT_EQ(Application->GetMainForm(), nullptr);
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    TForm* other = new TForm(Application);
    other->Show();  // another top-level window does not keep the loop going
    QPointer<QWidget> mainWindow = form->Widget(), otherWindow = other->Widget();
    QTimer closer;
    // Run blocks, so the closing has to come from a timer inside its loop.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (form->shows == 0) return;  // closes once shown
        EXPECT_TRUE(form->GetVisible());
        form->Close();
    });
    closer.start(10);
    Application->Run();
    EXPECT_TRUE(mainWindow.isNull());
    EXPECT_TRUE(otherWindow.isNull());
    EXPECT_EQ(Application->GetMainForm(), nullptr);
    EXPECT_EQ(Application->GetComponentCount(), 0);
}

TEST(Run, EndsOnTerminateEvenFromAModalBox) {
    // An empty hook makes MessageBox show the real box, whose own event loop this test needs.
    vcl::SetMessageBoxHook({});
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    bool boxReturned = false;
    // Fires once Run's loop is going. MessageBox blocks inside this callback, so the timer that
    // terminates must be started before it. Terminate is then called from the box's loop and has
    // to end both loops.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(50, [] { Application->Terminate(); });
        Application->MessageBox("x", "y", MB_OK);
        boxReturned = true;
    });
    Application->Run();
    EXPECT_EQ(Application->GetComponentCount(), 0);
    QTest::qWait(10);
    EXPECT_TRUE(boxReturned);
}

TEST_F(FormTest, ClickingAButtonFiresItsOnClick) {
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton);
    ASSERT_EQ(form->clicks.size(), 1u);
    EXPECT_EQ(form->clicks[0], form->Button1);
}

TEST_F(FormTest, AnExceptionInAHandlerIsShownNotThrownThroughTheLoop) {
    std::vector<std::string> shown;
    // Takes the place of the message box, which would wait for a user. Masking the flags keeps
    // just the error icon's bit, so the other flags don't matter here.
    vcl::SetMessageBoxHook([&](const std::string& text, const std::string& caption, int flags) {
        shown.push_back(caption + "|" + text + "|" + std::to_string(flags & MB_ICONERROR));
        return IDOK;
    });
    // An exception must not pass through Qt's event loop, so the program catches it around the
    // handler. The box shows its message with a full stop added: "Went wrong" becomes "Went
    // wrong."
    form->Button2->OnClick = [](TObject*) { throw Exception("Went wrong"); };
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    QTest::mouseClick(form->Button2->Widget(), Qt::LeftButton);
    vcl::SetMessageBoxHook({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Application->Title + "|Went wrong.|" + std::to_string(MB_ICONERROR));
}

TEST_F(FormTest, OnPaintDrawsOnTheFormsCanvas) {
    form->onPaint = [&] {
        TCanvas* canvas = form->GetCanvas();
        canvas->GetPen()->Color = clRed;
        canvas->MoveTo(150, 250);
        canvas->LineTo(160, 250);
    };
    // Grabbing paints the widget at once, OnPaint included, without the form being shown. The line
    // ends before x = 160, so that pixel keeps the form's colour.
    const QImage shot = form->Widget()->grab().toImage();
    EXPECT_GT(form->paints, 0);
    EXPECT_EQ(shot.pixelColor(150, 250), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(160, 250), Rgb(clBtnFace));
    EXPECT_EQ(shot.pixelColor(5, 5), Rgb(clBtnFace));
    // The canvas's pixels last as long as the paint: between paints it keeps no image of the
    // window's size, and reads as the form's colour.
    auto* widget = static_cast<vcl::FormWidget*>(form->Widget());
    EXPECT_TRUE(widget->Buffer().Blank());
    EXPECT_EQ(form->GetCanvas()->Pixel(150, 250), ColorToRGB(clBtnFace));
}

// If drawing into the image also repainted the form, each OnPaint would cause the next one without
// end. The count must therefore stand still once the form has settled.
TEST_F(FormTest, DrawingIntoAnImageDuringOnPaintDoesNotPaintAgain) {
    form->onPaint = [&] {
        TCanvas* canvas = form->Image1->GetCanvas();
        canvas->MoveTo(0, 20);
        canvas->LineTo(60, 20);
    };
    ShowAndSettle();
    EXPECT_EQ(form->Image1->GetPicture()->GetBitmap()->GetCanvas()->Pixel(30, 20), clBlack);
    const int settled = form->paints;
    QTest::qWait(300);
    EXPECT_EQ(form->paints, settled);

    // Nor does drawing into the image later: only the image repaints, not the form beneath.
    form->Image1->GetCanvas()->LineTo(0, 0);
    form->Image1->GetCanvas()->LineTo(30, 30);
    QTest::qWait(100);
    EXPECT_EQ(form->paints, settled);
    // An expose of the form itself does paint it.
    form->Widget()->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->paints > settled; }, 5000));
}

TEST_F(FormTest, PanelsDrawARaisedBevelTheirColourAndTheirCaption) {
    const QImage shot = form->Panel1->Widget()->grab().toImage();
    const int w = 120, h = 80;
    const QColor light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow), face = Rgb(clBtnFace);
    EXPECT_EQ(shot.size(), QSize(w, h));
    EXPECT_EQ(shot.pixelColor(0, 0), light);
    // The light edges stop one pixel short, at x = 118 and y = 78, and the dark edges take both
    // shared corners, (119, 0) and (0, 79).
    EXPECT_EQ(shot.pixelColor(w - 2, 0), light);
    EXPECT_EQ(shot.pixelColor(0, h - 2), light);
    EXPECT_EQ(shot.pixelColor(w - 1, 0), dark);
    EXPECT_EQ(shot.pixelColor(0, h - 1), dark);
    EXPECT_EQ(shot.pixelColor(w - 1, h - 1), dark);
    EXPECT_EQ(shot.pixelColor(w - 1, 40), dark);
    EXPECT_EQ(shot.pixelColor(1, 1), face);  // under the image, which has no picture
    EXPECT_EQ(shot.pixelColor(100, 10), face);
    // The caption, in the font's colour, about the centre.
    int ink = 0;
    // Counts dark pixels in a 40 x 20 area around the panel's centre, (60, 40). The low threshold
    // leaves room for different fonts, so the test asks for a caption and not for its shape.
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 80; ++x) ink += shot.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(ink, 5);

    const QImage flat = form->Panel2->Widget()->grab().toImage();
    EXPECT_EQ(flat.pixelColor(0, 0), QColor(255, 255, 255));  // no bevel: its own colour
    EXPECT_EQ(flat.pixelColor(99, 59), QColor(255, 255, 255));
    EXPECT_EQ(flat.pixelColor(3, 2), QColor(255, 0, 0));  // Image2's picture at its origin
}

TEST_F(FormTest, AHandleResolvesToItsWidgetWhileTheControlLives) {
    TPanel* panel = new TPanel(form);
    panel->SetParent(form);
    const HWND handle = panel->GetHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(panel->HandleAllocated());
    // Asking again gives the same handle, so other code may keep the number while the panel lives.
    // Once the panel is deleted, the number resolves to null and not to a destroyed widget.
    EXPECT_EQ(panel->GetHandle(), handle);
    EXPECT_EQ(winhandle::WidgetFromHandle(handle), panel->Widget());
    EXPECT_NE(form->Panel1->GetHandle(), handle);
    // A plain child widget of the handle's window, as the video window is, goes with it.
    QPointer<QWidget> child = new QWidget(winhandle::WidgetFromHandle(handle));
    delete panel;
    EXPECT_EQ(winhandle::WidgetFromHandle(handle), nullptr);
    EXPECT_TRUE(child.isNull());
    EXPECT_EQ(form->FindComponent(""), nullptr);
    EXPECT_EQ(winhandle::WidgetFromHandle(0), nullptr);
    // The six components of the layout: the panel added here has left the form's list with its
    // deletion.
    EXPECT_EQ(form->GetComponentCount(), 6);
}

// The form owns Image1, but the panel is its parent, and freeing a parent frees what it holds. Two
// of the six components go and four stay. They are looked up by name, since the form's own fields
// would still point at freed objects.
TEST_F(FormTest, FreeingAPanelFreesTheControlsInIt) {
    QPointer<QWidget> imageWidget = form->Image1->Widget();
    delete form->Panel1;
    EXPECT_EQ(form->FindComponent("Image1"), nullptr);
    EXPECT_EQ(form->FindComponent("Panel1"), nullptr);
    EXPECT_TRUE(imageWidget.isNull());
    EXPECT_EQ(form->GetComponentCount(), 4);
}

// The real message box: read back and dismissed by a timer, as a user would.
class MessageBoxTest : public FormTest {
  protected:
    // What the timer in ShowBox finds on the box. Neither this nor `pressed` is reset, so a test
    // can show one box only.
    struct Seen {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hangulGlyphs = false;
        int paintsWhileShown = 0;
    };
    // Shows a box; when it is up, records it, lets the form repaint, then presses `button`.
    int ShowBox(const char* text, const char* caption, int flags,
                QMessageBox::StandardButton button) {
        QTimer poll;
        // MessageBox blocks, so this runs in the box's own event loop and works over several
        // ticks: the first records the box and asks the form to repaint, and a later one presses
        // the button once that paint has happened.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || pressed) return;
            // Empty text means nothing is recorded yet, so the box must be given some text.
            if (seen.text.isEmpty()) {
                seen.text = box->text();
                seen.title = box->windowTitle();
                seen.icon = box->icon();
                const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
                const QRawFont raw =
                    QRawFont::fromFont(label ? label->font() : box->font(), QFontDatabase::Korean);
                seen.hangulGlyphs = raw.isValid() && raw.supportsCharacter(QChar(0xB514));  // 디
                // The count is taken before the update, and the return gives the loop a chance to
                // deliver the paint. A form that cannot repaint under a modal box would never get
                // its button pressed.
                paintsBefore = form->paints;
                form->Widget()->update();
                return;
            }
            if (form->paints == paintsBefore) return;  // the form has not repainted yet
            seen.paintsWhileShown = form->paints - paintsBefore;
            // Set before the click, so that a tick arriving while the box closes does not press
            // again.
            pressed = true;
            box->button(button)->click();
        });
        poll.start(20);
        return Application->MessageBox(text, caption, flags);
    }
    Seen seen;
    int paintsBefore = 0;
    bool pressed = false;
};

TEST_F(MessageBoxTest, ShowsUtf8TextModallyAndReturnsWhenDismissed) {
    ShowAndSettle();
    const int result = ShowBox("디바이스를 열지 못했습니다.", "Error", MB_OK, QMessageBox::Ok);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.text, QString::fromUtf8("디바이스를 열지 못했습니다."));
    EXPECT_EQ(seen.title, QString("Error"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(seen.hangulGlyphs);
    EXPECT_GT(seen.paintsWhileShown, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MessageBoxTest, OkCancelWithAnErrorIconAnswersCancel) {
    ShowAndSettle();
    EXPECT_EQ(ShowBox("Really?", "Question", MB_OKCANCEL | MB_ICONERROR, QMessageBox::Cancel),
              IDCANCEL);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(MessageBoxHook, IsCalledInsteadOfTheBoxAndRestoresIt) {
    std::vector<std::string> calls;
    // Setting a hook returns the one it replaces. None was set, so `previous` is empty, and the
    // later call with an empty hook hands back this one.
    auto previous =
        vcl::SetMessageBoxHook([&](const std::string& text, const std::string& caption, int flags) {
            calls.push_back(text + "/" + caption + "/" + std::to_string(flags));
            return IDCANCEL;
        });
    EXPECT_FALSE(previous);
    EXPECT_EQ(Application->MessageBox("디바이스", "Error", MB_OKCANCEL), IDCANCEL);
    const Exception e("No device");
    Application->ShowException(&e);
    // An empty message stays empty: no full stop is added, so the recorded line starts with the
    // slash.
    const Exception empty("");
    Application->ShowException(&empty);
    auto mine = vcl::SetMessageBoxHook({});
    EXPECT_TRUE(mine);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "디바이스/Error/" + std::to_string(MB_OKCANCEL));
    EXPECT_EQ(calls[1],
              "No device./" + Application->Title + "/" + std::to_string(MB_OK | MB_ICONERROR));
    EXPECT_EQ(calls[2], "/" + Application->Title + "/" + std::to_string(MB_OK | MB_ICONERROR));
}

}  // namespace
