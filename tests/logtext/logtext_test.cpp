// Outside text in a log line: one line, nothing a terminal obeys or that reorders the line, valid
// UTF-8, bounded.
#include "logtext/LogText.h"

#include <gtest/gtest.h>

#include <string>

namespace logtext {
namespace {

// One row of the two tables below. The name becomes the end of the test's name, so within a table
// it has to be unique and made of letters and digits.
struct SafeCase {
    const char* name;
    // A std::string rather than a C string, because the "Nul" row carries a zero byte in the
    // middle and gives its length of 3 explicitly.
    std::string text;
    // Limits the bytes written before the ellipsis, which comes on top: the row cut at 60 expects
    // 60 letters plus the three bytes of U+2026.
    std::size_t maxBytes;
    std::string expected;
};

// The parameterized suites register as Characters/LogSafeText and Bound/LogSafeText, so the plain
// TEST below can use the bare suite name beside them.
class LogSafeText : public testing::TestWithParam<SafeCase> {};

TEST_P(LogSafeText, IsOneBoundedPrintableLine) {
    EXPECT_EQ(LogSafe(GetParam().text, GetParam().maxBytes), GetParam().expected);
}

// The bound of 60 exceeds every expected text here, so no row is cut. The literal after \x9b is
// split in two because a hex escape takes in all the hex digits that follow, here the 3 and the 1.
INSTANTIATE_TEST_SUITE_P(
    Characters, LogSafeText,
    testing::Values(
        SafeCase{"Plain", "Test Camera", 60, "Test Camera"}, SafeCase{"Empty", "", 60, ""},
        SafeCase{"NewlineAndReturn", "a\nb\rc", 60, "a\\x0ab\\x0dc"},
        SafeCase{"Nul", std::string("a\0b", 3), 60, "a\\x00b"},
        SafeCase{"EscapeSequence", "\x1b[31mred", 60, "\\x1b[31mred"},
        SafeCase{"Delete", "a\x7f", 60, "a\\x7f"},
        SafeCase{"Hangul", "\xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc", 60,
                 "\xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc"},
        SafeCase{"FourByteCharacter", "\xf0\x9f\x93\xb7", 60, "\xf0\x9f\x93\xb7"},
        // C1 controls: U+009B is CSI, which terminals obey as ESC [ does.
        SafeCase{"C1ControlSequenceIntroducer",
                 "\xc2\x9b"
                 "31mred",
                 60, "\\xc2\\x9b31mred"},
        SafeCase{"C1First", "\xc2\x80", 60, "\\xc2\\x80"},
        SafeCase{"C1NextLine", "a\xc2\x85z", 60, "a\\xc2\\x85z"},
        SafeCase{"C1Last", "\xc2\x9f", 60, "\\xc2\\x9f"},
        SafeCase{"NoBreakSpaceAfterC1", "\xc2\xa0", 60, "\xc2\xa0"},
        SafeCase{"LatinAfterC1", "caf\xc3\xa9", 60, "caf\xc3\xa9"},
        // Bidi embeddings, overrides and isolates reorder the rest of the line.
        SafeCase{"LeftToRightEmbedding", "\xe2\x80\xaa", 60, "\\xe2\\x80\\xaa"},
        SafeCase{"RightToLeftOverride", "abc\xe2\x80\xaexyz", 60, "abc\\xe2\\x80\\xaexyz"},
        SafeCase{"LeftToRightIsolate", "\xe2\x81\xa6", 60, "\\xe2\\x81\\xa6"},
        SafeCase{"PopDirectionalIsolate", "\xe2\x81\xa9", 60, "\\xe2\\x81\\xa9"},
        SafeCase{"LineSeparator", "a\xe2\x80\xa8z", 60, "a\\xe2\\x80\\xa8z"},
        SafeCase{"ParagraphSeparator", "\xe2\x80\xa9", 60, "\\xe2\\x80\\xa9"},
        // Their neighbours are ordinary text.
        SafeCase{"HyphenationPointBeforeSeparators", "\xe2\x80\xa7", 60, "\xe2\x80\xa7"},
        SafeCase{"NarrowNoBreakSpaceAfterOverrides", "\xe2\x80\xaf", 60, "\xe2\x80\xaf"},
        SafeCase{"InvisiblePlusBeforeIsolates", "\xe2\x81\xa4", 60, "\xe2\x81\xa4"},
        SafeCase{"InhibitSwappingAfterIsolates", "\xe2\x81\xaa", 60, "\xe2\x81\xaa"},
        // Bytes that are not UTF-8, each escaped on its own.
        SafeCase{"LoneContinuationByte", "a\x80z", 60, "a\\x80z"},
        SafeCase{"TruncatedSequence", "a\xec\xb9", 60, "a\\xec\\xb9"},
        SafeCase{"TruncatedBeforeText", "\xe2\x80z", 60, "\\xe2\\x80z"},
        SafeCase{"Overlong", "\xc0\xaf", 60, "\\xc0\\xaf"},
        SafeCase{"OverlongThreeBytes", "\xe0\x80\xaf", 60, "\\xe0\\x80\\xaf"},
        SafeCase{"Surrogate", "\xed\xa0\x80", 60, "\\xed\\xa0\\x80"},
        SafeCase{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", 60, "\\xf4\\x90\\x80\\x80"},
        SafeCase{"NeverALeadByte", "\xff\xfe", 60, "\\xff\\xfe"}),
    [](const testing::TestParamInfo<SafeCase>& info) { return info.param.name; });

// The bound holds the text as written out: an escape counts its four bytes and is never split, and
// an escaped character's escapes go whole or not at all.
INSTANTIATE_TEST_SUITE_P(
    Bound, LogSafeText,
    testing::Values(
        SafeCase{"CutWithEllipsis", std::string(100, 'x'), 60, std::string(60, 'x') + "\u2026"},
        SafeCase{"CutNeverSplitsACharacter", "ab\xec\xb9\xb4", 4, "ab\u2026"},
        SafeCase{"ExactlyTheBound", "abcd", 4, "abcd"},
        SafeCase{"CutNeverSplitsAnEscape", "ab\n", 5, "ab\u2026"},
        SafeCase{"EscapeExactlyAtTheBound", "ab\n", 6, "ab\\x0a"},
        SafeCase{"CutNeverSplitsAnEscapedCharacter", "a\xe2\x80\xae", 12, "a\u2026"},
        SafeCase{"EscapedCharacterExactlyAtTheBound", "a\xe2\x80\xae", 13, "a\\xe2\\x80\\xae"},
        SafeCase{"EscapesCountTowardTheBound", std::string(20, '\x1b'), 60,
                 [] {
                     // Fifteen escapes of four bytes fill the 60 exactly; a sixteenth would need
                     // 64, so the last five ESC characters give way to the ellipsis.
                     std::string fifteen;
                     for (int i = 0; i < 15; ++i) fifteen += "\\x1b";
                     return fifteen + "\u2026";
                 }()},
        SafeCase{"InvalidBytesCutOneByOne", "\xff\xff\xff", 9, "\\xff\\xff\u2026"}),
    [](const testing::TestParamInfo<SafeCase>& info) { return info.param.name; });

// Encodes one code point without checking it: a surrogate would come out as three invalid bytes,
// so the caller has to skip those. U+202E, for example, gives e2 80 ae.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        // U+1F4F7 gives f0 9f 93 b7, the bytes of the "FourByteCharacter" row.
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
    return out;
}

// Every character of Unicode passes as it is, or as the escapes of its bytes when it is one of
// the controls; the escaped ones are exactly those.
TEST(LogSafeText, EveryCodePointIsKeptOrEscapedWhole) {
    int escaped = 0;
    for (char32_t c = 0; c <= 0x10ffff; ++c) {
        // Surrogates have no valid UTF-8 form; their escaped bytes would fail the check on the
        // permitted ranges below.
        if (c >= 0xd800 && c <= 0xdfff) continue;
        const std::string text = Utf8(c);
        // Four bytes at four characters per escape make 16, so no code point can be cut by the
        // bound.
        const std::string safe = LogSafe(text, 16);
        if (safe == text) continue;
        ++escaped;
        std::string expected;
        for (const char b : text) {
            // Backslash, x, two digits and the terminating zero.
            char hex[5];
            // Without the cast to unsigned char, a platform with signed char would widen 0x80 to
            // ffffff80, and the buffer would keep only \xff.
            std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(static_cast<unsigned char>(b)));
            expected += hex;
        }
        ASSERT_EQ(safe, expected) << "U+" << std::hex << unsigned(c);
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        const bool bidi = (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
        ASSERT_TRUE(control || bidi || c == 0x2028 || c == 0x2029)
            << "U+" << std::hex << unsigned(c);
    }
    // The sizes of the ranges tested above: 32 + 33 controls, 5 + 4 bidi characters and 2
    // separators, 76 in all. The loop shows that nothing else is escaped; the equal count shows
    // that none of these was let through.
    EXPECT_EQ(escaped, 0x20 + 0x21 + 5 + 4 + 2);
}

TEST(LogLine, WritesOnePrefixedLine) {
    testing::internal::CaptureStderr();
    LogLine("Test Camera (virtual:0): busy");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ccdview: Test Camera (virtual:0): busy\n");
}

// An empty path drops the parentheses too. The label ends in a colon and a space, ready for the
// message to follow.
TEST(DeviceLabel, NamesTheDeviceAndItsPathOrTheNameAlone) {
    EXPECT_EQ(DeviceLabel("vivid", "/dev/video0"), "vivid (/dev/video0): ");
    EXPECT_EQ(DeviceLabel("/dev/video7", ""), "/dev/video7: ");
    // Name and path are each escaped, so neither can break the line.
    EXPECT_EQ(DeviceLabel("cam\x1b[2J", "/dev/v\nideo1"), "cam\\x1b[2J (/dev/v\\x0aideo1): ");
}

}  // namespace
}  // namespace logtext

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
