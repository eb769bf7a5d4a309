// The source both sides of the comparison preview: a live 640 x 480 YUY2 ball at 30 frames a
// second, shown at the program's 349 x 219 preview size.
#pragma once

namespace bench {

inline constexpr int kSourceFps = 30;
inline constexpr double kFrameIntervalNs = 1e9 / kSourceFps;

// The virtual camera ccdview opens (CCDVIEW_TEST_CAMERA).
inline constexpr char kTestCamera[] = "name=Bench,sizes=640x480,fps=30,pattern=ball";

// The same source and sizes as a bare GStreamer preview drawn by ximagesink.
inline constexpr char kBarePipeline[] =
    "videotestsrc is-live=true pattern=ball "
    "! video/x-raw,format=YUY2,width=640,height=480,framerate=30/1 "
    "! videoconvert ! video/x-raw,format=BGR "
    "! videoscale ! video/x-raw,width=349,height=219 "
    "! videoconvert ! ximagesink name=sink";

}  // namespace bench
