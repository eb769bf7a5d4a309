// UTF-16 to multibyte conversion in the locale's character set.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "com/TextConversion.h"

namespace {

// Cannot be -1, which the function itself takes to mean a zero-terminated text whose terminator is
// converted too.
constexpr int kWhole = -2;  // srcLen: the text's length, no terminator

struct ConversionCase {
    const char* name;
    const char* locale;
    UINT codePage;
    std::u16string text;
    int srcLen;
    int dstSize;
    int result;
    std::string bytes;  // what dst holds afterwards, in its first max(result, 1) bytes
    bool usedDefault = false;
    // Null leaves the choice to the function, and the rows then expect a question mark.
    const char* defaultChar = nullptr;
    DWORD flags = 0;
};

// A result of 0 goes with an untouched buffer: Camera needs 6 bytes, so a size of 5 writes nothing
// rather than a part. A size of 0 only measures: three characters of three bytes each give 9. With
// -1 as length, ab gives 3 bytes, as the terminator counts.
const ConversionCase kCases[] = {
    {"Fits", "C.UTF-8", CP_ACP, u"Camera", kWhole, 100, 6, "Camera"},
    {"DoesNotFitWritesNothing", "C.UTF-8", CP_ACP, u"Camera", kWhole, 5, 0, "#"},
    {"Exactly100Bytes", "C.UTF-8", CP_ACP, std::u16string(100, u'x'), kWhole, 100, 100,
     std::string(100, 'x')},
    {"OneByteOver", "C.UTF-8", CP_ACP, std::u16string(101, u'x'), kWhole, 100, 0, "#"},
    {"SizeQuery", "C.UTF-8", CP_ACP, u"\uce74\uba54\ub77c", kWhole, 0, 9, "#"},
    {"TerminatorWithMinusOne", "C.UTF-8", CP_ACP, u"ab", -1, 10, 3, std::string("ab\0", 3)},
    {"PartOfTheText", "C.UTF-8", CP_ACP, u"abcdef", 2, 10, 2, "ab"},
    {"NonAsciiInUtf8Locale", "C.UTF-8", CP_ACP, u"\uce74\uba54\ub77c", kWhole, 100, 9,
     "\xec\xb9\xb4\xeb\xa9\x94\xeb\x9d\xbc"},
    {"MultibyteDoesNotFit", "C.UTF-8", CP_ACP, u"\uce74\uba54\ub77c", kWhole, 8, 0, "#"},
    {"SurrogatePair", "C.UTF-8", CP_ACP, u"\U0001F600", kWhole, 10, 4, "\xf0\x9f\x98\x80"},
    {"ReplacementCharacterItself", "C.UTF-8", CP_ACP, u"\ufffd", kWhole, 10, 3, "\xef\xbf\xbd"},
    {"LoneHighSurrogate", "C.UTF-8", CP_ACP, std::u16string{u'a', char16_t(0xD800), u'b'}, kWhole,
     10, 3, "a?b", true},
    {"LoneLowSurrogateAtTheEnd", "C.UTF-8", CP_ACP, std::u16string{u'a', char16_t(0xDC00)}, kWhole,
     10, 2, "a?", true},
    {"OwnDefaultCharacter", "C.UTF-8", CP_ACP, std::u16string{char16_t(0xD800)}, kWhole, 10, 1, "*",
     true, "*"},
    {"CLocaleAscii", "C", CP_ACP, u"Camera", kWhole, 100, 6, "Camera"},
    {"CLocaleNonAscii", "C", CP_ACP, u"\u00e9t\u00e9", kWhole, 100, 3, "?t?", true},
    {"Utf8CodePageWhateverTheLocale", "C", CP_UTF8, u"\uce74", kWhole, 10, 3, "\xec\xb9\xb4"},
    {"EmptyText", "C.UTF-8", CP_ACP, u"", kWhole, 10, 0, "#"},
    {"FlagsAreRefused", "C.UTF-8", CP_ACP, u"ab", kWhole, 10, 0, "#", false, nullptr, 1},
    {"UnknownCodePage", "C.UTF-8", 1234, u"ab", kWhole, 10, 0, "#"},
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {
  protected:
    void SetUp() override {
        // Copied into a string, because the next setlocale call may overwrite the text that the
        // returned pointer refers to.
        saved_ = std::setlocale(LC_CTYPE, nullptr);
        // If the machine lacks the locale, this fatal failure skips the test body, while TearDown
        // still restores the saved one.
        ASSERT_NE(std::setlocale(LC_CTYPE, GetParam().locale), nullptr);
    }
    void TearDown() override { std::setlocale(LC_CTYPE, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST_P(ConversionTest, WideCharToMultiByte) {
    const ConversionCase& c = GetParam();
    char dst[128];
    // The filler makes untouched bytes recognisable, which the rows expecting a hash sign rely on.
    std::memset(dst, '#', sizeof(dst));
    // Neither TRUE nor FALSE, so the last check passes only if the function stored an answer, even
    // in rows where it converts nothing.
    BOOL usedDefault = -1;
    const int srcLen = c.srcLen == kWhole ? static_cast<int>(c.text.size()) : c.srcLen;

    const int result =
        WideCharToMultiByte(c.codePage, c.flags, c.text.c_str(), srcLen,
                            c.dstSize > 0 ? dst : nullptr, c.dstSize, c.defaultChar, &usedDefault);

    EXPECT_EQ(result, c.result);
    // Compares by length, so a converted terminator counts as well. The longest row has 100 bytes
    // and stays within dst.
    EXPECT_EQ(std::string(dst, c.bytes.size()), c.bytes);
    EXPECT_EQ(usedDefault, c.usedDefault ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Com, ConversionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The length of 3 claims text that is not there; the call must return 0 without reading it or
// touching the buffer.
TEST(ComConversion, NullTextConvertsNothing) {
    char dst[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, 3, dst, 4, nullptr, nullptr), 0);
    EXPECT_EQ(dst[0], '#');
}

}  // namespace
