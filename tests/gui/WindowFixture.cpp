#include "tests/gui/WindowFixture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "tests/wayland/Weston.h"
#include "vcl/MessageBoxHook.h"

namespace gui {

std::vector<ShownMessage>& Messages() {
    static std::vector<ShownMessage> messages;
    return messages;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

QWidget* VideoWindowIn(TWinControl* owner) {
    // VideoWidget gives itself this object name in its constructor.
    for (QWidget* child :
         owner->Widget()->findChildren<QWidget*>("VideoWindow", Qt::FindDirectChildrenOnly))
        if (child->isVisible()) return child;
    return nullptr;
}

unsigned long long FramesPainted(QWidget* videoWindow) {
    return videoWindow ? videoWindow->property("framesPainted").toULongLong() : 0;
}

bool WaitForFrames(TWinControl* owner, unsigned long long frames, int timeoutMs) {
    // Looks the window up on each poll, since it may appear or be replaced during the wait; a
    // missing one counts as 0 frames.
    return WaitUntil([&] { return FramesPainted(VideoWindowIn(owner)) >= frames; }, timeoutMs);
}

namespace {

std::string& SkipReason() {
    static std::string reason;
    return reason;
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// Where the widgets' own picture lies on the screen: of the places where a few points spread over
// the whole match, the one where the most of every point match (all but 2 % at least), or an
// invalid point.
QPoint FindOnScreen(const QImage& screen, const QImage& widgets,
                    const std::vector<QPoint>& points) {
    QPoint best(-1, -1);
    if (points.empty()) return best;
    const std::size_t quick = std::min<std::size_t>(32, points.size());
    std::size_t fewest = points.size() / 50 + 1;
    for (int oy = 0; oy + widgets.height() <= screen.height(); ++oy)
        for (int ox = 0; ox + widgets.width() <= screen.width(); ++ox) {
            const auto differs = [&](QPoint p) {
                return !Near(screen.pixel(ox + p.x(), oy + p.y()), widgets.pixel(p));
            };
            std::size_t misses = 0;
            for (std::size_t i = 0; i < quick && misses <= 1; ++i)
                misses += differs(points[i * points.size() / quick]) ? 1 : 0;
            if (misses > 1) continue;
            misses = 0;
            for (std::size_t i = 0; i < points.size() && misses < fewest; ++i)
                misses += differs(points[i]) ? 1 : 0;
            if (misses < fewest) {
                fewest = misses;
                best = {ox, oy};
            }
        }
    return best;
}

// The form's client area as the compositor shows it. No Wayland client may read another's pixels,
// nor learn where the compositor put its window: the window is found in the compositor's own
// screenshot where it shows what the form's widgets paint, the video windows left out (their
// pictures go to the compositor in surfaces of their own).
QImage GrabFromCompositor(TForm* form) {
    QWidget* w = form->Widget();
    const QImage widgets = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> videos;
    for (QWidget* video : w->findChildren<QWidget*>("VideoWindow"))
        if (video->isVisible())
            videos.push_back(
                QRect(video->mapTo(w, QPoint(0, 0)), video->size()).adjusted(-2, -2, 2, 2));
    std::vector<QPoint> points;
    for (int y = 1; y < widgets.height(); y += 5)
        for (int x = 1; x < widgets.width(); x += 5) {
            const QPoint p(x, y);
            if (std::none_of(videos.begin(), videos.end(),
                             [&](const QRect& r) { return r.contains(p); }))
                points.push_back(p);
        }
    const QImage screen = wayland::Screenshot();
    const QPoint at = FindOnScreen(screen, widgets, points);
    if (at.x() < 0) return {};
    return screen.copy(QRect(at, widgets.size()));
}

}  // namespace

void SkipEveryWindowTest(std::string why) {
    SkipReason() = std::move(why);
}

QImage Grab(TForm* form) {
    if (QGuiApplication::platformName() == "wayland") return GrabFromCompositor(form);
    QWidget* w = form->Widget();
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QColor ColorAt(const QImage& formGrab, TControl* control, int x, int y) {
    QWidget* w = control->Widget();
    // The grab covers the top-level window, so the control's point is translated to that window
    // first.
    const QPoint p = w->mapTo(w->window(), QPoint(x, y));
    return formGrab.pixelColor(p);
}

void SetTestCamera(const char* value) {
    if (value)
        setenv("CCDVIEW_TEST_CAMERA", value, 1);
    else
        unsetenv("CCDVIEW_TEST_CAMERA");
}

void WindowTest::SetUp() {
    if (!SkipReason().empty()) GTEST_SKIP() << SkipReason();
    Messages().clear();
    vcl::SetMessageBoxHook([](const std::string& text, const std::string& caption, int flags) {
        Messages().push_back({text, caption, flags});
        return IDOK;
    });
}

void WindowTest::Open() {
    Application->CreateForm(form);
    // OnShow follows the showing from the event loop; wait until it has run.
    shown = false;
    // Wraps the form's own handler and sets shown after it returns, so Open waits for its work as
    // well. It must be in place before Show.
    form->OnShow = [this, onShow = form->OnShow](TObject* sender) {
        onShow(sender);
        shown = true;
    };
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    ASSERT_TRUE(WaitUntil([&] { return shown; }));
}

void WindowTest::TearDown() {
    // Null when the test never opened the window.
    if (form != nullptr) {
        form->Close();
        delete form;
        form = nullptr;
    }
    // Removed after closing, so that messages shown while the form closes are still caught.
    vcl::SetMessageBoxHook({});
    // The environment belongs to the process and would otherwise carry over to the next test.
    SetTestCamera(nullptr);
}

}  // namespace gui
