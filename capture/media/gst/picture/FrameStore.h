// The newest frame, handed from GStreamer's streaming thread to the user-interface thread behind
// one mutex. Older frames are dropped, never queued, and at most one repaint request is in flight.
// The time the newest frame arrived tells the stall watch how long the stream has been quiet.
#pragma once

#include <chrono>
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

    using Clock = std::chrono::steady_clock;

    // Streaming thread: stores sample as the newest frame; its sequence, or 0 once the store has
    // failed (the frame is not kept).
    std::uint64_t Put(GstSample* sample, GstClockTime captureTime, GstClock* clock);
    // Streaming thread, for a frame to be painted on the user-interface thread: true when the
    // caller should post a repaint request (none is in flight).
    bool TakeRepaintRequest();
    // User-interface thread: the posted request is being handled; the next frame posts again.
    void RepaintRequestHandled();
    // When the newest frame arrived; the clock's epoch when none has since Reset.
    Clock::time_point LastArrival() const;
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
    Clock::time_point arrival_{};
    bool requestInFlight_ = false;
    bool failed_ = false;
};

}  // namespace media::gst
