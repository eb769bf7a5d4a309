// Visible controls: every control is backed by a Qt widget.
#pragma once

#include <string>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

class QWidget;
class TWinControl;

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
    vcl::Property<TControl, std::string, &TControl::GetCaption, &TControl::SetCaption> Caption{this};
    vcl::Property<TControl, bool, &TControl::GetVisible, &TControl::SetVisible> Visible{this};
    vcl::Property<TControl, TWinControl*, &TControl::GetParent, &TControl::SetParent> Parent{this};
    vcl::Property<TControl, TColor, &TControl::GetColor, &TControl::SetColor> Color{this};
    vcl::ReadOnlyProperty<TControl, TFont*, &TControl::GetFont> Font{this};

    QWidget* Widget() const { return widget_; }

protected:
    // Takes ownership of widget (it is deleted with the control unless Qt deleted it first).
    TControl(TComponent* AOwner, QWidget* widget);
    virtual void CaptionChanged() {}
    virtual void FontChanged();

private:
    QWidget* widget_;
    TWinControl* parent_ = nullptr;
    std::string caption_;
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
};

// A control with a native window: it has a Handle and takes part in the tab order.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    // The window's handle; resolves back to the widget while it lives (vcl/WindowHandle.h).
    HWND GetHandle() const;
    bool HandleAllocated() const { return handle_ != 0; }
    int GetTabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);

    vcl::ReadOnlyProperty<TWinControl, HWND, &TWinControl::GetHandle> Handle{this};
    vcl::Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};

protected:
    TWinControl(TComponent* AOwner, QWidget* widget);

private:
    mutable HWND handle_ = 0;
    int tabOrder_ = -1;
};
