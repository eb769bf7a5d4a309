#include "capture/media/gst/graph/DeviceFailure.h"

#include <cstdio>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

constexpr std::size_t kMostReasonBytes = 200;

GstDebugCategory* Category() {
    static GstDebugCategory* category =
        _gst_debug_category_new("ccdview", 0, "ccdview media layer: device failures");
    return category;
}

// "<device name> (<device path>): ", made safe; a device with no path (one asked for that is not
// there) is named alone.
std::string DeviceOf(ISourceElement& source) {
    const std::string path = source.DevicePath();
    if (path.empty()) return logtext::LogSafe(source.DeviceName()) + ": ";
    return logtext::LogSafe(source.DeviceName()) + " (" + logtext::LogSafe(path) + "): ";
}

}  // namespace

std::string FailureReason(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) return "the stream ended";
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return {};
    GError* parsed = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &parsed, &debug);
    const GErrorRef error(parsed);
    const GCharRef detail(debug);
    if (detail != nullptr)
        GST_CAT_WARNING_OBJECT(Category(), GST_MESSAGE_SRC(message), "%s: %s",
                               error != nullptr ? error->message : "error", detail.get());
    return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

void ReportDeviceFailure(ISourceElement& source, std::string_view reason) {
    logtext::LogLine(DeviceOf(source) + logtext::LogSafe(reason, kMostReasonBytes));
}

void ReportRestart(ISourceElement& source, std::string_view why, GstCaps* caps) {
    std::string now(why);
    const GstStructure* s =
        caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    gint width = 0, height = 0, numerator = 0, denominator = 0;
    if (s != nullptr && gst_structure_get_int(s, "width", &width) &&
        gst_structure_get_int(s, "height", &height)) {
        now += "; the preview restarts at " + std::to_string(width) + "x" + std::to_string(height);
        if (gst_structure_get_fraction(s, "framerate", &numerator, &denominator) && numerator > 0 &&
            denominator > 0) {
            // To two decimals, trailing zeros dropped: 25, 29.97, 59.94.
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.2f", double(numerator) / double(denominator));
            std::string text = rate;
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
    std::snprintf(seconds, sizeof seconds, "%.1f", double(quiet.count()) / 1000.0);
    logtext::LogLine(DeviceOf(source) +
                     (stalled
                          ? std::string("no frame for ") + seconds + " s, the picture has stopped"
                          : std::string("frames again, the picture is live")));
}

}  // namespace media::gst
