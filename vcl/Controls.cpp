#include "vcl/Controls.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <limits>

#include "vcl/Forms.h"
#include "vcl/graphics/Color.h"
#include "vcl/graphics/QtFont.h"
#include "winhandle/WindowHandle.h"

// ---- TControl

TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner), widget_(widget), font_(std::make_unique<TFont>()) {
    TControl::FontChanged();
}

TControl::~TControl() {
    if (parent_ != nullptr) parent_->RemoveChildControl(this);
    delete widget_.data();  // null when Qt deleted it with a parent widget
}

QWidget* TControl::Widget() const {
    return widget_.data();
}

int TControl::GetLeft() const {
    return widget_ ? widget_->x() : 0;  // a window's position is that of its frame
}

int TControl::GetTop() const {
    return widget_ ? widget_->y() : 0;
}

int TControl::GetWidth() const {
    if (!widget_) return 0;
    return widget_->isWindow() ? widget_->frameGeometry().width() : widget_->width();
}

int TControl::GetHeight() const {
    if (!widget_) return 0;
    return widget_->isWindow() ? widget_->frameGeometry().height() : widget_->height();
}

void TControl::SetLeft(int v) {
    SetBounds(v, GetTop(), GetWidth(), GetHeight());
}

void TControl::SetTop(int v) {
    SetBounds(GetLeft(), v, GetWidth(), GetHeight());
}

void TControl::SetWidth(int v) {
    SetBounds(GetLeft(), GetTop(), v, GetHeight());
}

void TControl::SetHeight(int v) {
    SetBounds(GetLeft(), GetTop(), GetWidth(), v);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (!widget_) return;
    width = std::max(0, width);
    height = std::max(0, height);
    if (auto* form = dynamic_cast<TForm*>(this))
        form->SetOuterBounds(left, top, width, height);
    else
        widget_->setGeometry(left, top, width, height);
}

void TControl::SetCaption(std::string caption) {
    if (caption == caption_) return;
    caption_ = std::move(caption);
    CaptionChanged();
}

bool TControl::GetVisible() const {
    if (widget_ && widget_->isWindow()) return widget_->isVisible();
    return visible_;
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (auto* form = dynamic_cast<TForm*>(this)) {
        visible ? form->Show() : form->Hide();
        return;
    }
    // A control shows only inside a parent; alone it would become a window of its own.
    if (widget_ && parent_ != nullptr) widget_->setVisible(visible);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_ || parent == this || !widget_) return;
    if (parent_ != nullptr) parent_->RemoveChildControl(this);
    parent_ = parent;
    if (parent == nullptr) {
        widget_->hide();
        widget_->setParent(nullptr);
        return;
    }
    const QRect geometry = widget_->geometry();
    widget_->setParent(parent->Widget());
    widget_->setGeometry(geometry);
    parent->AddChildControl(this);
    if (ParentFont) {
        font_->Assign(parent->GetFont());
        FontChanged();
    }
    widget_->setVisible(visible_);
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    ColorChanged();
}

void TControl::ColorChanged() {
    Invalidate();
}

void TControl::FontAssigned() {
    FontChanged();
}

void TControl::FontChanged() {
    if (!widget_) return;
    widget_->setFont(vcl::ToQFont(*font_));
    QPalette palette = widget_->palette();
    const QColor text = vcl::ToQColor(font_->Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    widget_->setPalette(palette);
    widget_->update();
}

void TControl::Invalidate() {
    if (widget_) widget_->update();
}

void TControl::Repaint() {
    if (widget_) widget_->repaint();
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {}

// Child controls go with their parent, newest first, as their widgets do.
TWinControl::~TWinControl() {
    while (!controls_.empty()) delete controls_.back();
}

HWND TWinControl::GetHandle() const {
    if (handle_ == 0 && Widget() != nullptr) handle_ = winhandle::AllocateWindowHandle(Widget());
    return handle_;
}

void TWinControl::SetTabOrder(int order) {
    tabOrder_ = order;
    if (GetParent() != nullptr) GetParent()->ApplyTabOrder();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* child : controls_) {
        if (!child->ParentFont) continue;
        child->GetFont()->Assign(GetFont());
        child->FontChanged();
    }
}

void TWinControl::AddChildControl(TControl* control) {
    controls_.push_back(control);
    if (dynamic_cast<TWinControl*>(control) != nullptr) ApplyTabOrder();
}

void TWinControl::RemoveChildControl(TControl* control) {
    std::erase(controls_, control);
}

void TWinControl::ApplyTabOrder() {
    // The order runs through the whole window: the children of each control by TabOrder (those
    // without one after, in the order they were added), each followed by its own children. Only
    // controls that take focus are chained; Qt leaves the others out.
    TWinControl* root = this;
    while (root->GetParent() != nullptr) root = root->GetParent();
    std::vector<QWidget*> chain;
    const std::function<void(const TWinControl*)> visit = [&](const TWinControl* parent) {
        std::vector<TWinControl*> windows;
        for (TControl* c : parent->controls_)
            if (auto* w = dynamic_cast<TWinControl*>(c); w != nullptr && w->Widget() != nullptr)
                windows.push_back(w);
        const auto key = [](const TWinControl* w) {
            return w->tabOrder_ < 0 ? std::numeric_limits<int>::max() : w->tabOrder_;
        };
        std::stable_sort(
            windows.begin(), windows.end(),
            [&](const TWinControl* a, const TWinControl* b) { return key(a) < key(b); });
        for (TWinControl* w : windows) {
            if (w->Widget()->focusPolicy() & Qt::TabFocus) chain.push_back(w->Widget());
            visit(w);
        }
    };
    visit(root);
    if (chain.size() < 2 || root->Widget() == nullptr) return;
    // Qt 6.4 does not move a widget to follow the last widget of the chain; a placeholder at the
    // end keeps every widget that is to be followed off the end.
    QWidget placeholder(root->Widget());
    placeholder.setFocusPolicy(Qt::TabFocus);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}
