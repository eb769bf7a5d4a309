#include "capture/media/gst/graph/DeviceFailure.h"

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
    logtext::LogLine(logtext::LogSafe(source.DeviceName()) + " (" +
                     logtext::LogSafe(source.DevicePath()) +
                     "): " + logtext::LogSafe(reason, kMostReasonBytes));
}

}  // namespace media::gst
