// The newest frame, handed from GStreamer's streaming thread to the user-interface thread behind
// one mutex. Older frames are dropped, never queued, and at most one repaint request is in flight.
#pragma once

#include <cstdint>
#include <mutex>

#include "capture/media/gst/GstRef.h"

namespace media::gst {

class FrameStore {
  public:
    struct Frame {
        GstSampleRef sample;                             // null: no frame to show
        std::uint64_t sequence = 0;                      // grows with every frame stored
        GstClockTime captureTime = GST_CLOCK_TIME_NONE;  // pipeline clock time of capture
        GstObjectRef<GstClock> clock;                    // the pipeline clock, for latency
    };

    // Streaming thread: stores sample as the newest frame. True when the caller should post a
    // repaint request (none is in flight); false also once the store has failed.
    bool Put(GstSample* sample, GstClockTime captureTime, GstClock* clock);
    // User-interface thread: the posted request is being handled; the next frame posts again.
    void RepaintRequestHandled();
    // The newest frame (a new reference on its sample), or an empty frame.
    Frame Latest() const;
    // Drops the frame and refuses further ones until Reset: the stream has failed.
    void Fail();
    // Accepts frames again (a new run).
    void Reset();

  private:
    mutable std::mutex mutex_;
    GstSampleRef sample_;
    std::uint64_t sequence_ = 0;
    GstClockTime captureTime_ = GST_CLOCK_TIME_NONE;
    GstObjectRef<GstClock> clock_;
    bool requestInFlight_ = false;
    bool failed_ = false;
};

}  // namespace media::gst
