// The video window: a child widget that paints the newest frame of a FrameStore, opaquely, scaled
// to its own size. Black when there is no frame (not started, or the stream failed) and while the
// stream has stalled, so that a picture that has stopped never looks live.
//
// On X11 with MIT-SHM the window is a native one, and a new frame of the window's size goes
// straight to it (X11Put) rather than through Qt's backing store; exposes, grabs, black and any
// other size paint as before.
//
// Dynamic properties, for tests and benchmarks: "framesPainted" (qulonglong, paints that drew a new
// frame), "lastLatencyNs" (qlonglong, pipeline clock at that paint minus the frame's capture time),
// "streamFailed" (bool), "streamStalled" (bool).
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "capture/media/gst/graph/FrameStore.h"
#include "capture/media/gst/graph/X11Put.h"

namespace media::gst {

class VideoWidget : public QWidget {
  public:
    explicit VideoWidget(std::shared_ptr<const FrameStore> frames, QWidget* parent = nullptr);
    void SetStreamFailed(bool failed);
    void SetStreamStalled(bool stalled);
    // Shows the store's newest frame: put into the native window at once where it can go so,
    // otherwise a repaint is scheduled.
    void ShowNewFrame();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // A frame newly shown: the published figures.
    void Shown(const FrameStore::Frame& frame);
    bool Put(const FrameStore::Frame& frame);

    std::shared_ptr<const FrameStore> frames_;
    std::unique_ptr<X11Put> put_;
    std::uint64_t lastSequence_ = 0;
    unsigned long long framesPainted_ = 0;
    bool stalled_ = false;
};

}  // namespace media::gst
