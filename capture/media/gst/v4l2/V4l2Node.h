// An open V4L2 device node, closed when it goes, and its ioctls. A camera holds one while it
// streams (the readers of formats, inputs, standards and timings share it); a node that could not
// be opened keeps the reason, and answers every ioctl with EBADF.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "capture/media/gst/v4l2/V4l2Device.h"

namespace media::gst {

class V4l2Node final : public V4l2Device {
  public:
    explicit V4l2Node(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)),
          openError_(fd_ < 0 ? errno : 0) {}
    ~V4l2Node() {
        if (fd_ >= 0) ::close(fd_);
    }
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The errno of the failed open; 0 when open.
    int OpenError() const { return openError_; }
    // The ioctl, repeated when a signal interrupts it.
    int Ioctl(unsigned long request, void* argument) override {
        if (fd_ < 0) return EBADF;
        int result;
        do result = ::ioctl(fd_, request, argument);
        while (result < 0 && errno == EINTR);
        return result < 0 ? errno : 0;
    }

  private:
    int fd_;
    int openError_;
};

}  // namespace media::gst
