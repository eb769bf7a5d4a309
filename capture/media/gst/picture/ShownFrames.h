// The video window's published figures: how many frames it has shown and the latency of the last,
// counted by whichever thread showed a frame (the streaming thread's put, or a paint on the
// user-interface thread), a frame counted once. A listener, where one is set (benchmarks), hears
// of each frame on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "capture/media/gst/Gst.h"

namespace media::gst {

class ShownFrames {
  public:
    // frames: the count with this frame; latencyNs: the pipeline clock at the showing minus the
    // frame's capture time, 0 when unknown.
    using Listener = std::function<void(std::uint64_t frames, std::int64_t latencyNs)>;

    // A frame of this store sequence was shown: counted unless it, or a newer one, was already (a
    // paint of a frame the streaming thread has put a newer one over meanwhile).
    void Count(std::uint64_t sequence, GstClock* clock, GstClockTime captureTime) {
        std::int64_t latency = 0;
        if (clock != nullptr && GST_CLOCK_TIME_IS_VALID(captureTime))
            latency = GST_CLOCK_DIFF(captureTime, gst_clock_get_time(clock));
        std::lock_guard lock(mutex_);
        if (sequence <= lastSequence_) return;
        lastSequence_ = sequence;
        ++frames_;
        if (latency != 0) lastLatencyNs_ = latency;
        if (listener_) listener_(frames_, latency);
    }

    std::uint64_t Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::int64_t LastLatencyNs() const {
        std::lock_guard lock(mutex_);
        return lastLatencyNs_;
    }
    // Called under this object's lock: it must not call back into it.
    void SetListener(Listener listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }

  private:
    mutable std::mutex mutex_;
    std::uint64_t lastSequence_ = 0;
    std::uint64_t frames_ = 0;
    std::int64_t lastLatencyNs_ = 0;
    Listener listener_;
};

}  // namespace media::gst
