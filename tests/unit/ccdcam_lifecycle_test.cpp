// The camera object's life cycle: frames, previews, reopening, running and the failure message.
#include "tests/unit/CamFixture.h"
#include "vcl/ExtCtrls.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

TEST_F(CamTest, NewObjectIsClosed) {
    EXPECT_FALSE(cam.IsOpen());
    EXPECT_EQ(cam.FrameBitmap(), nullptr);
}

TEST_F(CamTest, InitFrameMakesTheFrameBitmapAndWhitensThePen) {
    // Starting from red means the white checked below must have been set by InitFrame, not left
    // over from before.
    image->Picture->Bitmap->Canvas->Pen->Color = clRed;

    cam.InitFrame(image.get(), pf24bit, 640, 480);

    ASSERT_NE(cam.FrameBitmap(), nullptr);
    EXPECT_EQ(cam.FrameBitmap()->GetPixelFormat(), pf24bit);
    EXPECT_EQ(cam.FrameBitmap()->GetWidth(), 640);
    EXPECT_EQ(cam.FrameBitmap()->GetHeight(), 480);
    EXPECT_EQ(image->Picture->Bitmap->Canvas->Pen->Color, clWhite);
    // Preparing a frame is purely local work: no call reaches the platform's log, so no graph or
    // device is touched.
    EXPECT_THAT(platform.Log(), IsEmpty());
}

// Each InitFrame's bitmap replaces the one before, which is freed (a leak shows under ASan).
TEST_F(CamTest, InitFrameReplacesTheBitmap) {
    // Three equal frames followed by a different one cover replacement at the same size and at a
    // new size. Only the last bitmap, 320x240 at 32 bits, may remain visible through FrameBitmap.
    for (int i = 1; i <= 3; ++i) cam.InitFrame(image.get(), pf24bit, 640, 480);
    cam.InitFrame(image.get(), pf32bit, 320, 240);

    ASSERT_NE(cam.FrameBitmap(), nullptr);
    EXPECT_EQ(cam.FrameBitmap()->GetPixelFormat(), pf32bit);
    EXPECT_EQ(cam.FrameBitmap()->GetWidth(), 320);
    EXPECT_EQ(cam.FrameBitmap()->GetHeight(), 240);
}

TEST_F(CamTest, InitFrameWithoutAnImageStillMakesTheBitmap) {
    cam.InitFrame(nullptr, pf24bit, 640, 480);
    EXPECT_NE(cam.FrameBitmap(), nullptr);
}

// Follows a whole preview in order: the pen is prepared, the device names are read, then the graph
// is built and run. Index 0 appears in the label as CAM1, so the label counts from one.
TEST_F(CamTest, StartPreviewSetsThePenListsThenOpens) {
    platform.devices[0].friendlyName = u"Camera";

    cam.StartPreview(image.get(), 0, 349, 219, panel.get());

    TPen* pen = image->Picture->Bitmap->Canvas->Pen;
    EXPECT_EQ(pen->Color, clWhite);
    EXPECT_EQ(pen->Width, 2);
    EXPECT_STREQ(cam.DeviceLabel(), "CAM1 : Camera");
    // The name has to be read before the graph exists, which shows that the listing comes before
    // the opening.
    EXPECT_LT(platform.IndexOf("Bag0.Read(FriendlyName)"),
              platform.IndexOf("FilterGraph.Create(IGraphBuilder)"));
    EXPECT_TRUE(platform.Has(OwnerLine(panel.get())));
    EXPECT_TRUE(platform.Has("VideoWindow.SetWindowPosition(0,0,349,219)"));
    EXPECT_TRUE(platform.Has("Control.Run()"));
    EXPECT_THAT(boxes, IsEmpty());
}

// With no image there is no pen to prepare, but that must not stop the video from running.
TEST_F(CamTest, StartPreviewWithoutAnImageStillOpens) {
    cam.StartPreview(nullptr, 0, 349, 219, panel.get());
    EXPECT_TRUE(platform.Has("Control.Run()"));
}

// The listing's outcome does not decide the opening.
TEST_F(CamTest, StartPreviewOpensAfterAFailedListing) {
    // Makes each read of a device name fail, so the label stays empty although a device is present
    // and can be opened.
    platform.Script("Bag0.Read", E_FAIL);

    cam.StartPreview(image.get(), 0, 349, 219, panel.get());

    EXPECT_STREQ(cam.DeviceLabel(), "");
    EXPECT_TRUE(platform.Has("Control.Run()"));
}

// The graph and its four companions are created before the missing device is noticed, and they
// stay held after the failure. IsOpen therefore reports true for an object that shows no picture,
// and the next opening has to clear it away first.
TEST_F(CamTest, StartPreviewWithNoDeviceLeavesABrokenObjectTheNextOneReleases) {
    platform.devices.clear();

    cam.StartPreview(image.get(), 0, 349, 219, panel.get());

    EXPECT_STREQ(cam.DeviceLabel(), "");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(cam.IsOpen());
    EXPECT_THAT(platform.Live(),
                UnorderedElementsAre("Graph", "Control", "VideoWindow", "Event", "Builder"));

    cam.StartPreview(image.get(), 0, 349, 219, panel.get());

    EXPECT_EQ(boxes.size(), 2u);
    // Two openings but one release: it belongs to the first graph, while the second is still held.
    // Without that release the live list below would name ten objects instead of five.
    EXPECT_EQ(platform.Count("Graph.Release()"), 1);
    EXPECT_THAT(platform.Live(),
                UnorderedElementsAre("Graph", "Control", "VideoWindow", "Event", "Builder"));
}

TEST_F(CamTest, OpenDeviceOnAPreviewRebuildsInTheNewOwner) {
    OpenPreview();
    // Drops the lines of the first opening, so the counts below belong to the reopening alone.
    platform.ClearLog();

    cam.OpenDevice(0, otherPanel.get());

    // Closed once, built once: the nested opening finds the object closed.
    EXPECT_EQ(platform.Count("Control.StopWhenReady()"), 1);
    EXPECT_EQ(platform.Count("VideoWindow.put_Owner(0)"), 1);
    EXPECT_EQ(platform.Count("Graph.Release()"), 1);
    EXPECT_EQ(platform.Count("FilterGraph.Create(IGraphBuilder)"), 1);
    // The old grabber must be gone before the new graph is created, so teardown and construction
    // do not overlap.
    EXPECT_LT(platform.IndexOf("Grabber.Release()"),
              platform.IndexOf("FilterGraph.Create(IGraphBuilder)"));
    EXPECT_TRUE(platform.Has(OwnerLine(otherPanel.get())));
    EXPECT_FALSE(platform.Has(OwnerLine(panel.get())));
    EXPECT_EQ(platform.Count("Control.Run()"), 1);
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_THAT(platform.Live(),
                UnorderedElementsAre("Graph", "Control", "VideoWindow", "Event", "Builder",
                                     "Filter0", "GrabberFilter", "Grabber"));
}

TEST_F(CamTest, OpenDeviceOnABrokenObjectReleasesAndBuildsAnew) {
    platform.devices.clear();
    OpenPreview();
    ASSERT_TRUE(cam.IsOpen());
    // Brings one device back after the failed opening, so the same object can now succeed.
    platform.devices.resize(1);
    platform.ClearLog();

    cam.OpenDevice(0, panel.get());

    EXPECT_EQ(platform.Count("Graph.Release()"), 1);
    EXPECT_EQ(platform.Count("FilterGraph.Create(IGraphBuilder)"), 1);
    EXPECT_EQ(platform.Count("Control.Run()"), 1);
    EXPECT_EQ(boxes.size(), 1u);  // from the first opening only
}

// OpenDevice takes no size and reuses the one from the last Open. The one Open and two OpenDevice
// calls thus each use 320x240, giving three matching lines, until the second Open replaces the
// size with 349x219.
TEST_F(CamTest, SizesStayUntilTheNextOpen) {
    cam.Open(0, 320, 240, panel.get());
    cam.OpenDevice(0, panel.get());
    cam.OpenDevice(0, otherPanel.get());

    EXPECT_EQ(platform.Count("VideoWindow.SetWindowPosition(0,0,320,240)"), 3);
    // The kept size is also requested from the device as its capture format, not just used for the
    // window.
    EXPECT_EQ(platform.Count("Config0.SetFormat(320x240)"), 3);

    cam.Open(0, 349, 219, panel.get());

    EXPECT_EQ(platform.Lines("VideoWindow.SetWindowPosition").back(),
              "VideoWindow.SetWindowPosition(0,0,349,219)");
}

// A null owner is passed on as handle 0 in the one put_Owner call, and the opening still runs to
// its end.
TEST_F(CamTest, NullOwnerGivesTheVideoWindowNoParent) {
    cam.Open(0, 349, 219, nullptr);

    EXPECT_THAT(platform.Lines("VideoWindow.put_Owner"), ElementsAre("VideoWindow.put_Owner(0)"));
    EXPECT_TRUE(platform.Has("Control.Run()"));
}

TEST_F(CamTest, OwnerHandleIsThePanelsHandle) {
    const HWND handle = panel->Handle;
    // Handle 0 is what a null owner produces, so a panel without a real handle would make the
    // check below meaningless.
    ASSERT_NE(handle, 0u);

    OpenPreview();

    EXPECT_TRUE(platform.Has("VideoWindow.put_Owner(" + std::to_string(handle) + ")"));
}

TEST_F(CamTest, RunReturnsTheStatusOfTheMediaControl) {
    EXPECT_TRUE(FAILED(cam.Run()));  // closed: no media control to run
    EXPECT_THAT(platform.Log(), IsEmpty());

    OpenPreview();
    // Scripted only after OpenPreview, whose own run must succeed. Run then has to pass on the
    // exact status, a failure as well as the success code S_FALSE.
    platform.Script("Control.Run", VFW_E_DEVICE_FAILED);
    EXPECT_EQ(cam.Run(), VFW_E_DEVICE_FAILED);
    platform.Script("Control.Run", S_FALSE);
    EXPECT_EQ(cam.Run(), S_FALSE);
}

struct OpeningCase {
    const char* name;
    // The platform call that is made to return status; null scripts nothing, and status is then
    // unused.
    const char* scriptKey;
    HRESULT status;
    int devices;
    // Message boxes expected from one opening, not from the whole test.
    size_t boxes;
};

// S_FALSE is a success code, so the last row expects no box although Run did not return S_OK. Code
// that compared with S_OK instead of using FAILED would break that row.
const OpeningCase kOpeningCases[] = {
    {"Opened", nullptr, S_OK, 1, 0},
    {"NoDevice", nullptr, S_OK, 0, 1},
    {"GraphManagerMissing", "FilterGraph.Create", REGDB_E_CLASSNOTREG, 1, 1},
    {"RenderFails", "Builder.RenderStream", VFW_E_CANNOT_RENDER, 1, 1},
    {"OwnerRefused", "VideoWindow.put_Owner", E_HANDLE, 1, 1},
    {"RunFails", "Control.Run", VFW_E_DEVICE_FAILED, 1, 1},
    {"RunWithInformationCode", "Control.Run", S_FALSE, 1, 0},
};

class OpeningTest : public CamParamTest<OpeningCase> {};

TEST_P(OpeningTest, MessageBoxOncePerFailedOpening) {
    const OpeningCase& c = GetParam();
    platform.devices.resize(static_cast<std::size_t>(c.devices));
    if (c.scriptKey != nullptr) platform.Script(c.scriptKey, c.status);

    OpenPreview();

    ASSERT_EQ(boxes.size(), c.boxes);
    for (const ShownBox& box : boxes) {
        EXPECT_EQ(box.text, kOpenFailedUtf8);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.flags, MB_OK);
    }

    // A second opening of the same kind shows one more.
    cam.OpenDevice(0, panel.get());
    // The script is set once and must stay in force for both openings: RunFails goes from one box
    // to two, while Opened stays at none.
    EXPECT_EQ(boxes.size(), 2 * c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Openings, OpeningTest, ::testing::ValuesIn(kOpeningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A graph that would not run is still held, and Close gives it all back.
TEST_F(CamTest, FailedRunKeepsTheGraphForClose) {
    platform.Script("Control.Run", VFW_E_DEVICE_FAILED);

    OpenPreview();

    EXPECT_TRUE(cam.IsOpen());
    // Eight is the full set of a working preview: graph, control, video window, event, builder,
    // capture filter, grabber filter and grabber. The failed run comes last and releases none of
    // them.
    EXPECT_EQ(platform.Live().size(), 8u);
}

}  // namespace
