// What the media graph tests share: the graph's objects created as the camera creates them, an
// owner widget for the video window, and GStreamer's warnings collected while a test runs.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/media/Register.h"
#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/graph/GraphInternals.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "tests/gui/Colours.h"
#include "tests/logtext/OwnLines.h"
#include "winhandle/WindowHandle.h"

namespace graphtest {

using com::ComPtr;

// --- GStreamer and GLib warnings, collected while a test runs -----------------------------------

class LogCollector {
  public:
    // The collector lives in a function's static, because Install hands its address to GStreamer
    // and GLib as user data, to be used for as long as they log.
    static LogCollector& Instance() {
        static LogCollector collector;
        return collector;
    }
    // Called once, by RunGraphTests: a second call would add the log function again, and each
    // GStreamer line would be collected twice.
    void Install() {
        gst_debug_set_default_threshold(GST_LEVEL_WARNING);
        gst_debug_add_log_function(&LogCollector::OnGstLog, this, nullptr);
        g_log_set_default_handler(&LogCollector::OnGLog, this);
    }
    // Empties the list under the lock, so a line is returned to one caller only: SetUp throws away
    // what came earlier, and TearDown judges the rest.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

  private:
    // GStreamer logs from its streaming threads too, hence the lock shared with Take.
    void Add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    static void OnGstLog(GstDebugCategory* category, GstDebugLevel level, const gchar*,
                         const gchar*, gint, GObject*, GstDebugMessage* message, gpointer self) {
        if (level > GST_LEVEL_WARNING) return;
        static_cast<LogCollector*>(self)->Add(std::string(gst_debug_category_get_name(category)) +
                                              ": " + gst_debug_message_get(message));
    }
    static void OnGLog(const gchar* domain, GLogLevelFlags level, const gchar* message,
                       gpointer self) {
        // GLib's levels are bits, so they are tested with a mask. The domain is null for code that
        // sets none.
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_ERROR))
            static_cast<LogCollector*>(self)->Add(std::string(domain ? domain : "") + ": " +
                                                  message);
        g_log_default_handler(domain, level, message, nullptr);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// --- Fixture ----------------------------------------------------------------------------------

template <class I>
ComPtr<I> Create(REFCLSID clsid, REFIID iid) {
    ComPtr<I> object;
    // A failure is recorded but does not end the test, since ASSERT cannot be used in a function
    // that returns a value. Callers test the pointer.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.putVoid()), S_OK);
    return object;
}

// The HRESULT is dropped: an interface the object lacks shows as an empty pointer. The object
// itself must not be null.
template <class I>
ComPtr<I> Query(IUnknown* object, REFIID iid) {
    ComPtr<I> result;
    object->QueryInterface(iid, result.putVoid());
    return result;
}

// Release returns the count that is left, so the pair reads it without changing it: with one
// holder it goes 1, 2, 1 and returns 1.
inline ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Runs on whichever thread lets the object go, hence the atomic flag, which must outlive the
// object.
inline void WeakNotify(gpointer finalized, GObject*) {
    *static_cast<std::atomic<bool>*>(finalized) = true;
}

using colours::IsBlack;
using colours::IsRed;

// SetUp builds an empty graph; a test then usually takes a filter from FirstCamera, passes it to
// Render and calls Embed. TearDown releases everything and fails the test if an object, the
// pipeline or an unexpected warning is left behind.
class GraphFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        LogCollector::Instance().Take();
        graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        builder =
            Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        grabberFilter = Create<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        ASSERT_TRUE(graph && builder && grabberFilter);
        grabber = Query<ISampleGrabber>(grabberFilter.get(), IID_ISampleGrabber);
        control = Query<IMediaControl>(graph.get(), IID_IMediaControl);
        window = Query<IVideoWindow>(graph.get(), IID_IVideoWindow);
        ASSERT_TRUE(grabber && control && window);
        ASSERT_EQ(builder->SetFiltergraph(graph.get()), S_OK);
        // The pipeline and everything in it must be finalized once the graph goes.
        auto internals = Query<IGstGraph>(graph.get(), IID_IGstGraph);
        ASSERT_TRUE(internals);
        // A weak reference reports the pipeline's end without keeping it alive. The internals
        // pointer goes at the end of SetUp, so it does not hold the graph either.
        g_object_weak_ref(G_OBJECT(internals->Pipeline()), &WeakNotify, &pipelineFinalized);
        owner.resize(400, 300);
        owner.show();
        ownerHandle = winhandle::AllocateWindowHandle(&owner);
    }

    void TearDown() override {
        ReleaseAll();
        // A bin may finish a state change on a thread of its own, holding a reference meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pipelineFinalized.load(); }, 5000));
        // Counted only after the wait, when a late state change no longer holds the pipeline. A
        // test that keeps an interface pointer of its own past its body fails here.
        EXPECT_EQ(media::LiveObjectCount(), 0);
        const auto warnings = LogCollector::Instance().Take();
        if (expectCleanLog) {
            EXPECT_THAT(warnings, ::testing::IsEmpty());
        }
    }

    // A test may call this early to check the release itself; the call in TearDown then finds
    // empty pointers and does nothing. The graph is stopped first, while there is still a control
    // to do it.
    void ReleaseAll() {
        if (control) control->StopWhenReady();
        control.reset();
        window.reset();
        grabber.reset();
        grabberFilter.reset();
        source.reset();
        builder.reset();
        graph.reset();
    }

    // Adds capture filter and grabber as the camera does, and renders the preview stream.
    HRESULT Render(ComPtr<IBaseFilter> capture) {
        // Kept as a member because Crossbar starts its search from it.
        source = std::move(capture);
        EXPECT_EQ(graph->AddFilter(source.get(), u"Caputre Filter"), S_OK);
        EXPECT_EQ(graph->AddFilter(grabberFilter.get(), u"Sample Grabber"), S_OK);
        // Only the major type and subtype are asked for; size and format block stay zero, for the
        // connection to settle. It is set before RenderStream, which makes that connection.
        AM_MEDIA_TYPE rgb{};
        rgb.majortype = MEDIATYPE_Video;
        rgb.subtype = MEDIASUBTYPE_RGB24;
        EXPECT_EQ(grabber->SetMediaType(&rgb), S_OK);
        // The grabber goes in as the intermediate filter, and the null sink asks for the default
        // renderer. The result is returned unchecked, so that a test can expect a failure.
        return builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, source.get(),
                                     grabberFilter.get(), nullptr);
    }

    // Puts the video window into the owner at 349 x 219 and shows it.
    void Embed() {
        // A failed ASSERT leaves only Embed, not the calling test. Visibility comes last, so the
        // window first appears in its place, covering x 0 to 348 and y 0 to 218 of the owner.
        ASSERT_EQ(window->put_WindowStyle(WS_CHILD | WS_CLIPCHILDREN), S_OK);
        ASSERT_EQ(window->put_Owner(static_cast<OAHWND>(ownerHandle)), S_OK);
        ASSERT_EQ(window->SetWindowPosition(0, 0, 349, 219), S_OK);
        ASSERT_EQ(window->put_Visible(OATRUE), S_OK);
    }

    // The rendered source's crossbar as the camera object finds it, with its number of inputs.
    ComPtr<IAMCrossbar> Crossbar(LONG* inputs) {
        ComPtr<IAMCrossbar> crossbar;
        EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.get(),
                                         IID_IAMCrossbar, crossbar.putVoid()),
                  S_OK);
        LONG outputs = 0;
        *inputs = 0;
        // Without a crossbar the caller gets an empty pointer and 0 inputs, besides the recorded
        // failure.
        if (crossbar) {
            EXPECT_EQ(crossbar->get_PinCounts(&outputs, inputs), S_OK);
        }
        return crossbar;
    }

    QWidget* Video() { return owner.findChild<QWidget*>("VideoWindow"); }
    unsigned long long FramesPainted() {
        // A missing window and a window without the property both give 0.
        return Video() ? Video()->property("framesPainted").toULongLong() : 0;
    }
    // Needs the video window to exist. At 349 x 219 and a scale of 1 it reads pixel (174, 109).
    QColor CentreOfVideo() {
        const QImage shot = Video()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IMediaControl> control;
    ComPtr<IVideoWindow> window;
    ComPtr<IBaseFilter> source;
    QWidget owner;
    HWND ownerHandle = 0;
    // WeakNotify writes here, so TearDown waits for it before the fixture is destroyed.
    std::atomic<bool> pipelineFinalized{false};
    // A test that provokes warnings on purpose sets this to false.
    bool expectCleanLog = true;
};

// --- The camera's steps before rendering ----------------------------------------------------

// A text property of a listed device (FriendlyName, DevicePath ...), as UTF-8; empty when it
// has none.
inline std::string PropertyOf(IMoniker* moniker, const char16_t* name) {
    ComPtr<IPropertyBag> bag;
    if (moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()) != S_OK)
        return {};
    VARIANT value;
    // Makes VariantClear below valid even when Read fails and leaves the value untouched.
    VariantInit(&value);
    std::string text;
    if (bag->Read(name, &value, nullptr) == S_OK && value.vt == VT_BSTR) {
        // Room for 255 bytes of UTF-8. The length is passed explicitly, so the count returned
        // includes no terminator.
        char buffer[256] = {};
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.bstrVal,
                                              static_cast<int>(SysStringLen(value.bstrVal)), buffer,
                                              sizeof buffer - 1, nullptr, nullptr);
        text.assign(buffer, static_cast<size_t>(bytes));
    }
    VariantClear(&value);
    return text;
}

// The capture filter of the first video input device, as the camera finds it, with the virtual
// cameras testCamera describes (none when null).
inline ComPtr<IBaseFilter> FirstCamera(const char* testCamera) {
    // The variable belongs to the whole process and outlasts the call, so null has to remove what
    // an earlier test set. It is set before the devices are enumerated.
    if (testCamera)
        setenv("CCDVIEW_TEST_CAMERA", testCamera, 1);
    else
        unsetenv("CCDVIEW_TEST_CAMERA");
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> device;
    ComPtr<IBaseFilter> filter;
    // Compared with S_OK and not just tested for failure: an empty category gives S_FALSE, a
    // success code, and no enumerator to call Next on.
    if (!devices ||
        devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.put(), 0) != S_OK ||
        monikers->Next(1, device.put(), nullptr) != S_OK)
        return filter;
    device->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid());
    return filter;
}

// Sets the capability of exactly that size; false when the device offers none.
inline bool ChooseSize(IBaseFilter* filter, int width, int height) {
    ComPtr<IPin> pin;
    if (filter->FindPin(u"0", pin.put()) != S_OK) return false;
    auto config = Query<IAMStreamConfig>(pin.get(), IID_IAMStreamConfig);
    int count = 0, size = 0;
    if (!config || config->GetNumberOfCapabilities(&count, &size) != S_OK) return false;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        BYTE caps[128] = {};
        if (config->GetStreamCaps(i, &type, caps) != S_OK) continue;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        // The format type is checked first, as the block is a VIDEOINFOHEADER only then. The
        // result is kept in a variable because the type is freed before it is used.
        const bool match = IsEqualGUID(type->formattype, FORMAT_VideoInfo) &&
                           info->bmiHeader.biWidth == width && info->bmiHeader.biHeight == height;
        if (match) {
            EXPECT_EQ(config->SetFormat(type), S_OK);
        }
        // Each type handed out by GetStreamCaps is the caller's to free, matching or not.
        DeleteMediaType(type);
        if (match) return true;
    }
    return false;
}

inline SIZE ConnectedSize(ISampleGrabber* grabber) {
    AM_MEDIA_TYPE type{};
    // A size of 0 x 0 means the grabber is not connected.
    if (grabber->GetConnectedMediaType(&type) != S_OK) return {0, 0};
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const SIZE size{info->bmiHeader.biWidth, info->bmiHeader.biHeight};
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    // The size was copied out before this, which frees the format block that info points into. The
    // struct itself is on the stack, so DeleteMediaType would be wrong here.
    FreeMediaType(type);
    return size;
}

// The tests' main: a QApplication on Qt's offscreen platform unless one is chosen, the GStreamer
// classes registered, warnings collected.
inline int RunGraphTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Has to precede the QApplication, which picks its platform when constructed.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    media::RegisterGStreamerClasses();
    // Changing the environment while another thread reads it is undefined behaviour, and
    // FirstCamera does so with setenv and unsetenv.
    media::WaitForPluginPreload();  // the tests change the environment
    LogCollector::Instance().Install();
    return RUN_ALL_TESTS();
}

}  // namespace graphtest
