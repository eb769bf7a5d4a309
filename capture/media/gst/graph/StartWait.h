// How IMediaControl::Run waits for the first frame on the user-interface thread without freezing
// the windows, and without running a handler of the program started by the user (a click on "1",
// the main window's close) in the middle of the camera operation.
//
// The wait runs a nested QEventLoop with ExcludeUserInputEvents | ExcludeSocketNotifiers. What runs
// meanwhile: painting (exposes, update requests, the video windows' frames), timers, queued calls,
// and the loops of dialogs opened meanwhile (a message box from a timer), which take all their
// input as usual. What waits:
// - Input of the window system: mouse, keys, wheel, touch, tablet, enter and leave, and a window
//   manager's close request. Qt flags all of these as user input (the xcb queue, and the
//   window-system queue on every platform), so the loop leaves them queued in Qt, and Qt delivers
//   them once the wait is over, or in a dialog's loop, through its normal delivery: a window that a
//   modal dialog blocks gets none of them. Nothing of this needs help from the wait.
// - What the program itself does to the windows that were up when the wait began, which Qt
//   delivers at once in any loop, past the flags and past modality: input events it posts or sends
//   (tests, synthetic clicks), and its own close() of a window (Qt closes synchronously; a quit
//   closes every window so). An event filter takes these, and only these, for those windows:
//   * input is given back after the wait as a queued call that sends it when it comes up, unless
//     the window is then hidden or blocked by a modal window, where Qt drops window-system input
//     (so a click held back never reaches a window behind the "Error" box of a failed start);
//   * a close is refused for now and asked again from the event loop once the wait is over (a
//     close of the program's own is not blocked by modality in Qt either).
//   Windows opened during the wait are never held: a dialog shown meanwhile gets its input and its
//   close, so it cannot hang the program. Enter and hover events pass: they only say where the
//   pointer is.
// - Socket notifiers.
//
// Defined ends: the wait ends when a frame arrives, the stream fails, at the bound, or when the
// application exits (QCoreApplication::exit ends every loop): then it returns at once with what is
// known (a graph still starting). QCoreApplication::quit closes the windows first: those closes
// are held as above, so Qt drops the quit, and the main window's close asked afterwards ends the
// program after the camera operation. A wait inside a wait (a timer's handler that runs a camera)
// holds its own windows and gives back what it held to the wait around it, which holds it again;
// waits end innermost first, each with its own outcome (one that was decided meanwhile ends right
// after the inner one, also when both wait on the same signal). A dialog opened during the wait
// returns to the wait when it is dismissed; the wait cannot end before.
#pragma once

#include <chrono>

#include "capture/media/gst/graph/StartSignal.h"

namespace media::gst {

// Waits for signal until a frame arrived, the stream failed or timeout passed, as above on the
// thread of a Qt GUI application; anywhere else it blocks on signal.
StartSignal::Outcome WaitForStart(StartSignal& signal, std::chrono::milliseconds timeout);

// How long Run waits for the first frame before it reports a graph still starting (S_FALSE):
// 5 s, or what a test set.
std::chrono::milliseconds StartTimeout();
void SetStartTimeout(std::chrono::milliseconds timeout);

}  // namespace media::gst
