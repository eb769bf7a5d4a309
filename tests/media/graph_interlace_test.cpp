// Interlaced sources in the preview: a frame whose two fields differ (as after movement) shows one
// field only, not the comb of both; a progressive frame keeps every line; the grabber still gets
// the whole frame.
#include "tests/media/GraphFixture.h"
#include "tests/media/TestCaptureFilter.h"

namespace {

using namespace graphtest;
using media::gst::GstCapsRef;
using media::gst::GstElementRef;

struct FieldCase {
    const char* name;
    int width;
    int height;
    const char* interlaceMode;  // null: progressive, the field left out of the caps
    // True for the two interleaved cases, where every preview line must be red. False where the
    // blue lines must show as well.
    bool oneField;              // the preview shows the top field alone
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

// Paints every odd line blue in a red picture: the bottom field differs from the top one, as two
// fields of a moving picture do.
GstPadProbeReturn PaintBottomFieldBlue(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    // Making the buffer writable takes over the probe's reference and may return a copy, so the
    // result has to go back into the probe info. Otherwise the pad would push a buffer it no
    // longer owns. The meta is read afterwards, from the buffer that is really painted.
    GstBuffer* buffer = gst_buffer_make_writable(gst_pad_probe_info_get_buffer(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_PAD_PROBE_OK;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    gst_video_info_from_caps(&video, caps);
    gst_caps_unref(caps);
    // A buffer's own video meta overrides the stride worked out from the caps, as its rows may be
    // padded differently.
    const int stride = meta != nullptr ? meta->stride[0] : GST_VIDEO_INFO_PLANE_STRIDE(&video, 0);
    // Lines count from 0, so the top field is 0, 2, 4 and so on and stays red; 1, 3, 5 and so on
    // turn blue.
    for (int y = 1; y < GST_VIDEO_INFO_HEIGHT(&video); y += 2) {
        guint8* line = map.data + gsize(y) * gsize(stride);
        for (int x = 0; x < GST_VIDEO_INFO_WIDTH(&video); ++x) {
            line[3 * x] = 255;  // B, G, R
            line[3 * x + 1] = 0;
            line[3 * x + 2] = 0;
        }
    }
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

class FieldSource final : public TestCaptureFilter {
  public:
    static ComPtr<IBaseFilter> Make(const FieldCase& c) {
        return ComPtr<IBaseFilter>::adopt(new FieldSource(c));
    }
    // The probe sits behind the caps filter, where the format is settled as BGR, the three bytes
    // per pixel that the painting relies on. Both lookups return references of their own, released
    // here; the probe stays with the pad.
    GstElementRef CreateSourceElement(std::string&) override {
        GstElementRef bin = ParseSourceBin(
            "videotestsrc is-live=true pattern=red ! capsfilter name=format caps=\"" + Caps() +
            "\"");
        GstElement* format = gst_bin_get_by_name(GST_BIN(bin.get()), "format");
        GstPad* pad = gst_element_get_static_pad(format, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, PaintBottomFieldBlue, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(format);
        return bin;
    }
    // Built from the same string as the filter in the source bin, so the announced type and the
    // stream agree.
    GstCapsRef SourceCaps() override { return GstCapsRef(gst_caps_from_string(Caps().c_str())); }

  private:
    explicit FieldSource(const FieldCase& c)
        : TestCaptureFilter("Field Source", "test:field-source"), case_(c) {}
    std::string Caps() const {
        std::string caps = "video/x-raw,format=BGR,width=" + std::to_string(case_.width) +
                           ",height=" + std::to_string(case_.height) + ",framerate=25/1";
        // InterlacedPal ends in ",framerate=25/1,interlace-mode=interleaved"; Progressive stops
        // after the frame rate.
        if (case_.interlaceMode != nullptr)
            caps += std::string(",interlace-mode=") + case_.interlaceMode;
        return caps;
    }
    FieldCase case_;
};

class Fields : public GraphFixture, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(Fields, AnInterlacedPictureShowsOneFieldAndAProgressiveOneEveryLine) {
    const FieldCase& c = GetParam();
    ASSERT_EQ(Render(FieldSource::Make(c)), S_OK);

    // The grabber's type must keep the full height, 576 for InterlacedPal and not the 288 of one
    // field. The header points into the format block, so it is read before the type is freed.
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
    const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    EXPECT_EQ(header->bmiHeader.biWidth, c.width);
    EXPECT_EQ(header->bmiHeader.biHeight, c.height);
    FreeMediaType(connected);

    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 2; }, 5000));
    const QImage shot = Video()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(349, 219));
    // Counts red pixels down the middle column of the 219-line preview. One field alone gives 219;
    // with both fields present the count must stay below 219 / 2 = 109.
    int redLines = 0;
    for (int y = 0; y < shot.height(); ++y) redLines += IsRed(shot.pixelColor(shot.width() / 2, y));
    if (c.oneField)
        EXPECT_EQ(redLines, shot.height()) << "lines of the bottom field reached the preview";
    else
        EXPECT_LT(redLines, shot.height() / 2) << "a progressive picture lost lines";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Fields,
    ::testing::Values(FieldCase{"InterlacedPal", 720, 576, "interleaved", true},
                      FieldCase{"InterlacedNtsc", 720, 480, "interleaved", true},
                      FieldCase{"Progressive", 720, 576, nullptr, false},
                      FieldCase{"ProgressiveSaidSo", 720, 576, "progressive", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
