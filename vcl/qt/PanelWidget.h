// The widget of a panel: its colour, a one-pixel bevel and the caption centred.
#pragma once

#include <QWidget>

class TPanel;

namespace vcl {

class PanelWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PanelWidget(TPanel* panel);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TPanel* panel_;
};

}  // namespace vcl
