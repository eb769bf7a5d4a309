// Bad devices and hurried users: no crash, no hang, no leak, the message box where it belongs, and
// the window usable afterwards.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

#include "capture/media/Register.h"
#include "tests/gui/WindowFixture.h"
#include "vcl/MessageBoxHook.h"

using namespace gui;

namespace {

// Device nodes count as system files to QDir, so without the System filter they would not be
// listed and a machine with a camera would look free of them.
bool NoRealCamera() {
    return QDir("/dev").entryList({"video*"}, QDir::System).isEmpty();
}

struct OpeningCase;
// GoogleTest finds this overload through the argument's namespace and prints the case by its name
// in failure messages, not as raw bytes.
void PrintTo(const OpeningCase& c, std::ostream* os);

struct OpeningCase {
    const char* name;
    std::string camera;  // CCDVIEW_TEST_CAMERA; empty: no virtual camera
    bool opens;          // the picture shows, no message; otherwise one message, no picture
};

void PrintTo(const OpeningCase& c, std::ostream* os) {
    *os << c.name;
}

// n must not be negative: the cast would turn it into a huge length.
std::string Repeat(char c, int n) {
    return std::string(static_cast<std::size_t>(n), c);
}

// The name lengths 99, 100 and 101 step across one boundary byte by byte. In the last case the
// malformed entry comes second, and the first camera must still open.
const OpeningCase kOpenings[] = {
    {"NoDevice", "", false},
    {"BusyDevice", "fail=start", false},
    {"OnlyOtherSizes", "sizes=640x480+320x240,pattern=red", true},
    {"Name0Bytes", "name=,pattern=red", true},
    {"Name99Bytes", "name=" + Repeat('a', 99) + ",pattern=red", true},
    {"Name100Bytes", "name=" + Repeat('b', 100) + ",pattern=red", true},
    {"Name101Bytes", "name=" + Repeat('c', 101) + ",pattern=red", true},
    {"Name300Bytes", "name=" + Repeat('d', 300) + ",pattern=red", true},
    {"NonAsciiName", "name=카메라 1,description=감시 카메라,pattern=red", true},
    {"InvalidUtf8Name", "name=\xff\xfe\xc3,pattern=red", true},
    {"MalformedValue", "sizes=640x,pattern=red", false},
    {"MalformedSecondCamera", "pattern=red;fps=abc", true},
};

// WindowTest already derives from ::testing::Test, so only the parameter interface is mixed in;
// TestWithParam would bring in a second Test base.
class Opening : public WindowTest, public ::testing::WithParamInterface<OpeningCase> {};

}  // namespace

TEST_P(Opening, ShowsThePictureOrOneMessageAndStaysUsable) {
    const OpeningCase& c = GetParam();
    if (!NoRealCamera()) GTEST_SKIP() << "a real camera is attached";
    // Must come before Open(), whose OnShow starts the preview. An empty string becomes null,
    // which unsets the variable.
    SetTestCamera(c.camera.empty() ? nullptr : c.camera.c_str());
    Open();
    if (c.opens) {
        ASSERT_TRUE(WaitForFrames(form->Panel_CCD1));
        EXPECT_TRUE(IsRed(ColorAt(Grab(form), form->Panel_CCD1, 100, 100)));
        EXPECT_TRUE(Messages().empty());
    } else {
        // No wait is needed: Open() returns only after OnShow has run, and the hook records a
        // message at once. The video window may be null here, which FramesPainted counts as 0.
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_EQ(FramesPainted(VideoWindowIn(form->Panel_CCD1)), 0u);
    }
    // Usable afterwards: "2" moves (or retries) the opening, "Button3" draws.
    form->Button2->Click();
    // Messages are cleared only in SetUp, so the failed retry adds to the first one: 1 + 1 = 2.
    if (c.opens)
        EXPECT_TRUE(WaitForFrames(form->Panel_CCD2));
    else
        EXPECT_EQ(Messages().size(), 2u);
    form->Button3->Click();
    EXPECT_EQ(form->Image4->Picture->Bitmap->Canvas->Pixel(174, 0), TForm1::CrosshairColor);
    // Closed here, ahead of TearDown, so that the count is read while the form still exists:
    // closing alone must release the media objects, not the form's destructor.
    form->Close();
    EXPECT_EQ(media::LiveObjectCount(), 0);
}

// The case name ends the test's name, as in
// Devices/Opening.ShowsThePictureOrOneMessageAndStaysUsable/NoDevice. GoogleTest therefore needs
// each name unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, Opening, ::testing::ValuesIn(kOpenings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, ADeviceThatFailsWhilePreviewingTurnsBlackAndReopensOnPress) {
    SetTestCamera("fail=frames:30,pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    QWidget* video = VideoWindowIn(form->Panel_CCD1);
    ASSERT_TRUE(WaitUntil([&] { return video->property("streamFailed").toBool(); }));
    // The property can change before the display does, so the screen is polled. Each channel may
    // be up to 19, which leaves room for colours that are not read back exactly.
    ASSERT_TRUE(WaitUntil([&] {
        const QColor c = ColorAt(Grab(form), form->Panel_CCD1, 100, 100);
        return c.red() < 20 && c.green() < 20 && c.blue() < 20;
    }));
    // Unlike a failure at the start, one during the preview must not raise a message box.
    EXPECT_TRUE(Messages().empty());

    form->Button1->Click();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    EXPECT_TRUE(IsRed(ColorAt(Grab(form), form->Panel_CCD1, 100, 100)));
    EXPECT_TRUE(Messages().empty());
}

// On the screen, not only in the window's properties: the frames put straight into the window
// stop while it is black, and come back with the stream.
TEST_F(WindowTest, AStalledDeviceIsBlackOnTheScreenUntilItsFramesComeBack) {
    SetTestCamera("stall=20+2500,pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    QWidget* video = VideoWindowIn(form->Panel_CCD1);
    ASSERT_TRUE(WaitUntil([&] { return video->property("streamStalled").toBool(); }));
    const auto black = [&] {
        const QColor c = ColorAt(Grab(form), form->Panel_CCD1, 100, 100);
        return c.red() < 20 && c.green() < 20 && c.blue() < 20;
    };
    ASSERT_TRUE(WaitUntil(black));
    // Counted only once the screen is black, so frames painted before that cannot pass for the
    // stream's return.
    const auto stalledAt = FramesPainted(video);
    ASSERT_TRUE(WaitUntil([&] { return !video->property("streamStalled").toBool(); }));
    // At least three frames beyond the count, for example 23 after 20. The same window pointer is
    // used throughout: the stream has to recover in place, without a press.
    ASSERT_TRUE(WaitUntil([&] { return FramesPainted(video) > stalledAt + 2; }));
    EXPECT_TRUE(IsRed(ColorAt(Grab(form), form->Panel_CCD1, 100, 100)));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowTest, PressesFasterThanAGraphStartsEndInTheLastPressedPanel) {
    SetTestCamera("pattern=red");
    Open();
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    // Post the presses as input events, all before the first one is handled.
    for (int i = 0; i < 9; ++i) {
        // Even i presses Button2 and odd i Button1, so the ninth press (i = 8) is Button2 and
        // Panel_CCD2 must win.
        QWidget* button = (i % 2 == 0 ? form->Button2 : form->Button1)->Widget();
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        const QPointF global = button->mapToGlobal(at);
        // A release event no longer lists its own button as held, hence NoButton there. The event
        // queue owns and deletes the posted events.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                button,
                new QMouseEvent(type, at, global, Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
    }
    ASSERT_TRUE(WaitForFrames(form->Panel_CCD2, 1));
    // The earlier presses must leave no visible video window behind in the other panel.
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD1), nullptr);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowTest, ClosingWhileAGraphIsStartingStopsIt) {
    SetTestCamera("pattern=red");
    Open();
    // A zero timer fires when the event loop next runs, so the close is queued before the click
    // and lands during its handling or in the wait below.
    QTimer::singleShot(0, [this] { form->Close(); });
    form->Button2->Click();
    ASSERT_TRUE(WaitUntil([&] { return !form->Widget()->isVisible(); }));
    EXPECT_FALSE(form->Camera().IsOpen());
    EXPECT_EQ(media::LiveObjectCount(), 0);
}

TEST_F(WindowTest, ClosingWhileTheMessageBoxIsUpLeavesNothingBehind) {
    if (!NoRealCamera()) GTEST_SKIP() << "a real camera is attached";
    // Without the hook nothing reaches Messages(), so the boxes are counted by the timer below.
    // The next test's SetUp installs the hook again.
    vcl::SetMessageBoxHook({});  // the real box this time
    SetTestCamera("fail=start");
    int boxes = 0;
    QTimer poll;
    // A modal box runs its own event loop and holds up the code that raised it, so only something
    // driven by events, such as this timer, can answer it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            EXPECT_EQ(box->text().toStdString(), "디바이스를 열지 못했습니다.");
            // The order matters: the form closes while the box is still up, and only then is the
            // box dismissed.
            form->Close();
            box->accept();
        }
    });
    poll.start(20);
    // Open() is not used because it waits for the window to be exposed, and the timer may close
    // the window during that wait.
    Application->CreateForm(form);
    form->Show();  // the box comes up from OnShow, and the window is closed under it
    ASSERT_TRUE(WaitUntil([&] { return boxes >= 1 && !form->Widget()->isVisible(); }));
    poll.stop();
    // A second box, or one still up at a later tick, would have raised the count above 1.
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(form->Camera().IsOpen());
    EXPECT_EQ(media::LiveObjectCount(), 0);
}
