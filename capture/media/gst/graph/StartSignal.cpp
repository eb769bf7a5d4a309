/*
 * Announces a run's first frame or its failure: either one sets its flag under the mutex, calls
 * the waker and wakes Wait, until Arm clears both.
 */
#include "capture/media/gst/graph/StartSignal.h"

#include <utility>

namespace media::gst {

void StartSignal::Arm() {
    std::lock_guard lock(mutex_);
    frame_ = false;
    failed_ = false;
}

void StartSignal::FrameArrived() {
    if (frame_.load(std::memory_order_relaxed)) return;  // every later frame: nothing to do
    {
        std::lock_guard lock(mutex_);
        frame_ = true;
        // Runs with the mutex held, so a waker that calls Decided or SetWaker would deadlock.
        if (waker_) waker_();
    }
    changed_.notify_all();
}

void StartSignal::Failed() {
    {
        std::lock_guard lock(mutex_);
        failed_ = true;
        if (waker_) waker_();
    }
    changed_.notify_all();
}

StartSignal::Outcome StartSignal::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return frame_ || failed_; });
    // Failure wins even when a frame arrived too.
    if (failed_) return Outcome::Failed;
    return frame_ ? Outcome::Streaming : Outcome::TimedOut;
}

bool StartSignal::Decided() {
    std::lock_guard lock(mutex_);
    return frame_ || failed_;
}

// Once this returns, the previous waker is not running and will not be called again.
void StartSignal::SetWaker(std::function<void()> waker) {
    std::function<void()> previous;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    previous = std::exchange(waker_, std::move(waker));
}

}  // namespace media::gst
