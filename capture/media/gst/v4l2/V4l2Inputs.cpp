#include "capture/media/gst/v4l2/V4l2Inputs.h"

#include <linux/videodev2.h>

#include <cstring>

#include "capture/media/gst/ConnectorType.h"
#include "capture/media/gst/v4l2/V4l2Node.h"

namespace media::gst {
namespace {

std::string NameOf(const v4l2_input& input) {
    const char* name = reinterpret_cast<const char*>(input.name);
    return std::string(name, strnlen(name, sizeof(input.name)));
}

}  // namespace

PhysicalConnectorType ConnectorTypeOfInput(const v4l2_input& input) {
    if (input.type == V4L2_INPUT_TYPE_TUNER) return PhysConn_Video_Tuner;
    if (const auto named = ConnectorOfName(NameOf(input))) return *named;
    const bool sensor = input.type == V4L2_INPUT_TYPE_CAMERA && input.std == 0 &&
                        (input.capabilities & V4L2_IN_CAP_DV_TIMINGS) == 0;
    return sensor ? kCameraSensorConnector : kUnknownConnector;
}

std::vector<DeviceInput> ListV4l2Inputs(const V4l2Node& node) {
    std::vector<DeviceInput> inputs;
    if (!node.IsOpen()) return inputs;
    // A driver ends the list with an error; one that never does is not followed past any real
    // card's count of inputs.
    constexpr __u32 kMostInputs = 64;
    for (__u32 index = 0; index < kMostInputs; ++index) {
        v4l2_input input;
        std::memset(&input, 0, sizeof(input));
        input.index = index;
        if (!node.Control(VIDIOC_ENUMINPUT, &input)) break;
        inputs.push_back({NameOf(input), ConnectorTypeOfInput(input)});
    }
    return inputs;
}

bool SelectV4l2Input(const V4l2Node& node, int input) {
    int index = input;
    return node.IsOpen() && node.Control(VIDIOC_S_INPUT, &index);
}

}  // namespace media::gst
