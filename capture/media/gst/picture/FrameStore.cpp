/*
 * Keeps one sample with its capture time, clock and arrival time under a mutex. Put replaces the
 * sample and Latest hands out a reference to it, while TakeRepaintRequest must be paired with
 * RepaintRequestHandled before it can succeed again. Fail empties the store until Reset.
 */
#include "capture/media/gst/picture/FrameStore.h"

namespace media::gst {

std::uint64_t FrameStore::Put(GstSample* sample, GstClockTime captureTime, GstClock* clock) {
    GstSampleRef incoming(gst_sample_ref(sample));
    GstSampleRef previous;  // released outside the lock
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    if (failed_) return 0;
    previous = std::move(sample_);
    sample_ = std::move(incoming);
    captureTime_ = captureTime;
    arrival_ = now;
    // A null clock leaves the earlier one in place.
    if (clock != nullptr && clock_.get() != clock) clock_ = RefObject(clock);
    // The first frame gets 1, which leaves 0 to mean failure.
    return ++sequence_;
}

bool FrameStore::TakeRepaintRequest() {
    std::lock_guard lock(mutex_);
    if (failed_ || requestInFlight_) return false;
    requestInFlight_ = true;
    return true;
}

FrameStore::Clock::time_point FrameStore::LastArrival() const {
    std::lock_guard lock(mutex_);
    return arrival_;
}

void FrameStore::RepaintRequestHandled() {
    std::lock_guard lock(mutex_);
    requestInFlight_ = false;
}

FrameStore::Frame FrameStore::Latest() const {
    std::lock_guard lock(mutex_);
    Frame frame;
    if (sample_ == nullptr) return frame;
    frame.sample.reset(gst_sample_ref(sample_.get()));
    frame.sequence = sequence_;
    frame.captureTime = captureTime_;
    if (clock_ != nullptr) frame.clock = RefObject(clock_.get());
    return frame;
}

void FrameStore::Fail() {
    GstSampleRef dropped;
    std::lock_guard lock(mutex_);
    failed_ = true;
    dropped = std::move(sample_);
}

void FrameStore::Reset() {
    std::lock_guard lock(mutex_);
    // The sequence and the in-flight flag carry over: numbers go on growing across runs, and a
    // request still pending is not posted twice.
    failed_ = false;
    arrival_ = {};
}

}  // namespace media::gst
