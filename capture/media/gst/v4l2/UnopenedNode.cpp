/*
 * Walks the kernel's video device class for nodes the caller has not listed and sorts each by what
 * opening it gives. One that opens and captures video is probed through DeviceWatch and becomes a
 * RealCamera; one refused for lack of permission becomes a placeholder device whose opening fails
 * with a reason. Nothing is kept between calls, so each listing reflects the permissions of that
 * moment.
 */
#include "capture/media/gst/v4l2/UnopenedNode.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "capture/media/gst/UnusableDevice.h"
#include "capture/media/gst/v4l2/DeviceWatch.h"
#include "capture/media/gst/v4l2/RealCamera.h"

namespace media::gst {
namespace {

constexpr const char* kVideoClass = "/sys/class/video4linux";

// A file that is missing or unreadable gives an empty string, which callers treat as no answer.
std::string FirstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A node that cannot be opened: its opening fails with the reason the node gives now.
class UnopenedNode final : public UnusableDevice {
  public:
    using UnusableDevice::UnusableDevice;

  protected:
    // Opens the node again instead of keeping the errno from the listing, since permissions may
    // have changed meanwhile. If the open now succeeds there is no errno to report, hence the
    // fixed text.
    std::string Reason() override {
        const int fd = ::open(Properties().devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return "the device could not be listed; try again";
    }
};

}  // namespace

int VideoNodeNumber(const std::string& path) {
    constexpr std::string_view kNodePrefix = "/dev/video";
    if (path.size() <= kNodePrefix.size() || path.compare(0, kNodePrefix.size(), kNodePrefix) != 0)
        return -1;
    int number = 0;
    for (std::size_t i = kNodePrefix.size(); i < path.size(); ++i) {
        // The bound is tested before multiplying, so number never passes 1000009 and cannot
        // overflow an int. "/dev/video12" goes 0, 1, 12; "/dev/video1a" gives -1.
        if (path[i] < '0' || path[i] > '9' || number > 100000) return -1;
        number = number * 10 + (path[i] - '0');
    }
    return number;
}

std::vector<CaptureDevicePtr> ListUnopenedNodes(const std::set<std::string>& listed) {
    std::vector<CaptureDevicePtr> devices;
    DIR* nodes = opendir(kVideoClass);
    if (nodes == nullptr) return devices;
    while (const dirent* entry = readdir(nodes)) {
        const std::string node = std::string("/dev/") + entry->d_name;
        // This also drops the "." and ".." entries of the directory.
        if (VideoNodeNumber(node) < 0 || listed.count(node) != 0) continue;
        const std::string sys = std::string(kVideoClass) + "/" + entry->d_name;
        if (FirstLineOf(sys + "/index") != "0") continue;  // a second node: metadata, VBI ...
        const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability caps{};
            const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
            // capabilities covers the whole device, device_caps this node alone, so the latter
            // decides when the driver fills it in.
            const __u32 nodeCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                       ? caps.device_caps
                                       : caps.capabilities;
            const bool capture =
                queried &&
                (nodeCaps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
            ::close(fd);
            // Else the monitor left it out for what it is (no capture node).
            if (!capture) continue;
            if (GstObjectRef<GstDevice> device = DeviceWatch::Instance().ProbeNode(node);
                device != nullptr && RealCamera::IsCamera(device.get()))
                devices.push_back(std::make_shared<RealCamera>(std::move(device)));
            continue;
        }
        // errno is still that of the open above, as nothing runs in between when it fails. Other
        // errors, such as a node that is gone or busy, are not listed.
        if (errno != EACCES && errno != EPERM) continue;
        std::string name = FirstLineOf(sys + "/name");
        devices.push_back(std::make_shared<UnopenedNode>(name.empty() ? node : name, node));
    }
    closedir(nodes);
    return devices;
}

}  // namespace media::gst
