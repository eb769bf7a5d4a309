// Run's wait for the first frame, in the program's real window (Xvfb) with real X input: a message
// box opened during the wait is answered by a click; clicks, a window manager's close and a quit
// made during the wait arrive only once the camera operation is over, and a modal box keeps them
// from the window behind it; a quit ends the wait; a wait inside a wait. On Wayland (no client may
// send another input) the cases with input the program makes itself.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/media/Register.h"
#include "capture/media/gst/graph/StartSignal.h"
#include "capture/media/gst/graph/StartWait.h"
#include "tests/gui/WindowFixture.h"
#include "vcl/MessageBoxHook.h"

using namespace gui;
using media::gst::StartSignal;
using media::gst::WaitForStart;
using namespace std::chrono_literals;

namespace {

// Sends the window the close request a window manager sends (defined at the end, after Xlib).
bool SendDeleteWindow(unsigned long window);

// Input made from outside the program, on a thread of its own so that the user-interface thread
// goes on meanwhile: xdotool's clicks (XTest, as a pointer device makes them) and a window
// manager's close (WM_DELETE_WINDOW).
class XInput {
  public:
    ~XInput() {
        if (thread_.joinable()) thread_.join();
    }
    void ClickAt(QPoint global) {
        Start([global] {
            const std::string command = "xdotool mousemove " + std::to_string(global.x()) + " " +
                                        std::to_string(global.y()) + " click 1";
            return std::system(command.c_str()) == 0;
        });
    }
    void DeleteWindow(unsigned long window) {
        Start([window] { return SendDeleteWindow(window); });
    }
    // Whether the input has reached the X server (and whether that worked).
    bool Done() const { return done_; }
    bool Ok() const { return ok_; }

  private:
    void Start(std::function<bool()> send) {
        if (thread_.joinable()) thread_.join();
        done_ = false;
        thread_ = std::thread([this, send = std::move(send)] {
            ok_ = send();
            done_ = true;
        });
    }
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ok_{false};
};

bool OnX11() {
    return QGuiApplication::platformName() == "xcb";
}

// Input from outside the program (XTest, a window manager's close) is X11's.
constexpr char kInputFromX[] = "the input comes from the X server";

QPoint CentreOf(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// A click the program makes itself: a press and a release posted to the widget.
void PostClick(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget,
            new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
}

// Runs what is posted so far (queued calls, posted events) before it returns.
void DeliverPosted() {
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return reached; }));
}

// Acts once on each message box that comes up on the screen, from whichever loop is running (the
// box's own included). A box still up 20 s after it was acted on is dismissed, so that a box
// that input cannot reach fails the test instead of hanging it.
class BoxWatcher {
  public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> onUp) : onUp_(std::move(onUp)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box == last_ || box->windowHandle() == nullptr ||
                !box->windowHandle()->isExposed())
                return;
            last_ = box;
            texts_.push_back(box->text().toStdString());
            QTimer::singleShot(20000, box, [box] { box->hide(); });  // ends its loop, no event
            onUp_(box);
        });
        poll_.start(20);
    }
    const std::vector<std::string>& Texts() const { return texts_; }

  private:
    std::function<void(QMessageBox*)> onUp_;
    QTimer poll_;
    QPointer<QMessageBox> last_;
    std::vector<std::string> texts_;
};

const char* const kOpenFailed = "디바이스를 열지 못했습니다.";

// The window open on a camera that streams at once; each test then starts a slow one with "2",
// whose Run waits (inWait is true meanwhile).
class StartWaitTest : public WindowTest {
  protected:
    void SetUp() override {
        if (!OnX11() && QGuiApplication::platformName() != "wayland")
            GTEST_SKIP() << "needs a display (run under xvfb-run or on weston)";
        WindowTest::SetUp();
        vcl::SetMessageBoxHook({});  // real message boxes: their modality is what is tested
        SetTestCamera("pattern=red");
        Open();
        ASSERT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
        auto button3 = form->Button3->OnClick;
        form->Button3->OnClick = [this, button3](TObject* sender) {
            ++button3Clicks;
            if (inWait) ++button3ClicksInWait;
            button3(sender);
        };
        auto onClose = form->OnClose;
        form->OnClose = [this, onClose](TObject* sender, TCloseAction& action) {
            ++closes;
            if (inWait) ++closesInWait;
            if (onClose) onClose(sender, action);
        };
    }
    // Presses "2" with the camera given, as the user would: the handler starts it and waits.
    void PressTwoWith(const char* camera) {
        SetTestCamera(camera);
        inWait = true;
        form->Button2->Click();
        inWait = false;
    }
    bool CrosshairOnPhoto() {
        return form->Image4->Picture->Bitmap->Canvas->Pixel(174, 0) == TForm1::CrosshairColor;
    }

    bool inWait = false;
    int button3Clicks = 0, button3ClicksInWait = 0;
    int closes = 0, closesInWait = 0;
};

// A box a timer opens while the camera starts works as any box: its own loop takes its input.
TEST_F(StartWaitTest, AMessageBoxOpenedDuringTheWaitIsAnsweredByARealClick) {
    if (!OnX11()) GTEST_SKIP() << kInputFromX;
    XInput click;
    BoxWatcher watcher(
        [&](QMessageBox* box) { click.ClickAt(CentreOf(box->button(QMessageBox::Cancel))); });
    int answer = 0;
    bool answeredInWait = false;
    QTimer::singleShot(0, [&] {
        answer = Application->MessageBox("Go on?", "Note", MB_OKCANCEL);
        answeredInWait = inWait;
    });
    PressTwoWith("delay=2000,pattern=red");
    EXPECT_TRUE(click.Ok());
    EXPECT_EQ(answer, IDCANCEL) << "the click did not reach the box";
    EXPECT_TRUE(answeredInWait);
    EXPECT_TRUE(WaitForFrames(form->Panel_CCD2, 1));
    EXPECT_EQ(watcher.Texts(), std::vector<std::string>{"Go on?"});
}

struct HeldClickCase {
    const char* name;
    bool real;   // a click of the X server; otherwise one the program posts
    bool fails;  // the slow camera fails, and the "Error" box comes up once the wait is over
};

void PrintTo(const HeldClickCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldClick : public StartWaitTest, public testing::WithParamInterface<HeldClickCase> {};

// A click on "Button3" made during the wait runs its handler only after the camera operation; when
// the "Error" box comes up then, the box keeps the click from the window behind it, as it keeps
// any click made while it is up.
TEST_P(HeldClick, RunsAfterTheWaitAndNeverPastAModalBox) {
    const HeldClickCase& c = GetParam();
    if (c.real && !OnX11()) GTEST_SKIP() << kInputFromX;
    ASSERT_FALSE(CrosshairOnPhoto());
    XInput click, answer;
    bool clickMadeBeforeTheBox = false;
    BoxWatcher watcher([&](QMessageBox* box) {
        clickMadeBeforeTheBox = !c.real || click.Done();
        // Answered by a real click, which the X server orders after the one on "Button3"; on
        // Wayland by one posted after it.
        if (OnX11())
            answer.ClickAt(CentreOf(box->button(QMessageBox::Ok)));
        else
            PostClick(box->button(QMessageBox::Ok));
    });
    QTimer::singleShot(0, [&] {
        if (c.real)
            click.ClickAt(CentreOf(form->Button3->Widget()));
        else
            PostClick(form->Button3->Widget());
    });
    PressTwoWith(c.fails ? "delay=2000,fail=frames:0" : "delay=2000,pattern=red");
    if (c.real) {
        EXPECT_TRUE(click.Done()) << "the click was not made during the wait";
    }
    if (c.fails) {
        EXPECT_EQ(watcher.Texts(), std::vector<std::string>{kOpenFailed});
        EXPECT_TRUE(clickMadeBeforeTheBox);
        DeliverPosted();
        EXPECT_EQ(button3Clicks, 0);
        EXPECT_FALSE(CrosshairOnPhoto());
    } else {
        EXPECT_TRUE(watcher.Texts().empty());
        EXPECT_TRUE(WaitUntil([&] { return CrosshairOnPhoto(); }));
        EXPECT_EQ(button3Clicks, 1);
    }
    EXPECT_EQ(button3ClicksInWait, 0);
    if (c.real) {
        EXPECT_TRUE(click.Ok());
    }
}

INSTANTIATE_TEST_SUITE_P(StartWait, HeldClick,
                         testing::Values(HeldClickCase{"RealClickSlowStart", true, false},
                                         HeldClickCase{"RealClickFailedStart", true, true},
                                         HeldClickCase{"PostedClickSlowStart", false, false},
                                         HeldClickCase{"PostedClickFailedStart", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window manager's close and a quit, asked during the wait: the window closes, its OnClose
// running after the camera operation, not inside it.
TEST_F(StartWaitTest, AWindowManagersCloseDuringTheWaitClosesTheWindowAfterIt) {
    if (!OnX11()) GTEST_SKIP() << kInputFromX;
    XInput close;
    QTimer::singleShot(0, [&] { close.DeleteWindow(form->Widget()->winId()); });
    PressTwoWith("delay=2000,pattern=red");
    EXPECT_TRUE(close.Done()) << "the close was not asked during the wait";
    EXPECT_TRUE(WaitUntil([&] { return !form->Widget()->isVisible(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closesInWait, 0);
    EXPECT_FALSE(form->Camera().IsOpen());
    EXPECT_TRUE(close.Ok());
}

TEST_F(StartWaitTest, AQuitDuringTheWaitClosesTheWindowAfterIt) {
    // QCoreApplication::quit acts only inside the application's loop.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        PressTwoWith("delay=2000,pattern=red");
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !form->Widget()->isVisible(); }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(closesInWait, 0);
    EXPECT_FALSE(form->Camera().IsOpen());
}

// --- The wait itself, on signals the test decides ------------------------------------------------

// Decides a signal from another thread if the wait is still going after a while, so that a wait
// that misses its end shows as a wrong outcome instead of a hang. A failure wins over a frame.
class Backstop {
  public:
    explicit Backstop(StartSignal& signal) {
        thread_ = std::thread([this, &signal] {
            for (int i = 0; i < 2000 && !over_; ++i) std::this_thread::sleep_for(10ms);
            if (!over_) signal.Failed();
        });
    }
    ~Backstop() {
        over_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> over_{false};
    std::thread thread_;
};

// QCoreApplication::exit ends every loop: the wait returns at once with what it knows, and does not
// go on blocking while the program ends.
TEST(StartWaitLoop, AnExitEndsTheWaitAtOnce) {
    StartSignal signal;
    signal.Arm();
    StartSignal::Outcome outcome = StartSignal::Outcome::Streaming;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
        const Backstop backstop(signal);
        outcome = WaitForStart(signal, 60s);
    });
    EXPECT_EQ(QCoreApplication::exec(), 3);
    EXPECT_EQ(outcome, StartSignal::Outcome::TimedOut);
}

struct NestedCase {
    const char* name;
    bool sameSignal;  // the inner wait waits for the outer one's signal
};

void PrintTo(const NestedCase& c, std::ostream* os) {
    *os << c.name;
}

class NestedWait : public testing::TestWithParam<NestedCase> {};

// A timer's handler waits during a wait: the inner wait ends first; the outer one, decided while
// the inner one ran, ends right after it, each with its own outcome.
TEST_P(NestedWait, EndsInsideOutWithItsOwnOutcome) {
    StartSignal outerSignal, innerSignal;
    StartSignal& inner = GetParam().sameSignal ? outerSignal : innerSignal;
    outerSignal.Arm();
    innerSignal.Arm();
    std::vector<std::string> ends;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            outerSignal.FrameArrived();  // the outer wait is decided while the inner one waits
            if (!GetParam().sameSignal) QTimer::singleShot(0, [&] { inner.FrameArrived(); });
        });
        const Backstop innerBackstop(inner);
        EXPECT_EQ(WaitForStart(inner, 60s), StartSignal::Outcome::Streaming);
        ends.push_back("inner");
    });
    const Backstop backstop(outerSignal);
    EXPECT_EQ(WaitForStart(outerSignal, 60s), StartSignal::Outcome::Streaming);
    ends.push_back("outer");
    EXPECT_EQ(ends, (std::vector<std::string>{"inner", "outer"}));
}

INSTANTIATE_TEST_SUITE_P(StartWaitLoop, NestedWait,
                         testing::Values(NestedCase{"OtherSignal", false},
                                         NestedCase{"SameSignal", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A timer during the wait presses "1": the camera is closed and opened in the left panel while the
// run on the right still waits. That run ends where it is, and the left panel's preview is the
// one left standing.
TEST_F(StartWaitTest, ACameraOpenedByATimerDuringTheWaitWins) {
    QTimer::singleShot(0, [&] { form->Button1->Click(); });
    PressTwoWith("delay=1000,pattern=red");
    EXPECT_TRUE(WaitForFrames(form->Panel_CCD1, 1));
    EXPECT_EQ(VideoWindowIn(form->Panel_CCD2), nullptr);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace

// Xlib's macros (Button3, Status, None ...) clash with the program's and Qt's names: it comes last.
#include <X11/Xlib.h>

namespace {

bool SendDeleteWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &e) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

}  // namespace
