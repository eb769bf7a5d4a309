// The widget of a push button; paints its whole rectangle so that presses repaint only itself.
#pragma once

#include <QPushButton>

class TButton;

namespace vcl {

class ButtonWidget : public QPushButton {
    Q_OBJECT
  public:
    explicit ButtonWidget(TButton* button);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TButton* button_;
};

}  // namespace vcl
