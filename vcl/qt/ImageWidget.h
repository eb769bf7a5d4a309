// The widget of an image: draws the picture, and lets the parent show where it has none.
#pragma once

#include <QWidget>

class TImage;

namespace vcl {

class ImageWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ImageWidget(TImage* image);
    // The image is going; the widget paints nothing from now on.
    void Detach() { image_ = nullptr; }
    // Marks the widget opaque exactly while the picture covers it, so that repainting the
    // picture does not repaint what lies beneath.
    void UpdateOpacity();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect PictureRect() const;

    TImage* image_;
};

}  // namespace vcl
