#include "capture/media/gst/v4l2/DriverLog.h"

#include <cstdlib>
#include <cstring>

namespace media::gst {
namespace {

// The V4L2 plug-in's categories whose error lines name a refused ioctl.
constexpr const char* kCategories[][2] = {
    {"v4l2bufferpool", "V4L2 Buffer Pool"},
    {"v4l2allocator", "V4L2 Allocator"},
};

// The errno whose text is text (the plug-in writes g_strerror's), 0 when none is.
int ErrnoOfText(std::string_view text) {
    for (int error = 1; error < 256; ++error)
        if (text == g_strerror(error)) return error;
    return 0;
}

std::optional<int> NumberAt(std::string_view text, std::size_t& at) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 9) ++end;
    if (end == at) return std::nullopt;
    const int number = std::atoi(std::string(text.substr(at, end - at)).c_str());
    at = end;
    return number;
}

bool Skip(std::string_view text, std::size_t& at, std::string_view what) {
    if (text.substr(at, what.size()) != what) return false;
    at += what.size();
    return true;
}

}  // namespace

std::optional<DriverRefusal> RefusalOfLogLine(std::string_view line) {
    std::size_t at = 0;
    // gst_v4l2_buffer_pool_streamon: "error with STREAMON 22 (Invalid argument)"
    if (Skip(line, at, "error with STREAMON ")) {
        const std::optional<int> error = NumberAt(line, at);
        if (!error || !Skip(line, at, " (") || line.empty() || line.back() != ')') return {};
        return DriverRefusal{"VIDIOC_STREAMON", *error,
                             std::string(line.substr(at, line.size() - 1 - at))};
    }
    // gst_v4l2_allocator_start: "error requesting 4 buffers: Invalid argument"; _qbuf: "failed
    // queueing buffer 1: Input/output error"
    for (const auto& [prefix, ioctl] : {std::pair{"error requesting ", "VIDIOC_REQBUFS"},
                                        std::pair{"failed queueing buffer ", "VIDIOC_QBUF"}}) {
        at = 0;
        if (!Skip(line, at, prefix) || !NumberAt(line, at)) continue;
        if (std::string_view(ioctl) == "VIDIOC_REQBUFS" && !Skip(line, at, " buffers")) return {};
        if (!Skip(line, at, ": ") || at >= line.size()) return {};
        const std::string_view text = line.substr(at);
        return DriverRefusal{ioctl, ErrnoOfText(text), std::string(text)};
    }
    return {};
}

std::string DescribeRefusal(const DriverRefusal& refusal) {
    return refusal.ioctl + ": " +
           (refusal.error != 0 ? std::strerror(refusal.error) : refusal.text);
}

DriverLog& DriverLog::Instance() {
    // Never destroyed: streaming threads may log while the program exits.
    static DriverLog* log = new DriverLog();
    return *log;
}

DriverLog::DriverLog() {
    bool raised = false;
    for (const auto& [name, description] : kCategories) {
        // Registered here when the plug-in has not yet: it then takes this one, with the
        // threshold the user's GST_DEBUG gave it.
        GstDebugCategory* category = _gst_debug_category_new(name, 0, description);
        const GstDebugLevel asked = gst_debug_category_get_threshold(category);
        categories_.emplace(category, asked);
        if (asked < GST_LEVEL_ERROR) {
            gst_debug_category_set_threshold(category, GST_LEVEL_ERROR);
            raised = true;
        }
    }
    gst_debug_add_log_function(&DriverLog::OnLog, this, nullptr);
    // Lines raised for this log alone stay off standard error; a debug file (GST_DEBUG_FILE) gets
    // them as the default log writes them.
    const char* file = std::getenv("GST_DEBUG_FILE");
    if (raised && (file == nullptr || *file == '\0')) {
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(&DriverLog::ForwardToDefault, this, nullptr);
    }
}

void DriverLog::OnLog(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*,
                      gint, GObject* object, GstDebugMessage* message, gpointer self) {
    auto* log = static_cast<DriverLog*>(self);
    if (level != GST_LEVEL_ERROR || object == nullptr || !GST_IS_OBJECT(object) ||
        log->categories_.count(category) == 0)
        return;
    // An object's name is set when it is made and never changes; its lock may be held here.
    const char* name = GST_OBJECT_NAME(object);
    if (name == nullptr) return;
    const std::string_view full(name);
    const std::string element(full.substr(0, full.find(':')));
    const std::lock_guard lock(log->mutex_);
    const auto watched = log->watched_.find(element);
    if (watched == log->watched_.end() || watched->second) return;
    const char* text = gst_debug_message_get(message);
    if (text != nullptr) watched->second = RefusalOfLogLine(text);
}

void DriverLog::ForwardToDefault(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                                 const gchar* function, gint line, GObject* object,
                                 GstDebugMessage* message, gpointer self) {
    const auto& categories = static_cast<DriverLog*>(self)->categories_;
    if (const auto found = categories.find(category);
        found != categories.end() && level > found->second)
        return;
    gst_debug_log_default(category, level, file, function, line, object, message, nullptr);
}

DriverLog::Watch DriverLog::WatchElement(const std::string& element) {
    const std::lock_guard lock(mutex_);
    watched_[element].reset();
    return Watch(element);
}

DriverLog::Watch& DriverLog::Watch::operator=(Watch&& other) noexcept {
    if (this != &other) {
        Reset();
        element_ = std::move(other.element_);
        other.element_.clear();
    }
    return *this;
}

std::optional<DriverRefusal> DriverLog::Watch::FirstRefusal() const {
    if (element_.empty()) return std::nullopt;
    DriverLog& log = Instance();
    const std::lock_guard lock(log.mutex_);
    const auto found = log.watched_.find(element_);
    return found != log.watched_.end() ? found->second : std::nullopt;
}

void DriverLog::Watch::Reset() {
    if (element_.empty()) return;
    DriverLog& log = Instance();
    const std::lock_guard lock(log.mutex_);
    log.watched_.erase(element_);
    element_.clear();
}

}  // namespace media::gst
