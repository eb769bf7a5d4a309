// How IMediaControl::Run waits for the first frame on the user-interface thread without freezing
// the windows: they keep painting while the camera operation is held, and nothing that would run a
// handler of the program in the middle of it (a click, a key, a close request) is delivered until
// the wait is over.
#pragma once

#include <chrono>

#include "capture/media/gst/graph/StartSignal.h"

namespace media::gst {

// Waits for signal until a frame arrived, the stream failed or timeout passed. On the thread of a
// Qt GUI application it runs the event loop meanwhile, so that windows repaint (expose, update
// requests, the video windows' own repaints), with these held back until the wait ends:
// - input from the window system stays queued in Qt (it arrives after the wait, as it would after
//   any long handler); input events posted to objects are taken and posted again afterwards;
// - a close request (of a window or a widget) is refused for now and asked again from the event
//   loop once the wait is over, so the close handler runs after the camera operation, not in it;
// - socket notifiers wait. Timers and queued calls run: the program's handlers start from input.
// Anywhere else it blocks on signal.
StartSignal::Outcome WaitForStart(StartSignal& signal, std::chrono::milliseconds timeout);

// How long Run waits for the first frame before it reports a graph still starting (S_FALSE):
// 5 s, or what a test set.
std::chrono::milliseconds StartTimeout();
void SetStartTimeout(std::chrono::milliseconds timeout);

}  // namespace media::gst
