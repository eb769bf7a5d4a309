// Frames put straight onto a Wayland compositor from the streaming thread, into a surface of the
// video window's own: a desynchronised wl_subsurface of the window's top-level surface, placed over
// the video window and fed with wl_shm buffers from a pool of three, on a proxy and event queue of
// this object's own on Qt's connection. One commit per frame, of the picture alone: the compositor
// redraws the picture, not the window, and the user-interface thread paints nothing, where painting
// through Qt's backing store commits the whole window for every frame. A frame written straight
// into one of the buffers (Lend) goes as it is; any other is copied into one. A buffer is written
// again only once the compositor has released it and nothing holds it lent; with none free the
// frame is let go.
// Qt's threads read the connection for every queue: each release they read, Qt 6.4 hands to the
// user-interface thread, which finds nothing of its own to dispatch (one wake a frame, Qt's).
//
// The user-interface thread says where frames go (SetWindow); one other thread puts them (Lend,
// Put). Once SetWindow has returned, no put goes to the surface it replaced.
#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <memory>

#include "capture/media/gst/picture/PutOutcome.h"

class QWindow;

namespace media::gst {

class WaylandPut {
  public:
    // Null unless the application's platform is Wayland and the compositor offers wl_compositor,
    // wl_subcompositor and wl_shm (with XRGB8888, which every compositor has: what a frame is).
    static std::unique_ptr<WaylandPut> Create();
    // The wl_surface of a top-level window, or null while it has none.
    static void* SurfaceOf(QWindow* window);
    ~WaylandPut();
    WaylandPut(const WaylandPut&) = delete;
    WaylandPut& operator=(const WaylandPut&) = delete;

    // User-interface thread: frames of `pixels` (buffer pixels, `scale` of them a surface pixel)
    // go to a surface at `at` (surface pixels) of the top-level surface `parent` (a wl_surface)
    // from now on; parent null, none goes anywhere and the surface is gone. Its place takes effect
    // with the parent's next commit.
    void SetWindow(void* parent, QPoint at, QSize pixels, int scale);

    // Dropped: the compositor holds every buffer (or it is lent). NotSent: no surface, another
    // size, or a broken connection.
    using Outcome = PutOutcome;
    // Sends a width x height BGRx picture (stride bytes a line); its fourth bytes are not read
    // (XRGB8888).
    Outcome Put(const std::uint8_t* pixels, int stride, int width, int height);

    // A buffer of width x height (width * 4 bytes a line) to write the next frame into and Put with
    // no copy, held until the last copy of the pointer goes (on any thread, also after this object:
    // the pool stays mapped meanwhile); null unless frames of that size go to a surface and the
    // compositor has released a buffer that nothing holds.
    std::shared_ptr<std::uint8_t> Lend(int width, int height);

  private:
    struct State;
    explicit WaylandPut(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace media::gst
