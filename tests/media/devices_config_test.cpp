// Reading CCDVIEW_TEST_CAMERA: what each well-formed value describes, and how each malformed one is
// reported and left out.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "capture/media/gst/devices/TestCameraConfig.h"

namespace media::gst {
namespace {

using Kind = TestCameraFailure::Kind;

// The transparent comparator lets count() take a string_view without first building a std::string.
// "plaid" is missing on purpose: the malformed cases use it as the unknown name.
const std::set<std::string, std::less<>> kPatterns = {"smpte", "red", "blue", "ball", "snow"};
bool IsKnownPattern(std::string_view name) {
    return kPatterns.count(name) != 0;
}

// A case's name: its index and its text, runs of other characters as one '_' ("8_name_Bench_Cam").
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // The index keeps names unique where two texts shrink to the same letters: "on" becomes "4_on"
    // and " on " becomes "5_on". googletest refuses duplicate names. It also means name.back()
    // below has a character to look at.
    std::string name = std::to_string(info.index) + "_";
    for (const char* p = info.param.text; *p != '\0'; ++p) {
        // isalnum is undefined for negative values, which a plain char may hold for bytes above
        // 127, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) {
            name += *p;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    // Must come before the trim below, which would cut "0_" down to a bare "0"; the empty text
    // gives "0_empty".
    if (*info.param.text == '\0') return name + "empty";
    // A text ending in punctuation leaves one '_' behind: "sizes=640x480+" ends as
    // "sizes_640x480".
    if (name.back() == '_') name.pop_back();
    return name;
}

// Starts from a default camera, so a case spells out just the fields that differ and the
// comparison also checks that the others kept their defaults. The parameter is a plain function
// pointer, so the lambdas passed in can't capture.
TestCamera Camera(void (*edit)(TestCamera&)) {
    TestCamera camera;
    edit(camera);
    return camera;
}

struct GoodCase {
    const char* text;
    std::vector<TestCamera> cameras;
};

class GoodValues : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodValues, DescribeTheirCameras) {
    const TestCameraList list = ParseTestCameras(GetParam().text, IsKnownPattern);
    // The streamed message is evaluated only on failure, so front() isn't called on an empty list.
    EXPECT_TRUE(list.errors.empty()) << list.errors.front();
    // Has to be an ASSERT: the loop below indexes the expected cameras by the parsed list's size.
    ASSERT_EQ(list.cameras.size(), GetParam().cameras.size());
    for (size_t i = 0; i < list.cameras.size(); ++i)
        EXPECT_EQ(list.cameras[i], GetParam().cameras[i]) << "camera " << i;
}

// The first rows fix the switch words: an empty value, "0" and "off" give no camera and no error,
// while "1" and "on" give one default camera, with blanks around the word ignored.
INSTANTIATE_TEST_SUITE_P(
    TestCameraConfig, GoodValues,
    testing::Values(
        GoodCase{"", {}}, GoodCase{"0", {}}, GoodCase{"off", {}}, GoodCase{"1", {TestCamera{}}},
        GoodCase{"on", {TestCamera{}}}, GoodCase{" on ", {TestCamera{}}},
        GoodCase{"1;on", {TestCamera{}, TestCamera{}}},
        GoodCase{"name=,description=", {Camera([](TestCamera& c) {
                     // Nothing after '=' is a valid empty string for these two options, whereas
                     // "sizes=" is an error.
                     c.name = "";
                     c.description = "";
                 })}},
        GoodCase{"name=Bench Cam,description=Left bench", {Camera([](TestCamera& c) {
                     c.name = "Bench Cam";
                     c.description = "Left bench";
                 })}},
        GoodCase{"sizes=640x480,fps=15,pattern=ball", {Camera([](TestCamera& c) {
                     c.sizes = {{640, 480}};
                     c.fps = 15;
                     c.pattern = "ball";
                 })}},
        GoodCase{"sizes=320x240+160X120 + 349x219", {Camera([](TestCamera& c) {
                     // An upper-case X and blanks around '+' are accepted, odd sides are kept, and
                     // the order written is the order held.
                     c.sizes = {{320, 240}, {160, 120}, {349, 219}};
                 })}},
        // An input without a pattern shows the camera's, even when pattern= comes later.
        GoodCase{"inputs=Composite/red+S-Video,pattern=blue", {Camera([](TestCamera& c) {
                     c.pattern = "blue";
                     // Composite keeps its own red; S-Video has none and gets blue, although
                     // pattern= stands after inputs=. The fallback can therefore be settled only
                     // once the whole segment has been read.
                     c.inputs = {{"Composite", "red"}, {"S-Video", "blue"}};
                 })}},
        GoodCase{"fail=start", {Camera([](TestCamera& c) {
                     c.failure = {Kind::Start, 0};
                 })}},
        GoodCase{"fail=frames:3", {Camera([](TestCamera& c) {
                     c.failure = {Kind::AfterFrames, 3};
                 })}},
        // Empty segments are skipped; the last of a repeated option holds.
        GoodCase{"name=A;;name=B;",
                 {Camera([](TestCamera& c) { c.name = "A"; }),
                  Camera([](TestCamera& c) { c.name = "B"; })}},
        GoodCase{"name=A,name=B", {Camera([](TestCamera& c) { c.name = "B"; })}},
        GoodCase{
            "name=One;1;name=Three,fps=60",
            {Camera([](TestCamera& c) { c.name = "One"; }), TestCamera{}, Camera([](TestCamera& c) {
                 // Options stay within their segment: fps=60 reaches the third camera, not "One"
                 // or the default one between them.
                 c.name = "Three";
                 c.fps = 60;
             })}}),
    CaseName<GoodCase>);

struct BadCase {
    const char* text;
    const char* option;  // named in the error line
    // Names of the cameras that survive, in the order written; empty when the malformed one stood
    // alone.
    std::vector<std::string> kept;
};

class MalformedValues : public testing::TestWithParam<BadCase> {};

TEST_P(MalformedValues, GiveOneLineNamingTheOptionAndLeaveTheCameraOut) {
    const TestCameraList list = ParseTestCameras(GetParam().text, IsKnownPattern);
    // One line per camera, not per bad option: "name=A,fps=x,colour=y" has two faults and reports
    // the first, fps.
    ASSERT_EQ(list.errors.size(), 1u);
    const std::string& line = list.errors.front();
    EXPECT_NE(line.find("CCDVIEW_TEST_CAMERA"), std::string::npos) << line;
    // The quotes are part of the search, so the case "2" can't be satisfied by a bare digit
    // elsewhere in the line.
    EXPECT_NE(line.find(std::string("'") + GetParam().option + "'"), std::string::npos) << line;
    // This rules out a trailing newline too, so whoever prints the line has to end it.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    std::vector<std::string> kept;
    for (const auto& camera : list.cameras) kept.push_back(camera.name);
    EXPECT_EQ(kept, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    TestCameraConfig, MalformedValues,
    testing::Values(BadCase{"colour=red", "colour", {}}, BadCase{"sizes=640x", "sizes", {}},
                    BadCase{"sizes=x480", "sizes", {}}, BadCase{"sizes=640x480+", "sizes", {}},
                    BadCase{"sizes=0x480", "sizes", {}}, BadCase{"sizes=", "sizes", {}},
                    BadCase{"fps=0", "fps", {}}, BadCase{"fps=abc", "fps", {}},
                    BadCase{"fps=30.5", "fps", {}}, BadCase{"fps=-5", "fps", {}},
                    BadCase{"pattern=plaid", "pattern", {}}, BadCase{"inputs=A+", "inputs", {}},
                    BadCase{"inputs=A/plaid", "inputs", {}}, BadCase{"fail=frames:x", "fail", {}},
                    BadCase{"fail=frames:", "fail", {}}, BadCase{"fail=later", "fail", {}},
                    BadCase{"name", "name", {}}, BadCase{"2", "2", {}},
                    // Only the malformed camera is left out.
                    BadCase{"name=A;name=B,fps=abc;name=C", "fps", {"A", "C"}},
                    BadCase{"name=A,fps=x,colour=y;name=D", "fps", {"D"}}),
    CaseName<BadCase>);

// The empty segment between the semicolons isn't counted, so fps=0 belongs to camera 2, not 3. The
// line quotes the refused value as well as the option.
TEST(TestCameraConfig, ErrorLineNumbersTheCameraAmongNonEmptySegments) {
    const TestCameraList list = ParseTestCameras("name=A;;fps=0", IsKnownPattern);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_NE(list.errors[0].find("camera 2"), std::string::npos) << list.errors[0];
    EXPECT_NE(list.errors[0].find("'0'"), std::string::npos) << list.errors[0];
}

// Errors come in the order of their segments, and a malformed segment doesn't stop the parsing of
// those after it.
TEST(TestCameraConfig, EveryMalformedCameraGivesItsOwnLine) {
    const TestCameraList list = ParseTestCameras("fps=0;name=Ok;sizes=1x", IsKnownPattern);
    ASSERT_EQ(list.errors.size(), 2u);
    EXPECT_NE(list.errors[0].find("'fps'"), std::string::npos);
    EXPECT_NE(list.errors[1].find("'sizes'"), std::string::npos);
    ASSERT_EQ(list.cameras.size(), 1u);
    EXPECT_EQ(list.cameras[0].name, "Ok");
}

TEST(TestCameraConfig, WithoutAPatternCheckAnyNameIsAccepted) {
    // Without the second argument the parser takes "plaid", the same name that the malformed cases
    // see refused with a check.
    const TestCameraList list = ParseTestCameras("pattern=plaid");
    ASSERT_EQ(list.cameras.size(), 1u);
    EXPECT_EQ(list.cameras[0].pattern, "plaid");
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
