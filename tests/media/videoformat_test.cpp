// The video-info figures of a format (stride, image size, frame interval, bit rate), as the media
// types and capability records of capture pins and the sample grabber's connected type carry them.
#include <gtest/gtest.h>

#include <limits>

#include "capture/media/gst/VideoFormat.h"

namespace media::gst {
namespace {

// Checks the figures derived from a VideoFormat against worked-out values, and the step before it,
// from GStreamer caps to a VideoFormat. Each table row goes through VideoInfoOf, FillMediaType and
// FillStreamCaps in one parameterized test, so the three have to agree on the same numbers.
// Separate tests cover the sample size of compressed and raw types, a subtype that is not known,
// and caps with fields that are absent or out of range. The caps test parses caps strings, so main
// initialises GStreamer before the tests run.
struct InfoCase {
    const char* name;
    VideoFormat format;
    DWORD imageSize;
    // In units of 100 ns, cut to a whole number: 10,000,000 / 30 gives 333333. A rate that is not
    // known gives 0.
    LONGLONG interval;
    DWORD bitRate;
    // Kept apart from bitRate because LONG is signed: the two fields saturate at different limits.
    LONG capsBitRate;
};

class VideoInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(VideoInfo, OneFormulaForTheMediaTypeAndTheCapability) {
    const InfoCase& c = GetParam();
    const VIDEOINFOHEADER vih = VideoInfoOf(c.format);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, c.imageSize);
    EXPECT_EQ(vih.AvgTimePerFrame, c.interval);
    EXPECT_EQ(vih.dwBitRate, c.bitRate);
    EXPECT_EQ(vih.bmiHeader.biWidth, c.format.width);
    EXPECT_EQ(vih.bmiHeader.biHeight, c.format.height);

    AM_MEDIA_TYPE type;
    ASSERT_EQ(FillMediaType(c.format, type), S_OK);
    // The cast below relies on this size, so a mismatch has to end the test here.
    ASSERT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* block = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(block->bmiHeader.biSizeImage, c.imageSize);
    EXPECT_EQ(block->dwBitRate, c.bitRate);
    // Releases the format block, so block must not be read after this.
    FreeMediaType(type);

    VIDEO_STREAM_CONFIG_CAPS caps;
    FillStreamCaps(c.format, caps);
    // The record is packed: its fields are read by value, not bound by reference.
    EXPECT_EQ(LONGLONG{caps.MinFrameInterval}, c.interval);
    // A format carries one rate, so the shortest and longest intervals are equal, as are the two
    // bit rates.
    EXPECT_EQ(LONGLONG{caps.MaxFrameInterval}, c.interval);
    EXPECT_EQ(LONG{caps.MinBitsPerSecond}, c.capsBitRate);
    EXPECT_EQ(LONG{caps.MaxBitsPerSecond}, c.capsBitRate);
}

constexpr LONG kLongMost = std::numeric_limits<LONG>::max();
constexpr DWORD kDwordMost = std::numeric_limits<DWORD>::max();

// The bit rate is image size * 8 * frames a second. For NtscRate the interval is 10,000,000 * 1001
// / 30000 = 333666.67, cut to 333666, and the product before the division is 165,888,000,000,
// which needs the 64-bit ull arithmetic. BitRateSaturates reaches 2,147,483,648,000 bits a second.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoInfo,
    testing::Values(
        // 349 * 3 = 1047 bytes a row, padded to 1048.
        InfoCase{"Rgb24OddWidth",
                 {MEDIASUBTYPE_RGB24, 349, 219, 30, 1},
                 1048 * 219,
                 333333,
                 1048 * 219 * 8 * 30,
                 1048 * 219 * 8 * 30},
        InfoCase{"Yuy2",
                 {MEDIASUBTYPE_YUY2, 640, 480, 25, 1},
                 640 * 480 * 2,
                 400000,
                 640 * 480 * 2 * 8 * 25,
                 640 * 480 * 2 * 8 * 25},
        InfoCase{"Nv12Planar",
                 {MEDIASUBTYPE_NV12, 640, 480, 30, 1},
                 640 * 480 * 3 / 2,
                 333333,
                 640 * 480 * 3 / 2 * 8 * 30,
                 640 * 480 * 3 / 2 * 8 * 30},
        InfoCase{"GreyOddWidthUnpadded",
                 {MEDIASUBTYPE_GREY, 349, 219, 30, 1},
                 349 * 219,
                 333333,
                 349 * 219 * 8 * 30,
                 349 * 219 * 8 * 30},
        InfoCase{"NtscRate",
                 {MEDIASUBTYPE_YUY2, 720, 480, 30000, 1001},
                 720 * 480 * 2,
                 333666,
                 DWORD(720ull * 480 * 2 * 8 * 30000 / 1001),
                 LONG(720ull * 480 * 2 * 8 * 30000 / 1001)},
        InfoCase{"RateNotKnown", {MEDIASUBTYPE_YUY2, 320, 240, 0, 1}, 320 * 240 * 2, 0, 0, 0},
        // 8192 x 8192 x 4 bytes at 1000 frames a second: past both fields, which saturate.
        InfoCase{"BitRateSaturates",
                 {MEDIASUBTYPE_RGB32, 8192, 8192, 1000, 1},
                 8192u * 8192 * 4,
                 10000,
                 kDwordMost,
                 kLongMost}),
    [](const auto& info) { return std::string(info.param.name); });

// JPEG frames vary in length, so the type reports 0. An RGB24 row of 640 * 3 = 1920 bytes is
// already a multiple of 4, so no padding enters the second figure.
TEST(VideoInfo, ACompressedTypeHasNoFixedSampleSize) {
    AM_MEDIA_TYPE type;
    ASSERT_EQ(FillMediaType({MEDIASUBTYPE_MJPG, 640, 480, 30, 1}, type), S_OK);
    EXPECT_EQ(type.lSampleSize, 0u);
    // The same variable is filled again below, so its first format block has to go before that.
    FreeMediaType(type);
    ASSERT_EQ(FillMediaType({MEDIASUBTYPE_RGB24, 640, 480, 30, 1}, type), S_OK);
    EXPECT_EQ(type.lSampleSize, 640u * 480 * 3);
    FreeMediaType(type);
}

// GUID_NULL is also what FormatOf gives for a pixel format it does not map, such as v210 below.
// One call reports this as an error code, the other as a null pointer.
TEST(VideoInfo, AnUnknownSubtypeHasNoMediaType) {
    AM_MEDIA_TYPE type;
    EXPECT_EQ(FillMediaType({GUID_NULL, 640, 480, 30, 1}, type), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(NewMediaType({GUID_NULL, 640, 480, 30, 1}), nullptr);
}

// The format of negotiated caps, as the chain, the grabber, the stall time and the restart line
// read it.
TEST(VideoInfo, TheFormatOfNegotiatedCaps) {
    struct Case {
        const char* caps;
        GUID subtype;
        int width, height, fpsNumerator, fpsDenominator;
    };
    // A negative rate and an absent one both end as 0/1, the form of a rate that is not known. A
    // missing size reads as 0 x 0, and an unmapped pixel format still keeps its size. BGR maps to
    // RGB24 because that subtype stores the blue byte first.
    const Case cases[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=25/1", MEDIASUBTYPE_YUY2, 640, 480,
         25, 1},
        {"video/x-raw,format=BGR,width=349,height=219,framerate=30000/1001", MEDIASUBTYPE_RGB24,
         349, 219, 30000, 1001},
        {"image/jpeg,width=1280,height=720,framerate=0/1", MEDIASUBTYPE_MJPG, 1280, 720, 0, 1},
        {"video/x-raw,format=NV12,width=64,height=48,framerate=-5/1", MEDIASUBTYPE_NV12, 64, 48, 0,
         1},
        {"video/x-raw,format=v210,width=720,height=576", GUID_NULL, 720, 576, 0, 1},
        {"video/x-raw,format=YUY2", MEDIASUBTYPE_YUY2, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The reference owns the parsed caps for one pass of the loop; a string that does not
        // parse gives null and stops the test.
        const GstCapsRef caps(gst_caps_from_string(c.caps));
        ASSERT_NE(caps, nullptr) << c.caps;
        const VideoFormat f = FormatOf(caps.get());
        EXPECT_TRUE(IsEqualGUID(f.subtype, c.subtype)) << c.caps;
        EXPECT_EQ(f.width, c.width) << c.caps;
        EXPECT_EQ(f.height, c.height) << c.caps;
        EXPECT_EQ(f.fpsNumerator, c.fpsNumerator) << c.caps;
        EXPECT_EQ(f.fpsDenominator, c.fpsDenominator) << c.caps;
    }
    // Null caps are accepted and read as an empty format.
    const VideoFormat none = FormatOf(static_cast<const GstCaps*>(nullptr));
    EXPECT_TRUE(IsEqualGUID(none.subtype, GUID_NULL));
    EXPECT_EQ(none.width, 0);
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    // Runs first so that GStreamer takes its own options out of argv before GoogleTest reads the
    // rest.
    gst_init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
