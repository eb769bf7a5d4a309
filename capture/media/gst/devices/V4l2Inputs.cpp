/*
 * Lists and switches the inputs of a video device node through V4L2 ioctls. Each of the two public
 * functions opens the node for its one call and closes it on return, so no descriptor is kept
 * between calls. A node that does not open gives an empty list or false.
 */
#include "capture/media/gst/devices/V4l2Inputs.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/media/gst/devices/ConnectorType.h"

namespace media::gst {
namespace {

class DeviceNode {
  public:
    explicit DeviceNode(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~DeviceNode() {
        if (fd_ >= 0) ::close(fd_);
    }
    DeviceNode(const DeviceNode&) = delete;
    DeviceNode& operator=(const DeviceNode&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Control(unsigned long request, void* argument) const {
        int result;
        do result = ::ioctl(fd_, request, argument);
        while (result < 0 && errno == EINTR);
        return result >= 0;
    }

  private:
    int fd_;
};

// V4L2 gives tuners a type of their own, while composite, S-Video and similar inputs share one, so
// for those the driver's name for the input decides.
PhysicalConnectorType TypeOf(const v4l2_input& input, const std::string& name) {
    return input.type == V4L2_INPUT_TYPE_TUNER ? PhysConn_Video_Tuner : ConnectorTypeOfName(name);
}

}  // namespace

std::vector<DeviceInput> ListV4l2Inputs(const std::string& nodePath) {
    std::vector<DeviceInput> inputs;
    DeviceNode node(nodePath);
    if (!node.IsOpen()) return inputs;
    // A driver ends the list with an error; one that never does is not followed past any real
    // card's count of inputs.
    constexpr __u32 kMostInputs = 64;
    // Indexes run from 0 without gaps, so an entry's position in the result is the number
    // SelectV4l2Input takes for it.
    for (__u32 index = 0; index < kMostInputs; ++index) {
        v4l2_input input;
        std::memset(&input, 0, sizeof(input));
        input.index = index;
        if (!node.Control(VIDIOC_ENUMINPUT, &input)) break;
        // The name is a fixed-size array; strnlen keeps the read inside it even when no terminator
        // is there.
        const std::string name(
            reinterpret_cast<const char*>(input.name),
            strnlen(reinterpret_cast<const char*>(input.name), sizeof(input.name)));
        inputs.push_back({name, TypeOf(input, name)});
    }
    return inputs;
}

bool SelectV4l2Input(const std::string& nodePath, int input) {
    DeviceNode node(nodePath);
    int index = input;
    return node.IsOpen() && node.Control(VIDIOC_S_INPUT, &index);
}

}  // namespace media::gst
