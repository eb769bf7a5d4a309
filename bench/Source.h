// The sources every side of the comparison previews, 640 x 480 unless said, at 30 frames a second,
// live, shown at the program's 349 x 219 preview size:
//   cached  YUY2 frames of the ball rendered once and cycled, so that the source costs next to
//           nothing and the figures are the preview's own, as with a real camera;
//   mjpeg   frames of the pinwheel encoded once as JPEG (jpegenc's defaults, 44 KB a frame, about
//           what a USB camera sends at this size; the ball's black frames are 6 KB and decode in a
//           third of the time) and cycled, as most USB cameras send;
//   mjpeg720  the same at 1280 x 720, which ccdview decodes at half size (640 x 360 still covers
//           the window; at 640 x 480 no reduction does);
//   ball    a videotestsrc ball drawn for every frame (the figures before the cached source).
#pragma once

#include <string_view>

namespace bench {

inline constexpr int kSourceFps = 30;
inline constexpr double kFrameIntervalNs = 1e9 / kSourceFps;
inline constexpr int kSourceWidth = 640;
inline constexpr int kSourceHeight = 480;
inline constexpr int kPreviewWidth = 349;
inline constexpr int kPreviewHeight = 219;
// Frames rendered once for the cached sources: as many as a V4L2 camera streams through (its
// buffers stay mapped as the cache stays resident), so that memory compares too.
inline constexpr int kCachedFrames = 4;

enum class SourceKind { Cached, Mjpeg, Ball };

struct SourceInfo {
    SourceKind kind;
    const char* name;     // as the programs' --source takes it
    const char* pattern;  // videotestsrc's
    const char* camera;   // the virtual camera ccdview opens (CCDVIEW_TEST_CAMERA)
    int width = kSourceWidth;
    int height = kSourceHeight;
};

inline constexpr SourceInfo kSources[] = {
    {SourceKind::Cached, "cached", "ball", "name=Bench,sizes=640x480,fps=30,pattern=ball,cache=4"},
    {SourceKind::Mjpeg, "mjpeg", "pinwheel",
     "name=Bench,sizes=640x480,fps=30,format=MJPG,pattern=pinwheel,cache=4"},
    {SourceKind::Mjpeg, "mjpeg720", "pinwheel",
     "name=Bench,sizes=1280x720,fps=30,format=MJPG,pattern=pinwheel,cache=4", 1280, 720},
    {SourceKind::Ball, "ball", "ball", "name=Bench,sizes=640x480,fps=30,pattern=ball"},
};

// The source of that name, or null.
inline const SourceInfo* FindSource(std::string_view name) {
    for (const SourceInfo& source : kSources)
        if (name == source.name) return &source;
    return nullptr;
}

}  // namespace bench
