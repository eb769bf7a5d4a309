// Whether the input a card streams receives a signal: read about once a second while it previews,
// so that a camera unplugged from an analogue or HDMI input shows as black, not as the noise or
// blue the card then sends.
#pragma once

#include <string>
#include <string_view>

#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {

struct InputSignalReading {
    bool known = false;   // an analogue or digital (DV timings) input: cameras cannot tell
    bool present = true;  // a signal is received
    std::string input;    // the input's name, as the driver gives it
};

// The node's current input: an analogue one by its status (no power, no signal, no horizontal
// lock, no sync), a digital one by its status and VIDIOC_QUERY_DV_TIMINGS (ENOLINK: no signal,
// ENOLCK: no lock). Not known for any other input, or when the driver answers nothing.
InputSignalReading ReadInputSignal(V4l2Device& node);

// The line for a change of the signal, after "ccdview: ": "<name> (<node>): no signal on input
// "S-Video 0"", or "... signal on input "S-Video 0" again". Names from outside are made safe
// here.
std::string InputSignalReport(std::string_view deviceName, std::string_view nodePath,
                              const InputSignalReading& reading);

}  // namespace media::gst
