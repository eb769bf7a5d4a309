/*
 * Remembers elements without keeping them alive, through weak references that read as null once an
 * element is gone. Adding drops dead entries first, so the list does not grow with every element
 * ever made.
 */
#include "capture/media/gst/devices/LiveElements.h"

#include <gst/gst.h>

#include <algorithm>

namespace media::gst {

// GLib tracks a GWeakRef by its address, so a slot lives on the heap and cannot be copied.
struct LiveElements::Slot {
    explicit Slot(GstElement* element) { g_weak_ref_init(&ref, element); }
    ~Slot() { g_weak_ref_clear(&ref); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    GWeakRef ref;
};

LiveElements::LiveElements() = default;
LiveElements::~LiveElements() = default;

void LiveElements::Add(GstElement* element) {
    std::erase_if(slots_, [](const std::unique_ptr<Slot>& slot) {
        gpointer alive = g_weak_ref_get(&slot->ref);
        if (alive != nullptr) g_object_unref(alive);
        return alive == nullptr;
    });
    slots_.push_back(std::make_unique<Slot>(element));
}

void LiveElements::ForEach(const std::function<void(GstElement*)>& visit) {
    for (const auto& slot : slots_) {
        // The strong reference keeps the element alive during visit, which must not call Add, as
        // that changes slots_ under the loop.
        if (gpointer alive = g_weak_ref_get(&slot->ref)) {
            visit(GST_ELEMENT(alive));
            g_object_unref(alive);
        }
    }
}

}  // namespace media::gst
