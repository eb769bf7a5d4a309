// What a V4L2 device streams when no format was set: its current format when the preview can show
// it, else the nearest offer that it can show; and the readers of the current format and of the
// offers (sizes, rates, list ends and limits) over a scripted device.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Format.h"
#include "capture/media/gst/v4l2/V4l2Node.h"
#include "tests/media/ScriptedV4l2Device.h"

namespace media::gst {
namespace {

constexpr std::uint32_t kYuyv = V4L2_PIX_FMT_YUYV, kUyvy = V4L2_PIX_FMT_UYVY,
                        kNv12 = V4L2_PIX_FMT_NV12, kMjpeg = V4L2_PIX_FMT_MJPEG,
                        kYvyu = V4L2_PIX_FMT_YVYU, kRgb565 = V4L2_PIX_FMT_RGB565,
                        kBayer = V4L2_PIX_FMT_SRGGB8, kHsv = V4L2_PIX_FMT_HSV24;

// A whole number of frames per second, n/1. Fractional rates are written out as a pair, such as
// {30000, 1001}.
V4l2Rate Fps(int n) {
    return {n, 1};
}

// One row: the mode the device is in, what it offers, and the format that should be picked. An
// empty expected format means nothing can be shown.
struct Choice {
    const char* what;
    // An empty rate here stands for a rate the driver did not tell; it is expected back as 0/1.
    V4l2Mode current;
    std::vector<V4l2Offer> offers;
    std::optional<VideoFormat> expected;
};

class FormatChoice : public testing::TestWithParam<Choice> {};

TEST_P(FormatChoice, IsTheCurrentOneOrTheNearestOfferThePreviewShows) {
    const Choice& c = GetParam();
    const auto chosen = NearestShownFormat(c.current, c.offers);
    // Fatal on a mismatch, because the lines below read through both optionals.
    ASSERT_EQ(chosen.has_value(), c.expected.has_value());
    if (!chosen) return;
    EXPECT_TRUE(SameShape(*chosen, *c.expected)) << chosen->width << "x" << chosen->height;
    // Numerator and denominator are compared as they are, so 60/2 would not pass for 30/1. The
    // rate is checked apart from the shape.
    EXPECT_EQ(chosen->fpsNumerator, c.expected->fpsNumerator);
    EXPECT_EQ(chosen->fpsDenominator, c.expected->fpsDenominator);
}

// Laid out to catch wrong choices: the largest size comes first with a very low rate, and the
// rates are sorted neither up nor down throughout. The 800x600 entry is in a format the preview
// cannot show, so an exact size match there must be passed over.
const std::vector<V4l2Offer> kWebcam = {
    {kYuyv, 3840, 2160, {Fps(2)}},         {kYuyv, 1280, 720, {Fps(10), Fps(30), Fps(60)}},
    {kYuyv, 640, 480, {Fps(30), Fps(15)}}, {kYuyv, 1024, 768, {Fps(10)}},
    {kRgb565, 800, 600, {Fps(15)}},
};

// From 800x600, 640x480 is 160 and 120 away while 1024x768 is 224 and 168 away, so the smaller one
// wins. From 50 fps, 60 is 10 away and 30 is 20 away, so 60 wins. With no known rate the highest
// of the chosen size is taken. Equal candidates go to the one listed first: UYVY wins over YUYV
// only because the driver names it earlier.
INSTANTIATE_TEST_SUITE_P(V4l2, FormatChoice,
                         testing::Values(
                             // Shown as they are, offers or not: the device has them.
                             Choice{"CurrentYuyv",
                                    {kYuyv, 640, 480, Fps(25)},
                                    {},
                                    VideoFormat{MEDIASUBTYPE_YUY2, 640, 480, 25, 1}},
                             Choice{"CurrentNv12",
                                    {kNv12, 640, 360, Fps(5)},
                                    kWebcam,
                                    VideoFormat{MEDIASUBTYPE_NV12, 640, 360, 5, 1}},
                             Choice{"CurrentMjpeg",
                                    {kMjpeg, 1280, 720, {30000, 1001}},
                                    {},
                                    VideoFormat{MEDIASUBTYPE_MJPG, 1280, 720, 30000, 1001}},
                             Choice{"CurrentRateUnknown",
                                    {kUyvy, 720, 576, {}},
                                    {},
                                    VideoFormat{MEDIASUBTYPE_UYVY, 720, 576, 0, 1}},
                             // Not shown: the nearest size, not the largest, at the nearest rate.
                             Choice{"SameSizeOtherFormat",
                                    {kYvyu, 1280, 720, Fps(30)},
                                    kWebcam,
                                    VideoFormat{MEDIASUBTYPE_YUY2, 1280, 720, 30, 1}},
                             Choice{"NearestSize",
                                    {kRgb565, 800, 600, Fps(15)},
                                    kWebcam,
                                    VideoFormat{MEDIASUBTYPE_YUY2, 640, 480, 15, 1}},
                             Choice{"NearestRate",
                                    {kYvyu, 1280, 720, Fps(50)},
                                    kWebcam,
                                    VideoFormat{MEDIASUBTYPE_YUY2, 1280, 720, 60, 1}},
                             Choice{"HighestRateWhenNoneIsKnown",
                                    {kYvyu, 1280, 720, {}},
                                    kWebcam,
                                    VideoFormat{MEDIASUBTYPE_YUY2, 1280, 720, 60, 1}},
                             Choice{"TiesGoToTheDriversOrder",
                                    {kHsv, 640, 480, Fps(30)},
                                    {{kUyvy, 640, 480, {Fps(30)}}, {kYuyv, 640, 480, {Fps(30)}}},
                                    VideoFormat{MEDIASUBTYPE_UYVY, 640, 480, 30, 1}},
                             Choice{"AnOfferWithoutRates",
                                    {kHsv, 640, 480, Fps(30)},
                                    {{kNv12, 320, 240, {}}},
                                    VideoFormat{MEDIASUBTYPE_NV12, 320, 240, 0, 1}},
                             Choice{"NothingShown",
                                    {kBayer, 640, 480, Fps(30)},
                                    {{kBayer, 640, 480, {Fps(30)}}, {kHsv, 640, 480, {Fps(30)}}},
                                    std::nullopt},
                             Choice{"NoOffers", {kBayer, 640, 480, Fps(30)}, {}, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(PixelFormats, TheCommonWebcamFormatsAreShown) {
    struct Case {
        std::uint32_t pixelFormat;
        // Empty for a pixel format the preview cannot show.
        std::optional<GUID> subtype;
    };
    const Case cases[] = {
        {kYuyv, MEDIASUBTYPE_YUY2},
        {kNv12, MEDIASUBTYPE_NV12},
        {kMjpeg, MEDIASUBTYPE_MJPG},
        {V4L2_PIX_FMT_JPEG, MEDIASUBTYPE_MJPG},
        {V4L2_PIX_FMT_YUV420, MEDIASUBTYPE_I420},
        {V4L2_PIX_FMT_BGR24, MEDIASUBTYPE_RGB24},
        {V4L2_PIX_FMT_XBGR32, MEDIASUBTYPE_RGB32},
        {V4L2_PIX_FMT_RGB24, std::nullopt},  // R, G, B: not our RGB24's byte order
        {kBayer, std::nullopt},
        {V4L2_PIX_FMT_H264, std::nullopt},
        {V4L2_PIX_FMT_Y16_BE, std::nullopt},
        {V4L2_PIX_FMT_YUYV | (1u << 31), std::nullopt},  // a big-endian variant is another format
    };
    for (const Case& c : cases) {
        const auto subtype = SubtypeOfPixelFormat(c.pixelFormat);
        // Stops before either optional is read. The code is printed in hex, where the four
        // character bytes and the top bit can be told apart.
        ASSERT_EQ(subtype.has_value(), c.subtype.has_value()) << std::hex << c.pixelFormat;
        if (subtype) {
            EXPECT_EQ(*subtype, *c.subtype) << std::hex << c.pixelFormat;
        }
    }
}

// Two ways of being no device: a path that cannot be opened, and one that opens but answers no
// V4L2 ioctl. Neither may throw or give a format.
TEST(PixelFormats, ANodeThatIsNoDeviceSaysNothing) {
    V4l2Node missing("/nonexistent/video0");
    // With no open descriptor the answer is EBADF whatever the argument, so a null one will do.
    EXPECT_EQ(missing.Ioctl(VIDIOC_G_FMT, nullptr), EBADF);
    EXPECT_FALSE(ReadCurrentMode(missing));
    EXPECT_TRUE(ReadOffers(missing, {}).empty());
    V4l2Node notV4l2("/dev/null");
    const auto reading = ReadCurrentFormat(notV4l2);
    // Not known is distinct from known but without a format: the second means the node told its
    // mode and nothing it has can be shown.
    EXPECT_FALSE(reading.known);
    EXPECT_FALSE(reading.format);
}

// The readers over a scripted device: what each V4L2 answer becomes.

std::string FourCc(std::uint32_t f) {
    std::string code;
    // V4L2 keeps the first character in the lowest byte, so going up from shift 0 gives "YUYV" in
    // reading order.
    for (int shift = 0; shift < 32; shift += 8) code += char((f >> shift) & 0xff);
    return code;
}

std::string Text(const V4l2Rate& rate) {
    // Whole rates are written without their denominator. An unknown rate is 0/1 and so reads "0".
    return rate.denominator == 1
               ? std::to_string(rate.numerator)
               : std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

// "YUYV 640x480 @25".
std::string Text(const std::optional<V4l2Mode>& mode) {
    // Stands for a mode that could not be read or was turned down, so the tables can expect it as
    // plain text.
    if (!mode) return "none";
    return FourCc(mode->pixelFormat) + " " + std::to_string(mode->width) + "x" +
           std::to_string(mode->height) + " @" + Text(mode->rate);
}

// "YUYV 640x480 [30 15]; MJPG 1280x720 [30000/1001]".
std::string Text(const std::vector<V4l2Offer>& offers) {
    std::string text;
    for (const V4l2Offer& offer : offers) {
        // The separator goes before each offer but the first, and no offers at all give an empty
        // string.
        if (!text.empty()) text += "; ";
        text += FourCc(offer.pixelFormat) + " " + std::to_string(offer.width) + "x" +
                std::to_string(offer.height) + " [";
        // An offer without rates keeps its brackets, "[]", so it differs from a missing offer.
        for (std::size_t i = 0; i < offer.rates.size(); ++i)
            text += (i > 0 ? " " : "") + Text(offer.rates[i]);
        text += "]";
    }
    return text;
}

// Scripts one pixel format with its sizes; the sizes carry their own frame intervals, so one value
// holds the whole tree that the three enumeration ioctls walk.
ScriptedFormat Format(std::uint32_t pixelFormat, std::vector<ScriptedSize> sizes) {
    ScriptedFormat format{pixelFormat, {}};
    format.sizes.entries = std::move(sizes);
    return format;
}

// One row of driver answers and the text of the mode they should become, "none" when there is no
// usable mode.
struct ModeCase {
    const char* what;
    bool multiplanar;
    std::uint32_t pixelFormat;
    __u32 width, height;
    // Seconds per frame, the inverse of a rate: {1001, 30000} should be read as 30000/1001 fps.
    v4l2_fract timePerFrame;
    // Ioctls the device refuses, each with its errno. Refusing G_PARM costs only the rate,
    // refusing G_FMT the whole mode.
    std::map<unsigned long, int> refused;
    const char* mode;
};

// A bad rate and a bad size are treated differently. A time per frame with a zero, or with
// 0x80000000, one more than an int holds, leaves the mode standing with rate 0. A zero height or a
// width above 65536 gives no mode at all; 65536 itself is still accepted.
TEST(ReadCurrentMode, IsTheFormatAndRateTheDriverSays) {
    const ModeCase cases[] = {
        {"single-planar", false, kYuyv, 640, 480, {1, 25}, {}, "YUYV 640x480 @25"},
        {"multi-planar", true, kNv12, 1920, 1080, {1001, 30000}, {}, "NV12 1920x1080 @30000/1001"},
        {"a pixel format the preview cannot show",
         false,
         kBayer,
         640,
         480,
         {1, 30},
         {},
         "RGGB 640x480 @30"},
        {"no G_PARM",
         false,
         kYuyv,
         640,
         480,
         {1, 25},
         {{VIDIOC_G_PARM, ENOTTY}},
         "YUYV 640x480 @0"},
        {"a time per frame of zero", false, kYuyv, 640, 480, {0, 0}, {}, "YUYV 640x480 @0"},
        {"a time per frame past int",
         false,
         kYuyv,
         640,
         480,
         {1, 0x80000000u},
         {},
         "YUYV 640x480 @0"},
        {"65536 wide", false, kYuyv, 65536, 16, {1, 30}, {}, "YUYV 65536x16 @30"},
        {"65537 wide", false, kYuyv, 65537, 16, {1, 30}, {}, "none"},
        {"no height", false, kYuyv, 640, 0, {1, 30}, {}, "none"},
        {"no G_FMT", false, kYuyv, 640, 480, {1, 30}, {{VIDIOC_G_FMT, EINVAL}}, "none"},
        {"unplugged", false, kYuyv, 640, 480, {1, 30}, {{VIDIOC_G_FMT, ENODEV}}, "none"},
    };
    for (const ModeCase& c : cases) {
        // Built anew for each row, so a refusal or a planar setting does not carry over into the
        // next.
        ScriptedV4l2Device device;
        device.multiplanar = c.multiplanar;
        device.pixelFormat = c.pixelFormat;
        device.width = c.width;
        device.height = c.height;
        device.timePerFrame = c.timePerFrame;
        device.refused = c.refused;
        EXPECT_EQ(Text(ReadCurrentMode(device)), c.mode) << c.what;
    }
}

// One row: what the driver lists, the mode to stay near to, and the offers expected as text. The
// last three fields have defaults, so most rows can stop at the text.
struct OfferCase {
    const char* what;
    std::vector<ScriptedFormat> formats;
    // Matters where the driver gives a range, from which one size and a few rates are picked;
    // discrete entries are listed whatever it is.
    V4l2Mode near;
    const char* offers;
    std::map<unsigned long, int> refused = {};
    bool multiplanar = false;
    // Fails the format list at an entry, unlike the refusals above, which fail an ioctl whatever
    // its index.
    std::map<__u32, int> formatErrors = {};  // VIDIOC_ENUM_FMT's index: errno
};

// GoogleTest finds this by the parameter's type, so it has to stay in the same namespace as the
// struct. Without it a failing test would show the row as raw bytes.
void PrintTo(const OfferCase& c, std::ostream* os) {
    *os << c.what;
}

class Offers : public testing::TestWithParam<OfferCase> {};

// A size range is counted in steps from its minimum. For 349x219 in a range from 16x16 with steps
// of 16 and 8, the width is 20.8 steps up, rounded to 21, or 352, and the height 25.4, rounded to
// 25, or 216. A top that is off the steps is not reached: from 16 to 1000 by 16 the last step is
// 61, or 992.
TEST_P(Offers, AreWhatTheDriverListsOfFormatsThePreviewShows) {
    const OfferCase& c = GetParam();
    ScriptedV4l2Device device;
    device.formats.entries = c.formats;
    device.formats.errors = c.formatErrors;
    // Refusing G_FMT here leaves no offers, even though the format list is there: the offers
    // depend on that ioctl too, not only on the enumerations.
    device.refused = c.refused;
    device.multiplanar = c.multiplanar;
    // One comparison of text covers the order, the sizes and the rates together, so an extra offer
    // fails as surely as a missing one.
    EXPECT_EQ(Text(ReadOffers(device, c.near)), c.offers);
}

// 25 fps is absent from most of the discrete lists below, which shows that the current rate is not
// added to them. In a continuous range from 60 to 1 fps it is added, after the two ends.
const V4l2Mode k640x480At25 = {kYuyv, 640, 480, Fps(25)};

// Makes the size list fail at the given index. With index 1 the first size is kept, the ones after
// it are dropped, and the next pixel format is still read.
ScriptedFormat ErrorAt(ScriptedFormat format, __u32 index, int error) {
    format.sizes.errors[index] = error;
    return format;
}

// Rate steps are counted in time, not in frames per second. For 14 fps with steps of 1/30 s, 1/14
// s is 2.14 steps, so 2/30 s, or 15 fps. For 30000/1001 with steps of 1/50 s it is 1.67 steps, so
// 2/50 s, or 25 fps. In units of 100 ns, 15 fps is 2 steps of 333333, and 666666/10000000 reduces
// to 5000000/333333 fps. The ends come first, the fastest before the slowest, then the current
// rate when it lies between them.
INSTANTIATE_TEST_SUITE_P(
    V4l2, Offers,
    testing::Values(
        OfferCase{"DiscreteSizesAndRatesInTheDriversOrder",
                  {Format(kYuyv, {DiscreteSize(640, 480, Intervals({{1, 30}, {1, 15}})),
                                  DiscreteSize(320, 240, Intervals({{1, 30}}))}),
                   Format(kMjpeg, {DiscreteSize(1280, 720, Intervals({{1001, 30000}}))})},
                  k640x480At25,
                  "YUYV 640x480 [30 15]; YUYV 320x240 [30]; MJPG 1280x720 [30000/1001]"},
        OfferCase{"FormatsThePreviewCannotShowAreLeftOut",
                  {Format(kBayer, {DiscreteSize(640, 480, Intervals({{1, 30}}))}),
                   Format(V4L2_PIX_FMT_H264, {DiscreteSize(1920, 1080, Intervals({{1, 30}}))}),
                   Format(kHsv, {DiscreteSize(640, 480, Intervals({{1, 30}}))}),
                   Format(kUyvy, {DiscreteSize(720, 576, Intervals({{1, 25}}))})},
                  k640x480At25,
                  "UYVY 720x576 [25]"},
        OfferCase{"MultiPlanar",
                  {Format(kNv12, {DiscreteSize(1920, 1080, Intervals({{1, 60}}))})},
                  k640x480At25,
                  "NV12 1920x1080 [60]",
                  {},
                  true},
        // Sizes: a range gives its size nearest to the current one, on its steps.
        OfferCase{"ASteppedRangeGivesTheNearestStep",
                  {Format(kYuyv, {SizeRange(16, 1920, 16, 16, 1080, 8, Intervals({{1, 30}}))})},
                  {kHsv, 349, 219, Fps(30)},
                  "YUYV 352x216 [30]"},
        OfferCase{"ARangeWhoseTopIsOffItsStepsStopsAtTheTopStep",
                  {Format(kYuyv, {SizeRange(16, 1000, 16, 16, 1000, 16)})},
                  {kHsv, 1000, 990, Fps(30)},
                  "YUYV 992x992 []"},
        OfferCase{"VividsAnalogueInputTakesTheCurrentSize",  // v4l2-ctl --list-framesizes
                  {Format(kYuyv, {SizeRange(16, 16384, 2, 16, 8640, 2, Intervals({{1, 25}}))})},
                  {kHsv, 719, 576, Fps(25)},
                  "YUYV 720x576 [25]"},
        OfferCase{"AContinuousRangeClampsTheSize",
                  {Format(kYuyv, {SizeRange(64, 720, 1, 64, 576, 1)}),
                   Format(kUyvy, {SizeRange(64, 720, 1, 64, 576, 1)})},
                  {kHsv, 1920, 32, {}},
                  "YUYV 720x64 []; UYVY 720x64 []"},
        OfferCase{"ARangeIsListedOnce",
                  {Format(kYuyv, {SizeRange(16, 1920, 16, 16, 1080, 8), DiscreteSize(33, 33)})},
                  k640x480At25,
                  "YUYV 640x480 []"},
        OfferCase{"SizesOfZeroOrPast65536AreLeftOut",
                  {Format(kYuyv, {DiscreteSize(0, 480), DiscreteSize(70000, 480),
                                  DiscreteSize(640, 480), SizeRange(0, 0, 2, 0, 0, 2)})},
                  k640x480At25,
                  "YUYV 640x480 []"},
        // Rates: a range gives its ends and the current rate, on the steps of a stepped range.
        OfferCase{"AContinuousRateRangeGivesItsEndsAndTheCurrentRate",
                  {Format(kYuyv, {DiscreteSize(640, 480, IntervalRange({1, 60}, {1, 1}, {}))})},
                  k640x480At25,
                  "YUYV 640x480 [60 1 25]"},
        OfferCase{
            "ASteppedRateRangeGivesTheStepNearestTheCurrentRate",
            {Format(kYuyv, {DiscreteSize(640, 480, IntervalRange({1, 30}, {1, 1}, {1, 30}))})},
            {kHsv, 640, 480, Fps(14)},
            "YUYV 640x480 [30 1 15]"},
        OfferCase{"UvcsStepsOf100Nanoseconds",
                  {Format(kYuyv, {DiscreteSize(640, 480,
                                               IntervalRange({333333, 10000000}, {1, 1},
                                                             {333333, 10000000}))})},
                  {kHsv, 640, 480, Fps(15)},
                  "YUYV 640x480 [10000000/333333 1 5000000/333333]"},
        OfferCase{"ACurrentRateOutsideTheRangeGivesOnlyItsEnds",
                  {Format(kYuyv, {DiscreteSize(640, 480, IntervalRange({1, 30}, {1, 5}, {}))})},
                  {kHsv, 640, 480, Fps(60)},
                  "YUYV 640x480 [30 5]"},
        OfferCase{
            "NoCurrentRateGivesOnlyTheEnds",
            {Format(kYuyv, {DiscreteSize(640, 480, IntervalRange({1, 30}, {1, 5}, {1, 30}))})},
            {kHsv, 640, 480, {}},
            "YUYV 640x480 [30 5]"},
        OfferCase{"ARangeOfRatesAtAnySizeOfARangeOfSizes",
                  {Format(kYuyv, {SizeRange(16, 1920, 16, 16, 1080, 8,
                                            IntervalRange({1, 50}, {1, 10}, {1, 50}))})},
                  {kHsv, 800, 600, {30000, 1001}},
                  "YUYV 800x600 [50 10 25]"},
        OfferCase{
            "IntervalsOfZeroOrPastIntAreLeftOut",
            {Format(kYuyv, {DiscreteSize(640, 480,
                                         Intervals({{0, 1}, {1, 0}, {1, 0x80000000u}, {1, 30}}))})},
            k640x480At25,
            "YUYV 640x480 [30]"},
        // Errors: each list ends at the first; what came before stays.
        OfferCase{"AFormatListFailingMidwayKeepsTheFormatsBefore",
                  {Format(kYuyv, {DiscreteSize(640, 480)}), Format(kUyvy, {DiscreteSize(640, 480)}),
                   Format(kNv12, {DiscreteSize(640, 480)})},
                  k640x480At25,
                  "YUYV 640x480 []",
                  {},
                  false,
                  {{1, EIO}}},
        OfferCase{"ASizeListFailingMidwayKeepsTheSizesBefore",
                  {ErrorAt(Format(kYuyv, {DiscreteSize(640, 480), DiscreteSize(320, 240),
                                          DiscreteSize(160, 120)}),
                           1, EIO),
                   Format(kUyvy, {DiscreteSize(640, 480)})},
                  k640x480At25,
                  "YUYV 640x480 []; UYVY 640x480 []"},
        OfferCase{"ADriverWithoutFrameSizesOffersNothing",
                  {Format(kYuyv, {DiscreteSize(640, 480)})},
                  k640x480At25,
                  "",
                  {{VIDIOC_ENUM_FRAMESIZES, ENOTTY}}},
        OfferCase{"ADriverWithoutFrameIntervalsOffersSizesWithoutRates",
                  {Format(kYuyv, {DiscreteSize(640, 480, Intervals({{1, 30}}))})},
                  k640x480At25,
                  "YUYV 640x480 []",
                  {{VIDIOC_ENUM_FRAMEINTERVALS, ENOTTY}}},
        OfferCase{"NoCurrentFormatNoOffers",
                  {Format(kYuyv, {DiscreteSize(640, 480)})},
                  k640x480At25,
                  "",
                  {{VIDIOC_G_FMT, EINVAL}}}),
    [](const auto& info) { return std::string(info.param.what); });

// A driver that never ends a list is followed no further than a real device's count.
TEST(ReadOffers, ListsThatNeverEndStopAtTheirLimits) {
    // The limits shown are 64 rates a size, 256 sizes a format, 128 formats and 512 offers in all.
    // A list that ends by itself costs one call more than its entries, the one that is refused; a
    // list cut at its limit does not. Thus one format takes 2 calls, and 256 sizes of one rate
    // each take 512 rate calls.
    struct Case {
        const char* what;
        bool endlessFormats, endlessSizes, endlessRates;
        // The offers in all, and the rates expected in the last of them.
        std::size_t offers, rates;
        // With every list endless, two formats of 256 sizes reach 512 offers, so only 2 format
        // calls are made, and the rate calls are 512 times 64.
        int formatCalls, sizeCalls, rateCalls;
    } const cases[] = {
        {"rates", false, false, true, 1, 64, 2, 2, 64},
        {"sizes", false, true, false, 256, 1, 2, 256, 512},
        {"formats", true, false, false, 128, 1, 128, 256, 256},
        // 128 x 256 x 64 calls were it not for the bound on offers in all.
        {"every list", true, true, true, 512, 64, 2, 512, 512 * 64},
    };
    for (const Case& c : cases) {
        ScriptedV4l2Device device;
        ScriptedFormat format = Format(kYuyv, {DiscreteSize(640, 480, Intervals({{1, 30}}))});
        // The flags are set on this local value before it is copied into the device below; set
        // afterwards they would not reach it.
        format.sizes.endless = c.endlessSizes;
        format.sizes.entries[0].intervals.endless = c.endlessRates;
        device.formats.entries = {format};
        device.formats.endless = c.endlessFormats;
        const std::vector<V4l2Offer> offers = ReadOffers(device, k640x480At25);
        // Fatal, so that the last offer read below is sure to exist.
        ASSERT_EQ(offers.size(), c.offers) << c.what;
        EXPECT_EQ(offers.back().rates.size(), c.rates) << c.what;
        // The counts are checked as well as the result, since a reader could return the right
        // offers and still go on asking the driver.
        EXPECT_EQ(device.Count(VIDIOC_ENUM_FMT), c.formatCalls) << c.what;
        EXPECT_EQ(device.Count(VIDIOC_ENUM_FRAMESIZES), c.sizeCalls) << c.what;
        EXPECT_EQ(device.Count(VIDIOC_ENUM_FRAMEINTERVALS), c.rateCalls) << c.what;
    }
}

// vivid's webcam input as v4l2-ctl --list-formats-ext lists it in the guest: six sizes, twelve
// rates at the smallest and two fewer at each larger one; its first pixel formats in its order, and
// a Bayer one.
ScriptedV4l2Device VividWebcam(std::uint32_t pixelFormat, __u32 width, __u32 height,
                               v4l2_fract timePerFrame) {
    // Times per frame from slowest to fastest; {2, 25} is 12.5 fps. The order matters, because the
    // larger sizes take only the front of this list and so lose the fastest rates.
    const v4l2_fract times[] = {{1, 1},  {1, 2},  {1, 4},  {1, 5},  {1, 10}, {2, 25},
                                {1, 15}, {1, 25}, {1, 30}, {1, 40}, {1, 50}, {1, 60}};
    // From smallest to largest: the position decides how many rates a size gets.
    const std::pair<__u32, __u32> sizes[] = {{320, 180},  {640, 360},   {640, 480},
                                             {1280, 720}, {1920, 1080}, {3840, 2160}};
    std::vector<ScriptedSize> scripted;
    for (std::size_t s = 0; s < std::size(sizes); ++s) {
        ScriptedIntervals intervals;
        // Gives 12, 10, 8, 6, 4 and 2 rates. 640x480, third, ends at 1/25, and 1280x720, fourth,
        // at 2/25. The sum is unsigned: a seventh size would get no rates, and an eighth would
        // wrap round and run past the array.
        for (std::size_t t = 0; t < std::size(times) - 2 * s; ++t)
            intervals.entries.push_back(DiscreteInterval(times[t].numerator, times[t].denominator));
        scripted.push_back(DiscreteSize(sizes[s].first, sizes[s].second, intervals));
    }
    ScriptedV4l2Device device;
    // Nine formats with the same sizes and rates, YUYV first. A tie between them thus goes to
    // YUYV, and a full listing takes ten calls, the tenth finding the end.
    for (std::uint32_t format : {kYuyv, kUyvy, kYvyu, V4L2_PIX_FMT_VYUY, V4L2_PIX_FMT_YUV422P,
                                 V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, kNv12, kBayer})
        device.formats.entries.push_back(Format(format, scripted));
    // The current mode is set apart from the lists and need not be in them: the test below uses
    // HSV24, which is not listed, and 800x600, a size the lists lack.
    device.pixelFormat = pixelFormat;
    device.width = width;
    device.height = height;
    device.timePerFrame = timePerFrame;
    return device;
}

// Reads the mode and chooses the format in one go. At 1280x720 the rates end at 12.5 fps, so a
// wish for 50 becomes 25/2. At 800x600 the nearest size is 640x480, whose rates end at 25, so a
// wish for 30 becomes 25. The size is settled first and the rate only within it: 640x360 does have
// 30 fps but is not taken for it.
TEST(ReadCurrentFormat, OnVividsWebcam) {
    struct Case {
        const char* what;
        std::uint32_t pixelFormat;
        __u32 width, height;
        v4l2_fract timePerFrame;
        std::optional<VideoFormat> format;
        int formatCalls;  // none when the current format is shown; else up to the list's end
    } const cases[] = {
        {"its own default, read and nothing listed",
         kYuyv,
         640,
         360,
         {1, 5},
         VideoFormat{MEDIASUBTYPE_YUY2, 640, 360, 5, 1},
         0},
        {"YVYU gives way to YUYV at its size and rate",
         kYvyu,
         640,
         480,
         {1, 25},
         VideoFormat{MEDIASUBTYPE_YUY2, 640, 480, 25, 1},
         10},
        {"Bayer gives way to YUYV",
         kBayer,
         320,
         180,
         {1, 15},
         VideoFormat{MEDIASUBTYPE_YUY2, 320, 180, 15, 1},
         10},
        {"the rate nearest to 50 that 1280x720 has",
         kHsv,
         1280,
         720,
         {1, 50},
         VideoFormat{MEDIASUBTYPE_YUY2, 1280, 720, 25, 2},
         10},
        {"a size it lacks: the nearest",
         kHsv,
         800,
         600,
         {1, 30},
         VideoFormat{MEDIASUBTYPE_YUY2, 640, 480, 25, 1},
         10},
    };
    for (const Case& c : cases) {
        // A fresh device for each row, so the calls counted at the end are this row's alone.
        ScriptedV4l2Device device = VividWebcam(c.pixelFormat, c.width, c.height, c.timePerFrame);
        const CurrentFormatReading reading = ReadCurrentFormat(device);
        EXPECT_TRUE(reading.known) << c.what;
        // Fatal, because the format is read through on the lines that follow.
        ASSERT_TRUE(reading.format) << c.what;
        EXPECT_TRUE(SameShape(*reading.format, *c.format))
            << c.what << ": " << reading.format->width << "x" << reading.format->height;
        EXPECT_EQ(reading.format->fpsNumerator, c.format->fpsNumerator) << c.what;
        EXPECT_EQ(reading.format->fpsDenominator, c.format->fpsDenominator) << c.what;
        // Zero calls in the first row proves that a shown current format is returned without
        // walking the driver's lists, not merely that the result happens to agree.
        EXPECT_EQ(device.Count(VIDIOC_ENUM_FMT), c.formatCalls) << c.what;
    }
}

// Sets apart two results that both lack a format: the node did not tell its mode, or it told one
// and neither that nor its offers can be shown.
TEST(ReadCurrentFormat, KnownOnlyWhenTheNodeTellsItsFormat) {
    ScriptedV4l2Device mute;
    // The mode cannot be read without this ioctl, so the reading is not known.
    mute.refused = {{VIDIOC_G_FMT, ENOTTY}};
    EXPECT_FALSE(ReadCurrentFormat(mute).known);

    ScriptedV4l2Device bayerOnly;
    bayerOnly.pixelFormat = kBayer;
    // The only offer is in the same format as the current one, so listing the offers brings
    // nothing that can be shown either.
    bayerOnly.formats.entries = {Format(kBayer, {DiscreteSize(640, 480, Intervals({{1, 30}}))})};
    const CurrentFormatReading reading = ReadCurrentFormat(bayerOnly);
    EXPECT_TRUE(reading.known);
    // Empty, though the reading is known: a Bayer format is not handed back as a last resort.
    EXPECT_FALSE(reading.format);
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The result becomes the exit status, nonzero when a test failed, which is how a test runner
    // learns of it.
    return RUN_ALL_TESTS();
}
