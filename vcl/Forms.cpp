#include "vcl/Forms.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include "vcl/layout/LayoutLoader.h"
#include "vcl/qt/Dispatch.h"
#include "vcl/qt/FormWidget.h"

TForm::TForm(TComponent* AOwner, const std::string& className, std::vector<TFormMethod> methods)
    : TWinControl(AOwner, new vcl::FormWidget(this)) {
    Init();
    vcl::layout::LoadLayout(*this, className, methods);
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new vcl::FormWidget(this)) {
    Init();
}

void TForm::Init() {
    formWidget_ = static_cast<vcl::FormWidget*>(Widget());
    canvas_ = std::make_unique<TCanvas>();
    canvas_->SetHandle(formWidget_->Buffer().Handle());
    ParentFont = false;
    SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
    if (Application != nullptr) Application->FormDestroyed(this);
    if (auto* widget = static_cast<vcl::FormWidget*>(Widget())) widget->Detach();
}

void TForm::CaptionChanged() {
    if (QWidget* w = Widget()) w->setWindowTitle(QString::fromStdString(GetCaption()));
}

void TForm::SetOuterBounds(int left, int top, int width, int height) {
    if (Widget() != nullptr) formWidget_->SetOuterBounds(QRect(left, top, width, height));
}

void TForm::Show() {
    QWidget* w = Widget();
    if (w == nullptr) return;
    const bool wasVisible = w->isVisible();
    w->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
    if (wasVisible || showPending_) return;
    // OnShow runs from the event loop once the window is up, so that a modal box it opens has a
    // shown window to paint, and a Close it calls hides a window that has finished showing.
    showPending_ = true;
    QMetaObject::invokeMethod(
        w,
        [this] {
            showPending_ = false;
            if (OnShow && GetVisible()) vcl::Dispatch([this] { OnShow(this); });
        },
        Qt::QueuedConnection);
}

void TForm::Hide() {
    if (QWidget* w = Widget()) w->hide();
}

void TForm::Close() {
    if (QWidget* w = Widget())
        w->close();  // asks CloseRequested() through the window's close event
    else
        CloseRequested();
}

bool TForm::CloseRequested() {
    TCloseAction action = caHide;
    vcl::Dispatch([&] {
        if (OnClose) OnClose(this, action);
    });
    if (action == caNone) return false;
    if (Application != nullptr && Application->GetMainForm() == this) {
        Application->Terminate();
        return true;
    }
    switch (action) {
        case caMinimize:
            if (QWidget* w = Widget()) w->showMinimized();
            return false;
        case caFree:
            // Freed once the close event is over; dropped if the window goes first.
            QMetaObject::invokeMethod(
                Widget(), [this] { delete this; }, Qt::QueuedConnection);
            return true;
        default:
            return true;
    }
}

void TForm::DoCreate() {
    vcl::Dispatch([this] {
        if (OnCreate) OnCreate(this);
    });
}

void TForm::Paint() {
    vcl::Dispatch([this] {
        if (OnPaint) OnPaint(this);
    });
}

TCanvas* TForm::GetCanvas() const {
    return canvas_.get();
}
