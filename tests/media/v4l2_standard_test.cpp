// Analogue video standards of capture card inputs: the families, which inputs take standards, the
// set-or-keep rule, the no-signal status, and the ioctls made on a scripted card.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/InputStandard.h"
#include "capture/media/gst/v4l2/VideoStandard.h"
#include "tests/media/ScriptedV4l2Device.h"

namespace media::gst {
namespace {

using F = StandardFamily;

// A parameterised case's name from its description: letters and digits, each word capitalised.
template <class Info>
std::string NameOf(const Info& info) {
    std::string name;
    bool wordStart = true;
    // GoogleTest wants parameter names that are unique, not empty and free of punctuation, so the
    // other characters are dropped here. "NTSC-4.43 (PAL's subcarrier)" becomes
    // "NTSC443PALSSubcarrier". Two descriptions that differ only in punctuation or in the case of
    // a word's first letter would collide.
    for (const char* c = info.param.what; *c != '\0'; ++c) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        const bool alnum = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (alnum) name.push_back(wordStart ? char(std::toupper(*c)) : *c);
        // A dropped character makes the next kept one a capital, so the word boundaries survive in
        // the joined name.
        wordStart = !alnum;
    }
    return name;
}

// The description does two jobs: NameOf turns it into the test's name, and the failure message
// prints it as it stands. Keep it distinct within its table.
struct FamilyCase {
    const char* what;
    StandardSet standards;
    StandardFamily family;
};
// GoogleTest finds this through the argument's namespace. Without it, a failing parameter would be
// printed as the raw bytes of the structure, pointer included.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.what;
}

class Families : public testing::TestWithParam<FamilyCase> {};

// A set has a family only if all its bits belong to that one family. V4L2_STD_NTSC holds the M,
// M-JP and M-KR bits and gives Ntsc; adding V4L2_STD_NTSC_443 makes it span two families and gives
// None.
TEST_P(Families, NameOnePictureOrNone) {
    EXPECT_EQ(FamilyOf(GetParam().standards), GetParam().family) << GetParam().what;
}

// The None rows cover different reasons: no bits at all, bits of several families, and bits
// outside the families. V4L2_STD_B, for one, joins PAL-B and SECAM-B. In the last row the cast
// makes the shift happen in StandardSet's width, since shifting a plain int by 40 is undefined.
INSTANTIATE_TEST_SUITE_P(
    Standards, Families,
    testing::Values(
        FamilyCase{"NTSC-M", V4L2_STD_NTSC_M, F::Ntsc},
        FamilyCase{"NTSC-M-JP (no setup)", V4L2_STD_NTSC_M_JP, F::Ntsc},
        FamilyCase{"NTSC-M-KR", V4L2_STD_NTSC_M_KR, F::Ntsc},
        FamilyCase{"all of NTSC", V4L2_STD_NTSC, F::Ntsc},
        FamilyCase{"NTSC-4.43 (PAL's subcarrier)", V4L2_STD_NTSC_443, F::Ntsc443},
        FamilyCase{"PAL-M (525 lines)", V4L2_STD_PAL_M, F::PalM},
        FamilyCase{"PAL-60 (525 lines)", V4L2_STD_PAL_60, F::Pal60},
        FamilyCase{"PAL-B/G", V4L2_STD_PAL_BG, F::Pal}, FamilyCase{"PAL-I", V4L2_STD_PAL_I, F::Pal},
        FamilyCase{"PAL-D/K", V4L2_STD_PAL_DK, F::Pal},
        FamilyCase{"vivid's PAL-BGH", V4L2_STD_PAL_BG | V4L2_STD_PAL_H, F::Pal},
        FamilyCase{"all of PAL", V4L2_STD_PAL, F::Pal},
        FamilyCase{"PAL-N", V4L2_STD_PAL_N, F::PalN},
        FamilyCase{"PAL-Nc", V4L2_STD_PAL_Nc, F::PalN},
        FamilyCase{"PAL-N and PAL-Nc", V4L2_STD_PAL_N | V4L2_STD_PAL_Nc, F::PalN},
        FamilyCase{"SECAM-L", V4L2_STD_SECAM_L, F::Secam},
        FamilyCase{"SECAM-D/K", V4L2_STD_SECAM_DK, F::Secam},
        FamilyCase{"all of SECAM", V4L2_STD_SECAM, F::Secam},
        FamilyCase{"nothing (no signal)", V4L2_STD_UNKNOWN, F::None},
        FamilyCase{"60 Hz only", V4L2_STD_525_60, F::None},
        FamilyCase{"50 Hz only", V4L2_STD_625_50, F::None},
        FamilyCase{"NTSC or PAL-M (system M)", V4L2_STD_NTSC_M | V4L2_STD_PAL_M, F::None},
        FamilyCase{"NTSC or NTSC-4.43", V4L2_STD_NTSC | V4L2_STD_NTSC_443, F::None},
        FamilyCase{"PAL or PAL-N", V4L2_STD_PAL | V4L2_STD_PAL_N, F::None},
        FamilyCase{"PAL-B or SECAM-B (system B)", V4L2_STD_B, F::None},
        FamilyCase{"every standard (detection failed)", V4L2_STD_ALL, F::None},
        FamilyCase{"digital ATSC", V4L2_STD_ATSC_8_VSB, F::None},
        FamilyCase{"NTSC with a custom bit", V4L2_STD_NTSC_M | (StandardSet(1) << 40), F::None}),
    NameOf<testing::TestParamInfo<FamilyCase>>);

TEST(Families, HaveNamesForMessages) {
    EXPECT_STREQ(FamilyName(F::Ntsc), "NTSC");
    EXPECT_STREQ(FamilyName(F::PalM), "PAL-M");
    // None has a text as well, so a message can print a family without testing for it first.
    EXPECT_STREQ(FamilyName(F::None), "no standard");
}

// An input and whether standards may be queried and set on it. Both members that describe it are
// needed, since neither settles the answer alone.
struct InputCase {
    const char* what;
    StandardSet standards;
    std::uint32_t capabilities;
    bool takesStandards;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.what;
}

class Inputs : public testing::TestWithParam<InputCase> {};

// Three conditions must hold together: at least one standard listed, V4L2_IN_CAP_STD offered, and
// no DV timings.
TEST_P(Inputs, TakeStandardsOnlyWhenAnalogue) {
    const InputCase& c = GetParam();
    EXPECT_EQ(TakesVideoStandards(c.standards, c.capabilities), c.takesStandards) << c.what;
}

// The last three rows each break one of the conditions and keep the other two, so dropping any
// check from the function makes a row fail.
INSTANTIATE_TEST_SUITE_P(
    Drivers, Inputs,
    testing::Values(InputCase{"composite of a card (bttv, saa7134, em28xx...)", V4L2_STD_ALL,
                              V4L2_IN_CAP_STD, true},
                    InputCase{"a PAL-only input", V4L2_STD_PAL, V4L2_IN_CAP_STD, true},
                    InputCase{"vivid's S-Video and TV", V4L2_STD_ALL, V4L2_IN_CAP_STD, true},
                    InputCase{"webcam (uvcvideo, vivid's Webcam)", 0, 0, false},
                    InputCase{"HDMI (DV timings)", 0, V4L2_IN_CAP_DV_TIMINGS, false},
                    InputCase{"standards listed, S_STD not offered", V4L2_STD_ALL, 0, false},
                    InputCase{"S_STD offered, no standard listed", 0, V4L2_IN_CAP_STD, false},
                    InputCase{"both standards and DV timings", V4L2_STD_ALL,
                              V4L2_IN_CAP_STD | V4L2_IN_CAP_DV_TIMINGS, false}),
    NameOf<testing::TestParamInfo<InputCase>>);

// An empty detected means the query failed, while V4L2_STD_UNKNOWN means it answered that nothing
// is received. An empty current means the card's standard could not be read. An empty set means
// the card is left as it is.
struct DecisionCase {
    const char* what;
    std::optional<StandardSet> detected;
    std::optional<StandardSet> current;
    StandardSet supported;
    std::optional<StandardSet> set;
};
void PrintTo(const DecisionCase& c, std::ostream* os) {
    *os << c.what;
}

class Decisions : public testing::TestWithParam<DecisionCase> {};

// The detected set is first narrowed to what the input supports. What remains must be a single
// family, and that family must differ from the current one. Any doubt about the signal keeps the
// standard, but doubt about the current one does not: an unknown or mixed current is replaced.
TEST_P(Decisions, SetOnlyOneFamilyThatDiffers) {
    const DecisionCase& c = GetParam();
    EXPECT_EQ(StandardToSet(c.detected, c.current, c.supported), c.set) << c.what;
}

// Its meaning depends on the place. As supported it puts no limit on the choice; as detected it
// spans families and proves nothing; as current it matches no family, so a clear detection is set.
constexpr auto kAll = V4L2_STD_ALL;
constexpr std::optional<StandardSet> kKeep;

// In the last row V4L2_STD_625_50 covers PAL, PAL-N and SECAM; the input takes PAL and NTSC, so
// PAL alone remains and is set. "Only 60 Hz told" has no such limit, stays ambiguous and is kept.
// PAL-I on a PAL-B/G card is kept too, because families are compared and not bits. SECAM-L on a
// PAL and NTSC input narrows to nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, Decisions,
    testing::Values(
        DecisionCase{"PAL card receives NTSC", V4L2_STD_NTSC_M, V4L2_STD_PAL, kAll,
                     V4L2_STD_NTSC_M},
        DecisionCase{"NTSC card receives PAL", V4L2_STD_PAL, V4L2_STD_NTSC_M, kAll, V4L2_STD_PAL},
        DecisionCase{"PAL card receives SECAM", V4L2_STD_SECAM_DK, V4L2_STD_PAL_DK, kAll,
                     V4L2_STD_SECAM_DK},
        DecisionCase{"NTSC card receives PAL-M", V4L2_STD_PAL_M, V4L2_STD_NTSC_M, kAll,
                     V4L2_STD_PAL_M},
        DecisionCase{"PAL card receives PAL-Nc", V4L2_STD_PAL_Nc, V4L2_STD_PAL, kAll,
                     V4L2_STD_PAL_Nc},
        DecisionCase{"PAL card receives PAL", V4L2_STD_PAL, V4L2_STD_PAL, kAll, kKeep},
        DecisionCase{"PAL card receives PAL-I: same picture", V4L2_STD_PAL_I, V4L2_STD_PAL_BG, kAll,
                     kKeep},
        DecisionCase{"NTSC-M card receives NTSC-M-JP", V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_M, kAll,
                     kKeep},
        DecisionCase{"no signal", V4L2_STD_UNKNOWN, V4L2_STD_PAL, kAll, kKeep},
        DecisionCase{"query failed", std::nullopt, V4L2_STD_PAL, kAll, kKeep},
        DecisionCase{"only 60 Hz told", V4L2_STD_525_60, V4L2_STD_PAL, kAll, kKeep},
        DecisionCase{"every standard: detection failed", kAll, V4L2_STD_PAL, kAll, kKeep},
        DecisionCase{"current unknown", V4L2_STD_NTSC_M, std::nullopt, kAll, V4L2_STD_NTSC_M},
        DecisionCase{"current spans families", V4L2_STD_NTSC_M, kAll, kAll, V4L2_STD_NTSC_M},
        DecisionCase{"received outside what the input takes", V4L2_STD_SECAM_L, V4L2_STD_PAL,
                     V4L2_STD_PAL | V4L2_STD_NTSC, kKeep},
        DecisionCase{"50 Hz told, input takes only PAL", V4L2_STD_625_50, V4L2_STD_NTSC_M,
                     V4L2_STD_PAL | V4L2_STD_NTSC, V4L2_STD_PAL}),
    NameOf<testing::TestParamInfo<DecisionCase>>);

TEST(InputStatus, NoSignalIsNoPowerNoSignalOrNoHorizontalLock) {
    // Any one of the three bits is enough, and two together give the same answer, so the status
    // must be tested as a mask and not compared for equality.
    struct {
        std::uint32_t status;
        bool noSignal;
    } const cases[] = {
        {0, false},
        {V4L2_IN_ST_NO_SIGNAL, true},
        {V4L2_IN_ST_NO_H_LOCK, true},
        {V4L2_IN_ST_NO_POWER, true},
        {V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK, true},
        // A picture is received, only less than perfect.
        {V4L2_IN_ST_NO_COLOR, false},
        {V4L2_IN_ST_COLOR_KILL, false},
        {V4L2_IN_ST_HFLIP | V4L2_IN_ST_VFLIP, false},
        {V4L2_IN_ST_MACROVISION, false},
    };
    // Printed in hex so that a failing status can be matched to the V4L2_IN_ST flags.
    for (const auto& c : cases)
        EXPECT_EQ(ReportsNoSignal(c.status), c.noSignal) << std::hex << c.status;
}

constexpr __u32 kCamera = V4L2_INPUT_TYPE_CAMERA;
// The status argument is left out, so this input reports no trouble and MatchInputStandard goes on
// to the query.
const v4l2_input kSVideo = Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD);

// A capture card on its input 1 (vivid's S-Video, say), in PAL, receiving received (none: the
// driver cannot tell, ENODATA).
ScriptedV4l2Device CardOn(const v4l2_input& input, std::optional<v4l2_std_id> received) {
    // The input under test stands at index 1 behind a webcam. Code that ignored G_INPUT would read
    // the webcam and make no standard calls. The card's standard is not set here, so the cases
    // that expect V4L2_STD_PAL afterwards rely on the scripted device starting in it.
    ScriptedV4l2Device card;
    card.inputs.entries = {Input("Webcam 0", kCamera, 0, 0), input};
    card.input = 1;
    // An empty received refuses the query itself; V4L2_STD_UNKNOWN is a successful answer that
    // names nothing. The two take different paths and must not be merged.
    if (received)
        card.received = *received;
    else
        card.refused[VIDIOC_QUERYSTD] = ENODATA;
    return card;
}

using Requests = std::vector<unsigned long>;
// The lists below grow by stage, and a case's list shows where the matching stopped. This one ends
// before any standard call: the input takes no standards or its status reports no signal.
const Requests kLooked = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT};
// G_STD comes after QUERYSTD because the current standard matters only once something was
// detected. When the query is refused, the requests end at QUERYSTD.
const Requests kQueried = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERYSTD, VIDIOC_G_STD};
const Requests kSet = {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERYSTD, VIDIOC_G_STD,
                       VIDIOC_S_STD};

// The capabilities are judged before the status. A webcam or HDMI input with V4L2_IN_ST_NO_SIGNAL
// thus has noSignal false, while S-Video with the same bit has it true. PAL-B/G and H received on
// a card in V4L2_STD_PAL makes no S_STD call, so the wider standard is not narrowed.
TEST(MatchInputStandard, MakesOnlyTheCallsEachInputNeeds) {
    struct Case {
        const char* what;
        v4l2_input input;
        std::optional<v4l2_std_id> received;
        Requests requests;
        v4l2_std_id standardAfter;
        bool noSignal;
    } const cases[] = {
        {"receives NTSC, left in PAL", kSVideo, V4L2_STD_NTSC_M, kSet, V4L2_STD_NTSC_M, false},
        {"receives PAL, in PAL", kSVideo, V4L2_STD_PAL_BG | V4L2_STD_PAL_H, kQueried, V4L2_STD_PAL,
         false},
        {"cannot tell",
         kSVideo,
         std::nullopt,
         {VIDIOC_G_INPUT, VIDIOC_ENUMINPUT, VIDIOC_QUERYSTD},
         V4L2_STD_PAL,
         false},
        {"no signal",
         Input("S-Video 0", kCamera, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_SIGNAL),
         V4L2_STD_UNKNOWN, kLooked, V4L2_STD_PAL, true},
        {"no lock",
         Input("TV 0", V4L2_INPUT_TYPE_TUNER, V4L2_STD_ALL, V4L2_IN_CAP_STD, V4L2_IN_ST_NO_H_LOCK),
         V4L2_STD_UNKNOWN, kLooked, V4L2_STD_PAL, true},
        {"webcam", Input("Webcam 0", kCamera, 0, 0), std::nullopt, kLooked, V4L2_STD_PAL, false},
        {"webcam told no signal", Input("Webcam 0", kCamera, 0, 0, V4L2_IN_ST_NO_SIGNAL),
         std::nullopt, kLooked, V4L2_STD_PAL, false},
        {"HDMI", Input("HDMI 0", kCamera, 0, V4L2_IN_CAP_DV_TIMINGS, V4L2_IN_ST_NO_SIGNAL),
         std::nullopt, kLooked, V4L2_STD_PAL, false},
    };
    for (const Case& c : cases) {
        ScriptedV4l2Device card = CardOn(c.input, c.received);
        const InputStandardOutcome outcome = MatchInputStandard(card);
        // Comparing the whole vector checks the order and the number of the calls, so an extra or
        // repeated ioctl fails the case too.
        EXPECT_EQ(card.requests, c.requests) << c.what;
        EXPECT_EQ(card.standard, c.standardAfter) << c.what;
        EXPECT_EQ(outcome.noSignal, c.noSignal) << c.what;
        // Reading the field as a C string works because the names in this table are shorter than
        // the field and so end in a zero.
        EXPECT_EQ(outcome.inputName, reinterpret_cast<const char*>(c.input.name)) << c.what;
    }
}

TEST(MatchInputStandard, RecordsAStandardTheDriverRefuses) {
    ScriptedV4l2Device card = CardOn(kSVideo, V4L2_STD_SECAM_L);
    // The refusal is put on S_STD alone, so detection and comparison run as usual and the last of
    // the five calls fails.
    card.refused[VIDIOC_S_STD] = EINVAL;
    const InputStandardOutcome outcome = MatchInputStandard(card);
    EXPECT_EQ(card.requests, kSet);
    // setTo holds the standard that was tried, even when the driver refused it. Success is told by
    // setError being 0, so code that reads setTo alone would take a refused standard for a set
    // one.
    EXPECT_EQ(outcome.setTo, std::optional<StandardSet>(V4L2_STD_SECAM_L));
    EXPECT_EQ(outcome.setError, EINVAL);
    EXPECT_EQ(card.standard, V4L2_STD_PAL);
}

TEST(MatchInputStandard, ADriverThatAnswersNothingGetsNoFurtherCall) {
    for (const int error : {ENOTTY, ENODEV, EBADF}) {
        ScriptedV4l2Device node = CardOn(kSVideo, V4L2_STD_NTSC_M);
        // G_INPUT is the first call, and its failure must end the matching whatever the errno. The
        // outcome then keeps its empty values: not analogue and without a name.
        node.refused[VIDIOC_G_INPUT] = error;
        const InputStandardOutcome outcome = MatchInputStandard(node);
        EXPECT_EQ(node.requests, Requests{VIDIOC_G_INPUT}) << error;
        EXPECT_FALSE(outcome.analogue);
        EXPECT_EQ(outcome.inputName, "");
    }
    // G_INPUT names an input ENUMINPUT does not list.
    ScriptedV4l2Device node = CardOn(kSVideo, V4L2_STD_NTSC_M);
    // The card has entries 0 and 1 only. G_INPUT answers 5, ENUMINPUT refuses it, and no standard
    // call may follow for an input that could not be described.
    node.input = 5;
    EXPECT_FALSE(MatchInputStandard(node).analogue);
    EXPECT_EQ(node.requests, kLooked);
}

TEST(InputStandardReport, SaysNoSignalAndARefusedStandardInOneLine) {
    // The members are, in order, the input's name, analogue, noSignal, setTo and setError. The
    // newline in the name must come out as the visible text \x0a, or the report would break into
    // two lines.
    const InputStandardOutcome noSignal{"S-Video\n0", true, true, std::nullopt, 0};
    EXPECT_EQ(InputStandardReport("vivid", "/dev/video0", noSignal),
              "vivid (/dev/video0): no signal on input \"S-Video\\x0a0\"");

    // The received family's name comes from setTo and the ending from the system's message for
    // setError. Both must be present for this line to be written.
    const InputStandardOutcome refused{"Composite1", true, false, V4L2_STD_NTSC_M, EINVAL};
    EXPECT_EQ(InputStandardReport("BT878 video", "/dev/video1", refused),
              "BT878 video (/dev/video1): input \"Composite1\" receives NTSC, but the card keeps "
              "its standard: Invalid argument");

    // Busy: the failed opening reports it. Set, kept, or no analogue input: nothing to say.
    const InputStandardOutcome busy{"Composite1", true, false, V4L2_STD_NTSC_M, EBUSY};
    const InputStandardOutcome set{"Composite1", true, false, V4L2_STD_NTSC_M, 0};
    const InputStandardOutcome kept{"Composite1", true, false, std::nullopt, 0};
    const InputStandardOutcome camera{"Camera 1", false, false, std::nullopt, 0};
    // An empty string is the sign for nothing to say, so a caller can test for it before logging.
    for (const auto& quiet : {busy, set, kept, camera})
        EXPECT_EQ(InputStandardReport("d", "/dev/video0", quiet), "");
}

TEST(InputStandardReport, BoundsALongDeviceName) {
    // The text after the device name takes 41 characters, so the line would have 441 if the name
    // went in whole. A limit below 120 leaves the name at most 78.
    const std::string longName(400, 'n');
    const InputStandardOutcome noSignal{"TV 0", true, true, std::nullopt, 0};
    const std::string line = InputStandardReport(longName, "/dev/video0", noSignal);
    EXPECT_LT(line.size(), 120u) << line;
    // The tail must survive complete. Cutting the finished line instead of the name would meet the
    // size limit but lose the device path and the message.
    EXPECT_NE(line.find(" (/dev/video0): no signal on input \"TV 0\""), std::string::npos) << line;
}

}  // namespace
}  // namespace media::gst

// Returning the result of RUN_ALL_TESTS matters: it is non-zero when a test fails, and a test
// runner sees nothing else.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
