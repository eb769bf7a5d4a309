// The GStreamer filter graph, capture graph builder, sample grabber and video window, with real
// GStreamer and test-only capture filters (videotestsrc bins).
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "capture/media/gst/graph/StartWait.h"
#include "tests/media/GraphFixture.h"
#include "tests/media/TestCaptureFilter.h"

namespace {

using namespace graphtest;
using media::gst::AdoptElement;
using media::gst::ComObject;
using media::gst::GstCapsRef;
using media::gst::GstElementRef;
using media::gst::GstObjectRef;

// --- A bin whose start fails, like a device that is busy ------------------------------------

struct FailingBin {
    // GObject treats a pointer to a FailingBin as a pointer to its parent type, so the GstBin has
    // to stay the first member. Fields of its own could only follow it.
    GstBin parent;
};
// The class struct follows the same layout rule, which lets GST_ELEMENT_CLASS reach the
// change_state slot through it.
struct FailingBinClass {
    GstBinClass parent_class;
};
// The macro generates failing_bin_get_type and failing_bin_parent_class and declares the two init
// functions defined below, so their names have to keep the failing_bin prefix. The type is
// registered at the first call of failing_bin_get_type.
G_DEFINE_TYPE(FailingBin, failing_bin, GST_TYPE_BIN)

GstStateChangeReturn FailingBinChangeState(GstElement* element, GstStateChange transition) {
    // Only the step from READY to PAUSED is refused. NULL to READY goes to GstBin, so the failure
    // comes in the middle of a start, with the children already in READY, and the steps downwards
    // still work, so the pipeline can be brought back to NULL.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) return GST_STATE_CHANGE_FAILURE;
    // GstBin's own handler changes the state of the children; without this call they would stay
    // where they are.
    return GST_ELEMENT_CLASS(failing_bin_parent_class)->change_state(element, transition);
}
void failing_bin_class_init(FailingBinClass* klass) {
    // Replaces the handler in this type's class only. The parent's class keeps its own, which
    // FailingBinChangeState calls.
    GST_ELEMENT_CLASS(klass)->change_state = FailingBinChangeState;
}
void failing_bin_init(FailingBin*) {}

// --- A test-only capture filter ---------------------------------------------------------------

struct SourceSpec {
    // The order of these fields matters: the Connection cases fill them by position, so {320, 240,
    // "red", true} sets width, height, pattern and jpeg, and designated initialisers have to
    // follow the declaration order. Add new fields at the end.
    int width = 320;
    int height = 240;
    const char* pattern = "red";
    // Set at most one of jpeg and png: each adds its encoder to the bin, while SourceCaps tells
    // one format.
    bool jpeg = false;
    bool png = false;          // a format the preview cannot show
    bool capsKnown = true;     // SourceCaps tells the format in advance
    int failAfterFrames = -1;  // identity error-after; -1: never
    int frameDelayMs = 0;      // each frame held this long: a device slow to deliver
    bool failStart = false;
    bool sourceElement = true;  // offers ISourceElement
    // Where the graph's return watch is kept: the test brings the device back (ComeBack).
    std::shared_ptr<std::function<void()>> returnWatch = nullptr;
};

// The device back, as a camera plugged in again: the graph's watch runs once and ends. False when
// the graph was not watching.
bool ComeBack(const SourceSpec& spec) {
    // The callback is taken out of its slot before it is called. The graph may set a new watch
    // from inside back(); clearing the slot afterwards would throw that watch away, and the next
    // ComeBack would wrongly return false. The spec must have a returnWatch, since it is
    // dereferenced here unchecked.
    std::function<void()> back = std::exchange(*spec.returnWatch, {});
    if (!back) return false;
    back();
    return true;
}

// Builds its bin and its caps from the spec at each call and keeps no copy of them, so a change
// made to a shared spec shows the next time the graph asks. The return watch is kept in the spec
// as well, which lets a test fire it without holding the filter.
class TestSource final : public TestCaptureFilter {
  public:
    static ComPtr<IBaseFilter> Make(const SourceSpec& spec) {
        // The spec is copied, so later changes to the caller's one do not reach the filter. A
        // returnWatch is a shared pointer and stays common to both copies.
        return MakeShared(std::make_shared<SourceSpec>(spec));
    }
    // A source whose spec the test may change after rendering, as a device changes its format.
    static ComPtr<IBaseFilter> MakeShared(std::shared_ptr<const SourceSpec> spec) {
        return ComPtr<IBaseFilter>::adopt(new TestSource(std::move(spec)));
    }
    GstElementRef CreateSourceElement(std::string&) override {
        // The stream is built as an inner bin and put into this outer one, so failStart changes
        // only the type of the outer bin and the stream inside is the same in both cases.
        GstElementRef bin = AdoptElement(
            spec_->failStart ? GST_ELEMENT(g_object_new(failing_bin_get_type(), nullptr))
                             : gst_bin_new(nullptr));
        // The default spec gives: videotestsrc is-live=true pattern=red ! capsfilter
        // caps="video/x-raw,format=YUY2,width=320,height=240,framerate=30/1". The quotes keep the
        // caps, with their commas, one property value for the parser. A live source delivers at
        // the pace of the clock, as a camera does, and not as fast as it can.
        std::string description =
            "videotestsrc is-live=true pattern=" + std::string(spec_->pattern) +
            " ! capsfilter caps=\"" + CapsText("video/x-raw,format=YUY2") + "\"";
        // The encoders come after the capsfilter, which fixes the size and rate of the raw
        // picture; the encoded stream then has the same ones.
        if (spec_->jpeg) description += " ! jpegenc";
        // pngenc takes no YUY2, so videoconvert has to stand before it.
        if (spec_->png) description += " ! videoconvert ! pngenc";
        if (spec_->failAfterFrames >= 0)
            description += " ! identity error-after=" + std::to_string(spec_->failAfterFrames);
        // sleep-time counts microseconds: a delay of 1500 ms becomes 1500000.
        if (spec_->frameDelayMs > 0)
            description += " ! identity sleep-time=" + std::to_string(spec_->frameDelayMs * 1000);
        const GstElementRef inner = ParseSourceBin(description);
        gst_bin_add(GST_BIN(bin.get()), inner.get());
        // Elements outside a bin cannot link straight to a pad inside it, so the inner src pad is
        // offered through a ghost pad of the same name. gst_element_get_static_pad returns a
        // reference of its own, which innerSrc gives back at the end of the scope.
        const GstObjectRef<GstPad> innerSrc(gst_element_get_static_pad(inner.get(), "src"));
        gst_element_add_pad(bin.get(), gst_ghost_pad_new("src", innerSrc.get()));
        return bin;
    }
    void WatchForReturn(std::function<void()> back) override {
        // A spec without a slot ignores the watch, which suits the tests that do not bring a
        // device back.
        if (spec_->returnWatch) *spec_->returnWatch = std::move(back);
    }
    void CancelReturnWatch() override {
        // Empties the slot but keeps it, so ComeBack returns false after a cancel and a later
        // watch can be stored again.
        if (spec_->returnWatch) *spec_->returnWatch = {};
    }
    GstCapsRef SourceCaps() override {
        // No caps means that the format is not known in advance and can only be found from the
        // source element.
        if (!spec_->capsKnown) return nullptr;
        const char* media = spec_->jpeg  ? "image/jpeg"
                            : spec_->png ? "image/png"
                                         : "video/x-raw,format=YUY2";
        // The size and rate come from the same CapsText as the capsfilter's, so what is told here
        // and what the bin streams agree.
        return GstCapsRef(gst_caps_from_string(CapsText(media).c_str()));
    }

  private:
    explicit TestSource(std::shared_ptr<const SourceSpec> spec)
        : TestCaptureFilter("Test Source", "test:source"), spec_(std::move(spec)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // A filter that is no capture device offers no source element.
        if (IsEqualGUID(riid, IID_ISourceElement) && !spec_->sourceElement) {
            *ppv = nullptr;
            // COM wants the out pointer null when an interface is refused, hence the reset before
            // this return.
            return E_NOINTERFACE;
        }
        return TestCaptureFilter::QueryInterface(riid, ppv);
    }
    // Appends the present size and the fixed rate to a media type: "image/jpeg" with the default
    // spec gives image/jpeg,width=320,height=240,framerate=30/1.
    std::string CapsText(const std::string& media) const {
        return media + ",width=" + std::to_string(spec_->width) +
               ",height=" + std::to_string(spec_->height) + ",framerate=30/1";
    }

    // Const for the filter only: a test that used MakeShared holds the same object and may write
    // to it between calls.
    std::shared_ptr<const SourceSpec> spec_;
};

// A filter with a crossbar, for FindInterface.
class CrossbarFilter final : public ComObject<IBaseFilter, IAMCrossbar> {
  public:
    static ComPtr<IBaseFilter> Make() { return ComPtr<IBaseFilter>::adopt(new CrossbarFilter()); }
    HRESULT FindPin(LPCWSTR, IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    // One output and two inputs are enough here: the FindInterface test asks whether the crossbar
    // is there and reads none of its values.
    HRESULT get_PinCounts(LONG* out, LONG* in) override {
        *out = 1;
        *in = 2;
        return S_OK;
    }
    HRESULT Route(LONG, LONG) override { return S_OK; }
    HRESULT get_CrossbarPinInfo(BOOL, LONG, LONG*, LONG*) override { return E_NOTIMPL; }

  private:
    CrossbarFilter() = default;
};

class GraphTest : public graphtest::GraphFixture {
  protected:
    HRESULT RenderSource(const SourceSpec& spec) { return Render(TestSource::Make(spec)); }
};

// --- The graph itself -------------------------------------------------------------------------

TEST_F(GraphTest, AddFilterHoldsAReferenceUntilTheGraphGoes) {
    // No filter: the camera found no device, which is said in one line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(graph->AddFilter(nullptr, u"None"), E_POINTER);
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre("ccdview: no video capture device found"));
    auto filter = CrossbarFilter::Make();
    const ULONG before = RefCount(filter.get());
    EXPECT_EQ(graph->AddFilter(filter.get(), u"Filter"), S_OK);
    // Exactly one more. The count has to be back at its start once ReleaseAll has let the graph
    // go, so a reference taken twice or not given back shows as a difference.
    EXPECT_EQ(RefCount(filter.get()), before + 1);
    ReleaseAll();
    EXPECT_EQ(RefCount(filter.get()), before);
}

TEST_F(GraphTest, ControlEventAndWindowAreTheSameObject) {
    auto event = Query<IMediaEventEx>(graph.get(), IID_IMediaEventEx);
    ASSERT_TRUE(event);
    // COM's identity rule: every interface of one object answers a query for IUnknown with the
    // same pointer. Comparing the interface pointers themselves would prove nothing, as they may
    // differ within one object.
    auto identity = Query<IUnknown>(graph.get(), IID_IUnknown);
    for (IUnknown* part :
         std::initializer_list<IUnknown*>{control.get(), event.get(), window.get()})
        EXPECT_EQ(Query<IUnknown>(part, IID_IUnknown).get(), identity.get());
    EXPECT_EQ(event->SetNotifyWindow(0, 0, 0), S_OK);
}

TEST_F(GraphTest, RunAndStopAreSafeOnAGraphNeverRenderedAndRepeat) {
    // Nothing was rendered, so each call meets a graph without a chain. The second Run and the
    // repeated stops check that asking for the state already reached is a success too.
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_EQ(control->Run(), S_OK);
    EXPECT_EQ(control->Run(), S_OK);
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_EQ(control->StopWhenReady(), S_OK);
}

TEST_F(GraphTest, TheBuilderHoldsTheGraphUntilItGoes) {
    // The count already includes the references the fixture holds, so only the difference made by
    // the second builder is compared.
    const ULONG held = RefCount(graph.get());
    auto other =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    EXPECT_EQ(other->SetFiltergraph(graph.get()), S_OK);
    EXPECT_EQ(RefCount(graph.get()), held + 1);
    other.reset();
    EXPECT_EQ(RefCount(graph.get()), held);
}

// --- RenderStream and the connected type --------------------------------------------------------

struct ConnectionCase {
    // Becomes the end of the test's name, so it has to be unique among the cases and may hold only
    // letters, digits and underscores.
    const char* name;
    SourceSpec spec;
};

class Connection : public GraphTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(Connection, TheGrabberReportsRgb24AtTheCaptureSize) {
    const SourceSpec& spec = GetParam().spec;
    AM_MEDIA_TYPE type{};
    // Before RenderStream there is no connection, so there is no type to report.
    EXPECT_EQ(grabber->GetConnectedMediaType(&type), VFW_E_NOT_CONNECTED);

    ASSERT_EQ(RenderSource(spec), S_OK);
    ASSERT_EQ(grabber->GetConnectedMediaType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(IsEqualGUID(type.formattype, FORMAT_VideoInfo));
    // 88 is the size of a VIDEOINFOHEADER: two rectangles of 16 bytes, two 4-byte rates, the
    // 8-byte frame time and the 40-byte BITMAPINFOHEADER. Size and pointer are asserted because
    // the block is read through a cast next.
    ASSERT_EQ(type.cbFormat, 88u);
    ASSERT_NE(type.pbFormat, nullptr);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, spec.width);
    // The height is positive, which in a BITMAPINFOHEADER means that the rows run from the bottom
    // up.
    EXPECT_EQ(info->bmiHeader.biHeight, spec.height);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    // The frame time counts units of 100 ns: 10,000,000 / 30 gives 333,333 in whole numbers, for
    // the 30/1 in the source's caps.
    EXPECT_EQ(info->AvgTimePerFrame, 10'000'000 / 30);
    // The format block belongs to the caller and has to be freed here.
    FreeMediaType(type);

    // The picture of that source reaches the window, scaled to it.
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
}

// The odd sizes try the row arithmetic: 161 pixels of RGB24 take 483 bytes, which a bitmap row
// pads to 484, while 640 pixels take 1920 and need no padding. YUY2 shares its colour between two
// pixels, so an odd width ends in half a pair. 349 x 219 is also the size of the embedded window,
// so that case needs no scaling. The JPEG case adds a decoder to the path.
INSTANTIATE_TEST_SUITE_P(Sources, Connection,
                         ::testing::Values(ConnectionCase{"Yuy2_640x480", {640, 480}},
                                           ConnectionCase{"Yuy2_349x219", {349, 219}},
                                           ConnectionCase{"Yuy2_OddSize_161x97", {161, 97}},
                                           ConnectionCase{"Jpeg_320x240", {320, 240, "red", true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A source whose format changes between rendering and running (a device that streams its current
// format, which a route can change): the run streams the format it has by then.
TEST_F(GraphTest, ARunStreamsTheFormatTheSourceHasWhenItStarts) {
    auto spec = std::make_shared<SourceSpec>(SourceSpec{.width = 320, .height = 240});
    ASSERT_EQ(Render(TestSource::MakeShared(spec)), S_OK);
    // Asks the grabber anew at each call. Without a format block it gives 0 x 0, so a failed query
    // ends in a failed comparison and not in a read through a null pointer.
    const auto connectedSize = [&] {
        AM_MEDIA_TYPE type{};
        EXPECT_EQ(grabber->GetConnectedMediaType(&type), S_OK);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        const auto size =
            info ? std::pair{info->bmiHeader.biWidth, info->bmiHeader.biHeight} : std::pair{0, 0};
        FreeMediaType(type);
        return size;
    };
    EXPECT_EQ(connectedSize(), std::pair(320, 240));

    // The filter reads this same spec, so the change acts as a device switched to another format
    // after the graph was rendered.
    spec->width = 160;
    spec->height = 120;
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    // Checked with no wait in between: the grabber has to report the new size by the time Run
    // returns.
    EXPECT_EQ(connectedSize(), std::pair(160, 120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 2; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
}

TEST_F(GraphTest, RenderStreamRefusesWhatItCannotConnect) {
    // Kept out of the graph at first, for the first refusal below. Each later case differs from a
    // valid call in one thing, so the code returned belongs to that one.
    auto outside = TestSource::Make({});
    auto notADevice = TestSource::Make({.sourceElement = false});
    ASSERT_EQ(graph->AddFilter(notADevice.get(), u"Not a device"), S_OK);
    ASSERT_EQ(graph->AddFilter(grabberFilter.get(), u"Sample Grabber"), S_OK);
    auto otherGrabber = Create<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);

    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, outside.get(),
                                    grabberFilter.get(), nullptr),
              VFW_E_NOT_IN_GRAPH);
    // From here on the source is in the graph, so the next refusal can only come from the grabber
    // that is not.
    ASSERT_EQ(graph->AddFilter(outside.get(), u"Caputre Filter"), S_OK);
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, outside.get(),
                                    otherGrabber.get(), nullptr),
              VFW_E_NOT_IN_GRAPH);
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, notADevice.get(),
                                    grabberFilter.get(), nullptr),
              VFW_E_CANNOT_RENDER);
    // The last argument names a renderer of the caller's. The graph shows the stream in its own
    // video window, so a filter given here is refused, even one that is in the graph.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, outside.get(),
                                    grabberFilter.get(), grabberFilter.get()),
              VFW_E_CANNOT_RENDER);
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, nullptr,
                                    grabberFilter.get(), nullptr),
              E_POINTER);
    // A builder without SetFiltergraph has no graph to look in, which is told apart from a filter
    // missing in the graph.
    auto unbound =
        Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    EXPECT_EQ(unbound->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, outside.get(),
                                    grabberFilter.get(), nullptr),
              E_UNEXPECTED);
    // None of the refused calls may leave the grabber half connected.
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(grabber->GetConnectedMediaType(&type), VFW_E_NOT_CONNECTED);

    // After all that the graph still renders.
    EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, outside.get(),
                                    grabberFilter.get(), nullptr),
              S_OK);
}

// A format the preview cannot show, told in advance or found by opening the source: no chain,
// and a run that follows has nothing to wait for.
TEST_F(GraphTest, RenderStreamRefusesAFormatThePreviewCannotShow) {
    for (bool capsKnown : {true, false}) {
        SCOPED_TRACE(capsKnown ? "caps told" : "caps probed");
        // The second pass adds the same grabber to the same graph again, with the first pass's
        // source still in it; both have to be accepted.
        ASSERT_EQ(graph->AddFilter(grabberFilter.get(), u"Sample Grabber"), S_OK);
        auto png = TestSource::Make({.png = true, .capsKnown = capsKnown});
        ASSERT_EQ(graph->AddFilter(png.get(), u"Caputre Filter"), S_OK);
        // The capture starts just before RenderStream and is read right after it, so the one line
        // expected has to come from that call.
        testing::internal::CaptureStderr();
        EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, png.get(),
                                        grabberFilter.get(), nullptr),
                  VFW_E_CANNOT_RENDER);
        // The opening fails with the camera's message box; the line says why.
        EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                    ::testing::ElementsAre(
                        "ccdview: Test Source (test:source): the preview cannot show image/png"));
        AM_MEDIA_TYPE type{};
        EXPECT_EQ(grabber->GetConnectedMediaType(&type), VFW_E_NOT_CONNECTED);
        EXPECT_EQ(control->Run(), S_OK);
        EXPECT_EQ(control->StopWhenReady(), S_OK);
    }
}

TEST_F(GraphTest, FindInterfaceFindsACrossbarOnlyWhereThereIsOne) {
    auto withCrossbar = CrossbarFilter::Make();
    auto without = TestSource::Make({});
    ComPtr<IAMCrossbar> crossbar;
    EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, withCrossbar.get(),
                                     IID_IAMCrossbar, crossbar.putVoid()),
              S_OK);
    EXPECT_TRUE(crossbar);
    // The pointer still holds the crossbar found above. The failed call has to leave it empty, or
    // a caller would go on with the interface of another filter.
    EXPECT_TRUE(FAILED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved,
                                              without.get(), IID_IAMCrossbar, crossbar.putVoid())));
    EXPECT_FALSE(crossbar);
    ComPtr<IBaseFilter> self;
    // Null category and type put no limit on the search, and the filter itself is the first place
    // to look: asked for IBaseFilter, it comes back as itself.
    EXPECT_EQ(
        builder->FindInterface(nullptr, nullptr, without.get(), IID_IBaseFilter, self.putVoid()),
        S_OK);
    EXPECT_EQ(self.get(), without.get());
}

struct MediaTypeCase {
    const char* name;
    GUID major;
    GUID sub;
    HRESULT expected;
};

TEST_F(GraphTest, TheGrabberAcceptsOnlyVideoInRgb24) {
    const MediaTypeCase cases[] = {
        {"video RGB24", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, S_OK},
        {"video RGB32", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, VFW_E_INVALIDMEDIATYPE},
        {"video YUY2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, VFW_E_INVALIDMEDIATYPE},
        {"interleaved RGB24", MEDIATYPE_Interleaved, MEDIASUBTYPE_RGB24, VFW_E_INVALIDMEDIATYPE},
        {"no type", GUID_NULL, GUID_NULL, VFW_E_INVALIDMEDIATYPE},
    };
    // Major type and subtype both have to match: interleaved RGB24 has the right subtype and is
    // refused all the same, as is a type left at GUID_NULL.
    for (const auto& c : cases) {
        AM_MEDIA_TYPE type{};
        type.majortype = c.major;
        type.subtype = c.sub;
        EXPECT_EQ(grabber->SetMediaType(&type), c.expected) << c.name;
    }
    EXPECT_EQ(grabber->SetMediaType(nullptr), E_POINTER);
    EXPECT_EQ(grabber->SetOneShot(FALSE), S_OK);
    EXPECT_EQ(grabber->SetBufferSamples(TRUE), S_OK);
}

// --- The video window ---------------------------------------------------------------------------

TEST_F(GraphTest, FramesReachTheVideoWindowInItsOwner) {
    ASSERT_EQ(RenderSource({.pattern = "red"}), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(control->Run(), S_OK);  // already running
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 3; }, 10000));
    QWidget* video = Video();
    EXPECT_EQ(video->parentWidget(), &owner);
    EXPECT_EQ(video->geometry(), QRect(0, 0, 349, 219));
    EXPECT_TRUE(video->isVisible());
    EXPECT_TRUE(video->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    // The 320 x 240 picture is stretched over the whole 349 x 219 window with no bars, so the
    // first pixel and the last one, (348, 218), are red as well as the centre.
    const QImage shot = video->grab().toImage();
    EXPECT_TRUE(IsRed(shot.pixelColor(0, 0)));
    EXPECT_TRUE(IsRed(shot.pixelColor(348, 218)));
    EXPECT_GT(video->property("lastLatencyNs").toLongLong(), 0);
    EXPECT_FALSE(video->property("streamFailed").toBool());

    // Counts from here, so that at least four further frames are needed: the stream goes on and
    // did not just show its first few.
    const auto painted = FramesPainted();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > painted + 3; }, 10000));
}

TEST_F(GraphTest, ANewPositionWhilePlayingRescalesThePicture) {
    ASSERT_EQ(RenderSource({.pattern = "red"}), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 10000));
    ASSERT_EQ(window->SetWindowPosition(10, 20, 100, 50), S_OK);
    EXPECT_EQ(Video()->geometry(), QRect(10, 20, 100, 50));
    // The count is read after the move, so the three further frames waited for were painted at the
    // new size. Then the last pixel of 100 x 50, (99, 49), has to be filled.
    const auto painted = FramesPainted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > painted + 2; }, 10000));
    const QImage shot = Video()->grab().toImage();
    EXPECT_TRUE(IsRed(shot.pixelColor(99, 49)));
    EXPECT_EQ(window->SetWindowPosition(0, 0, 0, 10), E_INVALIDARG);
}

TEST_F(GraphTest, ANullOwnerDetachesTheWindowAndAStaleHandleFails) {
    ASSERT_EQ(RenderSource({}), S_OK);
    Embed();
    // A QPointer becomes null when its widget is deleted, which tells a window that was only
    // detached from one that is gone.
    QPointer<QWidget> video = Video();
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->isVisible());

    // Detaching hides the window and takes it out of the owner but does not delete it: the owner
    // has no video window any more, while the QPointer still has its widget.
    EXPECT_EQ(window->put_Owner(0), S_OK);
    EXPECT_EQ(Video(), nullptr);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->parentWidget(), nullptr);
    EXPECT_FALSE(video->isVisible());
    // Visible with no owner: never a top-level window.
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    EXPECT_FALSE(video->isVisible());

    HWND stale = 0;
    {
        QWidget gone;
        // The widget dies at the end of this block and only the number of its handle is left, as
        // when a form was closed before its camera.
        stale = winhandle::AllocateWindowHandle(&gone);
    }
    EXPECT_TRUE(FAILED(window->put_Owner(static_cast<OAHWND>(stale))));
    EXPECT_TRUE(FAILED(window->put_Owner(static_cast<OAHWND>(0x7777))));
    // An automation boolean is OATRUE (-1) or OAFALSE (0); other values are refused and not taken
    // as true.
    EXPECT_EQ(window->put_Visible(2), E_INVALIDARG);

    // The owner again: a visible child.
    EXPECT_EQ(window->put_Owner(static_cast<OAHWND>(ownerHandle)), S_OK);
    // The same widget comes back, not a second one, and it is visible at once because the
    // put_Visible(OATRUE) made without an owner was remembered.
    EXPECT_EQ(Video(), video.data());
    EXPECT_TRUE(video->isVisible());
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_FALSE(video->isVisible());

    ReleaseAll();
    EXPECT_FALSE(video);  // the graph took its window with it
}

TEST_F(GraphTest, AnOwnerThatDiesFirstLeavesNoDanglingWindow) {
    auto panel = std::make_unique<QWidget>(&owner);
    panel->resize(360, 230);
    panel->show();
    const HWND panelHandle = winhandle::AllocateWindowHandle(panel.get());
    ASSERT_EQ(RenderSource({}), S_OK);
    // Placed by hand and not with Embed, because the parent has to be the panel, which can be
    // deleted without touching the fixture's owner.
    ASSERT_EQ(window->put_Owner(static_cast<OAHWND>(panelHandle)), S_OK);
    ASSERT_EQ(window->SetWindowPosition(0, 0, 349, 219), S_OK);
    ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    QTest::qWait(100);
    // A QWidget deletes its children, so the video window vanishes under a running graph. The wait
    // after it turns the event loop while frames keep coming, which would show a use of the
    // deleted window.
    panel.reset();  // the video window goes with its owner
    QTest::qWait(100);
    EXPECT_TRUE(FAILED(window->put_Owner(static_cast<OAHWND>(panelHandle))));
    // With its window gone the graph still accepts hiding and detaching, so a camera can close in
    // its usual order.
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(0), S_OK);
    // A new owner gets a new window, which shows frames again.
    EXPECT_EQ(window->put_Owner(static_cast<OAHWND>(ownerHandle)), S_OK);
    EXPECT_EQ(window->put_Visible(OATRUE), S_OK);
    // Run is not called again: the graph kept running without a window, and the new one gets its
    // frames.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 2; }, 10000));
}

// --- Failures -----------------------------------------------------------------------------------

TEST_F(GraphTest, ADeviceThatCannotStartFailsRunAndLeavesThePipelineStopped) {
    expectCleanLog = false;  // the failing element may say so
    ASSERT_EQ(RenderSource({.failStart = true}), S_OK);
    Embed();
    EXPECT_EQ(control->Run(), VFW_E_DEVICE_FAILED);
    GstState state = GST_STATE_VOID_PENDING;
    auto internals = Query<IGstGraph>(graph.get(), IID_IGstGraph);
    // A timeout of 0 does not wait, so the pipeline has to be in NULL already when Run returns its
    // failure.
    EXPECT_EQ(gst_element_get_state(GST_ELEMENT(internals->Pipeline()), &state, nullptr, 0),
              GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(state, GST_STATE_NULL);
    // Turns the event loop, so that a frame still queued from the failed start would be painted
    // and counted.
    QTest::qWait(50);
    EXPECT_EQ(FramesPainted(), 0u);
    // No window is left showing in the owner, as with no device at all.
    ASSERT_NE(Video(), nullptr);
    EXPECT_FALSE(Video()->isVisible());
    EXPECT_EQ(control->StopWhenReady(), S_OK);
}

TEST_F(GraphTest, AStreamThatFailsWhilePreviewingTurnsTheWindowBlack) {
    expectCleanLog = false;  // the failing element says so
    ASSERT_EQ(RenderSource({.pattern = "red", .failAfterFrames = 10}), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    // The red picture has to be seen before the stream fails; otherwise a window that was black
    // from the start would pass the check below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 10000));
    QWidget* video = Video();
    ASSERT_TRUE(QTest::qWaitFor([&] { return video->property("streamFailed").toBool(); }, 10000));
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    // The stream is stopped and stays black; the camera's Close works as usual.
    const auto painted = FramesPainted();
    // At 30 frames a second, 200 ms would bring about six more frames if the stream were still
    // running.
    QTest::qWait(200);
    EXPECT_EQ(FramesPainted(), painted);
    EXPECT_TRUE(IsBlack(CentreOfVideo()));
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    EXPECT_EQ(window->put_Visible(OAFALSE), S_OK);
    EXPECT_EQ(window->put_Owner(0), S_OK);
}

TEST_F(GraphTest, ARunAfterAFailedStreamStartsAgain) {
    expectCleanLog = false;
    ASSERT_EQ(RenderSource({.pattern = "red", .failAfterFrames = 5}), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 10000));
    const auto painted = FramesPainted();
    // Run is called with no stop or new render in between, so it has to clear away the failed
    // stream itself. The window's failed mark is gone by the time it returns.
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_FALSE(Video()->property("streamFailed").toBool());
    // One new frame is enough to ask for: the spec still makes the stream fail after a few.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > painted; }, 10000));
}

// A device lost while previewing and back in a format the preview cannot show: the line says so,
// the window stays black and the graph watches on; back again as it was, the picture returns.
TEST_F(GraphTest, ADeviceBackInAStateNoChainTakesStaysLostUntilItComesBackAgain) {
    expectCleanLog = false;  // the failing element says so
    // Shared, because the test changes the format while the graph holds the filter. The empty
    // function is the slot in which the graph's watch is stored.
    auto spec = std::make_shared<SourceSpec>(
        SourceSpec{.pattern = "red",
                   .failAfterFrames = 5,
                   .returnWatch = std::make_shared<std::function<void()>>()});
    ASSERT_EQ(Render(TestSource::MakeShared(spec)), S_OK);
    Embed();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Video()->property("streamFailed").toBool(); }, 10000));

    // Both changes have to be made before ComeBack, whose callback makes the graph look at the
    // source again. The failure count is switched off so that the stream does not break again once
    // it is back.
    spec->png = true;
    spec->failAfterFrames = -1;
    testing::internal::CaptureStderr();
    // The callback runs inside ComeBack and not later from the event loop, so its line is already
    // in the captured text.
    ASSERT_TRUE(ComeBack(*spec)) << "no watch after the stream was lost";
    EXPECT_THAT(OwnLines(testing::internal::GetCapturedStderr()),
                ::testing::ElementsAre(
                    "ccdview: Test Source (test:source): the preview cannot show image/png"));
    EXPECT_TRUE(Video()->property("streamFailed").toBool());
    EXPECT_TRUE(IsBlack(CentreOfVideo()));

    spec->png = false;
    const auto painted = FramesPainted();
    // The first ComeBack emptied the slot, so this one finds a callback only if the graph set a
    // new watch after it refused the PNG format.
    ASSERT_TRUE(ComeBack(*spec)) << "no watch after the device came back unusable";
    EXPECT_TRUE(QTest::qWaitFor([&] { return FramesPainted() > painted; }, 10000));
    EXPECT_FALSE(Video()->property("streamFailed").toBool());
    EXPECT_EQ(control->StopWhenReady(), S_OK);
    // StopWhenReady has cancelled the watch, so a device that returns later does not start a graph
    // that was stopped.
    EXPECT_FALSE(ComeBack(*spec)) << "a stopped graph still watches";
}

// --- Run's wait for the first frame -------------------------------------------------------------

// Run's bound, shortened for a test and put back after it.
class StartTimeoutFor {
  public:
    // The bound is one setting for the whole process. The old value is read in the initialiser
    // list, before the body overwrites it.
    explicit StartTimeoutFor(std::chrono::milliseconds timeout)
        : previous_(media::gst::StartTimeout()) {
        media::gst::SetStartTimeout(timeout);
    }
    // Done in the destructor, so the bound is put back also when a failed ASSERT leaves the test
    // early.
    ~StartTimeoutFor() { media::gst::SetStartTimeout(previous_); }

  private:
    std::chrono::milliseconds previous_;
};

// A window that counts its paints, and those that came while a Run was in progress.
class PaintProbe final : public QWidget {
  public:
    // Set by the test just around its call of Run. A paint counted meanwhile can only have come
    // from the event loop that Run itself turns while it waits.
    bool inRun = false;
    int paints = 0;
    int paintsInRun = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (inRun) ++paintsInRun;
    }
};

TEST_F(GraphTest, NoFrameWithinTheBoundIsAGraphStillStarting) {
    // The source holds each frame for 1500 ms, five times this bound, so Run has to give up before
    // the first one. S_FALSE is a success code and says that the graph is started but has shown
    // nothing yet.
    const StartTimeoutFor bound(std::chrono::milliseconds(300));
    ASSERT_EQ(RenderSource({.pattern = "red", .frameDelayMs = 1500}), S_OK);
    Embed();
    EXPECT_EQ(control->Run(), S_FALSE);
    // The graph runs on: the frame comes later, and Run has nothing more to do.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FramesPainted() >= 1; }, 10000));
    EXPECT_TRUE(IsRed(CentreOfVideo()));
    EXPECT_EQ(control->Run(), S_OK);
}

TEST_F(GraphTest, WindowsKeepPaintingWhileRunWaits) {
    const StartTimeoutFor bound(std::chrono::milliseconds(300));
    PaintProbe probe;
    probe.resize(100, 100);
    probe.show();
    // The window has to be on screen first: Qt paints nothing for one that is not exposed, and the
    // update below would be lost.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    ASSERT_EQ(RenderSource({.frameDelayMs = 1500}), S_OK);
    Embed();
    probe.update();  // due at the next pass of the event loop, which is Run's wait
    probe.inRun = true;
    EXPECT_EQ(control->Run(), S_FALSE);
    probe.inRun = false;
    EXPECT_GE(probe.paintsInRun, 1);
}

TEST_F(GraphTest, ClicksAndCloseRequestsWaitUntilRunHasReturned) {
    const StartTimeoutFor bound(std::chrono::milliseconds(300));
    bool inRun = false;
    QPushButton button("1");
    button.resize(100, 60);
    button.show();
    class Closing final : public QWidget {
      public:
        // Keeps a reference to the test's flag and not its value, so closeEvent sees whether a Run
        // is in progress at that moment.
        explicit Closing(const bool& inRun) : inRun_(inRun) {}
        int closes = 0;
        int closesInRun = 0;

      protected:
        void closeEvent(QCloseEvent* event) override {
            ++closes;
            if (inRun_) ++closesInRun;
            event->accept();
        }

      private:
        const bool& inRun_;
    };
    // One window for each way of closing, so that the counts show which of them came too early or
    // twice.
    Closing byWindowManager(inRun), byCall(inRun);
    // A widget has no windowHandle before its native window exists, and the close event below is
    // posted to that handle, so each window is shown and exposed first.
    for (QWidget* w : {static_cast<QWidget*>(&button), static_cast<QWidget*>(&byWindowManager),
                       static_cast<QWidget*>(&byCall)}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    int clicks = 0;
    int clicksInRun = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (inRun) ++clicksInRun;
    });
    ASSERT_EQ(RenderSource({.frameDelayMs = 1500}), S_OK);
    Embed();

    // Queued before Run, so that they arrive during its wait: a click, a window manager's close,
    // and a close called from a queued call.
    const QPointF centre(50, 30);
    // postEvent takes ownership of its events, so they are made with new. The buttons argument is
    // the state after the event: the left button for the press, none for the release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            &button,
            new QMouseEvent(type, centre, button.mapToGlobal(centre), Qt::LeftButton,
                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                            Qt::NoModifier));
    // Posted to the QWindow, the way a close from the window manager reaches Qt, and not to the
    // widget.
    QCoreApplication::postEvent(byWindowManager.windowHandle(), new QCloseEvent);
    // Queued, so that close() runs from within Run's wait. It then goes to the widget directly and
    // not as a posted event, a path that has to be held back separately.
    QMetaObject::invokeMethod(
        &byCall, [&] { byCall.close(); }, Qt::QueuedConnection);
    inRun = true;
    EXPECT_EQ(control->Run(), S_FALSE);
    inRun = false;
    // Checked before the event loop turns again: Run's own loop has delivered neither the click
    // nor the closes.
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(byWindowManager.isVisible());
    EXPECT_TRUE(byCall.isVisible());

    // Once Run has returned to the event loop, each arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !byWindowManager.isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !byCall.isVisible(); }, 5000));
    EXPECT_EQ(clicksInRun, 0);
    EXPECT_EQ(byWindowManager.closesInRun + byCall.closesInRun, 0);
    // Exactly one each: what was held back is neither lost nor delivered a second time.
    EXPECT_EQ(byWindowManager.closes, 1);
    EXPECT_EQ(byCall.closes, 1);
}

}  // namespace

int main(int argc, char** argv) {
    return graphtest::RunGraphTests(argc, argv);
}
