#include "tests/gui/WindowFixture.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <cstdlib>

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
    for (QWidget* child :
         owner->Widget()->findChildren<QWidget*>("VideoWindow", Qt::FindDirectChildrenOnly))
        if (child->isVisible()) return child;
    return nullptr;
}

unsigned long long FramesPainted(QWidget* videoWindow) {
    return videoWindow ? videoWindow->property("framesPainted").toULongLong() : 0;
}

bool WaitForFrames(TWinControl* owner, unsigned long long frames, int timeoutMs) {
    return WaitUntil([&] { return FramesPainted(VideoWindowIn(owner)) >= frames; }, timeoutMs);
}

QImage Grab(TForm* form) {
    QWidget* w = form->Widget();
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QColor ColorAt(const QImage& formGrab, TControl* control, int x, int y) {
    QWidget* w = control->Widget();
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
    form->OnShow = [this, onShow = form->OnShow](TObject* sender) {
        onShow(sender);
        shown = true;
    };
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    ASSERT_TRUE(WaitUntil([&] { return shown; }));
}

void WindowTest::TearDown() {
    if (form != nullptr) {
        form->Close();
        delete form;
        form = nullptr;
    }
    vcl::SetMessageBoxHook({});
    SetTestCamera(nullptr);
}

}  // namespace gui
