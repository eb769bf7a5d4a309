// The refusals GStreamer's V4L2 elements log but do not post. For a VIDIOC_STREAMON or
// VIDIOC_REQBUFS the driver refused, v4l2src posts only "Failed to allocate required memory.": the
// ioctl and the driver's errno are in an error-level line of its buffer pool's or allocator's
// debug log. A log function, installed once, keeps the first such refusal of each element that
// is watched, so that the failure's line can name it.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "capture/media/gst/Gst.h"

namespace media::gst {

struct DriverRefusal {
    std::string ioctl;  // "VIDIOC_STREAMON"
    int error = 0;      // the driver's errno, 0 when the line gives only its text
    std::string text;   // the errno's text as the line gives it
    bool operator==(const DriverRefusal&) const = default;
};

// The refusal a line of the V4L2 elements' error log tells (GStreamer 1.22's wording), or none.
std::optional<DriverRefusal> RefusalOfLogLine(std::string_view line);

// "VIDIOC_STREAMON: Invalid argument".
std::string DescribeRefusal(const DriverRefusal& refusal);

class DriverLog {
  public:
    // The one log, installed on first use (GStreamer initialised).
    static DriverLog& Instance();

    // Keeps the first refusal logged by the element of that name (its buffer pool's and
    // allocator's lines name it first: "v4l2src0:pool0:src"), until the watch goes.
    class Watch {
      public:
        Watch() = default;
        ~Watch() { Reset(); }
        Watch(Watch&& other) noexcept : element_(std::move(other.element_)) {
            other.element_.clear();
        }
        Watch& operator=(Watch&& other) noexcept;
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        // The first refusal logged since the watch began.
        std::optional<DriverRefusal> FirstRefusal() const;

      private:
        friend class DriverLog;
        explicit Watch(std::string element) : element_(std::move(element)) {}
        void Reset();
        std::string element_;
    };
    Watch WatchElement(const std::string& element);

  private:
    DriverLog();
    static void OnLog(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                      const gchar* function, gint line, GObject* object, GstDebugMessage* message,
                      gpointer self);
    static void ForwardToDefault(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                                 const gchar* function, gint line, GObject* object,
                                 GstDebugMessage* message, gpointer self);

    std::mutex mutex_;
    std::map<std::string, std::optional<DriverRefusal>> watched_;  // by element name
    // The categories whose error lines are read, with the level their user asked for: those
    // raised to errors for this log alone are not printed.
    std::map<GstDebugCategory*, GstDebugLevel> categories_;
};

}  // namespace media::gst
