// The video window: a child widget that paints the newest frame of a FrameStore, opaquely, scaled
// to its own size. Black when there is no frame (not started, or the stream failed) and while the
// stream has stalled, so that a picture that has stopped never looks live.
//
// Dynamic properties, for tests and benchmarks: "framesPainted" (qulonglong, paints that drew a new
// frame), "lastLatencyNs" (qlonglong, pipeline clock at that paint minus the frame's capture time),
// "streamFailed" (bool), "streamStalled" (bool).
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "capture/media/gst/graph/FrameStore.h"

namespace media::gst {

class VideoWidget : public QWidget {
  public:
    explicit VideoWidget(std::shared_ptr<const FrameStore> frames, QWidget* parent = nullptr);
    void SetStreamFailed(bool failed);
    void SetStreamStalled(bool stalled);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::shared_ptr<const FrameStore> frames_;
    std::uint64_t lastSequence_ = 0;
    unsigned long long framesPainted_ = 0;
    bool stalled_ = false;
};

}  // namespace media::gst
