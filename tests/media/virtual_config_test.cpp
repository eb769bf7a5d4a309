// Reading CCDVIEW_TEST_CAMERA: what each well-formed value describes, and how each malformed one is
// reported and left out.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "capture/media/gst/Gst.h"
#include "capture/media/gst/virtual/TestCameraConfig.h"

namespace media::gst {
namespace {

using Kind = TestCameraFailure::Kind;

// Checks ParseTestCameras, which turns one string into a list of cameras and a list of error
// lines. GoodValues compares whole cameras with a default TestCamera edited by a small lambda, so
// an option that disturbs an unrelated field fails too. MalformedValues expects one printable,
// bounded error line for its bad camera and looks at which other cameras stay. The closing tests
// cover camera numbering, several errors in one value, the cut of a long value and parsing without
// a pattern check.
const std::set<std::string, std::less<>> kPatterns = {"smpte", "red", "blue", "ball", "snow"};
// Handed to the parser as its pattern check, so the accepted names are fixed here; "plaid" is left
// out of the set and serves as the unknown one. The set's std::less<> lets count take the
// string_view without building a string.
bool IsKnownPattern(std::string_view name) {
    return kPatterns.count(name) != 0;
}

// A case's name: its index and the start of its text, runs of other characters as one '_'
// ("8_name_Bench_Cam").
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    const std::string_view text = info.param.text;
    // The index keeps names unique, as GoogleTest requires: "on" and " on " reduce to the same
    // letters but become "4_on" and "5_on".
    std::string name = std::to_string(info.index) + "_";
    // The cut keeps the 130,000-character cases from giving names of that length; substr accepts
    // shorter texts as they are.
    for (const char c : text.substr(0, 40)) {
        // isalnum is undefined for negative values, which a plain char can hold for the bytes
        // above 0x7f in some cases.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (name.back() != '_') {
            // Reached only when the name does not already end in '_', which also drops separators
            // at the start of the text.
            name += '_';
        }
    }
    if (text.empty()) return name + "empty";
    if (name.back() == '_') name.pop_back();
    return name;
}

// Starts from the defaults, so a case states just the fields its text changes. Lambdas passed here
// must capture nothing, or they would not convert to a function pointer.
TestCamera Camera(void (*edit)(TestCamera&)) {
    TestCamera camera;
    edit(camera);
    return camera;
}

// The cameras stand in the order of their segments. An empty list means a valid value that
// describes no camera, not an error.
struct GoodCase {
    const char* text;
    std::vector<TestCamera> cameras;
};

class GoodValues : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodValues, DescribeTheirCameras) {
    const TestCameraList list = ParseTestCameras(GetParam().text, IsKnownPattern);
    // The message is evaluated only on failure, when there is at least one error for front() to
    // return.
    EXPECT_TRUE(list.errors.empty()) << list.errors.front();
    // Has to stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(list.cameras.size(), GetParam().cameras.size());
    for (size_t i = 0; i < list.cameras.size(); ++i)
        EXPECT_EQ(list.cameras[i], GetParam().cameras[i]) << "camera " << i;
}

// The boundary values here pair with refused ones in the malformed table: delay=60000 with 60001,
// cache=300 with 301, stall=2147483646 with 2147483647.
INSTANTIATE_TEST_SUITE_P(
    TestCameraConfig, GoodValues,
    testing::Values(
        GoodCase{"", {}}, GoodCase{"0", {}}, GoodCase{"off", {}}, GoodCase{"1", {TestCamera{}}},
        GoodCase{"on", {TestCamera{}}}, GoodCase{" on ", {TestCamera{}}},
        GoodCase{"1;on", {TestCamera{}, TestCamera{}}},
        GoodCase{"name=,description=", {Camera([](TestCamera& c) {
                     // An empty value is a value: it replaces the default text instead of leaving
                     // it in place.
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
                     // Sizes are joined by '+', the x may be in either case, and spaces around a
                     // size are dropped.
                     c.sizes = {{320, 240}, {160, 120}, {349, 219}};
                 })}},
        // The pixel cap is on the count, not on each side.
        GoodCase{"sizes=8192x8192+16384x4096", {Camera([](TestCamera& c) {
                     // Both sizes come to 67,108,864 pixels, the largest count accepted here;
                     // 8193x8192 is refused in the malformed table.
                     c.sizes = {{8192, 8192}, {16384, 4096}};
                 })}},
        // Line ends trim like spaces, around a segment and around a value.
        GoodCase{"1\r\n", {TestCamera{}}},
        GoodCase{"name= Bench \r\n,fps=15\n", {Camera([](TestCamera& c) {
                     c.name = "Bench";
                     c.fps = 15;
                 })}},
        // An input without a pattern shows the camera's, even when pattern= comes later.
        GoodCase{"inputs=Composite/red+S-Video,pattern=blue", {Camera([](TestCamera& c) {
                     c.pattern = "blue";
                     // S-Video names no pattern and gets "blue", so inputs can be completed only
                     // once the whole segment has been read.
                     c.inputs = {{"Composite", "red"}, {"S-Video", "blue"}};
                 })}},
        GoodCase{"format=MJPG,sizes=640x480", {Camera([](TestCamera& c) {
                     c.format = TestCameraFormat::Mjpg;
                     c.sizes = {{640, 480}};
                 })}},
        GoodCase{"format=NV12", {Camera([](TestCamera& c) { c.format = TestCameraFormat::Nv12; })}},
        GoodCase{"format=yuyv", {Camera([](TestCamera& c) { c.format = TestCameraFormat::Yuy2; })}},
        GoodCase{"fail=start", {Camera([](TestCamera& c) {
                     c.failure = {Kind::Start, 0};
                 })}},
        GoodCase{"fail=frames:3", {Camera([](TestCamera& c) {
                     c.failure = {Kind::AfterFrames, 3};
                 })}},
        GoodCase{"delay=2500", {Camera([](TestCamera& c) { c.delayMs = 2500; })}},
        GoodCase{"delay=0,fps=5", {Camera([](TestCamera& c) { c.fps = 5; })}},
        GoodCase{"delay=60000", {Camera([](TestCamera& c) { c.delayMs = 60000; })}},
        // Without a length the stall lasts for good.
        GoodCase{"stall=30", {Camera([](TestCamera& c) {
                     // nullopt and 0 differ: no length means a stall without end, while "+0" gives
                     // a length of zero.
                     c.stall = {30, std::nullopt};
                 })}},
        GoodCase{"stall=0+500", {Camera([](TestCamera& c) {
                     c.stall = {0, 500};
                 })}},
        GoodCase{"stall= 30 + 60000 ,delay=100", {Camera([](TestCamera& c) {
                     c.stall = {30, 60000};
                     c.delayMs = 100;
                 })}},
        GoodCase{"stall=2147483646+0", {Camera([](TestCamera& c) {
                     c.stall = {2147483646, 0};
                 })}},
        GoodCase{"cache=4,format=MJPG", {Camera([](TestCamera& c) {
                     c.cacheFrames = 4;
                     c.format = TestCameraFormat::Mjpg;
                 })}},
        GoodCase{"cache=0", {TestCamera{}}},
        GoodCase{"cache=300", {Camera([](TestCamera& c) { c.cacheFrames = 300; })}},
        GoodCase{"format=MJPG,badjpeg=5:24000x24000", {Camera([](TestCamera& c) {
                     c.format = TestCameraFormat::Mjpg;
                     // 24000 x 24000 is 576,000,000 pixels, so the pixel cap of sizes= does not
                     // apply here. Each side may go up to 65535, and the number before the colon
                     // starts at 1, as 0 is refused.
                     c.badJpeg = {5, {24000, 24000}};
                 })}},
        GoodCase{"badjpeg= 1 : 1x65535", {Camera([](TestCamera& c) {
                     // Accepted without format=MJPG: the parser does not tie this option to the
                     // format.
                     c.badJpeg = {1, {1, 65535}};
                 })}},
        // Empty segments are skipped; the last of a repeated option holds.
        GoodCase{"name=A;;name=B;",
                 {Camera([](TestCamera& c) { c.name = "A"; }),
                  Camera([](TestCamera& c) { c.name = "B"; })}},
        GoodCase{"name=A,name=B", {Camera([](TestCamera& c) { c.name = "B"; })}},
        GoodCase{
            "name=One;1;name=Three,fps=60",
            {Camera([](TestCamera& c) { c.name = "One"; }), TestCamera{}, Camera([](TestCamera& c) {
                 c.name = "Three";
                 c.fps = 60;
             })}}),
    CaseName<GoodCase>);

// The text is a std::string because some cases are built by concatenation. The option is given as
// the error line prints it, so it may hold escapes or an ellipsis, and kept lists the names of the
// cameras that remain.
struct BadCase {
    std::string text;
    std::string option;  // named in the error line
    std::vector<std::string> kept;
};

class MalformedValues : public testing::TestWithParam<BadCase> {};

// Printable: no control byte, no DEL, nothing but whole UTF-8 characters.
bool Printable(const std::string& line) {
    // The unsigned type matters: as negative chars, the bytes of a UTF-8 ellipsis would compare
    // below 0x20 and fail a good line.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return false;
    return g_utf8_validate(line.data(), gssize(line.size()), nullptr);
}

TEST_P(MalformedValues, GiveOneLineNamingTheOptionAndLeaveTheCameraOut) {
    const TestCameraList list = ParseTestCameras(GetParam().text, IsKnownPattern);
    // One line per camera, not per fault: "name=A,fps=x,colour=y" has two faults and reports fps,
    // the first.
    ASSERT_EQ(list.errors.size(), 1u);
    const std::string& line = list.errors.front();
    EXPECT_NE(line.find("CCDVIEW_TEST_CAMERA"), std::string::npos) << line;
    // The quotes are part of the search, so the whole printed name has to match and not just a
    // piece of it.
    EXPECT_NE(line.find(std::string("'") + GetParam().option + "'"), std::string::npos) << line;
    EXPECT_TRUE(Printable(line)) << line;
    // Counted in bytes, and it holds for the 130,000-character inputs too, so the line does not
    // grow with the value.
    EXPECT_LE(line.size(), 300u) << line;
    std::vector<std::string> kept;
    for (const auto& camera : list.cameras) kept.push_back(camera.name);
    EXPECT_EQ(kept, GetParam().kept);
}

// A bare word that is no switch, such as "2" or "name", is reported as if it were the option.
// Numbers must be whole and undecorated, so "1.5", "1s" and "-1" all fail. An option fails as a
// whole: one good size before 8193x8192 does not save the camera. Control bytes are printed as \x
// and two hex digits, and a long name shows 60 characters and an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    TestCameraConfig, MalformedValues,
    testing::Values(
        BadCase{"colour=red", "colour", {}}, BadCase{"sizes=640x", "sizes", {}},
        BadCase{"sizes=x480", "sizes", {}}, BadCase{"sizes=640x480+", "sizes", {}},
        BadCase{"sizes=0x480", "sizes", {}}, BadCase{"sizes=", "sizes", {}},
        BadCase{"fps=0", "fps", {}}, BadCase{"fps=abc", "fps", {}}, BadCase{"fps=30.5", "fps", {}},
        BadCase{"fps=-5", "fps", {}}, BadCase{"format=H264", "format", {}},
        BadCase{"format=RGB", "format", {}}, BadCase{"pattern=plaid", "pattern", {}},
        BadCase{"inputs=A+", "inputs", {}}, BadCase{"inputs=A/plaid", "inputs", {}},
        BadCase{"fail=frames:x", "fail", {}}, BadCase{"fail=frames:", "fail", {}},
        BadCase{"fail=later", "fail", {}}, BadCase{"name", "name", {}}, BadCase{"2", "2", {}},
        BadCase{"sizes=640x480+8193x8192", "sizes", {}}, BadCase{"sizes=16384x16384", "sizes", {}},
        BadCase{"delay=", "delay", {}}, BadCase{"delay=-1", "delay", {}},
        BadCase{"delay=60001", "delay", {}}, BadCase{"delay=1.5", "delay", {}},
        BadCase{"delay=1s", "delay", {}}, BadCase{"stall=", "stall", {}},
        BadCase{"stall=x", "stall", {}}, BadCase{"stall=-1", "stall", {}},
        BadCase{"stall=+500", "stall", {}}, BadCase{"stall=5+", "stall", {}},
        BadCase{"stall=5+x", "stall", {}}, BadCase{"stall=5+60001", "stall", {}},
        BadCase{"stall=5+500+1", "stall", {}}, BadCase{"stall=2147483647", "stall", {}},
        BadCase{"cache=", "cache", {}}, BadCase{"cache=-1", "cache", {}},
        BadCase{"cache=301", "cache", {}}, BadCase{"cache=2.5", "cache", {}},
        BadCase{"cache=all", "cache", {}}, BadCase{"badjpeg=", "badjpeg", {}},
        BadCase{"badjpeg=5", "badjpeg", {}}, BadCase{"badjpeg=0:640x480", "badjpeg", {}},
        BadCase{"badjpeg=5:640", "badjpeg", {}}, BadCase{"badjpeg=5:65536x480", "badjpeg", {}},
        BadCase{"badjpeg=5:0x480", "badjpeg", {}},
        // What the variable holds is echoed escaped and cut, never raw.
        BadCase{"na\nme=A", "na\\x0ame", {}}, BadCase{"fps=\x1b[2J\x1b[31m30", "fps", {}},
        BadCase{"colour\x7f=red", "colour\\x7f", {}},
        BadCase{"pattern=\xff\xfe\xc3", "pattern", {}},
        BadCase{"fps=" + std::string(130'000, '9'), "fps", {}},
        BadCase{std::string(130'000, 'k'), std::string(60, 'k') + "\u2026", {}},
        // Only the malformed camera is left out.
        BadCase{"name=A;name=B,fps=abc;name=C", "fps", {"A", "C"}},
        BadCase{"name=A,fps=x,colour=y;name=D", "fps", {"D"}}),
    CaseName<BadCase>);

// Numbers start at 1 and the empty segment is not counted, so the faulty camera is 2 although it
// is the third piece between semicolons.
TEST(TestCameraConfig, ErrorLineNumbersTheCameraAmongNonEmptySegments) {
    const TestCameraList list = ParseTestCameras("name=A;;fps=0", IsKnownPattern);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_NE(list.errors[0].find("camera 2"), std::string::npos) << list.errors[0];
    EXPECT_NE(list.errors[0].find("'0'"), std::string::npos) << list.errors[0];
}

// Error lines follow the order of the cameras, and a bad camera does not stop the parser: the good
// one between the two is still read.
TEST(TestCameraConfig, EveryMalformedCameraGivesItsOwnLine) {
    const TestCameraList list = ParseTestCameras("fps=0;name=Ok;sizes=1x", IsKnownPattern);
    ASSERT_EQ(list.errors.size(), 2u);
    EXPECT_NE(list.errors[0].find("'fps'"), std::string::npos);
    EXPECT_NE(list.errors[1].find("'sizes'"), std::string::npos);
    ASSERT_EQ(list.cameras.size(), 1u);
    EXPECT_EQ(list.cameras[0].name, "Ok");
}

// Of the 100 letters 60 are shown, so the newline after them lies past the cut and does not appear
// in escaped form either.
TEST(TestCameraConfig, AnEchoedValueKeepsItsStartAndEndsInAnEllipsis) {
    const TestCameraList list =
        ParseTestCameras("pattern=" + std::string(100, 'p') + "\nnext", IsKnownPattern);
    ASSERT_EQ(list.errors.size(), 1u);
    // Searching from the opening quote to the closing one proves that the echo begins at the
    // value's first character and that nothing follows the ellipsis.
    EXPECT_NE(list.errors[0].find("from '" + std::string(60, 'p') + "\u2026'"), std::string::npos)
        << list.errors[0];
}

// The check is an optional argument. Without it the name is stored as written, so whoever uses the
// camera later may meet a pattern that does not exist.
TEST(TestCameraConfig, WithoutAPatternCheckAnyNameIsAccepted) {
    const TestCameraList list = ParseTestCameras("pattern=plaid");
    ASSERT_EQ(list.cameras.size(), 1u);
    EXPECT_EQ(list.cameras[0].pattern, "plaid");
}

}  // namespace
}  // namespace media::gst

// GStreamer is not initialised here, so the parser must go on working without it.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
