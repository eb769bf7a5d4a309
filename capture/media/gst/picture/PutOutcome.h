// What became of a frame the streaming thread gave to a put (X11Put, WaylandPut).
#pragma once

namespace media::gst {

enum class PutOutcome {
    Sent,     // the frame went to the display
    Dropped,  // the display has yet to take the frames before: this one is let go (a stream never
              // waits for a slow, grabbed or stopped display server)
    NotSent,  // the put is aimed nowhere, at another size, or cannot send: the caller paints the
              // frame the usual way
};

}  // namespace media::gst
