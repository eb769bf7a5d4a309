// Outside text in a log line: one line, no terminal control, valid UTF-8, bounded.
#include "capture/media/gst/LogLine.h"

#include <gtest/gtest.h>

#include <string>

namespace media::gst {
namespace {

struct SafeCase {
    const char* name;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

class LogSafeText : public testing::TestWithParam<SafeCase> {};

TEST_P(LogSafeText, IsOneBoundedPrintableLine) {
    EXPECT_EQ(LogSafe(GetParam().text, GetParam().maxBytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LogLine, LogSafeText,
    testing::Values(SafeCase{"Plain", "Test Camera", 60, "Test Camera"},
                    SafeCase{"Empty", "", 60, ""},
                    SafeCase{"NewlineAndReturn", "a\nb\rc", 60, "a\\x0ab\\x0dc"},
                    SafeCase{"EscapeSequence", "\x1b[31mred", 60, "\\x1b[31mred"},
                    SafeCase{"Delete", "a\x7f", 60, "a\\x7f"},
                    SafeCase{"Hangul", "\xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc", 60,
                             "\xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc"},
                    SafeCase{"LoneContinuationByte", "a\x80z", 60, "a\\x80z"},
                    SafeCase{"TruncatedSequence", "a\xec\xb9", 60, "a\\xec\\xb9"},
                    SafeCase{"Overlong", "\xc0\xaf", 60, "\\xc0\\xaf"},
                    SafeCase{"Surrogate", "\xed\xa0\x80", 60, "\\xed\\xa0\\x80"},
                    SafeCase{"CutWithEllipsis", std::string(100, 'x'), 60,
                             std::string(60, 'x') + "\u2026"},
                    SafeCase{"CutNeverSplitsACharacter", "ab\xec\xb9\xb4", 4, "ab\u2026"},
                    SafeCase{"ExactlyTheBound", "abcd", 4, "abcd"}),
    [](const testing::TestParamInfo<SafeCase>& info) { return info.param.name; });

TEST(LogLine, WritesOnePrefixedLine) {
    testing::internal::CaptureStderr();
    LogLine("Test Camera (virtual:0): busy");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ccdview: Test Camera (virtual:0): busy\n");
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
