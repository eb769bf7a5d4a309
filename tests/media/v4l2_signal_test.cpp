// Whether the input a card streams receives a signal (v4l2/InputSignal.h), over a scripted node:
// analogue inputs by their status, digital ones by their status and their timings query, cameras
// not at all; and the lines for a change.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>

#include "capture/media/gst/v4l2/InputSignal.h"
#include "capture/media/gst/v4l2/V4l2Inputs.h"
#include "tests/media/ScriptedV4l2Device.h"

namespace media::gst {
namespace {

constexpr __u32 kCamera = V4L2_INPUT_TYPE_CAMERA;

// The capabilities choose the evidence. A standards input is judged by its status bits; a DV
// timings input by its status and by whether the timings query fails with ENOLINK or ENOLCK. An
// input with neither is not judged, even when its status has V4L2_IN_ST_NO_SIGNAL set.
TEST(InputSignal, IsReadFromTheStatusOrTheTimingsOfTheInput) {
    // known says whether the input can tell at all. The cases with known false expect present
    // true, so a caller that looks at present alone does not take "cannot tell" for a lost signal.
    struct Case {
        const char* what;
        v4l2_input input;
        std::map<unsigned long, int> refused;
        bool known, present;
    } const cases[] = {
        {"S-Video receiving",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD),
         {},
         true,
         true},
        {"S-Video, no signal",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_SIGNAL),
         {},
         true,
         false},
        {"S-Video, no sync",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_SYNC),
         {},
         true,
         false},
        {"tuner, no horizontal lock",
         Input("TV 0", V4L2_INPUT_TYPE_TUNER, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_H_LOCK),
         {},
         true,
         false},
        {"S-Video, no colour: a picture",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_COLOR),
         {},
         true,
         true},
        {"HDMI receiving", Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS), {}, true, true},
        {"HDMI, no link",
         Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS),
         {{VIDIOC_QUERY_DV_TIMINGS, ENOLINK}},
         true,
         false},
        {"HDMI, no lock",
         Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS),
         {{VIDIOC_QUERY_DV_TIMINGS, ENOLCK}},
         true,
         false},
        {"HDMI, status says no signal",
         Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS, V4L2_IN_ST_NO_SIGNAL),
         {},
         true,
         false},
        // Busy while another handle streams, or a driver without the query: still a picture.
        {"HDMI, the query refused otherwise",
         Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS),
         {{VIDIOC_QUERY_DV_TIMINGS, ENOTTY}},
         true,
         true},
        {"webcam, cannot tell",
         Input("Webcam 0", kCamera, 0, 0, V4L2_IN_ST_NO_SIGNAL),
         {},
         false,
         true},
        {"no current input",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_SIGNAL),
         {{VIDIOC_G_INPUT, ENOTTY}},
         false,
         true},
    };
    for (const Case& c : cases) {
        ScriptedV4l2Device node;
        // The current input is not set here, so the cases rely on the scripted node starting on
        // this single entry.
        node.inputs.entries = {c.input};
        node.refused = c.refused;
        const InputSignalReading reading = ReadInputSignal(node);
        EXPECT_EQ(reading.known, c.known) << c.what;
        EXPECT_EQ(reading.present, c.present) << c.what;
        // With G_INPUT refused there is no input to take a name from, so the name is compared only
        // for a known reading.
        if (c.known) {
            EXPECT_EQ(reading.input, InputName(c.input)) << c.what;
        }
    }
}

TEST(InputSignal, AChangeIsSaidInOneLineWithTheInputMadeSafe) {
    // The name holds a raw escape byte, which could start a terminal control sequence in a log.
    // The report must write it as the four visible characters \x1b; the "[2J" after it is plain
    // text and stays.
    InputSignalReading lost{true, false, "S-Video\x1b[2J 0"};
    EXPECT_EQ(InputSignalReport("Card", "/dev/video0", lost),
              "Card (/dev/video0): no signal on input \"S-Video\\x1b[2J 0\"");
    // The function gets one reading and no earlier one, so the word "again" is true only if the
    // caller reports changes and not every reading.
    InputSignalReading back{true, true, "HDMI 0"};
    EXPECT_EQ(InputSignalReport("Card", "/dev/video0", back),
              "Card (/dev/video0): signal on input \"HDMI 0\" again");
}

}  // namespace
}  // namespace media::gst

// Flags are parsed first, because filters and repeat counts must be set before the tests run.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
