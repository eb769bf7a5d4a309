// Choosing the capture format, reading the connected bitmap header, and routing a crossbar.
#include "tests/unit/CamFixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Caps = std::vector<fake::Capability>;

struct FormatCase {
    const char* name;
    Caps capabilities;
    const char* setFormat;  // the SetFormat call expected, or null for none
    const char* lastRead;   // the last GetStreamCaps made, or null for none
    // Whether the build gets past step 14 and runs, which does not require a match: with no
    // fitting size the device keeps its format and the result is still true.
    bool result;
    const char* scriptKey = nullptr;
    HRESULT scriptStatus = S_OK;
    // Without the pin, or without its stream configuration below, step 14 fails before a
    // capability is read.
    bool hasCapturePin = true;
    bool hasStreamConfig = true;
};

// Width and height must both match, and the first match ends the search. Without a match, the
// status of the last read decides: E_FAIL on capability 1 of two fails the build, while E_FAIL on
// capability 0 is replaced by the good read after it. In a VIDEOINFOHEADER the bitmap header
// starts at byte 48 and its height ends at byte 60, so the 60-byte block holds a matching 349 by
// 219 and is still refused.
const FormatCase kFormatCases[] = {
    {"ExactSizeAmongSeveral",
     {{640, 480}, {352, 288}, {349, 219}, {320, 240}},
     "Config0.SetFormat(349x219)",
     "Config0.GetStreamCaps(2)",
     true},
    {"FirstOfTwoMatches",
     {{349, 219}, {349, 219}},
     "Config0.SetFormat(349x219)",
     "Config0.GetStreamCaps(0)",
     true},
    {"OnlyOtherSizesKeepsTheFormat",
     {{640, 480}, {320, 240}},
     nullptr,
     "Config0.GetStreamCaps(1)",
     true},
    {"SameWidthOrSameHeightIsNoMatch",
     {{349, 240}, {640, 219}, {349, 219}},
     "Config0.SetFormat(349x219)",
     "Config0.GetStreamCaps(2)",
     true},
    {"SwappedSizeIsNoMatch", {{219, 349}}, nullptr, "Config0.GetStreamCaps(0)", true},
    {"MatchingSizeOfAnotherFormatType",
     {{349, 219, FORMAT_None}},
     nullptr,
     "Config0.GetStreamCaps(0)",
     true},
    {"MatchingSizeInAShortBlockIsNotRead",
     // Long enough to hold the size, too short for a whole header.
     {{349, 219, FORMAT_VideoInfo, 60}},
     nullptr,
     "Config0.GetStreamCaps(0)",
     true},
    {"VideoInfoWithoutABlock",
     {{349, 219, FORMAT_VideoInfo, 0}},
     nullptr,
     "Config0.GetStreamCaps(0)",
     true},
    {"NoCapabilities", {}, nullptr, nullptr, true},
    {"LastCapabilityUnreadableFailsTheBuild",
     {{640, 480}, {320, 240}},
     nullptr,
     "Config0.GetStreamCaps(1)",
     false,
     "Config0.GetStreamCaps(1)",
     E_FAIL},
    {"EarlierCapabilityUnreadableIsPassedOver",
     {{640, 480}, {320, 240}},
     nullptr,
     "Config0.GetStreamCaps(1)",
     true,
     "Config0.GetStreamCaps(0)",
     E_FAIL},
    {"UnreadableCapabilityBeforeTheMatch",
     {{349, 219}, {349, 219}},
     "Config0.SetFormat(349x219)",
     "Config0.GetStreamCaps(1)",
     true,
     "Config0.GetStreamCaps(0)",
     E_FAIL},
    {"CapabilityCountUnreadable",
     {{349, 219}},
     nullptr,
     nullptr,
     false,
     "Config0.GetNumberOfCapabilities",
     E_FAIL},
    {"NoPinNamedZero", {{349, 219}}, nullptr, nullptr, false, nullptr, S_OK, false},
    {"PinWithoutStreamConfiguration",
     {{349, 219}},
     nullptr,
     nullptr,
     false,
     nullptr,
     S_OK,
     true,
     false},
};

class FormatTest : public CamParamTest<FormatCase> {};

TEST_P(FormatTest, ChoosesTheCapabilityOfThePreviewSize) {
    const FormatCase& c = GetParam();
    // The device must be set up before opening, because its capabilities are read during the
    // build.
    platform.devices[0].capabilities = c.capabilities;
    platform.devices[0].hasCapturePin = c.hasCapturePin;
    platform.devices[0].hasStreamConfig = c.hasStreamConfig;
    if (c.scriptKey != nullptr) platform.Script(c.scriptKey, c.scriptStatus);

    OpenPreview();

    const auto setFormats = platform.Lines("Config0.SetFormat");
    if (c.setFormat != nullptr) {
        EXPECT_THAT(setFormats, ElementsAre(c.setFormat));
    } else {
        EXPECT_THAT(setFormats, IsEmpty());
    }
    // The last read shows where the search ended: with two matching entries it is
    // GetStreamCaps(0), so the second is not looked at.
    const auto reads = platform.Lines("Config0.GetStreamCaps");
    if (c.lastRead != nullptr) {
        // This must be an ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.back(), c.lastRead);
    } else {
        EXPECT_THAT(reads, IsEmpty());
    }
    // Step 14 passes or stops the build before the stream is rendered.
    EXPECT_EQ(platform.Has("Builder.RenderStream(Preview,Video,Filter0,GrabberFilter,null)"),
              c.result);
    EXPECT_EQ(platform.Has("Control.Run()"), c.result);
    // Every media type read was deleted, and the pin and its configuration released.
    EXPECT_THAT(platform.Live(), ::testing::Not(::testing::Contains("MediaType")));
    EXPECT_THAT(platform.Live(), ::testing::Not(::testing::Contains("Pin0")));
    EXPECT_THAT(platform.Live(), ::testing::Not(::testing::Contains("Config0")));
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same two numbers serve twice, once to pick the capability and once to size the preview
// window, so both calls are checked with a size other than the usual 349 by 219.
TEST_F(CamTest, TheSizeGivenToOpenIsTheSizeSought) {
    cam.Open(0, 320, 240, panel.get());

    EXPECT_THAT(platform.Lines("Config0.SetFormat"), ElementsAre("Config0.SetFormat(320x240)"));
    EXPECT_TRUE(platform.Has("VideoWindow.SetWindowPosition(0,0,320,240)"));
}

TEST_F(CamTest, FrameHeaderIsThatOfTheConnectedType) {
    OpenPreview();

    const BITMAPINFOHEADER& header = cam.FrameHeader();
    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, 349);
    EXPECT_EQ(header.biHeight, 219);
    // Agrees with the RGB24 subtype that the build asks of the grabber.
    EXPECT_EQ(header.biBitCount, 24);
}

struct ConnectedCase {
    const char* name;
    fake::ConnectedFormat format;
};

class ConnectedFormatTest : public CamParamTest<ConnectedCase> {};

// A block that is no whole VIDEOINFOHEADER is not read: the header is zeroed and the build goes on.
TEST_P(ConnectedFormatTest, OtherFormatBlocksLeaveTheHeaderZeroed) {
    OpenPreview();
    // The first opening has to fill the header, so that the zeros checked later prove it was
    // cleared and not merely left unset.
    ASSERT_EQ(cam.FrameHeader().biWidth, 349);
    cam.Close();
    // Changed only after the first Close, so that the second build is the one that reads the odd
    // format block.
    platform.connected = GetParam().format;
    platform.ClearLog();

    cam.OpenDevice(0, panel.get());

    const BITMAPINFOHEADER zero{};
    // Compares the whole structure, so a single field left over from the first opening fails the
    // test.
    EXPECT_EQ(std::memcmp(&cam.FrameHeader(), &zero, sizeof(zero)), 0);
    EXPECT_TRUE(platform.Has("VideoWindow.put_WindowStyle(0x42000000)"));
    EXPECT_TRUE(platform.Has("Control.Run()"));
    EXPECT_THAT(platform.Live(), ::testing::Not(::testing::Contains("MediaType")));
}

// The cases break one condition at a time: a full-size block of another type, a block one byte
// short of a VIDEOINFOHEADER, and the right type with no block at all.
INSTANTIATE_TEST_SUITE_P(
    Connected, ConnectedFormatTest,
    ::testing::Values(ConnectedCase{"NotVideoInfo", {FORMAT_None, sizeof(VIDEOINFOHEADER)}},
                      ConnectedCase{"ShortBlock", {FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1}},
                      ConnectedCase{"NoBlock", {FORMAT_VideoInfo, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CrossbarCase {
    const char* name;
    // An empty optional stands for a device without a crossbar.
    std::optional<fake::Crossbar> crossbar;
    const char* route;  // the Route call expected, or null for none
    // The interface is sought for Interleaved first and for Video only if that finds nothing, so
    // the count is 1 for a crossbar on the interleaved type and 2 otherwise.
    int findInterfaceCalls;
    const char* scriptKey = nullptr;
    HRESULT scriptStatus = S_OK;
};

constexpr LONG kComposite = PhysConn_Video_Composite;
constexpr LONG kSVideo = PhysConn_Video_SVideo;
constexpr LONG kTuner = PhysConn_Video_Tuner;
constexpr LONG kDecoder = PhysConn_Video_VideoDecoder;
constexpr LONG kEncoder = PhysConn_Video_VideoEncoder;

// Each crossbar lists its input pins, then its output pins, and Route takes the output index
// first. Inputs {SVideo, Composite} with outputs {Decoder} give Route(0,1), while inputs
// {Composite} with outputs {Encoder, Decoder} give Route(1,0). In the unreadable case the pin info
// of input 0 fails, so the composite input at 1 is used instead. Without both a composite input
// and a decoder output, no route is made.
const CrossbarCase kCrossbarCases[] = {
    {"CompositeAtInput1DecoderAtOutput0", fake::Crossbar{{kSVideo, kComposite}, {kDecoder}},
     "Crossbar0.Route(0,1)", 2},
    {"OutputIndexComesFirst", fake::Crossbar{{kComposite}, {kEncoder, kDecoder}},
     "Crossbar0.Route(1,0)", 2},
    {"FirstCompositeInputWins", fake::Crossbar{{kTuner, kComposite, kComposite}, {kDecoder}},
     "Crossbar0.Route(0,1)", 2},
    {"FoundForInterleavedStreams",
     fake::Crossbar{{kSVideo, kComposite}, {kDecoder}, MEDIATYPE_Interleaved},
     "Crossbar0.Route(0,1)", 1},
    {"UnreadablePinIsPassedOver", fake::Crossbar{{kComposite, kComposite}, {kDecoder}},
     "Crossbar0.Route(0,1)", 2, "Crossbar0.get_CrossbarPinInfo(1,0)", E_FAIL},
    {"NoCompositeInput", fake::Crossbar{{kSVideo, kTuner}, {kDecoder}}, nullptr, 2},
    {"NoDecoderOutput", fake::Crossbar{{kComposite}, {kEncoder}}, nullptr, 2},
    {"PinCountsUnreadable", fake::Crossbar{{kComposite}, {kDecoder}}, nullptr, 2,
     "Crossbar0.get_PinCounts", E_FAIL},
    {"NoCrossbar", std::nullopt, nullptr, 2},
};

class CrossbarTest : public CamParamTest<CrossbarCase> {};

TEST_P(CrossbarTest, RoutesCompositeToTheDecoder) {
    const CrossbarCase& c = GetParam();
    // Replaces the crossbar of device 0, the one OpenPreview opens, before the build looks for it.
    platform.devices[0].crossbar = c.crossbar;
    if (c.scriptKey != nullptr) platform.Script(c.scriptKey, c.scriptStatus);

    OpenPreview();

    const auto routes = platform.Lines("Crossbar0.Route");
    if (c.route != nullptr) {
        EXPECT_THAT(routes, ElementsAre(c.route));
    } else {
        EXPECT_THAT(routes, IsEmpty());
    }
    // Counts the searches whether or not a route was made, so a search that goes on after a hit is
    // noticed.
    EXPECT_EQ(static_cast<int>(platform.Lines("Builder.FindInterface").size()),
              c.findInterfaceCalls);
    // Routing is reported nowhere: the build succeeds either way, the crossbar is given back.
    EXPECT_TRUE(platform.Has("Control.Run()"));
    EXPECT_THAT(platform.Live(), ::testing::Not(::testing::Contains("Crossbar0")));
    // Routing is the last step before Run, so the crossbar is sought only once the preview window
    // has been made visible.
    EXPECT_LT(platform.IndexOf("VideoWindow.put_Visible(-1)"),
              platform.IndexOf("Builder.FindInterface(Capture,Interleaved,Filter0,IAMCrossbar)"));
}

INSTANTIATE_TEST_SUITE_P(Crossbars, CrossbarTest, ::testing::ValuesIn(kCrossbarCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
