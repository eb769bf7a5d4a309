// A frame put straight into a native window on the X server the program's windows are on, through
// a shared-memory image (MIT-SHM), on Qt's own connection: one copy into a shared image and one
// request, no wait, where painting through Qt's backing store draws the frame into it, waits for
// the server before every paint and flushes the widget's region. Two images take turns, each
// written again only once the server has answered a round trip sent behind its last put (by then
// long answered). Nothing here includes X11's headers.
#pragma once

#include <cstdint>
#include <memory>

namespace media::gst {

class X11Put {
  public:
    // Null unless the application's platform is X11 through Xlib, the server has MIT-SHM and its
    // default visual is 32-bit BGRx (what a frame is), so that frames go as they are.
    static std::unique_ptr<X11Put> Create();
    ~X11Put();
    X11Put(const X11Put&) = delete;
    X11Put& operator=(const X11Put&) = delete;

    // Sends a width x height BGRx picture (stride bytes a line) to the top left of window (an X
    // window id). False when it could not (the caller paints the frame the usual way).
    bool Put(unsigned long window, const std::uint8_t* pixels, int stride, int width, int height);

  private:
    struct State;
    explicit X11Put(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace media::gst
