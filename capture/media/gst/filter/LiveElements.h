// The source elements a capture filter has made that are still alive, held weakly, so that a
// route made after the graph was built reaches the stream it built.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/media/gst/Gst.h"

namespace media::gst {

class LiveElements {
  public:
    LiveElements();
    ~LiveElements();
    LiveElements(const LiveElements&) = delete;
    LiveElements& operator=(const LiveElements&) = delete;

    void Add(GstElement* element);
    // Calls visit with a reference held on each element still alive.
    void ForEach(const std::function<void(GstElement*)>& visit);

  private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace media::gst
