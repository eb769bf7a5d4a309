// Making the elements the devices and the graph put together.
#pragma once

#include <string>

#include "capture/media/gst/GstRef.h"

namespace media::gst {

// A new element of factory (sunk), or null with "GStreamer element '<factory>' is missing" in
// error.
GstElementRef MakeElement(const char* factory, std::string& error, const char* name = nullptr);
// A capsfilter letting caps through (null caps: any), or null when the factory is missing.
GstElementRef MakeCapsFilter(const GstCaps* caps, std::string& error);

// The bin of a capture source: source ! capsfilter of caps [! tail], with a "src" ghost pad on the
// last one. bin is the bin to fill (null: a new plain bin); tail may be null. Null with a reason in
// error when an element is missing or a link fails.
GstElementRef MakeSourceBin(GstElementRef source, const GstCaps* caps, GstElementRef tail,
                            std::string& error, GstElementRef bin = nullptr);

// Gives an element class of the layer's own its two always pads, "sink" and "src", of these caps
// (GStreamer caps strings).
void AddFilterPadTemplates(GstElementClass* element, const char* sinkCaps, const char* srcCaps);

}  // namespace media::gst
