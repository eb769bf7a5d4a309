// An open V4L2 device node, closed when it goes, and its ioctls.
#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace media::gst {

class V4l2Node {
  public:
    explicit V4l2Node(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~V4l2Node() {
        if (fd_ >= 0) ::close(fd_);
    }
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The ioctl, repeated when a signal interrupts it; false when the driver refuses.
    bool Control(unsigned long request, void* argument) const {
        int result;
        do result = ::ioctl(fd_, request, argument);
        while (result < 0 && errno == EINTR);
        return result >= 0;
    }

  private:
    int fd_;
};

}  // namespace media::gst
