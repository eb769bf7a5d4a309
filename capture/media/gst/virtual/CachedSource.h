// The source element of a virtual camera with a cache (cache=N): a live source whose frames cost
// next to nothing, as a real camera's do, so that what is measured downstream is the preview's own.
#pragma once

#include <string>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/VideoFormat.h"

namespace media::gst {

// A new live source in format (raw, or JPEG: I420 pictures encoded by jpegenc) at its rate:
// `frames` frames of the videotestsrc pattern are rendered as the stream first needs them, then
// cycled, each pushed as a new buffer on the cached frame's memory with its own timestamp (pixels
// are copied once, into the cache). Like a live videotestsrc it reports a frame's latency and is
// paced by the pipeline clock. Setting its "pattern" property (a pattern's name) renders the frames
// anew. Null with a reason in error when the format has no caps.
GstElementRef CreateCachedSource(const VideoFormat& format, const std::string& pattern, int frames,
                                 std::string& error, const char* name);

}  // namespace media::gst
