// The connector types of video inputs, from what real drivers say of them: the type, analogue
// standards and capabilities of VIDIOC_ENUMINPUT, and the names the drivers give.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>
#include <string>

#include "capture/media/gst/ConnectorType.h"
#include "capture/media/gst/v4l2/V4l2Inputs.h"

namespace media::gst {
namespace {

constexpr __u32 kCamera = V4L2_INPUT_TYPE_CAMERA;
constexpr __u32 kTuner = V4L2_INPUT_TYPE_TUNER;
constexpr __u32 kOther = 0;  // uvcvideo leaves the type of non-camera terminals unset
// A set of analogue standards. Together with the camera type it marks a video decoder's input; a
// camera type with no standards and no digital timings is taken for a sensor.
constexpr v4l2_std_id kAnalogue = V4L2_STD_ALL;
constexpr __u32 kStd = V4L2_IN_CAP_STD;
constexpr __u32 kDv = V4L2_IN_CAP_DV_TIMINGS;

struct DriverInput {
    // Used in the failure message only. The function under test gets a v4l2_input, which doesn't
    // carry the driver's name.
    const char* driver;
    const char* name;
    __u32 type;
    v4l2_std_id std;
    __u32 capabilities;
    PhysicalConnectorType expected;
};

// Builds what the ioctl would have filled in. The name field is an array of unsigned bytes, hence
// the cast for strncpy.
v4l2_input InputOf(const DriverInput& c) {
    v4l2_input input;
    // Clears the fields that a case doesn't set, and supplies the terminator that strncpy leaves
    // out when it cuts a name at 31 characters.
    std::memset(&input, 0, sizeof(input));
    std::strncpy(reinterpret_cast<char*>(input.name), c.name, sizeof(input.name) - 1);
    input.type = c.type;
    input.std = c.std;
    input.capabilities = c.capabilities;
    return input;
}

TEST(ConnectorTypes, RealDriversInputsGetTheirConnector) {
    // The rows together fix an order of evidence: the tuner type decides first, then a connector
    // named in the text, and last the absence of standards and timings. "Camera 1" shows the last
    // step: with no standards it is a sensor, with V4L2_STD_525_60 it is unknown.
    const DriverInput cases[] = {
        {"bttv", "Television", kTuner, kAnalogue, 0, PhysConn_Video_Tuner},
        {"bttv", "Composite1", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"bttv", "S-Video", kCamera, kAnalogue, 0, PhysConn_Video_SVideo},
        {"saa7134", "TV (mono only)", kTuner, kAnalogue, 0, PhysConn_Video_Tuner},
        {"saa7134", "Composite0", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"saa7134", "S-Video1", kCamera, kAnalogue, 0, PhysConn_Video_SVideo},
        // A composite signal on the S-Video socket: decoded as composite.
        {"saa7134", "Composite over S-Video", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"cx88", "Composite4", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"cx88", "Cable TV", kTuner, kAnalogue, 0, PhysConn_Video_Tuner},
        {"cx88", "DVB", kCamera, kAnalogue, 0, kUnknownConnector},
        {"cx88", "for debug only", kCamera, kAnalogue, 0, kUnknownConnector},
        {"em28xx", "Composite", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"em28xx", "Television", kTuner, kAnalogue, 0, PhysConn_Video_Tuner},
        {"usbtv", "Composite", kCamera, V4L2_STD_525_60, 0, PhysConn_Video_Composite},
        {"usbtv", "S-Video", kCamera, V4L2_STD_525_60, 0, PhysConn_Video_SVideo},
        {"stk1160", "Composite0", kCamera, kAnalogue, 0, PhysConn_Video_Composite},
        {"tw686x", "Composite2", kCamera, kAnalogue, kStd, PhysConn_Video_Composite},
        {"uvcvideo", "Camera 1", kCamera, 0, 0, kCameraSensorConnector},
        {"uvcvideo", "Integrated Camera", kCamera, 0, 0, kCameraSensorConnector},
        {"uvcvideo", "Media 2", kOther, 0, 0, kUnknownConnector},
        {"uvcvideo", "Input 3", kOther, 0, 0, kUnknownConnector},
        // A CCTV card's analogue camera inputs: the name names no connector.
        {"solo6x10", "Camera 1", kCamera, V4L2_STD_525_60, 0, kUnknownConnector},
        {"vivid", "Webcam 0", kCamera, 0, 0, kCameraSensorConnector},
        {"vivid", "Webcam 000-0", kCamera, 0, 0, kCameraSensorConnector},
        {"vivid", "TV 1", kTuner, kAnalogue, kStd, PhysConn_Video_Tuner},
        {"vivid", "S-Video 2", kCamera, kAnalogue, kStd, PhysConn_Video_SVideo},
        {"vivid", "HDMI 3", kCamera, 0, kDv, PhysConn_Video_ParallelDigital},
        // Digital timings but no connector named: no camera sensor either.
        {"any", "Input 1", kCamera, 0, kDv, kUnknownConnector},
        // A tuner is a tuner whatever its name.
        {"any", "Antenna", kTuner, kAnalogue, kStd, PhysConn_Video_Tuner},
    };
    // EXPECT lets the loop go on, so one run reports each driver input that is classified wrongly.
    for (const DriverInput& c : cases)
        EXPECT_EQ(ConnectorTypeOfInput(InputOf(c)), c.expected)
            << c.driver << " '" << c.name << "'";
}

// The kernel's name field is 32 bytes, and this test fills it to the last one, so a reader must
// stop at the field's size and not look for a terminator.
TEST(ConnectorTypes, ANameOfThirtyTwoBytesIsReadWhole) {
    DriverInput c{"any", "", kCamera, kAnalogue, 0, PhysConn_Video_Composite};
    v4l2_input input = InputOf(c);
    const std::string name = "Camera input on the back Composite";  // longer than the field
    // Copies 32 of the 34 characters, so the field ends in "Composi", which names no connector.
    std::memcpy(input.name, name.data(), sizeof(input.name));       // no terminator
    EXPECT_EQ(ConnectorTypeOfInput(input), kUnknownConnector);
    // Overwrites bytes 28 to 31, the field's very last. Reading just 31 bytes would see "CVB" and
    // miss the connector.
    std::memcpy(input.name + sizeof(input.name) - 4, "CVBS", 4);
    EXPECT_EQ(ConnectorTypeOfInput(input), PhysConn_Video_Composite);
}

// A virtual card's inputs have names only.
TEST(ConnectorTypes, NamesTellTheConnector) {
    // Covers spellings with and without the hyphen and with a number after the name.
    const std::pair<const char*, PhysicalConnectorType> cases[] = {
        {"Composite", PhysConn_Video_Composite}, {"CVBS 2", PhysConn_Video_Composite},
        {"S-Video", PhysConn_Video_SVideo},      {"SVideo", PhysConn_Video_SVideo},
        {"Television", PhysConn_Video_Tuner},    {"Tuner 1", PhysConn_Video_Tuner},
        {"Component", PhysConn_Video_YRYBY},     {"HDMI", PhysConn_Video_ParallelDigital},
        {"SDI", PhysConn_Video_SerialDigital},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(ConnectorOfName(name), type) << name;
    // A name that tells nothing gives nullopt here, not kUnknownConnector, so a caller can still
    // weigh other evidence. "Camera" stays undecided as well: the sensor verdict above needs the
    // input's type and standards.
    for (const char* name : {"Camera", "Webcam 0", "Input 1", ""})
        EXPECT_EQ(ConnectorOfName(name), std::nullopt) << name;
}

}  // namespace
}  // namespace media::gst

// The common googletest entry; no device or library has to be set up, since the inputs are built
// in memory.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
