/*
 * Draws the newest stored frame by one of two routes. ShowNewFrame tries to put it straight into
 * the native window and, where that is refused, schedules a repaint, in which paintEvent fetches
 * the store's latest frame again and draws it with QPainter. Both routes read pixels through
 * MappedFrame and end in Shown, which publishes the figures. While stalled_ is set, the direct
 * route is closed and painting gives black.
 */
#include "capture/media/gst/graph/VideoWidget.h"

#include <QImage>
#include <QPainter>
#include <QWindow>

namespace media::gst {
namespace {

// Maps a BGRx frame for painting: QImage::Format_RGB32 is 0xffRRGGBB in native (little-endian)
// order, which is B, G, R, x in memory.
class MappedFrame {
  public:
    explicit MappedFrame(GstSample* sample) {
        if (sample == nullptr) return;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info_, caps)) return;
        if (GST_VIDEO_INFO_FORMAT(&info_) != GST_VIDEO_FORMAT_BGRx) return;
        mapped_ = gst_video_frame_map(&frame_, &info_, buffer, GST_MAP_READ);
    }
    ~MappedFrame() {
        if (mapped_) gst_video_frame_unmap(&frame_);
    }
    // A copy would unmap the same frame a second time in its destructor.
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    bool Mapped() const { return mapped_; }
    const GstVideoFrame& Frame() const { return frame_; }

    // An image over the mapped pixels, valid while this object lives; null when unmapped.
    QImage Image() const {
        if (!mapped_) return {};
        // QImage wraps this memory without copying it, and takes the stride because rows may be
        // padded beyond width * 4 bytes.
        return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)),
                      GST_VIDEO_FRAME_WIDTH(&frame_), GST_VIDEO_FRAME_HEIGHT(&frame_),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0), QImage::Format_RGB32);
    }

  private:
    GstVideoInfo info_{};
    GstVideoFrame frame_{};
    bool mapped_ = false;
};

}  // namespace

VideoWidget::VideoWidget(std::shared_ptr<const FrameStore> frames, QWidget* parent)
    : QWidget(parent), frames_(std::move(frames)) {
    setObjectName("VideoWindow");
    // Qt no longer clears the widget before a paint, so each path through paintEvent has to cover
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    put_ = X11Put::Create();
    // Put needs a window of the widget's own: without one, windowHandle() is null for a child
    // widget and each frame would be refused.
    if (put_ != nullptr) setAttribute(Qt::WA_NativeWindow);
    setProperty("framesPainted", QVariant::fromValue<qulonglong>(0));
    setProperty("lastLatencyNs", QVariant::fromValue<qlonglong>(0));
    setProperty("streamFailed", false);
    setProperty("streamStalled", false);
}

void VideoWidget::SetStreamFailed(bool failed) {
    // paintEvent does not read this property; the picture turns black only once the store yields
    // no mappable frame.
    setProperty("streamFailed", failed);
    update();
}

void VideoWidget::SetStreamStalled(bool stalled) {
    if (stalled == stalled_) return;
    stalled_ = stalled;
    setProperty("streamStalled", stalled);
    update();
}

void VideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (stalled_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Destroyed in reverse order: the image goes before the mapping it points into, and the
    // mapping before the frame.
    const FrameStore::Frame frame = frames_->Latest();
    const MappedFrame mapped(frame.sample.get());
    const QImage image = mapped.Image();
    if (image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (image.size() == size())
        painter.drawImage(QPoint(0, 0), image);
    else
        painter.drawImage(rect(), image);

    Shown(frame);
}

void VideoWidget::ShowNewFrame() {
    if (put_ != nullptr && !stalled_ && isVisible()) {
        const FrameStore::Frame frame = frames_->Latest();
        if (frame.sample != nullptr && Put(frame)) {
            Shown(frame);
            return;
        }
    }
    update();
}

// False sends the caller to a repaint. At a device pixel ratio of 2, a 640x480 widget takes only a
// 1280x960 frame here.
bool VideoWidget::Put(const FrameStore::Frame& frame) {
    const QWindow* window = windowHandle();
    if (window == nullptr || !window->isExposed()) return false;
    const MappedFrame mapped(frame.sample.get());
    if (!mapped.Mapped()) return false;
    const GstVideoFrame& f = mapped.Frame();
    const int width = GST_VIDEO_FRAME_WIDTH(&f), height = GST_VIDEO_FRAME_HEIGHT(&f);
    // Device pixels: a frame of any other size (not negotiated yet, or a scaled screen) is
    // painted, and scaled, by Qt.
    if (QSize(width, height) != size() * devicePixelRatio()) return false;
    return put_->Put(winId(), static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&f, 0)),
                     GST_VIDEO_FRAME_PLANE_STRIDE(&f, 0), width, height);
}

void VideoWidget::Shown(const FrameStore::Frame& frame) {
    // An expose may redraw a frame already shown: sequence 7 put and then painted counts once, and
    // its latency stays that of the first showing.
    if (frame.sequence == lastSequence_) return;
    lastSequence_ = frame.sequence;
    setProperty("framesPainted", QVariant::fromValue<qulonglong>(++framesPainted_));
    // Without a clock or a valid capture time the previous latency stays published.
    if (frame.clock != nullptr && GST_CLOCK_TIME_IS_VALID(frame.captureTime)) {
        const GstClockTime now = gst_clock_get_time(frame.clock.get());
        setProperty("lastLatencyNs",
                    QVariant::fromValue<qlonglong>(GST_CLOCK_DIFF(frame.captureTime, now)));
    }
}

}  // namespace media::gst
