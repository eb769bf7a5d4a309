// Frames rendered once for the bare pipelines and the floor, and the live source that cycles them:
// the same frames the virtual camera's cache holds (the first kCachedFrames of its pattern, as YUY2
// or encoded as JPEG), pushed into an appsrc at the source's rate with new timestamps, one
// reference of a cached frame each, no pixel copied.
#pragma once

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/Source.h"

namespace bench {

class CachedFrames {
  public:
    // Renders the frames of source (cached or mjpeg); empty with a reason in error when it fails.
    CachedFrames(const SourceInfo& source, std::string& error);
    ~CachedFrames();
    CachedFrames(const CachedFrames&) = delete;
    CachedFrames& operator=(const CachedFrames&) = delete;

    bool Empty() const { return buffers_.empty(); }
    std::size_t Size() const { return buffers_.size(); }
    GstBuffer* operator[](std::size_t i) const { return buffers_[i % buffers_.size()]; }
    const GstCaps* Caps() const { return caps_; }

  private:
    GstCaps* caps_ = nullptr;
    std::vector<GstBuffer*> buffers_;
};

// Pushes the frames into appsrc, live, one every frame interval from Start() to Stop(): each a
// new buffer holding the cached frame's memory, stamped by appsrc with the running time at its push
// (do-timestamp), as a capture source stamps its frames.
class PacedFeeder {
  public:
    // Sets up appsrc (caps, live, time format, do-timestamp, a frame's latency).
    PacedFeeder(GstElement* appsrc, const CachedFrames& frames);
    ~PacedFeeder();
    PacedFeeder(const PacedFeeder&) = delete;
    PacedFeeder& operator=(const PacedFeeder&) = delete;

    void Start();
    void Stop();

  private:
    void Run();

    GstElement* appsrc_;
    const CachedFrames& frames_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace bench
