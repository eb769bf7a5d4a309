// What a V4L2 device streams when no format was set: its current format when the preview can show
// it, else the nearest offer that it can show.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/media/gst/v4l2/V4l2Format.h"

namespace media::gst {
namespace {

// The last four, YVYU, RGB565, Bayer and HSV, serve as formats the preview can't show, so cases
// with them as the current format have to look at the offers.
constexpr std::uint32_t kYuyv = V4L2_PIX_FMT_YUYV, kUyvy = V4L2_PIX_FMT_UYVY,
                        kNv12 = V4L2_PIX_FMT_NV12, kMjpeg = V4L2_PIX_FMT_MJPEG,
                        kYvyu = V4L2_PIX_FMT_YVYU, kRgb565 = V4L2_PIX_FMT_RGB565,
                        kBayer = V4L2_PIX_FMT_SRGGB8, kHsv = V4L2_PIX_FMT_HSV24;

// A whole number of frames per second as the fraction n/1. An empty rate, {}, stands for an
// unknown one in the cases below.
V4l2Rate Fps(int n) {
    return {n, 1};
}

// One device as the chooser sees it: the mode it is in, its offers in the driver's order, and the
// format to expect, or nullopt when no format can be shown.
struct Choice {
    const char* what;
    V4l2Mode current;
    std::vector<V4l2Offer> offers;
    std::optional<VideoFormat> expected;
};

class DefaultFormat : public testing::TestWithParam<Choice> {};

TEST_P(DefaultFormat, IsTheCurrentOneOrTheNearestOfferThePreviewShows) {
    const Choice& c = GetParam();
    const auto chosen = ChooseDefaultFormat(c.current, c.offers);
    // Once both sides agree on having a value, the early return covers the empty case and both can
    // be dereferenced below.
    ASSERT_EQ(chosen.has_value(), c.expected.has_value());
    if (!chosen) return;
    EXPECT_TRUE(SameShape(*chosen, *c.expected)) << chosen->width << "x" << chosen->height;
    // The fraction is compared part by part, so 30000/1001 has to come through as it is and not
    // rounded to 30/1.
    EXPECT_EQ(chosen->fpsNumerator, c.expected->fpsNumerator);
    EXPECT_EQ(chosen->fpsDenominator, c.expected->fpsDenominator);
}

// Laid out to catch shortcuts: the largest size comes first, 800x600 exists only in a format that
// can't be shown, and the rates rise for one size and fall for another, so neither the first nor
// the last entry is right by position.
const std::vector<V4l2Offer> kWebcam = {
    {kYuyv, 3840, 2160, {Fps(2)}},         {kYuyv, 1280, 720, {Fps(10), Fps(30), Fps(60)}},
    {kYuyv, 640, 480, {Fps(30), Fps(15)}}, {kYuyv, 1024, 768, {Fps(10)}},
    {kRgb565, 800, 600, {Fps(15)}},
};

// NearestSize: 800x600 itself can't be shown, and 640x480 is closer to it than 1024x768 in width,
// height and area; 15 is then found among its rates. NearestRate: 50 lies 20 from 30 but 10 from
// 60, so 60 wins. An unknown rate comes out as 0/1, and an offer without rates doesn't inherit the
// current 30.
INSTANTIATE_TEST_SUITE_P(V4l2, DefaultFormat,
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
        // Empty for a format that the preview can't show.
        std::optional<GUID> subtype;
    };
    // Motion JPEG and plain JPEG share one subtype. MEDIASUBTYPE_RGB24 stores blue first, which is
    // why it pairs with V4L2's BGR24, and RGB32 likewise with XBGR32.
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
    };
    for (const Case& c : cases) {
        const auto subtype = SubtypeOfPixelFormat(c.pixelFormat);
        // Printed in hex because a V4L2 format code is four characters packed into an integer, one
        // per byte.
        ASSERT_EQ(subtype.has_value(), c.subtype.has_value()) << std::hex << c.pixelFormat;
        if (subtype) {
            EXPECT_EQ(*subtype, *c.subtype) << std::hex << c.pixelFormat;
        }
    }
}

// Two different failures: the first path can't be opened at all, while /dev/null opens but doesn't
// answer V4L2 queries. Both end in empty results, not in an error the caller must handle.
TEST(PixelFormats, ANodeThatIsNoDeviceSaysNothing) {
    EXPECT_FALSE(ReadCurrentMode(V4l2Node("/nonexistent/video0")));
    EXPECT_TRUE(ReadOffers(V4l2Node("/nonexistent/video0"), {}).empty());
    const auto reading = ReadDefaultFormat(V4l2Node("/dev/null"));
    // known is checked apart from format: a reading that failed has to be distinguishable from a
    // device that answered but has nothing to show.
    EXPECT_FALSE(reading.known);
    EXPECT_FALSE(reading.format);
}

}  // namespace
}  // namespace media::gst

// InitGoogleTest takes its own options out of argv, and the result of the run becomes the exit
// code.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
