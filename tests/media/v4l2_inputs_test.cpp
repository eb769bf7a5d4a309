// The connector types of video inputs, from what real drivers say of them: the type, analogue
// standards and capabilities of VIDIOC_ENUMINPUT, and the names the drivers give; the input list,
// the current input and its selection over a scripted node.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "capture/media/gst/ConnectorType.h"
#include "capture/media/gst/v4l2/V4l2Inputs.h"
#include "tests/media/ScriptedV4l2Device.h"

namespace media::gst {
namespace {

// Composite, S-Video, HDMI and webcam rows below all share this type, so the type alone cannot
// tell a camera sensor from a socket. The name, the standards and the capabilities have to settle
// it.
constexpr __u32 kCamera = V4L2_INPUT_TYPE_CAMERA;
constexpr __u32 kTuner = V4L2_INPUT_TYPE_TUNER;
constexpr __u32 kOther = 0;  // uvcvideo leaves the type of non-camera terminals unset
constexpr v4l2_std_id kAnalogue = V4L2_STD_ALL;
// Several analogue rows below leave this flag out and have only a non-zero std, such as bttv's and
// solo6x10's. Classification therefore cannot rely on the flag to recognise an analogue input.
constexpr __u32 kStd = V4L2_IN_CAP_STD;
constexpr __u32 kDv = V4L2_IN_CAP_DV_TIMINGS;

// One row of the table: what a driver reports and the connector it must lead to. InputOf does not
// copy driver, which serves the failure message alone, so a result cannot depend on which driver
// gave the input.
struct DriverInput {
    const char* driver;
    const char* name;
    __u32 type;
    v4l2_std_id std;
    __u32 capabilities;
    PhysicalConnectorType expected;
};

// Builds the structure as ENUMINPUT would fill it. A name longer than the field is cut to its size
// minus one byte, so names made here end in a zero; a test that wants an unterminated name must
// write the field itself.
v4l2_input InputOf(const DriverInput& c) {
    v4l2_input input;
    // The copy below stops one byte short of the field, so the final zero comes from this
    // clearing. It also leaves the members not set here, such as status and index, at zero.
    std::memset(&input, 0, sizeof(input));
    std::strncpy(reinterpret_cast<char*>(input.name), c.name, sizeof(input.name) - 1);
    input.type = c.type;
    input.std = c.std;
    input.capabilities = c.capabilities;
    return input;
}

TEST(ConnectorTypes, RealDriversInputsGetTheirConnector) {
    // Some rows differ in one property. "Camera 1" without standards is a sensor, but with
    // V4L2_STD_525_60 it is unknown; "Input 1" has no standards either, yet its DV timings keep it
    // from being a sensor. "Composite over S-Video" contains two connector names and must give
    // composite, so the order in which names are tried matters.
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
    // The message carries driver and name because the loop goes on after a failed row, and the
    // values alone would not tell which row it was.
    for (const DriverInput& c : cases)
        EXPECT_EQ(ConnectorTypeOfInput(InputOf(c)), c.expected)
            << c.driver << " '" << c.name << "'";
}

// V4L2 does not promise a terminator to code that meets a full name field, so the classifier must
// stop at the field's size and still use its last byte.
TEST(ConnectorTypes, ANameOfThirtyTwoBytesIsReadWhole) {
    DriverInput c{"any", "", kCamera, kAnalogue, 0, PhysConn_Video_Composite};
    v4l2_input input = InputOf(c);
    // The text has 34 characters, so the 32-byte copy ends in "Composi". That is no connector
    // name, and the analogue standards rule out a sensor, hence unknown. Composite here would mean
    // that a cut word was accepted.
    const std::string name = "Camera input on the back Composite";  // longer than the field
    std::memcpy(input.name, name.data(), sizeof(input.name));       // no terminator
    EXPECT_EQ(ConnectorTypeOfInput(input), kUnknownConnector);
    // Overwrites bytes 28 to 31, turning the end "Composi" into "ComCVBS". The match now needs the
    // very last byte, and it is found although no space stands before it.
    std::memcpy(input.name + sizeof(input.name) - 4, "CVBS", 4);
    EXPECT_EQ(ConnectorTypeOfInput(input), PhysConn_Video_Composite);
}

// A virtual card's inputs have names only.
TEST(ConnectorTypes, NamesTellTheConnector) {
    const std::pair<const char*, PhysicalConnectorType> cases[] = {
        {"Composite", PhysConn_Video_Composite}, {"CVBS 2", PhysConn_Video_Composite},
        {"S-Video", PhysConn_Video_SVideo},      {"SVideo", PhysConn_Video_SVideo},
        {"Television", PhysConn_Video_Tuner},    {"Tuner 1", PhysConn_Video_Tuner},
        {"Component", PhysConn_Video_YRYBY},     {"HDMI", PhysConn_Video_ParallelDigital},
        {"SDI", PhysConn_Video_SerialDigital},
    };
    // The name is the sole input here, with no type, standards or capabilities to help, so
    // "Television" must give a tuner by its text.
    for (const auto& [name, type] : cases) EXPECT_EQ(ConnectorOfName(name), type) << name;
    // A name that tells nothing gives an empty optional, not kUnknownConnector, so a caller can
    // tell "no answer" from a connector type and go on to other evidence. The empty string counts
    // as such a name.
    for (const char* name : {"Camera", "Webcam 0", "Input 1", ""})
        EXPECT_EQ(ConnectorOfName(name), std::nullopt) << name;
}

// The input list as the node's driver gives it, over a scripted node.
TEST(ListV4l2Inputs, IsTheDriversListToItsEnd) {
    using Inputs = std::vector<std::pair<std::string, PhysicalConnectorType>>;
    // vivid with four inputs, as v4l2-ctl --list-inputs shows them in the guest.
    const std::vector<v4l2_input> vivid = {
        Input("S-Video 0", kCamera, 0xffffff, kStd),
        Input("Webcam 0", kCamera, 0, 0),
        Input("HDMI 0", kCamera, 0, kDv),
        Input("TV 0", kTuner, 0xffffff, kStd),
    };
    // Expected in driver order, which is index order. The midway-error case below reuses the first
    // two entries, so reordering this list changes that case as well.
    const Inputs vividListed = {{"S-Video 0", PhysConn_Video_SVideo},
                                {"Webcam 0", kCameraSensorConnector},
                                {"HDMI 0", PhysConn_Video_ParallelDigital},
                                {"TV 0", PhysConn_Video_Tuner}};
    // The expected entry is this whole string, so the listing must take all 32 bytes and stop
    // there, neither dropping the last one nor running on into the next member.
    const std::string full = "Camera input on the back, left 1";  // 32 bytes: no ending zero
    // One scripted driver and the list it must produce. The inputs initialiser gives the entries,
    // then the error that ends the list, then errors for single indexes; refused makes a whole
    // ioctl fail with the given errno. With {2, EIO}, indexes 0 and 1 are kept and "TV 0" at index
    // 3 is not listed, so an error ends the walk instead of being skipped.
    struct Case {
        const char* what;
        ScriptedList<v4l2_input> inputs;
        std::map<unsigned long, int> refused;
        Inputs listed;
    } const cases[] = {
        {"vivid's four inputs", {vivid}, {}, vividListed},
        {"a webcam's one",
         {{Input("Camera 1", kCamera, 0, 0)}},
         {},
         {{"Camera 1", kCameraSensorConnector}}},
        {"a name that fills its field",
         {{Input(full.c_str(), kCamera, kAnalogue, 0)}},
         {},
         {{full, kUnknownConnector}}},
        {"none: the first index refused", {{}}, {}, {}},
        {"a driver without inputs", {vivid}, {{VIDIOC_ENUMINPUT, ENOTTY}}, {}},
        {"an error midway keeps the inputs before",
         {vivid, EINVAL, {{2, EIO}}},
         {},
         {vividListed[0], vividListed[1]}},
        {"a list ended by another error", {vivid, ENODEV}, {}, vividListed},
    };
    // A fresh node for each case keeps the refusals and the recorded requests of one case out of
    // the next.
    for (const Case& c : cases) {
        ScriptedV4l2Device node;
        node.inputs = c.inputs;
        node.refused = c.refused;
        Inputs listed;
        // Reduced to name and type so that the whole list can be compared at once, order and
        // length included.
        for (const DeviceInput& input : ListV4l2Inputs(node))
            listed.emplace_back(input.name, input.type);
        EXPECT_EQ(listed, c.listed) << c.what;
    }
}

TEST(ListV4l2Inputs, AListThatNeverEndsStopsAt64) {
    ScriptedV4l2Device node;
    // The final true makes the list endless, so no index is refused and the walk has to stop by
    // its own limit.
    node.inputs = {{Input("Composite", kCamera, kAnalogue, kStd)}, EINVAL, {}, true};
    EXPECT_EQ(ListV4l2Inputs(node).size(), 64u);
    // Counting the calls as well shows that the limit is checked before asking: index 63 is the
    // last one requested, and there is no 65th call whose answer is thrown away.
    EXPECT_EQ(node.Count(VIDIOC_ENUMINPUT), 64);
}

TEST(ReadCurrentInput, IsTheInputGInputNamesAsEnumInputDescribesIt) {
    ScriptedV4l2Device node;
    node.inputs.entries = {Input("S-Video 0", kCamera, 0xffffff, kStd),
                           Input("HDMI 0", kCamera, 0, kDv)};
    // Not index 0, so code that took the first input without asking G_INPUT would return "S-Video
    // 0" and fail.
    node.input = 1;
    const auto input = ReadCurrentInput(node);
    ASSERT_TRUE(input);
    EXPECT_EQ(InputName(*input), "HDMI 0");
    EXPECT_EQ(input->index, 1u);
    EXPECT_EQ(input->capabilities, kDv);
    // The order is forced, since G_INPUT yields the index that ENUMINPUT is asked for. Two
    // requests also show that the list is not walked to find the input.
    EXPECT_EQ(node.requests, (std::vector<unsigned long>{VIDIOC_G_INPUT, VIDIOC_ENUMINPUT}));

    // G_INPUT still succeeds here and the entries end at index 1, so it is ENUMINPUT that fails.
    // The result must be empty rather than a half-filled structure.
    node.input = 2;  // an index the list does not have
    EXPECT_FALSE(ReadCurrentInput(node));
    node.refused[VIDIOC_G_INPUT] = ENOTTY;
    EXPECT_FALSE(ReadCurrentInput(node));
}

TEST(SelectV4l2Input, SetsTheInputUnlessTheDriverRefuses) {
    ScriptedV4l2Device node;
    node.inputs.entries = {Input("S-Video 0", kCamera, 0xffffff, kStd),
                           Input("TV 0", kTuner, 0xffffff, kStd)};
    EXPECT_TRUE(SelectV4l2Input(node, 1));
    EXPECT_EQ(node.input, 1);
    EXPECT_FALSE(SelectV4l2Input(node, 2));  // EINVAL: no such input
    EXPECT_FALSE(SelectV4l2Input(node, -1));
    // Index 0 exists, so the refusal is the one possible reason for the next call to fail.
    node.refused[VIDIOC_S_INPUT] = EBUSY;  // streaming
    EXPECT_FALSE(SelectV4l2Input(node, 0));
    // Still the input from the one successful call: the three failed selections must leave the
    // node where it was.
    EXPECT_EQ(node.input, 1);
}

}  // namespace
}  // namespace media::gst

// InitGoogleTest takes its own flags out of argv, so it must run before RUN_ALL_TESTS. The result
// has to be returned, as it is how a failed test reaches the exit status.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
