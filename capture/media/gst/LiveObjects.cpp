/*
 * Keeps one atomic count: both constructors add one, the copying one too, and the destructor
 * subtracts one.
 */
#include "capture/media/gst/LiveObjects.h"

#include <atomic>

namespace media::gst {
namespace {
std::atomic<int> live{0};
}

LiveObject::LiveObject() {
    ++live;
}
LiveObject::LiveObject(const LiveObject&) {
    ++live;
}
LiveObject::~LiveObject() {
    --live;
}

int LiveObjectCount() {
    return live.load();
}

}  // namespace media::gst
