// The preview's one-pass scale and convert: for every format it takes, at sizes down, up, the same
// and odd, in each colour matrix and range, its picture is GStreamer's own (videoconvert and
// videoscale) within a few levels where the picture is flat; its fourth byte is 0xff; reduced
// 1.5 times or more, it is at least as close to the frame's area average as bilinear resampling
// is, in PSNR and in moiré (a table of formats and reductions, on a zone plate among others);
// with no size asked for it keeps the frame's; given a target, it writes the same picture into the
// target's buffer, and serves every frame of a stream as the target comes and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/picture/PreviewScale.h"
#include "tests/media/PictureQuality.h"

namespace {

using media::gst::GstElementRef;
using media::gst::GstSampleRef;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<guint8> bgrx;       // tightly packed
    const void* written = nullptr;  // where the frame was, in the buffer the sink received
};

// Registers the element under a name gst_parse_launch can use.
void RegisterElement() {
    static const bool registered = [] {
        const GstElementRef element = media::gst::MakePreviewScaleElement();
        return gst_element_register(nullptr, "ccdviewpreviewscale", GST_RANK_NONE,
                                    G_OBJECT_TYPE(element.get())) == TRUE;
    }();
    ASSERT_TRUE(registered);
}

// The first frame out of `source ! middle ! appsink`, BGRx; `prepare` sees the pipeline first.
Picture FirstFrame(const std::string& source, const std::string& middle,
                   const std::function<void(GstElement*)>& prepare = {}) {
    const std::string description = source + " ! " + middle + " ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElementRef pipeline(gst_parse_launch(description.c_str(), &error));
    if (error != nullptr) {
        ADD_FAILURE() << description << ": " << error->message;
        g_error_free(error);
        return {};
    }
    GstElementRef sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    if (prepare) prepare(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    GstSampleRef sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND));
    Picture picture;
    if (sample != nullptr) {
        GstVideoInfo info;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())) &&
            GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGRx &&
            gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            picture.width = GST_VIDEO_INFO_WIDTH(&info);
            picture.height = GST_VIDEO_INFO_HEIGHT(&info);
            picture.written = GST_VIDEO_FRAME_PLANE_DATA(&frame, 0);
            for (int y = 0; y < picture.height; ++y) {
                const auto* line =
                    static_cast<const guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
                    y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
                picture.bgrx.insert(picture.bgrx.end(), line, line + picture.width * 4);
            }
            gst_video_frame_unmap(&frame);
        }
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    if (sample == nullptr) ADD_FAILURE() << description << ": no frame";
    return picture;
}

bool Opaque(const Picture& picture) {
    for (std::size_t i = 3; i < picture.bgrx.size(); i += 4)
        if (picture.bgrx[i] != 0xff) return false;
    return true;
}

struct Difference {
    std::size_t compared = 0;  // pixels
    double mean = 0;           // per channel
    int worst = 0;
};

// Where the reference is flat (each of B, G, R within 2 of every neighbour's), the two must agree
// within a few levels (their conversions round differently; their filters differ only at edges,
// which this leaves out). A plane read wrongly, or a picture upside down, is far off.
Difference FlatDifference(const Picture& ours, const Picture& reference) {
    Difference result;
    if (ours.width != reference.width || ours.height != reference.height) return result;
    const int w = reference.width, h = reference.height;
    const auto at = [&](const Picture& p, int x, int y, int c) {
        return int(p.bgrx[std::size_t((y * w + x) * 4 + c)]);
    };
    long long total = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool flat = true;
            for (int c = 0; c < 3 && flat; ++c)
                for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1) && flat; ++ny)
                    for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1) && flat; ++nx)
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

struct ScaleCase {
    const char* name;
    const char* format;
    int width, height;        // the source
    int outWidth, outHeight;  // the window
    const char* colorimetry;  // null: the format's default
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewScaleTest : public testing::TestWithParam<ScaleCase> {
  protected:
    void SetUp() override { RegisterElement(); }
};

// The colour bars (layout, orientation, planes), a grey ramp from top to bottom (the blend between
// lines) and a solid colour, in each format.
TEST_P(PreviewScaleTest, GivesGStreamersPictureInBgrx) {
    const ScaleCase& c = GetParam();
    std::string caps = "video/x-raw,format=" + std::string(c.format) +
                       ",width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height);
    if (c.colorimetry != nullptr) caps += ",colorimetry=" + std::string(c.colorimetry);
    const std::string out = "video/x-raw,width=" + std::to_string(c.outWidth) +
                            ",height=" + std::to_string(c.outHeight);
    for (const char* pattern : {"smpte", "gradient", "solid-color foreground-color=0xff3080c0"}) {
        SCOPED_TRACE(pattern);
        const std::string source =
            "videotestsrc num-buffers=1 pattern=" + std::string(pattern) + " ! " + caps;
        const Picture ours = FirstFrame(source, "ccdviewpreviewscale ! " + out);
        const Picture theirs =
            FirstFrame(source, "videoconvert ! videoscale ! " + out + ",format=BGRx");
        ASSERT_EQ(ours.width, c.outWidth);
        ASSERT_EQ(ours.height, c.outHeight);
        ASSERT_EQ(ours.bgrx.size(), theirs.bgrx.size());
        EXPECT_TRUE(Opaque(ours));
        const Difference difference = FlatDifference(ours, theirs);
        EXPECT_GT(difference.compared, ours.bgrx.size() / 4 * 2 / 5);
        EXPECT_LT(difference.mean, 3.0);
        EXPECT_LE(difference.worst, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewScaleTest,
                         testing::Values(ScaleCase{"YUY2", "YUY2", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"UYVY", "UYVY", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"I420", "I420", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"YV12", "YV12", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"NV12", "NV12", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"NV21", "NV21", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"Y42B", "Y42B", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"Y444", "Y444", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"GRAY8", "GRAY8", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"BGR", "BGR", 640, 480, 349, 219, nullptr},
                                         ScaleCase{"RGB", "RGB", 640, 480, 349, 219, nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Sizes, PreviewScaleTest,
    testing::Values(ScaleCase{"SameSize", "YUY2", 640, 480, 640, 480, nullptr},
                    ScaleCase{"Up", "YUY2", 176, 144, 349, 219, nullptr},
                    ScaleCase{"OddSource", "I420", 321, 241, 160, 121, nullptr},
                    ScaleCase{"HighDefinition", "NV12", 1280, 720, 349, 219, nullptr}));

INSTANTIATE_TEST_SUITE_P(
    Colorimetry, PreviewScaleTest,
    testing::Values(ScaleCase{"Bt709", "I420", 640, 480, 349, 219, "bt709"},
                    ScaleCase{"Bt709Packed", "YUY2", 640, 480, 349, 219, "bt709"},
                    ScaleCase{"Bt601Full", "I420", 640, 480, 349, 219, "1:4:0:0"},
                    ScaleCase{"Bt2020", "I420", 640, 480, 349, 219, "bt2020"}));

// --- The filter's quality ------------------------------------------------------------------------

using picturequality::Blurred;
using picturequality::Psnr;
using picturequality::Resampled;
using picturequality::Samples;

class PreviewQualityTest : public testing::TestWithParam<ScaleCase> {
  protected:
    void SetUp() override { RegisterElement(); }
};

// Against the frame converted whole (the element at the frame's size) and area-averaged in
// floating point: at least as close as bilinear resampling of the same frame, in PSNR and in
// aliasing (the PSNR of both pictures blurred), on colour bars, fine lines and a zone plate.
TEST_P(PreviewQualityTest, IsAtLeastBilinearsAgainstTheAreaAverage) {
    const ScaleCase& c = GetParam();
    const std::string caps = "video/x-raw,format=" + std::string(c.format) +
                             ",width=" + std::to_string(c.width) +
                             ",height=" + std::to_string(c.height);
    for (const char* pattern : {"smpte", "pinwheel", "zone-plate kx2=40 ky2=40 k0=0"}) {
        SCOPED_TRACE(pattern);
        const std::string source =
            "videotestsrc num-buffers=1 pattern=" + std::string(pattern) + " ! " + caps;
        const Picture whole = FirstFrame(
            source, "ccdviewpreviewscale ! video/x-raw,width=" + std::to_string(c.width) +
                        ",height=" + std::to_string(c.height));
        const Picture ours = FirstFrame(
            source, "ccdviewpreviewscale ! video/x-raw,width=" + std::to_string(c.outWidth) +
                        ",height=" + std::to_string(c.outHeight));
        ASSERT_EQ(ours.width, c.outWidth);
        ASSERT_EQ(whole.width, c.width);
        EXPECT_TRUE(Opaque(ours));
        const picturequality::Pixels pixels{whole.width, whole.height, &whole.bgrx};
        const Samples reference = Resampled(pixels, c.outWidth, c.outHeight, true);
        const Samples bilinear = Resampled(pixels, c.outWidth, c.outHeight, false);
        const Samples got = picturequality::SamplesOf(ours.bgrx);
        const double psnr = Psnr(got, reference), bilinearPsnr = Psnr(bilinear, reference);
        const int w = c.outWidth, h = c.outHeight;
        const Samples blurredReference = Blurred(reference, w, h);
        const double aliasing = Psnr(Blurred(got, w, h), blurredReference);
        const double bilinearAliasing = Psnr(Blurred(bilinear, w, h), blurredReference);
        EXPECT_GE(psnr, bilinearPsnr);
        EXPECT_GE(aliasing, bilinearAliasing);
        std::cout << c.name << " " << pattern << ": " << psnr << " dB (bilinear " << bilinearPsnr
                  << "), blurred " << aliasing << " dB (bilinear " << bilinearAliasing << ")\n";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reductions, PreviewQualityTest,
    testing::Values(ScaleCase{"Gray_1_83", "GRAY8", 640, 480, 349, 219, nullptr},
                    ScaleCase{"Yuy2_1_83", "YUY2", 640, 480, 349, 219, nullptr},
                    ScaleCase{"Y444_1_83x1_64", "Y444", 640, 360, 349, 219, nullptr},
                    ScaleCase{"I420_3_67", "I420", 1280, 720, 349, 219, nullptr},
                    ScaleCase{"Yuy2_1_6", "YUY2", 640, 480, 400, 300, nullptr},
                    ScaleCase{"Yuy2_4", "YUY2", 640, 480, 160, 120, nullptr},
                    ScaleCase{"Nv12_2_5", "NV12", 640, 480, 256, 192, nullptr},
                    ScaleCase{"Gray_6_odd", "GRAY8", 1921, 1081, 320, 180, nullptr},
                    // One line out of 480: the mean of every line (bilinear takes the middle two).
                    ScaleCase{"Yuy2_OneLine", "YUY2", 640, 480, 349, 1, nullptr}));

TEST(PreviewScale, KeepsTheFramesSizeWhenNoneIsAsked) {
    RegisterElement();
    const Picture picture =
        FirstFrame("videotestsrc num-buffers=1 ! video/x-raw,format=YUY2,width=320,height=240",
                   "ccdviewpreviewscale");
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 240);
}

// A target's buffer is written with the picture the element's own would get (its fourth bytes
// left as they come); a target that gives none leaves the element its own, opaque.
TEST(PreviewScale, WritesIntoTheTargetsBufferWhereItGivesOne) {
    RegisterElement();
    const std::string source =
        "videotestsrc num-buffers=1 pattern=zone-plate ! "
        "video/x-raw,format=YUY2,width=640,height=480";
    const std::string middle = "ccdviewpreviewscale name=scale ! video/x-raw,width=349,height=262";
    const Picture own = FirstFrame(source, middle);
    ASSERT_TRUE(Opaque(own));

    std::vector<guint8> target(std::size_t(349) * 4 * 262, 0);
    int asked = 0;
    const auto aim = [&](bool give) {
        return [&, give](GstElement* pipeline) {
            GstElementRef scale(gst_bin_get_by_name(GST_BIN(pipeline), "scale"));
            media::gst::SetPreviewTarget(scale.get(), [&, give](int width, int height) {
                ++asked;
                EXPECT_EQ(width, 349);
                EXPECT_EQ(height, 262);
                return give ? gst_buffer_new_wrapped_full(GstMemoryFlags(0), target.data(),
                                                          target.size(), 0, target.size(), nullptr,
                                                          nullptr)
                            : nullptr;
            });
        };
    };
    const Picture given = FirstFrame(source, middle, aim(true));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(given.written, target.data());
    ASSERT_EQ(given.bgrx.size(), own.bgrx.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < own.bgrx.size(); ++i)
        if (i % 4 != 3 && given.bgrx[i] != own.bgrx[i]) ++differing;
    EXPECT_EQ(differing, 0u);

    const Picture refused = FirstFrame(source, middle, aim(false));
    EXPECT_EQ(asked, 2);
    EXPECT_NE(refused.written, target.data());
    EXPECT_TRUE(Opaque(refused));
    EXPECT_EQ(refused.bgrx, own.bgrx);
}

// A stream whose target takes long runs of frames and then none for a while (a window shown,
// hidden and shown again): every frame still comes out, each in the target's buffer while it
// gives them and in an opaque one of the element's own while it does not.
TEST(PreviewScale, ServesEveryFrameAsTheTargetComesAndGoes) {
    RegisterElement();
    constexpr int kFrames = 300;
    // The frames (by their index) the target refuses.
    const auto refused = [](int index) { return (index >= 90 && index < 120) || index >= 250; };
    const std::string description =
        "videotestsrc num-buffers=" + std::to_string(kFrames) +
        " ! video/x-raw,format=YUY2,width=128,height=96 ! ccdviewpreviewscale name=scale ! "
        "video/x-raw,width=64,height=48 ! appsink name=sink sync=false";
    GError* error = nullptr;
    GstElementRef pipeline(gst_parse_launch(description.c_str(), &error));
    ASSERT_EQ(error, nullptr) << error->message;
    GstElementRef scale(gst_bin_get_by_name(GST_BIN(pipeline.get()), "scale"));
    GstElementRef sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    std::vector<guint8> target(std::size_t(64) * 4 * 48, 0);
    int asked = 0;
    media::gst::SetPreviewTarget(scale.get(), [&](int, int) -> GstBuffer* {
        if (refused(asked++)) return nullptr;
        return gst_buffer_new_wrapped_full(GstMemoryFlags(0), target.data(), target.size(), 0,
                                           target.size(), nullptr, nullptr);
    });
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    int index = 0;
    while (GstSampleRef sample{
        gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)}) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample.get());
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        const bool own = map.data != target.data();
        bool opaque = true;
        for (gsize i = 3; i < map.size; i += 4) opaque = opaque && map.data[i] == 0xff;
        gst_buffer_unmap(buffer, &map);
        EXPECT_EQ(own, refused(index)) << "frame " << index;
        if (own) {
            EXPECT_TRUE(opaque) << "frame " << index;
        }
        ++index;
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    EXPECT_EQ(index, kFrames);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gst_init(nullptr, nullptr);
    return RUN_ALL_TESTS();
}
