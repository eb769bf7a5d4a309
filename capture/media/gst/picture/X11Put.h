// Frames put straight into a native window of the X server the program's windows are on, from the
// streaming thread, through shared-memory images (MIT-SHM) on a connection of this object's own:
// one request per frame, no wait and no work on the user-interface thread, where painting through
// Qt's backing store draws the frame into it and flushes the widget's region. A frame written
// straight into one of the images (Lend) goes as it is; any other is copied into one. An image is
// written again only once the server has answered a round trip sent behind its last put (by the
// next frame long answered) and nothing holds it lent. Nothing here includes X11's headers.
//
// The user-interface thread says where frames go (SetWindow); one other thread puts them (Lend,
// Put). Once SetWindow has returned, no put goes to the window it replaced.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/media/gst/picture/PutOutcome.h"

namespace media::gst {

class X11Put {
  public:
    // Null unless the application's platform is X11, the server has MIT-SHM and its default visual
    // is 24-bit BGRx in 32-bit pixels (what a frame is), so that frames go as they are.
    static std::unique_ptr<X11Put> Create();
    ~X11Put();
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;

    // User-interface thread: frames of width x height go to the top left of window (an X window
    // id) from now on; 0, none goes anywhere. A window whose depth is not the screen's cannot take
    // them: none goes there. A window put into before is left only once the server has shown every
    // frame sent to it, so that what the caller paints there next comes after them.
    void SetWindow(unsigned long window, int width, int height);

    // Dropped: the server has yet to read the last frame. NotSent: no window, another size, or a
    // server that cannot share this machine's memory.
    using Outcome = PutOutcome;
    // Sends a width x height BGRx picture (stride bytes a line) to the window; its fourth bytes
    // are not read.
    Outcome Put(const std::uint8_t* pixels, int stride, int width, int height);

    // A shared image of width x height (width * 4 bytes a line) to write the next frame into and
    // Put with no copy, held until the last copy of the pointer goes (on any thread, also after
    // this object); null unless frames of that size go to a window and the server has read the
    // last one.
    std::shared_ptr<std::uint8_t> Lend(int width, int height);

  private:
    struct State;
    explicit X11Put(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace media::gst
