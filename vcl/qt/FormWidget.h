// The top-level window of a form. It paints the form's colour and what OnPaint draws on the form's
// canvas, whose pixels are made only while OnPaint draws on them.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include "vcl/DeviceContext.h"

class TForm;

namespace vcl {

class FormWidget : public QWidget {
    Q_OBJECT
  public:
    explicit FormWidget(TForm* form);
    // The form is going; events no longer reach it.
    void Detach() { form_ = nullptr; }

    Surface& Buffer() { return buffer_; }
    // Places the window so that its outer frame has these bounds (the client area when the window
    // system draws no frame).
    void SetOuterBounds(const QRect& bounds);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QMargins FrameMargins() const;
    void ApplyOuterBounds();
    void FollowFrame();

    TForm* form_;
    Surface buffer_;
    bool painting_ = false;
    QRect outer_;
    bool frameApplied_ = false;
};

}  // namespace vcl
