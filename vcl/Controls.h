// Visible controls: every control is backed by a Qt widget.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

class QWidget;
class TWinControl;

namespace vcl::layout {
class Builder;
}

class TControl : public TComponent {
  public:
    ~TControl() override;

    int GetLeft() const;
    void SetLeft(int v);
    int GetTop() const;
    void SetTop(int v);
    int GetWidth() const;
    void SetWidth(int v);
    int GetHeight() const;
    void SetHeight(int v);
    std::string GetCaption() const { return caption_; }
    void SetCaption(std::string caption);
    bool GetVisible() const;
    void SetVisible(bool visible);
    TWinControl* GetParent() const { return parent_; }
    void SetParent(TWinControl* parent);
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    TFont* GetFont() const { return font_.get(); }

    // Positions are in pixels of the parent's client area.
    void SetBounds(int left, int top, int width, int height);
    void Invalidate();
    void Repaint();

    vcl::Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    vcl::Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    vcl::Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    vcl::Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};
    vcl::Property<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Caption{
        this};
    vcl::Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
    vcl::Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};
    vcl::Property<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color{this};
    vcl::ReadOnlyProperty<TControl, TFont*, &TControl::GetFont> Font{this};

    QWidget* Widget() const;

    // True while the control takes its font from its parent (until its own Font is assigned).
    bool ParentFont = true;
    // Applies Font after its fields were changed, and passes it on to children that use their
    // parent's font.
    void FontAssigned();

  protected:
    // Takes ownership of widget (it is deleted with the control unless Qt deleted it first).
    TControl(TComponent* AOwner, QWidget* widget);
    virtual void CaptionChanged() {}
    virtual void ColorChanged();
    virtual void FontChanged();

  private:
    friend class TWinControl;
    friend class vcl::layout::Builder;

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    std::string caption_;
    TColor color_ = clBtnFace;
    bool visible_ = true;
    std::unique_ptr<TFont> font_;
};

// A control with a native window: it has a Handle and takes part in the tab order.
class TWinControl : public TControl {
  public:
    ~TWinControl() override;

    // The window's handle; resolves back to the widget while it lives (winhandle/WindowHandle.h).
    HWND GetHandle() const;
    bool HandleAllocated() const { return handle_ != 0; }
    int GetTabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);

    // The controls whose Parent is this one, in the order they were parented.
    int GetControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* GetControl(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    vcl::ReadOnlyProperty<TWinControl, HWND, &TWinControl::GetHandle> Handle{this};
    vcl::Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{
        this};
    vcl::ReadOnlyProperty<TWinControl, int, &TWinControl::GetControlCount> ControlCount{this};

  protected:
    TWinControl(TComponent* AOwner, QWidget* widget);
    void FontChanged() override;

  private:
    friend class TControl;
    // The list of child controls only; TControl::SetParent sets the child's Parent.
    void AddChildControl(TControl* control);
    void RemoveChildControl(TControl* control);
    // Chains the focus order of the child windows by TabOrder.
    void ApplyTabOrder();

    mutable HWND handle_ = 0;
    int tabOrder_ = -1;
    std::vector<TControl*> controls_;
};
