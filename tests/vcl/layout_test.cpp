// Stored layouts: the test layout builds into a form with its geometry, captions, fonts, pictures,
// tab order and events; every kind of mistake in a layout is an error that names its line.
#include <gtest/gtest.h>

#include <QFont>
#include <QWidget>
#include <memory>
#include <string>

#include "tests/vcl/TestForm.h"
#include "vcl/layout/LayoutLoader.h"
#include "vcl/layout/LayoutParser.h"

namespace {

// Builds forms from stored layouts, mostly without showing them, and checks what reached the
// controls and what is reported when a layout is wrong. LayoutTest gives each test its own
// TTestForm, without an owner, so the unique_ptr alone frees it. Errors are tried by two routes:
// the form constructor, which finds a layout by class name, and Parse followed by Builder::Build
// on text from a table. Both routes report through EResNotFound, whose Message is searched for the
// place and the culprit. The last test skips forms and reads the tree that Parse returns.
class LayoutTest : public ::testing::Test {
  protected:
    void SetUp() override { form = std::make_unique<TTestForm>(nullptr); }
    std::unique_ptr<TTestForm> form;
};

// Positions are relative to the parent, so Image1 at (1, 1) lies just inside Panel1's top left
// corner, wherever the panel is.
struct Placement {
    const char* name;
    const char* parent;  // null: the form
    int left, top, width, height;
};

TEST_F(LayoutTest, ComponentsHaveTheirNamesParentsAndGeometry) {
    const Placement placements[] = {
        {"Panel1", nullptr, 10, 20, 120, 80},  {"Image1", "Panel1", 1, 1, 60, 40},
        {"Panel2", nullptr, 200, 20, 100, 60}, {"Image2", "Panel2", 3, 2, 50, 30},
        {"Button1", nullptr, 10, 150, 75, 25}, {"Button2", nullptr, 100, 150, 90, 30},
    };
    EXPECT_EQ(form->GetName(), "TestForm");
    EXPECT_EQ(form->GetComponentCount(), 6);
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        // Gives null for a missing name as well as for a component that is not a control, so the
        // ASSERT below covers both.
        auto* control = dynamic_cast<TControl*>(form->FindComponent(p.name));
        ASSERT_NE(control, nullptr);
        // Owner and parent are different things: the form owns even the images that sit inside
        // panels.
        EXPECT_EQ(control->GetOwner(), form.get());
        TComponent* parent = p.parent ? form->FindComponent(p.parent) : form.get();
        EXPECT_EQ(control->GetParent(), parent);
        // The Qt widgets must be nested in the same way as the controls, since the geometry below
        // is measured from the parent widget. The cast is sound because a parent is the form or a
        // control holding others.
        EXPECT_EQ(control->Widget()->parentWidget(), static_cast<TControl*>(parent)->Widget());
        EXPECT_EQ(control->Widget()->geometry(), QRect(p.left, p.top, p.width, p.height));
        EXPECT_EQ(control->GetLeft(), p.left);
        EXPECT_EQ(control->GetHeight(), p.height);
    }
    // With no window frame the form's bounds are its client area's.
    EXPECT_EQ(form->Widget()->geometry(), QRect(40, 30, 400, 300));
    EXPECT_EQ(form->GetLeft(), 40);
    EXPECT_EQ(form->GetWidth(), 400);
}

TEST_F(LayoutTest, PropertiesReachTheirControls) {
    // The quotes belong to the caption; in layout text a quote inside a string is written twice.
    EXPECT_EQ(form->GetCaption(), "Test 'form'");
    EXPECT_EQ(form->Widget()->windowTitle(), QString("Test 'form'"));
    EXPECT_EQ(form->Panel1->GetCaption(), "패널");
    EXPECT_EQ(form->Button1->GetCaption(), "Go");
    EXPECT_EQ(form->Panel2->GetColor(), clWhite);
    EXPECT_EQ(form->Panel2->GetBevelOuter(), bvNone);
    EXPECT_EQ(form->Panel1->GetBevelOuter(), bvRaised);
    EXPECT_TRUE(form->DoubleBuffered);
    EXPECT_FALSE(form->OldCreateOrder);
    EXPECT_EQ(form->TextHeight, 13);
    EXPECT_FALSE(form->Image2->Stretch);
    EXPECT_TRUE(form->Panel1->GetVisible());
    EXPECT_FALSE(form->GetVisible());  // a form shows when asked to
}

TEST_F(LayoutTest, FontsFollowTheParentUntilSetTheirOwn) {
    const QFont formFont = form->Widget()->font();
    // A negative Height is the size of the characters in pixels, so -11 becomes 11.
    EXPECT_EQ(formFont.pixelSize(), 11);
    EXPECT_EQ(formFont.families().value(0), QString("MS Sans Serif"));
    EXPECT_GT(formFont.families().size(), 1);  // falls back to sans-serif faces of this system

    EXPECT_TRUE(form->Panel1->ParentFont);
    EXPECT_EQ(form->Panel1->GetFont()->Height, -11);
    EXPECT_EQ(form->Panel1->GetFont()->Name, "MS Sans Serif");
    // Panel2 sets only its style; the rest came from the form.
    EXPECT_EQ(form->Panel2->GetFont()->Style, fsBold | fsItalic);
    EXPECT_EQ(form->Panel2->GetFont()->Height, -11);
    EXPECT_TRUE(form->Panel2->Widget()->font().bold());
    EXPECT_EQ(form->Button2->Widget()->font().pixelSize(), 20);
    EXPECT_EQ(form->Button1->Widget()->font().pixelSize(), 11);

    // A change of the form's font reaches the controls that follow it, and only those.
    form->GetFont()->Height = -15;
    // Passes the changed font on to the controls. Button1 follows the form and goes from 11 to 15
    // pixels; Button2 has a size of its own and stays at 20.
    form->FontAssigned();
    EXPECT_EQ(form->Button1->Widget()->font().pixelSize(), 15);
    EXPECT_EQ(form->Button2->Widget()->font().pixelSize(), 20);
}

TEST_F(LayoutTest, EventsAreBoundToTheNamedMethods) {
    ASSERT_TRUE(form->OnCreate);
    ASSERT_TRUE(form->OnShow);
    ASSERT_TRUE(form->OnPaint);
    ASSERT_TRUE(form->OnClose);
    // Click runs the handler directly, so the form need not be visible as it must be for a mouse
    // click.
    form->Button1->Click();
    ASSERT_EQ(form->clicks.size(), 1u);
    EXPECT_EQ(form->clicks[0], form->Button1);
    EXPECT_FALSE(form->Button2->OnClick);
    form->Button2->Click();  // no handler: nothing happens
    // The action is passed by reference. It starts as caHide and ends as caFree, which shows that
    // the handler wrote its own choice into it.
    TCloseAction action = caHide;
    form->closeAction = caFree;
    // Calls the handler alone; the form is not closed, so caFree frees nothing here.
    form->OnClose(form.get(), action);
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(form->closes, 1);
}

TEST_F(LayoutTest, PictureResourceIsLoadedUnscaled) {
    TPicture* picture = form->Image2->GetPicture();
    ASSERT_TRUE(picture->HasGraphic());
    // The picture keeps its own 4 by 2 pixels although Image2 is 50 by 30.
    EXPECT_EQ(picture->GetWidth(), 4);
    EXPECT_EQ(picture->GetHeight(), 2);
    EXPECT_EQ(picture->GetBitmap()->GetPixelFormat(), pf24bit);
    TCanvas* canvas = picture->GetBitmap()->GetCanvas();
    // Pixels from both rows and both ends are compared, so a picture that was flipped, mirrored or
    // had red and blue swapped would fail.
    EXPECT_EQ(canvas->Pixel(0, 0), clRed);
    EXPECT_EQ(canvas->Pixel(3, 0), clWhite);
    EXPECT_EQ(canvas->Pixel(1, 1), clYellow);
    EXPECT_EQ(canvas->Pixel(3, 1), static_cast<TColor>(0xFF00FF));
    EXPECT_FALSE(form->Image1->GetPicture()->HasGraphic());
}

TEST_F(LayoutTest, TabOrderChainsTheControlsThatTakeFocus) {
    // Tab orders are counted among the controls directly on the form, panels included, so the two
    // buttons are at 0 and 3.
    EXPECT_EQ(form->Button2->GetTabOrder(), 0);
    EXPECT_EQ(form->Panel2->GetTabOrder(), 1);
    EXPECT_EQ(form->Panel1->GetTabOrder(), 2);
    EXPECT_EQ(form->Button1->GetTabOrder(), 3);
    // Button2 was created last but comes first; panels take no focus.
    EXPECT_EQ(form->Button2->Widget()->nextInFocusChain(), form->Button1->Widget());
    // Changing the order after the form is built must relink the focus chain too, not just store
    // the numbers.
    form->Button1->SetTabOrder(0);
    form->Button2->SetTabOrder(1);
    EXPECT_EQ(form->Button1->Widget()->nextInFocusChain(), form->Button2->Widget());
}

// When a constructor throws, the object's own destructor does not run, so the form has to undo its
// entry in Application's list while the exception passes. The count taken before and after shows
// that it does.
TEST(LayoutErrors, AConstructorThrowsNamingTheLineAndTheHandler) {
    const int before = Application->GetComponentCount();
    try {
        // The empty method list means that no handler name in the layout can be resolved.
        TForm form(Application, "TBadHandlerForm", {});
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_NE(e.Message.find("line 7"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("NoSuchHandler"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("BadHandler.layout"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(Application->GetComponentCount(), before);  // nothing half-built is left behind
}

TEST(LayoutErrors, AClassWithNoStoredLayoutIsAnError) {
    try {
        TForm form(nullptr, "TNoSuchForm", {});
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_NE(e.Message.find("TNoSuchForm"), std::string::npos) << e.Message;
    }
}

// Field checks the class as well as the name, so the pointer it returns can be used as the type
// asked for; a mismatch throws and does not give null.
TEST(LayoutErrors, FieldOfAMissingComponentThrows) {
    TTestForm form(nullptr);
    EXPECT_THROW(form.Field<TPanel>("Button1"), EResNotFound);  // wrong class
    EXPECT_THROW(form.Field<TPanel>("Panel9"), EResNotFound);
    EXPECT_EQ(form.Field<TPanel>("panel1"), form.Panel1);  // names ignore case
}

// `line` counts from 1 in `text`, and `mentions` is a piece of the message that tells the reader
// what is wrong.
struct BadLayout {
    const char* name;
    const char* text;
    int line;
    const char* mentions;
};

const BadLayout kBadLayouts[] = {
    {"UnknownClass", "object F: TF\n  object L: TLabel\n  end\nend\n", 2, "TLabel"},
    {"UnknownProperty", "object F: TF\n  Colour = clRed\nend\n", 2, "Colour"},
    {"PropertyOfAnotherClass",
     "object F: TF\n  object B: TButton\n    Stretch = True\n  end\nend\n", 3, "Stretch"},
    {"UnknownHandler", "object F: TF\n  OnCreate = Missing\nend\n", 2, "Missing"},
    {"HandlerOfAnotherKind", "object F: TF\n  OnClose = FormCreate\nend\n", 2, "FormCreate"},
    {"HandlerNotAName", "object F: TF\n  OnShow = 'FormCreate'\nend\n", 2, "OnShow"},
    {"MissingEquals", "object F: TF\n  Left 5\nend\n", 2, "'='"},
    {"MissingEnd", "object F: TF\n  Left = 5\n", 1, "end"},
    {"UnterminatedString", "object F: TF\n  Caption = 'abc\nend\n", 2, "unterminated"},
    {"WrongValueType", "object F: TF\n  Left = 'x'\nend\n", 2, "integer"},
    {"UnknownColour", "object F: TF\n  Color = clPink\nend\n", 2, "clPink"},
    {"UnknownFontStyle", "object F: TF\n\n  Font.Style = [fsBold, fsShadow]\nend\n", 3, "fsShadow"},
    {"UnknownBoolean", "object F: TF\n  DoubleBuffered = Yes\nend\n", 2, "True or False"},
    {"TextAfterTheEnd", "object F: TF\nend\nend\n", 3, "after"},
    {"SecondComponentOfAName",
     "object F: TF\n  object P: TPanel\n  end\n  object P: TButton\n  end\nend\n", 4, "P"},
    {"ChildOfAnImage",
     "object F: TF\n  object I: TImage\n    object B: TButton\n    end\n  end\nend\n", 3,
     "cannot contain"},
    {"OtherTopClass", "object F: TOther\nend\n", 1, "TOther"},
    {"StrayCharacter", "object F: TF\n  Left = #5\nend\n", 2, "'#'"},
    {"MissingPicture",
     "object F: TF\n  object I: TImage\n    Picture.Resource = 'none.bmp'\n  end\nend\n", 3,
     "none.bmp"},
};

class BadLayoutTest : public ::testing::TestWithParam<BadLayout> {};

TEST_P(BadLayoutTest, IsAnErrorNamingItsLine) {
    const BadLayout& c = GetParam();
    int created = 0;
    // One method, with its ordinary handler set and the other kind left empty. That makes `OnClose
    // = FormCreate` an error although the name exists, while names not listed here fail as
    // unknown.
    const std::vector<TFormMethod> methods = {
        {"FormCreate", [&](TForm*, TObject*) { ++created; }, {}},
    };
    // Has no layout of its own, so what goes wrong comes from the case's text.
    TForm form(nullptr);
    try {
        // Both steps are inside the try, as some cases fail in Parse, such as an unterminated
        // string, and others in Build, such as an unknown handler. "TF" is the class the top
        // object must have, which OtherTopClass breaks.
        vcl::layout::Builder(form, methods, "test.layout")
            .Build(vcl::layout::Parse(c.text, "test.layout"), "TF");
        FAIL() << "no error";
    } catch (const EResNotFound& e) {
        EXPECT_NE(e.Message.find("test.layout, line " + std::to_string(c.line) + ":"),
                  std::string::npos)
            << e.Message;
        EXPECT_NE(e.Message.find(c.mentions), std::string::npos) << e.Message;
    }
    // OnCreate must not run for a form whose layout failed.
    EXPECT_EQ(created, 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BadLayoutTest, ::testing::ValuesIn(kBadLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is uneven on purpose: indentation varies, spaces around colons and commas come and go,
// and the last keyword is in capitals. None of this may change the result.
TEST(LayoutText, ReadsEveryKindOfValue) {
    const char* text =
        "// heading comment\n"
        "object Top : TThing   // trailing comment\n"
        "      Number = -42\n"
        "  Hex = $00FF8000\n"
        "Text = 'it''s // not a comment, 한글'\n"
        "  Empty = ''\n"
        "  Name = clBtnFace\n"
        "  Set = [ fsBold ,fsItalic ]\n"
        "  NoSet = []\n"
        "  Font.Name = 'x'\n"
        "  object Child: TPart\n"
        "  end\n"
        "END\n";
    const vcl::layout::Object top = vcl::layout::Parse(text, "values");
    EXPECT_EQ(top.name, "Top");
    EXPECT_EQ(top.className, "TThing");
    EXPECT_EQ(top.line, 2);
    // The child's lines are not among these; it is kept in `children`.
    ASSERT_EQ(top.properties.size(), 8u);
    using Kind = vcl::layout::Value::Kind;
    EXPECT_EQ(top.properties[0].value.kind, Kind::Integer);
    EXPECT_EQ(top.properties[0].value.integer, -42);
    EXPECT_EQ(top.properties[0].line, 3);
    // A dollar sign starts a hexadecimal number.
    EXPECT_EQ(top.properties[1].value.integer, 0x00FF8000);
    EXPECT_EQ(top.properties[2].value.kind, Kind::String);
    // The doubled quote becomes one, and the two slashes inside the string do not start a comment.
    EXPECT_EQ(top.properties[2].value.text, "it's // not a comment, 한글");
    EXPECT_EQ(top.properties[3].value.text, "");
    EXPECT_EQ(top.properties[4].value.kind, Kind::Identifier);
    EXPECT_EQ(top.properties[4].value.text, "clBtnFace");
    EXPECT_EQ(top.properties[5].value.kind, Kind::Set);
    EXPECT_EQ(top.properties[5].value.items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_TRUE(top.properties[6].value.items.empty());
    // A dotted name stays one name; the parser does not split it.
    EXPECT_EQ(top.properties[7].name, "Font.Name");
    ASSERT_EQ(top.children.size(), 1u);
    EXPECT_EQ(top.children[0].className, "TPart");
    // Finds the class past the heading comment, without the whole tree being needed by the caller.
    EXPECT_EQ(vcl::layout::TopClass(text), "TThing");
    // Data that is not a layout gives an empty class name instead of an exception, so TopClass can
    // be tried on other kinds of content.
    EXPECT_EQ(vcl::layout::TopClass("BM\x01\x02 binary"), "");
}

}  // namespace
