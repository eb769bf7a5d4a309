// Building the preview graph: each step's stop test, the result rule, and the references a stopped
// build leaves for Close.
#include <algorithm>
#include <cctype>
#include <string>

#include "tests/unit/CamFixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

// One call that shows each step ran (a prefix of a log line).
struct StepMarker {
    // Rows may share a step: 13 has two calls, and both must be present or absent together. No row
    // carries step 17, so it is not checked through this table.
    int step;
    const char* line;
};
// A line is cut short where the rest varies: step 8 logs Filter0, or null when no filter was
// bound, and step 19 ends in a window handle. The short step 8 prefix also matches the call of
// step 10, which changes nothing because step 10 is reached only after step 8.
constexpr StepMarker kMarkers[] = {
    {1, "FilterGraph.Create(IGraphBuilder)"},
    {2, "Graph.QueryInterface(IMediaControl)"},
    {3, "Graph.QueryInterface(IVideoWindow)"},
    {4, "Graph.QueryInterface(IMediaEventEx)"},
    {5, "CaptureGraphBuilder2.Create(ICaptureGraphBuilder2)"},
    {6, "Builder.SetFiltergraph(Graph)"},
    {7, "Device0.BindToObject(IBaseFilter)"},
    {8, "Graph.AddFilter("},
    {9, "SampleGrabber.Create(IBaseFilter)"},
    {10, "Graph.AddFilter(GrabberFilter,Sample Grabber)"},
    {11, "GrabberFilter.QueryInterface(ISampleGrabber)"},
    {12, "Grabber.SetMediaType(Video,RGB24,null,blank)"},
    {13, "Grabber.SetOneShot(0)"},
    {13, "Grabber.SetBufferSamples(1)"},
    {14, "Filter0.FindPin(0)"},
    {15, "Builder.RenderStream(Preview,Video,Filter0,GrabberFilter,null)"},
    {16, "Grabber.GetConnectedMediaType()"},
    {18, "VideoWindow.put_WindowStyle(0x42000000)"},
    {19, "VideoWindow.put_Owner("},
    {20, "VideoWindow.SetWindowPosition(0,0,349,219)"},
    {21, "VideoWindow.put_Visible(-1)"},
    {22, "Builder.FindInterface(Capture,Interleaved,Filter0,IAMCrossbar)"},
};

// The references the build takes, by step, and the order in which Close gives them back.
struct Acquired {
    // Only references that outlive the build are listed. The enumerator, the device, the pin and
    // the media types are given back while the build runs, so a step such as 14 has no row.
    int step;
    const char* part;
};
// Graph must stay first: the IsOpen check in the step test looks at the front of the list made
// from these rows.
constexpr Acquired kAcquired[] = {{1, "Graph"},         {2, "Control"}, {3, "VideoWindow"},
                                  {4, "Event"},         {5, "Builder"}, {7, "Filter0"},
                                  {9, "GrabberFilter"}, {11, "Grabber"}};
// This is not the reverse of the build order: the capture filter goes first, the graph follows its
// own interfaces and the builder, and the two grabber references come last. A change to the order
// in Close has to be made here too.
constexpr const char* kCloseReleaseOrder[] = {"Filter0", "Control", "VideoWindow",   "Event",
                                              "Builder", "Graph",   "GrabberFilter", "Grabber"};

struct StepCase {
    int step;
    // Spelled like the start of the logged call. A key can also pick out one call among several,
    // as Config0.GetStreamCaps(1) does, so that the read of capability 0 keeps its normal status.
    const char* key;  // the scripted call
    HRESULT status;
    // 22 means that nothing stopped the build. The value can lie past the scripted step: a failed
    // bind at 7 shows only at 8, where AddFilter gets a null filter.
    int lastStep;  // the last step that ran
    // Independent of lastStep: S_FALSE at step 8 ends the build there and still gives true, while
    // a failing put_Owner at 19 runs on to 22 and gives false.
    bool result;   // BuildGraph's result: the graph runs, or the message box shows
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages
// instead of dumping bytes. The status prints as a signed decimal, so E_FAIL reads -2147467259.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "step " << c.step << " " << c.key << " = " << c.status;
}

// An empty log gives false, so a marker never counts as seen when nothing was called.
bool StartsWithAny(const std::vector<std::string>& log, const char* prefix) {
    return std::any_of(log.begin(), log.end(),
                       [prefix](const std::string& line) { return line.starts_with(prefix); });
}

// "fails" steps stop only on a negative status; "not S_OK" steps stop on any non-zero one, and a
// positive status that stops the build still counts as success. Steps that never stop run on.
constexpr StepCase kStepCases[] = {
    {1, "FilterGraph.Create", E_FAIL, 1, false},
    {1, "FilterGraph.Create", S_FALSE, 22, true},
    {2, "Graph.QueryInterface(IMediaControl)", E_NOINTERFACE, 2, false},
    {2, "Graph.QueryInterface(IMediaControl)", S_FALSE, 22, true},
    {3, "Graph.QueryInterface(IVideoWindow)", E_NOINTERFACE, 3, false},
    {3, "Graph.QueryInterface(IVideoWindow)", S_FALSE, 22, true},
    {4, "Graph.QueryInterface(IMediaEventEx)", E_NOINTERFACE, 4, false},
    {4, "Graph.QueryInterface(IMediaEventEx)", S_FALSE, 22, true},
    {5, "CaptureGraphBuilder2.Create", E_FAIL, 5, false},
    {5, "CaptureGraphBuilder2.Create", S_FALSE, 22, true},
    {6, "Builder.SetFiltergraph", E_FAIL, 6, false},
    {6, "Builder.SetFiltergraph", S_FALSE, 22, true},
    // No filter bound: AddFilter is given null and fails.
    {7, "Device0.BindToObject", E_FAIL, 8, false},
    {7, "Device0.BindToObject", S_FALSE, 22, true},
    {8, "Graph.AddFilter(Filter0,Caputre Filter)", E_FAIL, 8, false},
    {8, "Graph.AddFilter(Filter0,Caputre Filter)", S_FALSE, 8, true},
    {9, "SampleGrabber.Create", E_FAIL, 9, false},
    {9, "SampleGrabber.Create", S_FALSE, 9, true},
    {10, "Graph.AddFilter(GrabberFilter,Sample Grabber)", E_FAIL, 10, false},
    {10, "Graph.AddFilter(GrabberFilter,Sample Grabber)", S_FALSE, 10, true},
    {11, "GrabberFilter.QueryInterface(ISampleGrabber)", E_NOINTERFACE, 11, false},
    {11, "GrabberFilter.QueryInterface(ISampleGrabber)", S_FALSE, 11, true},
    {12, "Grabber.SetMediaType", VFW_E_INVALIDMEDIATYPE, 12, false},
    {12, "Grabber.SetMediaType", S_FALSE, 12, true},
    {13, "Grabber.SetOneShot", E_FAIL, 22, true},
    {13, "Grabber.SetBufferSamples", E_FAIL, 22, true},
    {14, "Filter0.FindPin", VFW_E_NOT_FOUND, 14, false},
    // The matching capability is read with an information code: the last status read.
    {14, "Config0.GetStreamCaps(1)", S_FALSE, 14, true},
    {15, "Builder.RenderStream", VFW_E_CANNOT_RENDER, 15, false},
    {15, "Builder.RenderStream", VFW_S_PARTIAL_RENDER, 22, true},
    {16, "Grabber.GetConnectedMediaType", VFW_E_NOT_CONNECTED, 16, false},
    {16, "Grabber.GetConnectedMediaType", S_FALSE, 16, true},
    {18, "VideoWindow.put_WindowStyle", E_FAIL, 18, false},
    {18, "VideoWindow.put_WindowStyle", S_FALSE, 22, true},
    // put_Owner's status is the result, though the steps after it still run.
    {19, "VideoWindow.put_Owner", E_FAIL, 22, false},
    {19, "VideoWindow.put_Owner", S_FALSE, 22, true},
    {20, "VideoWindow.SetWindowPosition", E_FAIL, 22, true},
    {21, "VideoWindow.put_Visible", E_FAIL, 22, true},
    {22, "Builder.FindInterface", E_FAIL, 22, true},
};

// The inherited teardown closes the camera again after the test's own Close, so a second Close
// must not release anything twice.
class BuildStepTest : public CamParamTest<StepCase> {};

TEST_P(BuildStepTest, StopsWhereItsTestTripsAndReportsTheRecordedStatus) {
    const StepCase& c = GetParam();
    // The status has to be scripted before opening, because the whole build runs inside Open.
    platform.Script(c.key, c.status);

    OpenPreview();

    const auto log = platform.Log();
    // The comparison works both ways: with lastStep 8, the markers of steps 1 to 8 must be in the
    // log and those of 9 to 22 must not. A step that runs after the stop fails the test just as a
    // skipped one does.
    for (const StepMarker& m : kMarkers) {
        EXPECT_EQ(StartsWithAny(log, m.line), m.step <= c.lastStep)
            << "step " << m.step << ": " << m.line;
    }
    // True also covers a build cut short by a positive status: S_FALSE at step 9 leaves steps 10
    // to 22 undone, yet Run is called once and no box appears.
    if (c.result) {
        EXPECT_EQ(platform.Count("Control.Run()"), 1);
        EXPECT_THAT(boxes, IsEmpty());
    } else {
        EXPECT_EQ(platform.Count("Control.Run()"), 0);
        EXPECT_EQ(boxes.size(), 1u);
    }

    // A stopped build keeps what it obtained; Close gives exactly that back, in its order.
    std::vector<std::string> held;
    for (const Acquired& a : kAcquired) {
        // A failed call hands out nothing, but one with a positive status did hand out its object.
        // E_FAIL at step 9 makes the list end at Filter0, while S_FALSE there adds GrabberFilter.
        // For E_FAIL at step 7 lastStep is 8, so only this condition keeps Filter0 out.
        const bool failedHere = a.step == c.step && FAILED(c.status);
        if (a.step <= c.lastStep && !failedHere) held.push_back(a.part);
    }
    EXPECT_THAT(platform.Live(), UnorderedElementsAreArray(held));
    // IsOpen follows the graph reference, not the success of the build: after a failure at step 2
    // the object still counts as open and needs Close. Only a failure at step 1 leaves the list
    // empty, and empty must be tested first because front() on an empty vector is undefined.
    EXPECT_EQ(cam.IsOpen(), !held.empty() && held.front() == std::string("Graph"));

    // The build logs releases of its own, such as Device0.Release() and MediaType.Release(). Left
    // in the log, they would be counted as releases made by Close.
    platform.ClearLog();
    cam.Close();
    std::vector<std::string> released;
    // Walks the full release order and keeps the held parts. After a failure at step 4 the list
    // held is Graph, Control, VideoWindow, and the releases expected are Control, VideoWindow,
    // Graph.
    for (const char* part : kCloseReleaseOrder) {
        if (std::find(held.begin(), held.end(), part) != held.end())
            released.push_back(std::string(part) + ".Release()");
    }
    std::vector<std::string> releases;
    // Stopping the graph and detaching the window are left out here; the Close tests further down
    // compare the whole log.
    for (const std::string& line : platform.Log()) {
        if (line.ends_with(".Release()")) releases.push_back(line);
    }
    // The match is ordered and exact, so a missing, doubled or misplaced release fails.
    EXPECT_THAT(releases, ElementsAreArray(released));
}

// "Step8_Graph_AddFilter_Filter0_Caputre_Filter_Fails": the step, its call, failure or information
// code.
std::string StepName(const ::testing::TestParamInfo<StepCase>& info) {
    // GoogleTest allows only letters, digits and underscores in these names and needs them to be
    // unique. Rows with the same key differ only in the ending, so a second failing status for one
    // key would clash.
    std::string name = "Step" + std::to_string(info.param.step) + "_";
    for (const char* p = info.param.key; *p != '\0'; ++p) {
        const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
        if (word) {
            // A run of other characters becomes a single underscore, because a further one is
            // added only if the name does not already end in one.
            name += *p;
        } else if (name.back() != '_') {
            name += '_';
        }
    }
    // A key that ends in a bracket has already left an underscore; one that ends in a letter, such
    // as FilterGraph.Create, has not.
    if (name.back() != '_') name += '_';
    return name + (FAILED(info.param.status) ? "Fails" : "Informs");
}

INSTANTIATE_TEST_SUITE_P(Steps, BuildStepTest, ::testing::ValuesIn(kStepCases), StepName);

TEST_F(CamTest, FullBuildMakesTheCallsInOrderWithTheirArguments) {
    OpenPreview();

    // Device 0 offers two capabilities: the first is read and its media type released, the second
    // matches 349 by 219 and is set before its release. The pin and its configuration go back
    // before the stream is rendered. No crossbar is found, so FindInterface is tried for
    // Interleaved and then for Video.
    const std::vector<std::string> expected = {
        "FilterGraph.Create(IGraphBuilder)",
        "Graph.QueryInterface(IMediaControl)",
        "Graph.QueryInterface(IVideoWindow)",
        "Graph.QueryInterface(IMediaEventEx)",
        "CaptureGraphBuilder2.Create(ICaptureGraphBuilder2)",
        "Builder.SetFiltergraph(Graph)",
        "SystemDeviceEnum.Create(ICreateDevEnum)",
        "DevEnum.CreateClassEnumerator(VideoInputDevice,0)",
        "Enum.Next(1)",
        "Device0.BindToObject(IBaseFilter)",
        "Device0.Release()",
        "Enum.Release()",
        "DevEnum.Release()",
        "Graph.AddFilter(Filter0,Caputre Filter)",
        "SampleGrabber.Create(IBaseFilter)",
        "Graph.AddFilter(GrabberFilter,Sample Grabber)",
        "GrabberFilter.QueryInterface(ISampleGrabber)",
        "Grabber.SetMediaType(Video,RGB24,null,blank)",
        "Grabber.SetOneShot(0)",
        "Grabber.SetBufferSamples(1)",
        "Filter0.FindPin(0)",
        "Pin0.QueryInterface(IAMStreamConfig)",
        "Config0.GetNumberOfCapabilities()",
        "Config0.GetStreamCaps(0)",
        "MediaType.Release()",
        "Config0.GetStreamCaps(1)",
        "Config0.SetFormat(349x219)",
        "MediaType.Release()",
        "Pin0.Release()",
        "Config0.Release()",
        "Builder.RenderStream(Preview,Video,Filter0,GrabberFilter,null)",
        "Grabber.GetConnectedMediaType()",
        "MediaType.Release()",
        "VideoWindow.put_WindowStyle(0x42000000)",
        OwnerLine(panel.get()),
        "VideoWindow.SetWindowPosition(0,0,349,219)",
        "VideoWindow.put_Visible(-1)",
        "Builder.FindInterface(Capture,Interleaved,Filter0,IAMCrossbar)",
        "Builder.FindInterface(Capture,Video,Filter0,IAMCrossbar)",
        "Control.Run()",
    };
    EXPECT_THAT(platform.Log(), ElementsAreArray(expected));
    EXPECT_TRUE(cam.IsOpen());
}

TEST_F(CamTest, CloseStopsDetachesAndReleasesInItsOrder) {
    OpenPreview();
    platform.ClearLog();

    cam.Close();

    // The graph is stopped, the event window cleared, and the video window hidden and detached
    // while the interfaces are still held. Once the releases start, no other call may follow.
    EXPECT_THAT(platform.Log(), ElementsAreArray({
                                    "Control.StopWhenReady()",
                                    "Event.SetNotifyWindow(0,0,0)",
                                    "VideoWindow.put_Visible(0)",
                                    "VideoWindow.put_Owner(0)",
                                    "Filter0.Release()",
                                    "Control.Release()",
                                    "VideoWindow.Release()",
                                    "Event.Release()",
                                    "Builder.Release()",
                                    "Graph.Release()",
                                    "GrabberFilter.Release()",
                                    "Grabber.Release()",
                                }));
    EXPECT_FALSE(cam.IsOpen());
}

// Teardown depends on both cases: it closes the camera after tests that never opened it and after
// tests that already closed it.
TEST_F(CamTest, CloseOnAClosedObjectMakesNoCall) {
    cam.Close();
    EXPECT_THAT(platform.Log(), IsEmpty());

    OpenPreview();
    cam.Close();
    platform.ClearLog();
    cam.Close();
    EXPECT_THAT(platform.Log(), IsEmpty());
}

TEST_F(CamTest, BrokenObjectSkipsTheMissingInterfacesOnClose) {
    platform.devices.clear();  // step 8 fails on the null filter
    OpenPreview();
    // The failed build keeps its graph, so the object still counts as open. Without that, Close
    // would have nothing to do and the log compared below would mean nothing.
    ASSERT_TRUE(cam.IsOpen());
    EXPECT_THAT(platform.Live(),
                UnorderedElementsAreArray({"Graph", "Control", "VideoWindow", "Event", "Builder"}));
    platform.ClearLog();

    cam.Close();

    // Filter0, GrabberFilter and Grabber were not obtained, so they have no line. The other calls
    // keep the order of a full Close.
    EXPECT_THAT(platform.Log(), ElementsAreArray({
                                    "Control.StopWhenReady()",
                                    "Event.SetNotifyWindow(0,0,0)",
                                    "VideoWindow.put_Visible(0)",
                                    "VideoWindow.put_Owner(0)",
                                    "Control.Release()",
                                    "VideoWindow.Release()",
                                    "Event.Release()",
                                    "Builder.Release()",
                                    "Graph.Release()",
                                }));
}

// Only the graph manager's interfaces: no control, so no stop; no window, so nothing to detach.
TEST_F(CamTest, BrokenAfterTheGraphAloneCallsNothingButItsRelease) {
    platform.Script("Graph.QueryInterface(IMediaControl)", E_NOINTERFACE);
    OpenPreview();
    ASSERT_TRUE(cam.IsOpen());
    platform.ClearLog();

    cam.Close();

    EXPECT_THAT(platform.Log(), ElementsAreArray({"Graph.Release()"}));
}

struct MissingDeviceCase {
    const char* name;
    int devices;
    // Zero-based position in the enumeration: 2 with two devices is one past the end.
    int index;
};

class MissingDeviceTest : public CamParamTest<MissingDeviceCase> {};

TEST_P(MissingDeviceTest, NoFilterMeansABrokenObjectAndTheMessage) {
    platform.devices.resize(static_cast<std::size_t>(GetParam().devices));

    cam.Open(GetParam().index, 349, 219, panel.get());

    // A missing device does not stop the build by itself. AddFilter is still called, with null,
    // and its failure is what ends the build before the grabber is created.
    EXPECT_TRUE(platform.Has("Graph.AddFilter(null,Caputre Filter)"));
    EXPECT_FALSE(platform.Has("SampleGrabber.Create(IBaseFilter)"));
    // In the case of index -1 a device does exist, so this shows that the first one is not taken
    // in its place.
    EXPECT_FALSE(StartsWithAny(platform.Log(), "Device0.BindToObject"));
    EXPECT_THAT(platform.Live(),
                UnorderedElementsAreArray({"Graph", "Control", "VideoWindow", "Event", "Builder"}));
    EXPECT_EQ(boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, MissingDeviceTest,
                         ::testing::Values(MissingDeviceCase{"NoDevice", 0, 0},
                                           MissingDeviceCase{"IndexBeyondTheLast", 2, 2},
                                           MissingDeviceCase{"NegativeIndex", 1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamTest, SecondDeviceIsBoundByItsIndex) {
    platform.devices.resize(3);

    cam.Open(1, 349, 219, panel.get());

    // One call passes over device 0 and one fetches device 1; the third device is not asked for.
    EXPECT_EQ(platform.Count("Enum.Next(1)"), 2);
    EXPECT_TRUE(platform.Has("Device1.BindToObject(IBaseFilter)"));
    EXPECT_TRUE(platform.Has("Graph.AddFilter(Filter1,Caputre Filter)"));
    EXPECT_TRUE(platform.Has("Control.Run()"));
}

TEST_F(CamTest, FailingNextBindsNoDevice) {
    // A failing Next ends like an index past the last device: nothing is bound, and the null
    // filter stops the build at step 8.
    platform.Script("Enum.Next", E_FAIL);

    OpenPreview();

    EXPECT_TRUE(platform.Has("Graph.AddFilter(null,Caputre Filter)"));
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
