// What a device that failed to start, lost its stream or stalled says on standard error: one line,
//   ccdview: <device name> (<device path>): <reason>
// ("ccdview: <device name>: <reason>" for a device with no path)
// with the outside text escaped and bounded. GStreamer's debug detail of an error goes only to
// GStreamer's own debug log (category "ccdview", shown under GST_DEBUG).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "capture/media/gst/Gst.h"

struct ISourceElement;

namespace media::gst {

// The reason an ERROR or EOS message of the bus gives for the stream's end: GStreamer's message
// text of an error, "the stream ended" for an end of stream; detail gets GStreamer's debug detail
// of an error ("" for none). Any thread.
std::string FailureReason(GstMessage* message, std::string& detail);

// Prints the line for the device of source.
void ReportDeviceFailure(ISourceElement& source, std::string_view reason);

// The line for a stream that restarts by itself (why: "the source changed its format", "the
// device is back"), with the format (caps) it streams now.
void ReportRestart(ISourceElement& source, std::string_view why, GstCaps* caps);

// The line for a stream that delivered no frame for quiet (stalled), or that delivers again.
void ReportDeviceStall(ISourceElement& source, bool stalled, std::chrono::milliseconds quiet);

}  // namespace media::gst
