/*
 * Keeps weak references to source elements, so that tracking them does not prolong their lives.
 * Each use first turns a weak reference into a strong one, or finds the element gone.
 */
#include "capture/media/gst/filter/LiveElements.h"

#include <algorithm>

#include "capture/media/gst/GstRef.h"

namespace media::gst {

struct LiveElements::Slot {
    explicit Slot(GstElement* element) { g_weak_ref_init(&ref, element); }
    ~Slot() { g_weak_ref_clear(&ref); }
    // GObject records the address of a GWeakRef, so a slot must not be copied; the vector holds
    // slots by pointer and can grow without moving them.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    // A reference on the element, or null once it is gone.
    GstElementRef Alive() { return GstElementRef(GST_ELEMENT_CAST(g_weak_ref_get(&ref))); }
    GWeakRef ref;
};

LiveElements::LiveElements() = default;
LiveElements::~LiveElements() = default;

void LiveElements::Add(GstElement* element) {
    // Dead slots are cleared at each addition, so the list does not grow with every restart.
    std::erase_if(slots_,
                  [](const std::unique_ptr<Slot>& slot) { return slot->Alive() == nullptr; });
    slots_.push_back(std::make_unique<Slot>(element));
}

void LiveElements::ForEach(const std::function<void(GstElement*)>& visit) {
    for (const auto& slot : slots_) {
        if (const GstElementRef alive = slot->Alive()) visit(alive.get());
    }
}

}  // namespace media::gst
