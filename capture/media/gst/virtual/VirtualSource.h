// The source element of a virtual test camera: a live videotestsrc limited to one format.
#pragma once

#include <string>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/VideoFormat.h"
#include "capture/media/gst/virtual/TestCameraConfig.h"

namespace media::gst {

struct VirtualSourceSettings {
    VideoFormat format;
    std::string pattern;
    TestCameraFailure failure;
    int delayMs = 0;
    TestCameraStall stall;
    int cacheFrames = 0;        // 0: every frame drawn; N: N drawn once and cycled (CachedSource.h)
    TestCameraBadJpeg badJpeg;  // every Nth JPEG frame's header rewritten to another size
};

// A new bin with a ghost "src" pad: videotestsrc is-live=true ! capsfilter (with cacheFrames,
// the cached source of CachedSource.h in its place, which delivers the format itself), and with
// an AfterFrames failure an identity that errors once the frames are through. With a Start
// failure the bin refuses to leave READY, posting a "busy" error, as a busy device does.
// A delay or a stall drops the source's frames at its pad for that long, measured on their
// timestamps: the stream goes on, paced by the live source, with nothing reaching downstream, so
// no streaming thread is held and the bin leaves PLAYING at once. The failure counts only the
// frames that got through.
// Null with a reason in error when an element is missing.
GstElementRef CreateVirtualSource(const VirtualSourceSettings& settings, std::string& error);

// Changes the pattern of a bin made by CreateVirtualSource, also while it streams.
void SetVirtualSourcePattern(GstElement* bin, const std::string& pattern);

// Whether videotestsrc knows the pattern name.
bool IsTestPattern(const char* name);

}  // namespace media::gst
