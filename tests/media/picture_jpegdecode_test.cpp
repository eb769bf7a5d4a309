// The preview's JPEG decoder: the reduction it decodes at for a table of frame and window sizes;
// behind it the preview's own elements (top field, one-pass scale) at the window's size, its
// picture is jpegdec's within a few levels in each subsampling, at full and reduced scale and at
// odd sizes; a corrupt or truncated frame is dropped and the next one shows; a window resized
// mid-stream changes the reduction; the graph with an MJPEG virtual camera decodes at half size
// into its 349 x 219 window while the grabber keeps the capture size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/picture/JpegDecode.h"
#include "capture/media/gst/picture/PreviewScale.h"
#include "capture/media/gst/picture/TopField.h"
#include "tests/media/GraphFixture.h"
#include "tests/media/PictureQuality.h"

// After the COM types (through Gst.h): libjpeg defines TRUE and FALSE when they are not macros.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

namespace {

using media::gst::GstCapsRef;
using media::gst::GstElementRef;
using media::gst::GstSampleRef;

// The elements under names gst_parse_launch can use.
void RegisterElements() {
    static const bool registered = [] {
        const auto add = [](const char* name, GstElementRef element) {
            return gst_element_register(nullptr, name, GST_RANK_NONE,
                                        G_OBJECT_TYPE(element.get())) == TRUE;
        };
        return add("ccdviewjpegdecode", media::gst::MakeJpegDecodeElement()) &&
               add("ccdviewtopfield", media::gst::MakeTopFieldElement()) &&
               add("ccdviewpreviewscale", media::gst::MakePreviewScaleElement());
    }();
    ASSERT_TRUE(registered);
}

// The preview's chain after the decoder, into an appsink, at the window's size.
std::string PreviewTail(int width, int height) {
    return "videoconvert ! ccdviewtopfield ! ccdviewpreviewscale ! capsfilter name=size "
           "caps=video/x-raw,format=BGRx,width=" +
           std::to_string(width) + ",height=" + std::to_string(height) +
           " ! appsink name=sink sync=false";
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<guint8> bgrx;  // tightly packed
};

Picture PictureOf(GstSample* sample) {
    Picture picture;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx ||
        !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return picture;
    picture.width = GST_VIDEO_INFO_WIDTH(&info);
    picture.height = GST_VIDEO_INFO_HEIGHT(&info);
    for (int y = 0; y < picture.height; ++y) {
        const auto* line = static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
                           y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        picture.bgrx.insert(picture.bgrx.end(), line, line + picture.width * 4);
    }
    gst_video_frame_unmap(&frame);
    return picture;
}

// A pipeline that is stopped when it goes.
class Pipeline {
  public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        pipeline_.reset(gst_parse_launch(description.c_str(), &error));
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
            pipeline_.reset();
        }
    }
    ~Pipeline() {
        if (pipeline_) gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElementRef Element(const char* name) const {
        return GstElementRef(pipeline_ ? gst_bin_get_by_name(GST_BIN(pipeline_.get()), name)
                                       : nullptr);
    }
    bool Play() const {
        return pipeline_ && gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) !=
                                GST_STATE_CHANGE_FAILURE;
    }
    GstSampleRef Pull() const {
        const GstElementRef sink = Element("sink");
        return GstSampleRef(
            sink ? gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)
                 : nullptr);
    }
    GstElement* Get() const { return pipeline_.get(); }

  private:
    GstElementRef pipeline_;
};

// What the decoder named "decode" gives now: its format, width and height.
struct Decoded {
    std::string format;
    int width = 0;
    int height = 0;
    std::string colorimetry;
};

Decoded DecodedBy(const Pipeline& pipeline) {
    Decoded decoded;
    const GstElementRef decode = pipeline.Element("decode");
    if (!decode) return decoded;
    media::gst::GstObjectRef<GstPad> pad(gst_element_get_static_pad(decode.get(), "src"));
    const GstCapsRef caps(gst_pad_get_current_caps(pad.get()));
    if (!caps) return decoded;
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    if (const char* format = gst_structure_get_string(s, "format")) decoded.format = format;
    if (const char* colorimetry = gst_structure_get_string(s, "colorimetry"))
        decoded.colorimetry = colorimetry;
    gst_structure_get_int(s, "width", &decoded.width);
    gst_structure_get_int(s, "height", &decoded.height);
    return decoded;
}

struct Difference {
    std::size_t compared = 0;  // pixels
    double mean = 0;           // per channel
    int worst = 0;
};

// Where the reference is flat (each of B, G, R within 2 of every pixel's two pixels around), the
// two must agree within a few levels: the decoders' IDCTs, their chroma resolution and the
// scalers' filters differ near edges only. A wrong matrix or range, a plane read wrongly or a
// picture cut or shifted is far off. Columns from `width` on are left out.
Difference FlatDifference(const Picture& ours, const Picture& reference, int width) {
    Difference result;
    if (ours.width != reference.width || ours.height != reference.height) return result;
    const int w = reference.width, h = reference.height;
    const auto at = [&](const Picture& p, int x, int y, int c) {
        return int(p.bgrx[std::size_t((y * w + x) * 4 + c)]);
    };
    constexpr int kAround = 2;
    long long total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < std::min(w, width); ++x) {
            bool flat = true;
            for (int c = 0; c < 3 && flat; ++c)
                for (int ny = std::max(0, y - kAround); ny <= std::min(h - 1, y + kAround) && flat;
                     ++ny)
                    for (int nx = std::max(0, x - kAround);
                         nx <= std::min(w - 1, x + kAround) && flat; ++nx)
                        flat = std::abs(at(reference, nx, ny, c) - at(reference, x, y, c)) <= 2;
            if (!flat) continue;
            ++result.compared;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(at(ours, x, y, c) - at(reference, x, y, c));
                total += d;
                result.worst = std::max(result.worst, d);
            }
        }
    if (result.compared > 0) result.mean = double(total) / double(result.compared * 3);
    return result;
}

// --- The reduction ------------------------------------------------------------------------------

TEST(JpegReduction, IsTheSmallestThatStillCoversTheWindow) {
    struct Case {
        int frameWidth, frameHeight, windowWidth, windowHeight, reduction;
    };
    const Case cases[] = {
        {640, 480, 349, 219, 1},    // the program's window: more than half as wide
        {640, 480, 320, 240, 2},    // exactly half
        {640, 480, 321, 240, 1},    // a pixel wider than half
        {640, 480, 320, 241, 1},    // a pixel taller than half
        {640, 480, 319, 239, 2},    // less than half, more than a quarter
        {1280, 720, 349, 219, 2},   // 640 x 360; a quarter (320 x 180) would be too small
        {1280, 720, 320, 180, 4},   // exactly a quarter
        {1280, 720, 321, 180, 2},   // a pixel more than a quarter
        {1280, 720, 160, 90, 8},    // exactly an eighth
        {1280, 720, 16, 9, 8},      // never smaller than an eighth
        {1920, 1080, 349, 219, 4},  // 480 x 270
        {1281, 721, 641, 361, 2},   // odd: each side rounded up, as libjpeg scales
        {1281, 721, 642, 361, 1},  {1281, 721, 161, 91, 8},
        {349, 219, 174, 109, 2},                          // an odd frame: 175 x 110
        {640, 480, 1280, 960, 1},                         // a window larger than the frame
        {640, 480, 640, 480, 1},   {1280, 720, 0, 0, 1},  // no window size
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::gst::JpegReductionFor(c.frameWidth, c.frameHeight, c.windowWidth,
                                               c.windowHeight),
                  c.reduction)
            << c.frameWidth << "x" << c.frameHeight << " into " << c.windowWidth << "x"
            << c.windowHeight;
}

// JPEG frames of a test pattern (the ball unless told) at this size and raw format (jpegenc keeps
// its subsampling), one a buffer, with their caps.
struct Frames {
    GstCapsRef caps;
    std::vector<std::vector<guint8>> jpegs;
};

Frames EncodedFrames(int width, int height, int count, const char* format = "I420",
                     const std::string& pattern = "ball", const std::string& moreCaps = "") {
    Frames frames;
    const Pipeline encode("videotestsrc pattern=" + pattern + " num-buffers=" +
                          std::to_string(count) + " ! video/x-raw,format=" + std::string(format) +
                          ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                          moreCaps + ",framerate=30/1 ! jpegenc ! appsink name=sink sync=false");
    if (!encode.Play()) return frames;
    for (int i = 0; i < count; ++i) {
        const GstSampleRef sample = encode.Pull();
        if (!sample) break;
        if (!frames.caps) frames.caps.reset(gst_caps_copy(gst_sample_get_caps(sample.get())));
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) break;
        frames.jpegs.emplace_back(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }
    return frames;
}

// What `chain` (after an appsrc of the frames' caps) makes of the first frame, and what the decoder
// named "decode" in it, if any, gave. Every pipeline of a comparison is fed the same JPEG: two
// encoders given the same picture differ where a block holds padding of the raw frame (odd sizes).
struct Through {
    GstSampleRef sample;
    Decoded decoded;
};

Through PictureThrough(const Frames& frames, const std::string& chain) {
    Through through;
    const Pipeline pipeline("appsrc name=source format=time ! " + chain);
    const GstElementRef source = pipeline.Element("source");
    if (!source || frames.jpegs.empty() || !pipeline.Play()) return through;
    g_object_set(source.get(), "caps", frames.caps.get(), nullptr);
    const std::vector<guint8>& jpeg = frames.jpegs[0];
    GstBuffer* buffer = gst_buffer_new_memdup(jpeg.data(), jpeg.size());
    GST_BUFFER_PTS(buffer) = 0;
    if (gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer) != GST_FLOW_OK) return through;
    through.sample = pipeline.Pull();
    through.decoded = DecodedBy(pipeline);
    return through;
}

// --- The picture --------------------------------------------------------------------------------

struct PictureCase {
    const char* name;
    const char* encoded;  // the raw format jpegenc encodes: it keeps that subsampling
    int width, height;
    int windowWidth, windowHeight;
    const char* decoded;  // the decoder's output format
    int reduction;
    bool rawReference = false;  // compared with the picture before encoding, not jpegdec's
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegPictureTest : public testing::TestWithParam<PictureCase> {
  protected:
    void SetUp() override { RegisterElements(); }
};

// The colour bars (layout, planes, matrix and range), and the decoded size the window asked for.
TEST_P(JpegPictureTest, IsJpegdecsPictureAtTheWindowsSize) {
    const PictureCase& c = GetParam();
    // jpegenc takes the samples as they are: drawn full-range, as JPEG holds them, they are the
    // raw reference's too.
    const std::string raw =
        "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=" + std::string(c.encoded) +
        ",width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height) +
        ",colorimetry=1:4:0:0";
    const Frames frames = EncodedFrames(c.width, c.height, 1, c.encoded, "smpte",
                                        c.rawReference ? ",colorimetry=1:4:0:0" : "");
    const std::string scale = " ! videoconvert ! videoscale ! video/x-raw,format=BGRx,width=" +
                              std::to_string(c.windowWidth) +
                              ",height=" + std::to_string(c.windowHeight) +
                              " ! appsink name=sink sync=false";
    const Through through = PictureThrough(
        frames, "ccdviewjpegdecode name=decode ! " + PreviewTail(c.windowWidth, c.windowHeight));
    GstSampleRef referenceSample;
    if (c.rawReference) {
        const Pipeline reference(raw + scale);
        ASSERT_TRUE(reference.Play());
        referenceSample = reference.Pull();
    } else {
        referenceSample = PictureThrough(frames, "jpegdec" + scale).sample;
    }
    const GstSampleRef& ourSample = through.sample;
    ASSERT_TRUE(ourSample && referenceSample);

    const Decoded& decoded = through.decoded;
    EXPECT_EQ(decoded.format, c.decoded);
    EXPECT_EQ(decoded.width, (c.width + c.reduction - 1) / c.reduction);
    EXPECT_EQ(decoded.height, (c.height + c.reduction - 1) / c.reduction);
    if (decoded.format != "BGR" && decoded.format != "GRAY8") {
        GstVideoColorimetry colorimetry;
        ASSERT_TRUE(gst_video_colorimetry_from_string(&colorimetry, decoded.colorimetry.c_str()))
            << decoded.colorimetry;
        EXPECT_EQ(colorimetry.range, GST_VIDEO_COLOR_RANGE_0_255);
        EXPECT_EQ(colorimetry.matrix, GST_VIDEO_COLOR_MATRIX_BT601);
    }

    const Picture picture = PictureOf(ourSample.get());
    const Picture expected = PictureOf(referenceSample.get());
    ASSERT_EQ(picture.width, c.windowWidth);
    ASSERT_EQ(picture.height, c.windowHeight);
    // jpegenc pads an odd width with black, not with its last column: decoded reduced, the last
    // column takes some of that in.
    const bool blackPadded = c.width % 2 == 1 && c.reduction > 1;
    const Difference d = FlatDifference(picture, expected, c.windowWidth - (blackPadded ? 1 : 0));
    EXPECT_GT(d.compared, picture.bgrx.size() / 4 / 2) << "too little of the picture is flat";
    EXPECT_LE(d.mean, 2.0);
    EXPECT_LE(d.worst, 12);
}

const PictureCase kPictureCases[] = {
    {"I420_WholeFrame", "I420", 640, 480, 349, 219, "I420", 1},
    // Reduced, 4:2:0 chroma is decoded at the luma's size (its own IDCT, twice the luma's).
    {"I420_Half", "I420", 1280, 720, 349, 219, "Y444", 2},
    {"I420_ExactlyHalf", "I420", 640, 480, 320, 240, "Y444", 2},
    {"I420_Eighth", "I420", 1280, 720, 160, 90, "Y444", 8},
    {"I420_OddQuarter", "I420", 1281, 721, 321, 181, "Y444", 4},
    {"I420_OddFrameWhole", "I420", 349, 219, 349, 219, "I420", 1},
    // 4:2:2 chroma is reduced with the luma: decoded at the reduction where it still covers the
    // window (at half, 1280 x 720 gives chroma 320 wide, less than 349).
    {"Y42B_WholeForItsChroma", "Y42B", 1280, 720, 349, 219, "Y42B", 1},
    {"Y42B_Half", "Y42B", 1280, 720, 300, 170, "Y42B", 2},
    {"Y42B_OddHalfForItsChroma", "Y42B", 1283, 723, 300, 170, "Y42B", 2},
    {"Y444_Half", "Y444", 1280, 720, 349, 219, "Y444", 2},
    {"Y444_WholeFrame", "Y444", 640, 480, 349, 219, "Y444", 1},
    {"Gray_Quarter", "GRAY8", 1280, 720, 320, 180, "GRAY8", 4},
    {"Gray_WholeFrame", "GRAY8", 640, 480, 349, 219, "GRAY8", 1},
    // jpegdec's own 4:1:1 picture comes out scrambled.
    {"Y41B_AsBgrHalf", "Y41B", 1280, 720, 349, 219, "BGR", 2, true},
};

INSTANTIATE_TEST_SUITE_P(Subsamplings, JpegPictureTest, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

// --- The colour kept -----------------------------------------------------------------------------

struct ColourCase {
    const char* name;
    const char* encoded;  // the raw format jpegenc encodes, keeping its subsampling
    int width, height;
    int windowWidth, windowHeight;
    int reduction;  // the decoder's
    // Its chroma decoded as the JPEG stores it (4:2:0 at half): its colour then as close as that
    // of the whole frame decoded and scaled the same way, within rounding.
    bool storedChroma = false;
};

void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegColourTest : public testing::TestWithParam<ColourCase> {
  protected:
    void SetUp() override { RegisterElements(); }
};

// The picture in the window against the full decode area-averaged to the window's size: at every
// reduction at least as close as jpegdec's full decode scaled bilinear (the preview's scaler
// before it averaged areas), in all and in its colour alone (B - G, R - G). jpegdec's decode
// through today's scaler is shown beside: it is the reference but for rounding, and a reduced
// IDCT, a low-pass of its own, cannot come as close.
TEST_P(JpegColourTest, IsAtLeastAsCloseToTheAveragedFullDecodeAsJpegdecsPath) {
    const ColourCase& c = GetParam();
    const int w = c.windowWidth, h = c.windowHeight;
    // Colour edges (the bars), fine lines (the pinwheel) and fine colour checks (the gamut).
    for (const char* pattern : {"smpte", "pinwheel", "gamut"}) {
        const Frames frames = EncodedFrames(c.width, c.height, 1, c.encoded, pattern);
        const Through ours =
            PictureThrough(frames, "ccdviewjpegdecode name=decode ! " + PreviewTail(w, h));
        const Through today = PictureThrough(frames, "jpegdec ! " + PreviewTail(w, h));
        const Through full = PictureThrough(
            frames,
            "jpegdec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false");
        ASSERT_TRUE(ours.sample && today.sample && full.sample);
        EXPECT_EQ(ours.decoded.width, (c.width + c.reduction - 1) / c.reduction) << pattern;
        const Picture whole = PictureOf(full.sample.get());
        const picturequality::Pixels pixels{whole.width, whole.height, &whole.bgrx};
        const picturequality::Samples reference = picturequality::Resampled(pixels, w, h, true);
        const picturequality::Samples got =
            picturequality::SamplesOf(PictureOf(ours.sample.get()).bgrx);
        const picturequality::Samples bilinear = picturequality::Resampled(pixels, w, h, false);
        const picturequality::Samples jpegdecs =
            picturequality::SamplesOf(PictureOf(today.sample.get()).bgrx);
        const double psnr = picturequality::Psnr(got, reference);
        const double bilinearPsnr = picturequality::Psnr(bilinear, reference);
        const double colour = picturequality::ColourPsnr(got, reference);
        const double bilinearColour = picturequality::ColourPsnr(bilinear, reference);
        EXPECT_GE(psnr, bilinearPsnr) << pattern;
        EXPECT_GE(colour, bilinearColour) << pattern;
        if (c.storedChroma) {
            EXPECT_GE(colour, picturequality::ColourPsnr(jpegdecs, reference) - 1.0) << pattern;
        }
        std::cout << c.name << " " << pattern << ": " << psnr << " dB (jpegdec scaled bilinear "
                  << bilinearPsnr << ", through the preview's scaler "
                  << picturequality::Psnr(jpegdecs, reference) << "); colour " << colour
                  << " dB (jpegdec scaled bilinear " << bilinearColour << ")\n";
    }
}

const ColourCase kColourCases[] = {
    {"I420_Half", "I420", 1280, 720, 349, 219, 2, true},
    {"I420_Quarter", "I420", 1280, 720, 300, 170, 4},
    {"I420_Eighth", "I420", 1280, 720, 150, 85, 8},
    {"Y42B_Half", "Y42B", 1280, 720, 300, 170, 2},
    {"Y42B_Quarter", "Y42B", 1280, 720, 150, 85, 4},
    {"Y42B_Eighth", "Y42B", 1280, 720, 75, 45, 8},
    {"Y444_Half", "Y444", 1280, 720, 349, 219, 2},
    {"Y444_Quarter", "Y444", 1280, 720, 300, 170, 4},
    {"Y444_Eighth", "Y444", 1280, 720, 150, 85, 8},
    {"Gray_Half", "GRAY8", 1280, 720, 349, 219, 2},
    {"Gray_Quarter", "GRAY8", 1280, 720, 300, 170, 4},
    {"Gray_Eighth", "GRAY8", 1280, 720, 150, 85, 8},
};

INSTANTIATE_TEST_SUITE_P(Reductions, JpegColourTest, testing::ValuesIn(kColourCases),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return std::string(info.param.name);
                         });

// --- A stream -----------------------------------------------------------------------------------

// An appsrc into the decoder and the preview's chain, fed a frame at a time.
class Stream : public Pipeline {
  public:
    Stream(const Frames& frames, int width, int height)
        : Pipeline("appsrc name=source format=time ! ccdviewjpegdecode name=decode ! " +
                   PreviewTail(width, height)) {
        const GstElementRef source = Element("source");
        if (source) g_object_set(source.get(), "caps", frames.caps.get(), nullptr);
    }

    void Push(const std::vector<guint8>& jpeg) {
        GstBuffer* buffer = gst_buffer_new_memdup(jpeg.data(), jpeg.size());
        GST_BUFFER_PTS(buffer) = pushed_++ * GST_SECOND / 30;
        const GstElementRef source = Element("source");
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source.get()), buffer), GST_FLOW_OK);
    }

    void Resize(int width, int height) {
        const GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx",
                                                  "width", G_TYPE_INT, width, "height", G_TYPE_INT,
                                                  height, nullptr));
        g_object_set(Element("size").get(), "caps", caps.get(), nullptr);
    }

    // The errors posted on the bus so far.
    int Errors() {
        media::gst::GstObjectRef<GstBus> bus(gst_element_get_bus(Get()));
        while (GstMessage* message = gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)) {
            ++errors_;
            gst_message_unref(message);
        }
        return errors_;
    }

  private:
    guint64 pushed_ = 0;
    int errors_ = 0;
};

class JpegStreamTest : public testing::Test {
  protected:
    void SetUp() override {
        RegisterElements();
        graphtest::LogCollector::Instance().Take();
    }
};

TEST_F(JpegStreamTest, ACorruptOrTruncatedFrameIsDroppedAndTheNextOneShows) {
    const Frames frames = EncodedFrames(1280, 720, 2);
    ASSERT_EQ(frames.jpegs.size(), 2u);
    const std::vector<guint8>& good = frames.jpegs[0];
    const std::vector<guint8> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<guint8> garbage(good.size(), 0x5a);
    garbage[0] = 0xff;
    garbage[1] = 0xd8;  // a start of image, then nothing that decodes
    const std::vector<guint8> empty;

    Stream stream(frames, 349, 219);
    ASSERT_TRUE(stream.Play());
    stream.Push(good);  // frame 0
    stream.Push(truncated);
    stream.Push(garbage);
    stream.Push({0xff, 0xd8});
    stream.Push(frames.jpegs[1]);  // frame 4
    std::vector<GstClockTime> shown;
    for (int i = 0; i < 2; ++i)
        if (const GstSampleRef sample = stream.Pull())
            shown.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample.get())));
    EXPECT_EQ(shown, (std::vector<GstClockTime>{0, 4 * GST_SECOND / 30}));
    EXPECT_EQ(stream.Errors(), 0);
    int dropped = 0;
    for (const std::string& line : graphtest::LogCollector::Instance().Take())
        if (line.find("A JPEG frame cannot be decoded") != std::string::npos) ++dropped;
    EXPECT_EQ(dropped, 3);
    const Decoded decoded = DecodedBy(stream);
    EXPECT_EQ(decoded.width, 640);
    EXPECT_EQ(decoded.height, 360);
}

TEST_F(JpegStreamTest, AWindowResizedMidStreamChangesTheReduction) {
    const Frames frames = EncodedFrames(1280, 720, 1);
    ASSERT_EQ(frames.jpegs.size(), 1u);
    struct Step {
        int windowWidth, windowHeight, decodedWidth, decodedHeight;
    };
    const Step steps[] = {
        {349, 219, 640, 360}, {160, 90, 160, 90},      {700, 400, 1280, 720}, {320, 180, 320, 180},
        {321, 180, 640, 360}, {1920, 1080, 1280, 720}, {349, 219, 640, 360},
    };
    Stream stream(frames, steps[0].windowWidth, steps[0].windowHeight);
    ASSERT_TRUE(stream.Play());
    for (const Step& step : steps) {
        stream.Resize(step.windowWidth, step.windowHeight);
        stream.Push(frames.jpegs[0]);
        const GstSampleRef sample = stream.Pull();
        ASSERT_TRUE(sample);
        const Picture picture = PictureOf(sample.get());
        EXPECT_EQ(picture.width, step.windowWidth);
        EXPECT_EQ(picture.height, step.windowHeight);
        const Decoded decoded = DecodedBy(stream);
        EXPECT_EQ(decoded.width, step.decodedWidth) << step.windowWidth << "x" << step.windowHeight;
        EXPECT_EQ(decoded.height, step.decodedHeight)
            << step.windowWidth << "x" << step.windowHeight;
    }
    EXPECT_EQ(stream.Errors(), 0);
    EXPECT_THAT(graphtest::LogCollector::Instance().Take(), testing::IsEmpty());
}

// --- Frames whose headers lie -------------------------------------------------------------------

// The marker segments of a JPEG: where each starts (its FF), and for a start of scan where its
// entropy-coded data ends (the next marker).
struct Segment {
    std::size_t at;
    std::uint8_t marker;
    std::size_t end;
};

std::vector<Segment> SegmentsOf(const std::vector<guint8>& jpeg) {
    std::vector<Segment> segments;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xd9) break;
        std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker == 0xda)  // the scan's data, up to a marker that is neither stuffing nor restart
            while (end + 1 < jpeg.size() && !(jpeg[end] == 0xff && jpeg[end + 1] != 0 &&
                                              (jpeg[end + 1] < 0xd0 || jpeg[end + 1] > 0xd7)))
                ++end;
        segments.push_back({at, marker, end});
        at = end;
    }
    return segments;
}

// The frame with its start of frame giving width x height.
std::vector<guint8> WithHeaderSize(std::vector<guint8> jpeg, int width, int height) {
    for (const Segment& s : SegmentsOf(jpeg))
        if (s.marker == 0xc0 || s.marker == 0xc1 || s.marker == 0xc2) {
            jpeg[s.at + 5] = guint8(height >> 8);
            jpeg[s.at + 6] = guint8(height);
            jpeg[s.at + 7] = guint8(width >> 8);
            jpeg[s.at + 8] = guint8(width);
        }
    return jpeg;
}

// A progressive JPEG of a colour gradient, 4:2:0 (libjpeg's defaults and simple progression).
std::vector<guint8> ProgressiveJpeg(int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(info.next_scanline * 255 / info.image_height);
            row[std::size_t(x) * 3 + 2] = JSAMPLE((x ^ int(info.next_scanline)) & 0xff);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<guint8> jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// The progressive frame with its last scan repeated until it has `scans` of them: a decoder that
// does not limit scans redoes its picture for each.
std::vector<guint8> WithScans(const std::vector<guint8>& jpeg, int scans) {
    const std::vector<Segment> segments = SegmentsOf(jpeg);
    std::vector<const Segment*> sos;
    for (const Segment& s : segments)
        if (s.marker == 0xda) sos.push_back(&s);
    if (sos.empty()) return jpeg;
    const Segment& last = *sos.back();
    std::vector<guint8> many(jpeg.begin(), jpeg.begin() + long(last.end));
    for (int i = int(sos.size()); i < scans; ++i)
        many.insert(many.end(), jpeg.begin() + long(last.at), jpeg.begin() + long(last.end));
    many.insert(many.end(), jpeg.begin() + long(last.end), jpeg.end());
    return many;
}

struct MisfitCase {
    const char* name;
    std::vector<guint8> (*misfit)(const Frames& frames);
    const char* line;  // what the one line says
};

void PrintTo(const MisfitCase& c, std::ostream* os) {
    *os << c.name;
}

class JpegMisfitTest : public testing::TestWithParam<MisfitCase> {
  protected:
    void SetUp() override {
        RegisterElements();
        graphtest::LogCollector::Instance().Take();
    }
};

// Two frames that are not of the stream between two that are: both dropped before they are
// decoded (the picture keeps its size and reduction), one line for the run, the next frame shown.
TEST_P(JpegMisfitTest, IsDroppedWithOneLineAndTheStreamGoesOn) {
    const MisfitCase& c = GetParam();
    const Frames frames = EncodedFrames(1280, 720, 2);
    ASSERT_EQ(frames.jpegs.size(), 2u);
    const std::vector<guint8> misfit = c.misfit(frames);
    ASSERT_FALSE(misfit.empty());

    Stream stream(frames, 349, 219);
    ASSERT_TRUE(stream.Play());
    testing::internal::CaptureStderr();
    stream.Push(frames.jpegs[0]);  // frame 0
    stream.Push(misfit);
    stream.Push(misfit);
    stream.Push(frames.jpegs[1]);  // frame 3
    std::vector<GstClockTime> shown;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < 2; ++i)
        if (const GstSampleRef sample = stream.Pull()) {
            shown.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample.get())));
            const Decoded decoded = DecodedBy(stream);
            sizes.emplace_back(decoded.width, decoded.height);
        }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, (std::vector<GstClockTime>{0, 3 * GST_SECOND / 30}));
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{640, 360}, {640, 360}}));
    EXPECT_EQ(stream.Errors(), 0);
    EXPECT_EQ(err, std::string("ccdview: the JPEG stream: a JPEG frame says ") + c.line +
                       " where the stream is 1280x720 YCbCr-4:2:0: such frames are dropped\n");
}

const MisfitCase kMisfitCases[] = {
    {"HugeSize", [](const Frames& f) { return WithHeaderSize(f.jpegs[0], 24000, 24000); },
     "24000x24000 YCbCr-4:2:0"},
    // The camera seen: a progressive frame declaring 24000 x 24000, whose decoding would hold
    // every coefficient of that picture.
    {"HugeProgressive",
     [](const Frames&) { return WithHeaderSize(ProgressiveJpeg(1280, 720), 24000, 24000); },
     "24000x24000 YCbCr-4:2:0"},
    {"SmallerSize", [](const Frames& f) { return WithHeaderSize(f.jpegs[0], 640, 360); },
     "640x360 YCbCr-4:2:0"},
    {"OtherSampling",
     [](const Frames&) {
         const Frames y444 = EncodedFrames(1280, 720, 1, "Y444");
         return y444.jpegs.empty() ? std::vector<guint8>{} : y444.jpegs[0];
     },
     "1280x720 YCbCr-4:4:4"},
};

INSTANTIATE_TEST_SUITE_P(Headers, JpegMisfitTest, testing::ValuesIn(kMisfitCases),
                         [](const testing::TestParamInfo<MisfitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(JpegStreamTest, AFrameOfTooManyScansIsDroppedAndOneOfAFewShows) {
    const Frames frames = EncodedFrames(1280, 720, 1);
    ASSERT_EQ(frames.jpegs.size(), 1u);
    const std::vector<guint8> progressive = ProgressiveJpeg(1280, 720);
    const std::vector<guint8> manyScans = WithScans(progressive, 600);
    ASSERT_GT(manyScans.size(), progressive.size());

    Stream stream(frames, 349, 219);
    ASSERT_TRUE(stream.Play());
    stream.Push(frames.jpegs[0]);  // frame 0
    stream.Push(manyScans);
    stream.Push(progressive);  // frame 2: a progressive camera's frame, as it should be
    std::vector<GstClockTime> shown;
    for (int i = 0; i < 2; ++i)
        if (const GstSampleRef sample = stream.Pull())
            shown.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample.get())));
    EXPECT_EQ(shown, (std::vector<GstClockTime>{0, 2 * GST_SECOND / 30}));
    EXPECT_EQ(stream.Errors(), 0);
    int dropped = 0;
    for (const std::string& line : graphtest::LogCollector::Instance().Take())
        if (line.find("more than 500 scans") != std::string::npos) ++dropped;
    EXPECT_EQ(dropped, 1);
}

// --- The graph ----------------------------------------------------------------------------------

class JpegGraphTest : public graphtest::GraphFixture {
  protected:
    // The size the graph's JPEG decoder gives now.
    std::pair<int, int> DecodedSize() {
        auto internals = graphtest::Query<IGstGraph>(graph.get(), IID_IGstGraph);
        std::pair<int, int> size{0, 0};
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(internals->Pipeline()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            if (std::string(G_OBJECT_TYPE_NAME(element)) == "CcdviewJpegDecode") {
                media::gst::GstObjectRef<GstPad> pad(gst_element_get_static_pad(element, "src"));
                const GstCapsRef caps(gst_pad_get_current_caps(pad.get()));
                if (caps) {
                    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
                    gst_structure_get_int(s, "width", &size.first);
                    gst_structure_get_int(s, "height", &size.second);
                }
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        return size;
    }
};

TEST_F(JpegGraphTest, AnMjpegCameraIsDecodedAtTheWindowsReductionAndTheGrabberKeepsItsSize) {
    ASSERT_EQ(Render(graphtest::FirstCamera("name=Cam,sizes=1280x720,format=MJPG,pattern=red")),
              S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 1280);
    EXPECT_EQ(info->bmiHeader.biHeight, 720);
    FreeMediaType(connected);

    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > 0; }, 10000));
    EXPECT_EQ(DecodedSize(), std::make_pair(640, 360));
    EXPECT_TRUE(graphtest::IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();

    ASSERT_EQ(window->SetWindowPosition(0, 0, 150, 80), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return DecodedSize() == std::make_pair(160, 90); }, 10000));
    const auto painted = FramesPainted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > painted + 2; }, 10000));
    EXPECT_EQ(Video()->size(), QSize(150, 80));
    EXPECT_TRUE(graphtest::IsRed(CentreOfVideo()));
}

// A virtual camera whose every fifth frame says 24000 x 24000: those are dropped with one line,
// and the picture stays live at its size.
TEST_F(JpegGraphTest, ACameraWhoseFramesLieAboutTheirSizeStaysLiveWithOneLine) {
    ASSERT_EQ(Render(graphtest::FirstCamera(
                  "name=Cam,sizes=1280x720,format=MJPG,pattern=red,badjpeg=5:24000x24000")),
              S_OK);
    Embed();
    testing::internal::CaptureStderr();
    ASSERT_EQ(control->Run(), S_OK);
    // 40 frames painted: 10 of the 50 sent lied, well within one run of them.
    const bool live = QTest::qWaitFor([&] { return FramesPainted() > 40; }, 20000);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(live);
    EXPECT_EQ(DecodedSize(), std::make_pair(640, 360));
    EXPECT_TRUE(graphtest::IsRed(CentreOfVideo())) << CentreOfVideo().name().toStdString();
    EXPECT_EQ(err,
              "ccdview: the JPEG stream: a JPEG frame says 24000x24000 YCbCr-4:2:0 where the "
              "stream is 1280x720 YCbCr-4:2:0: such frames are dropped\n");
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
