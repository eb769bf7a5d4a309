/*
 * Turns bus messages and device events into log lines a user can read. FailureReason extracts the
 * text of an error or end of stream and keeps GStreamer's debug detail apart, for the debug log
 * and the caller. The report functions prefix the device's name and path and write one line each
 * through logtext.
 */
#include "capture/media/gst/graph/DeviceFailure.h"

#include <cstdio>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/VideoFormat.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

GST_DEBUG_CATEGORY_STATIC(ccdview_debug);

// The layer's debug category, registered at first use.
GstDebugCategory* Category() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the category is registered before its first use on whichever thread that is.
    static const bool registered = [] {
        GST_DEBUG_CATEGORY_INIT(ccdview_debug, "ccdview", 0,
                                "ccdview media layer: device failures");
        return true;
    }();
    (void)registered;
    return ccdview_debug;
}

// "<device name> (<device path>): ", made safe; a device with no path (one asked for that is not
// there) is named alone.
std::string DeviceOf(ISourceElement& source) {
    return logtext::DeviceLabel(source.DeviceName(), source.DevicePath());
}

}  // namespace

std::string FailureReason(GstMessage* message, std::string& detail) {
    // Cleared before the early returns, so the caller never sees the detail of an earlier message.
    // A message that is neither an error nor an end of stream gives an empty reason.
    detail.clear();
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) return "the stream ended";
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return {};
    GError* parsed = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &parsed, &debug);
    // The parse call hands over both allocations; these owners free them on return, so the texts
    // are copied into strings before that.
    const GErrorRef error(parsed);
    const GCharRef debugText(debug);
    if (debugText != nullptr) {
        GST_CAT_WARNING_OBJECT(Category(), GST_MESSAGE_SRC(message), "%s: %s",
                               error != nullptr ? error->message : "error", debugText.get());
        detail = debugText.get();
    }
    return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

void ReportDeviceFailure(ISourceElement& source, std::string_view reason) {
    logtext::LogLine(logtext::DeviceLine(source.DeviceName(), source.DevicePath(), reason));
}

void ReportRestart(ISourceElement& source, std::string_view why, GstCaps* caps) {
    std::string now(why);
    const VideoFormat format = FormatOf(caps);
    // Without a usable size the line says only that the preview restarts; with a size but a zero
    // rate, the rate is left out.
    if (format.width > 0 && format.height > 0) {
        now += "; the preview restarts at " + std::to_string(format.width) + "x" +
               std::to_string(format.height);
        if (format.fpsNumerator > 0) {
            // To two decimals, trailing zeros dropped: 25, 29.97, 59.94.
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.2f",
                          double(format.fpsNumerator) / double(format.fpsDenominator));
            std::string text = rate;
            // The decimal point stops the trimming, so whole rates keep their own zeros: 30/1
            // gives "30.00", then "30.", then "30". 30000/1001 gives "29.97" and loses nothing.
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            now += " at " + text + " fps";
        }
    } else {
        now += "; the preview restarts";
    }
    logtext::LogLine(DeviceOf(source) + now);
}

void ReportDeviceStall(ISourceElement& source, bool stalled, std::chrono::milliseconds quiet) {
    char seconds[32];
    // Milliseconds become seconds with one decimal: 2500 gives "2.5". The number is used only in
    // the stalled line.
    std::snprintf(seconds, sizeof seconds, "%.1f", double(quiet.count()) / 1000.0);
    logtext::LogLine(DeviceOf(source) +
                     (stalled
                          ? std::string("no frame for ") + seconds + " s, the picture has stopped"
                          : std::string("frames again, the picture is live")));
}

}  // namespace media::gst
