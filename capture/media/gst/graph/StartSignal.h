// What IMediaControl::Run waits for: the first frame at the renderer, or a failure of the stream,
// whichever the streaming threads report first.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace media::gst {

class StartSignal {
  public:
    enum class Outcome { Streaming, Failed, TimedOut };

    // User-interface thread, before the pipeline starts.
    void Arm();
    // Any thread.
    void FrameArrived();
    void Failed();
    // Blocks until a frame arrived or the stream failed (a failure wins), or until timeout.
    Outcome Wait(std::chrono::milliseconds timeout);
    // Whether a frame arrived or the stream failed.
    bool Decided();
    // Called, under the signal's lock, by the thread that decides the outcome (a frame or a
    // failure), for a waiter that does not block on the signal; cleared with an empty function.
    void SetWaker(std::function<void()> waker);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> frame_{false};
    bool failed_ = false;
    std::function<void()> waker_;
};

}  // namespace media::gst
