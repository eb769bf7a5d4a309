/*
 * Reads and switches a node's inputs through V4l2Device::Ioctl, where 0 is success and anything
 * else an errno. Listing turns each driver description into a name and a connector type.
 */
#include "capture/media/gst/v4l2/V4l2Inputs.h"

#include <cstring>

#include "capture/media/gst/ConnectorType.h"

namespace media::gst {

std::string InputName(const v4l2_input& input) {
    const char* name = reinterpret_cast<const char*>(input.name);
    return std::string(name, strnlen(name, sizeof(input.name)));
}

PhysicalConnectorType ConnectorTypeOfInput(const v4l2_input& input) {
    if (input.type == V4L2_INPUT_TYPE_TUNER) return PhysConn_Video_Tuner;
    // The name is tried before the camera test because drivers also report plain video inputs as
    // camera type.
    if (const auto named = ConnectorOfName(InputName(input))) return *named;
    // An input with an unrecognised name that lists PAL, say, has a nonzero std and so ends as
    // unknown, not as a sensor.
    const bool sensor = input.type == V4L2_INPUT_TYPE_CAMERA && input.std == 0 &&
                        (input.capabilities & V4L2_IN_CAP_DV_TIMINGS) == 0;
    return sensor ? kCameraSensorConnector : kUnknownConnector;
}

std::vector<DeviceInput> ListV4l2Inputs(V4l2Device& node) {
    std::vector<DeviceInput> inputs;
    // A driver ends the list with an error; one that never does is not followed past any real
    // card's count of inputs.
    constexpr __u32 kMaxInputs = 64;
    for (__u32 index = 0; index < kMaxInputs; ++index) {
        v4l2_input input;
        std::memset(&input, 0, sizeof(input));
        input.index = index;
        // A failure at index 0 leaves the list empty.
        if (node.Ioctl(VIDIOC_ENUMINPUT, &input) != 0) break;
        inputs.push_back({InputName(input), ConnectorTypeOfInput(input)});
    }
    return inputs;
}

std::optional<v4l2_input> ReadCurrentInput(V4l2Device& node) {
    int index = 0;
    if (node.Ioctl(VIDIOC_G_INPUT, &index) != 0) return std::nullopt;
    v4l2_input input;
    std::memset(&input, 0, sizeof(input));
    // VIDIOC_G_INPUT gives only the index; the second call fetches the description, including
    // standards and status.
    input.index = static_cast<__u32>(index);
    if (node.Ioctl(VIDIOC_ENUMINPUT, &input) != 0) return std::nullopt;
    return input;
}

bool SelectV4l2Input(V4l2Device& node, int input) {
    // The ioctl takes a pointer to an int, so it gets a local copy.
    int index = input;
    return node.Ioctl(VIDIOC_S_INPUT, &index) == 0;
}

}  // namespace media::gst
