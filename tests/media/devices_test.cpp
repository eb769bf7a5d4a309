// The device layer with real GStreamer and virtual test cameras: listing, properties, stream
// configuration, source elements, crossbar routing, failures, and that every object is given back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/ConnectorType.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/LiveObjects.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/listing/DeviceEnumerator.h"
#include "capture/media/gst/listing/DeviceList.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "com/Utf.h"

namespace media::gst {
namespace {

// A new source element of a capture filter that is expected to give one; the reason is not asked.
template <class Source>
media::gst::GstElementRef NewSourceElement(Source* source) {
    // CreateSourceElement wants somewhere to write its reason; callers here test the returned
    // element for null instead.
    std::string reason;
    return source->CreateSourceElement(reason);
}

using com::ComPtr;

constexpr GstClockTime kWait = 10 * GST_SECOND;  // generous: only a broken stream takes this long

// One decoded frame's caps and bytes.
struct Frame {
    // GStreamer's name for the pixel layout, such as "YUY2", or "RGB" after the converter.
    std::string format;
    int width = 0;
    int height = 0;
    // An own copy, because the buffer's memory may be read only while it is mapped.
    std::vector<guint8> bytes;
};

// A source element running into an appsink, optionally through a converter to RGB.
class Stream {
  public:
    // The pipeline takes its own reference on source.
    Stream(GstElementRef source, bool toRgb)
        : pipeline_(AdoptElement(gst_pipeline_new(nullptr))),
          sink_(gst_element_factory_make("appsink", nullptr)) {
        // Elements go into the pipeline before they are linked, since GStreamer links elements
        // that share a parent. Adding also takes over the floating reference of the new sink.
        gst_bin_add_many(GST_BIN(pipeline_.get()), source.get(), sink_, nullptr);
        if (toRgb) {
            GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
            GstElement* rgb = gst_element_factory_make("capsfilter", nullptr);
            // Fixes the byte order to R, G, B, which StrongChannel relies on, and leaves size and
            // rate as the source gives them.
            const GstCapsRef caps(gst_caps_from_string("video/x-raw,format=RGB"));
            g_object_set(rgb, "caps", caps.get(), nullptr);
            gst_bin_add_many(GST_BIN(pipeline_.get()), convert, rgb, nullptr);
            gst_element_link_many(source.get(), convert, rgb, sink_, nullptr);
        } else {
            gst_element_link(source.get(), sink_);
        }
        // Compared with FAILURE alone: ASYNC and NO_PREROLL are normal answers while a pipeline
        // starts or when its source is live.
        started_ =
            gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    // An element must be in the NULL state before its last reference goes. The destructor body
    // runs before pipeline_ is released, and the change also stops the streaming threads.
    ~Stream() { gst_element_set_state(pipeline_.get(), GST_STATE_NULL); }
    // A copy would share the pipeline, and the first of the two to be destroyed would stop it for
    // the other.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The next frame, or nothing when none came.
    std::optional<Frame> Next() {
        // A pipeline that failed to start has nothing to deliver, so the long wait is skipped.
        if (!started_) return std::nullopt;
        const GstSampleRef sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), kWait));
        // Null means the wait ran out or the stream ended; both count as no frame.
        if (sample == nullptr) return std::nullopt;
        // The structure is borrowed from the sample's caps and stays valid as long as sample does,
        // which is to the end of this function.
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
        Frame frame;
        // Callers must stream raw video: image/jpeg caps need not carry a format, and a
        // std::string can't be assigned from null.
        frame.format = gst_structure_get_string(s, "format");
        gst_structure_get_int(s, "width", &frame.width);
        gst_structure_get_int(s, "height", &frame.height);
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ);
        frame.bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
        return frame;
    }

  private:
    GstElementRef pipeline_;
    GstElement* sink_;  // borrowed: the pipeline holds it
    bool started_ = false;
};

// The Stream is a temporary, so the pipeline is stopped and released before this returns. With the
// source moved in, nothing here keeps the element alive afterwards.
std::optional<Frame> PullFrame(GstElementRef source, bool toRgb) {
    return Stream(std::move(source), toRgb).Next();
}

// The channel (0 red, 1 green, 2 blue) that dominates the centre of an RGB frame, or -1.
int StrongChannel(const Frame& frame) {
    // GStreamer pads RGB rows to a multiple of four bytes: 64 pixels take 192 bytes as they are,
    // while 349 pixels take 1047 and are padded to 1048.
    const size_t stride = size_t((frame.width * 3 + 3) & ~3);
    // For a 64x48 frame this is 24 * 192 + 32 * 3 = 4704, the first byte of the middle pixel.
    const size_t centre = size_t(frame.height / 2) * stride + size_t(frame.width / 2) * 3;
    if (frame.bytes.size() < centre + 3) return -1;
    for (int channel = 0; channel < 3; ++channel) {
        bool strong = true;
        for (int other = 0; other < 3; ++other) {
            // The limits leave room for the rounding of colour conversion. Requiring the other two
            // channels to be dark keeps white, where all three are high, from counting as red.
            const int value = frame.bytes[centre + size_t(other)];
            strong = strong && (other == channel ? value > 200 : value < 60);
        }
        if (strong) return channel;
    }
    return -1;
}

// Returns an empty string both for an empty property and for one that can't be read; a test that
// must tell them apart passes status.
std::string ReadProperty(IMoniker* moniker, const char16_t* name, HRESULT* status = nullptr) {
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.putVoid()), S_OK);
    VARIANT value;
    // Makes the VARIANT valid to clear even when Read fails and writes nothing.
    VariantInit(&value);
    const HRESULT hr = bag->Read(name, &value, nullptr);
    if (status != nullptr) *status = hr;
    std::string text;
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(value.vt, VT_BSTR);
        // The length comes from the BSTR itself, not from a terminator, and is 0 for a null BSTR.
        text = com::Utf16ToUtf8(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
    }
    // Frees the string handed out by Read, so it has to follow the conversion above.
    VariantClear(&value);
    return text;
}

class DevicesTest : public testing::Test {
  protected:
    // Measured per test, not assumed to be zero, so objects alive before a test aren't blamed on
    // it.
    void SetUp() override { liveAtStart_ = LiveObjectCount(); }
    void TearDown() override {
        // Runs after the test body's locals are gone, so references held there are already given
        // back when the count is compared. Unsetting the variable keeps one test's cameras out of
        // the next.
        unsetenv(kTestCameraVariable);
        EXPECT_EQ(LiveObjectCount(), liveAtStart_) << "a COM object of the device layer was kept";
    }

    static ComPtr<ICreateDevEnum> DeviceEnum() {
        ComPtr<ICreateDevEnum> devEnum;
        EXPECT_EQ(CreateSystemDeviceEnum({}, IID_ICreateDevEnum, devEnum.putVoid()), S_OK);
        return devEnum;
    }

    // Every device listed with the variable set to value, in order.
    static std::vector<ComPtr<IMoniker>> List(const char* value) {
        // The variable is set before the enumerator is created, as that is when it is read; the
        // last argument makes setenv replace an earlier value.
        setenv(kTestCameraVariable, value, 1);
        std::vector<ComPtr<IMoniker>> monikers;
        ComPtr<IEnumMoniker> devices;
        // S_FALSE, the answer for an empty category, is a success code too, so the comparison is
        // with S_OK and not through SUCCEEDED.
        if (DeviceEnum()->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.put(), 0) !=
            S_OK)
            return monikers;
        IMoniker* moniker = nullptr;
        // Next hands over a reference with each moniker; adopt takes it without adding another,
        // which would show up as a kept object in TearDown.
        while (devices->Next(1, &moniker, nullptr) == S_OK)
            monikers.push_back(ComPtr<IMoniker>::adopt(moniker));
        return monikers;
    }

    // The capture filter of the first device listed with the variable set to value.
    static ComPtr<IBaseFilter> FirstFilter(const char* value) {
        // Virtual cameras are listed ahead of real ones, so element 0 is the camera described by
        // value, provided that value is well formed.
        auto monikers = List(value);
        ComPtr<IBaseFilter> filter;
        // An empty pointer tells the caller that nothing was listed, so tests assert on the filter
        // before using it.
        if (monikers.empty()) return filter;
        EXPECT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid()),
                  S_OK);
        return filter;
    }

    // Goes through the pin, where stream configuration lives, not through the filter. The result
    // may be null after a failed expectation, and it outlives the local pin reference.
    static ComPtr<IAMStreamConfig> StreamConfig(IBaseFilter* filter) {
        ComPtr<IPin> pin;
        EXPECT_EQ(filter->FindPin(u"0", pin.put()), S_OK);
        ComPtr<IAMStreamConfig> config;
        if (pin) {
            EXPECT_EQ(pin->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
        }
        return config;
    }

    static ComPtr<ISourceElement> Source(IBaseFilter* filter) {
        ComPtr<ISourceElement> source;
        EXPECT_EQ(filter->QueryInterface(IID_ISourceElement, source.putVoid()), S_OK);
        return source;
    }

    // Counted on the machine at hand, so that list lengths can be given as the virtual cameras
    // plus this number and the tests also hold where cameras are plugged in.
    static size_t RealDeviceCount() { return ListRealCameras().size(); }

  private:
    int liveAtStart_ = 0;
};

TEST_F(DevicesTest, VirtualCamerasAreListedFirstWithTheirProperties) {
    // The second name checks the way from UTF-8 through a UTF-16 BSTR and back with characters
    // outside ASCII; the third camera, "1", shows the default name.
    const auto monikers = List("name=First,description=Bench left;name=카메라 둘;1");
    ASSERT_EQ(monikers.size(), 3 + RealDeviceCount());

    EXPECT_EQ(ReadProperty(monikers[0].get(), u"FriendlyName"), "First");
    EXPECT_EQ(ReadProperty(monikers[0].get(), u"Description"), "Bench left");
    EXPECT_EQ(ReadProperty(monikers[1].get(), u"FriendlyName"), "카메라 둘");
    EXPECT_EQ(ReadProperty(monikers[2].get(), u"FriendlyName"), "Test Camera");
    for (int i : {1, 2}) {
        HRESULT status = S_OK;
        // The text is dropped: what counts is the failing status, which separates a missing
        // description from an empty one.
        ReadProperty(monikers[size_t(i)].get(), u"Description", &status);
        EXPECT_TRUE(FAILED(status)) << "a camera without a description has none: " << i;
    }
    std::vector<std::string> paths;
    // Runs over real devices as well, since paths must be distinct across the whole list.
    for (const auto& moniker : monikers) {
        paths.push_back(ReadProperty(moniker.get(), u"DevicePath"));
        EXPECT_FALSE(paths.back().empty());
        EXPECT_FALSE(ReadProperty(moniker.get(), u"FriendlyName").empty());
    }
    // std::unique finds equal neighbours only, so the paths are sorted first.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end()) << "device paths repeat";

    HRESULT status = S_OK;
    ReadProperty(monikers[0].get(), u"Colour", &status);
    EXPECT_TRUE(FAILED(status));
}

TEST_F(DevicesTest, TheVariableIsReadAtEachEnumeration) {
    // One ICreateDevEnum serves both calls below, so the variable must be read when an enumerator
    // is created and not when this object is.
    auto devEnum = DeviceEnum();
    auto names = [&](const char* value) {
        setenv(kTestCameraVariable, value, 1);
        ComPtr<IEnumMoniker> devices;
        std::vector<std::string> found;
        EXPECT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.put(), 0),
                  S_OK);
        IMoniker* moniker = nullptr;
        // Tests devices too, because a failed EXPECT above doesn't leave the lambda.
        while (devices && devices->Next(1, &moniker, nullptr) == S_OK) {
            found.push_back(ReadProperty(moniker, u"FriendlyName"));
            moniker->Release();
        }
        // Cuts off the real devices, which come after the virtual ones.
        found.resize(found.size() - RealDeviceCount());
        return found;
    };
    EXPECT_EQ(names("name=A"), std::vector<std::string>{"A"});
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(names("name=B;name=C"), (std::vector<std::string>{"B", "C"}));
}

TEST_F(DevicesTest, AnEmptyCategoryGivesSFalseAndNoEnumerator) {
    setenv(kTestCameraVariable, "1", 1);
    auto devEnum = DeviceEnum();
    IEnumMoniker* devices = reinterpret_cast<IEnumMoniker*>(&devEnum);  // must be overwritten
    // A category other than video input stays empty even though a virtual camera is configured.
    EXPECT_EQ(devEnum->CreateClassEnumerator(CLSID_SampleGrabber, &devices, 0), S_FALSE);
    EXPECT_EQ(devices, nullptr);
    EXPECT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, nullptr, 0),
              E_POINTER);

    // What follows needs a machine without cameras. GTEST_SKIP returns from the test here, after
    // the checks above have run.
    if (RealDeviceCount() != 0) GTEST_SKIP() << "this machine has capture devices";
    unsetenv(kTestCameraVariable);
    // Made non-null again, since the earlier call cleared it; otherwise the null check below would
    // prove nothing.
    devices = reinterpret_cast<IEnumMoniker*>(&devEnum);
    EXPECT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &devices, 0), S_FALSE);
    EXPECT_EQ(devices, nullptr);
}

TEST_F(DevicesTest, NextHandsOutWhatRemainsAndSaysWhenItRanOut) {
    setenv(kTestCameraVariable, "name=A;name=B;name=C", 1);
    const ULONG total = ULONG(3 + RealDeviceCount());
    ComPtr<IEnumMoniker> devices;
    ASSERT_EQ(DeviceEnum()->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.put(), 0),
              S_OK);

    // Two spare slots: the second call writes from index 2 and asks for total items, so its range
    // ends exactly at total + 2, and got[total] shows whether it wrote too far.
    std::vector<IMoniker*> got(total + 2, nullptr);
    ULONG fetched = 99;
    EXPECT_EQ(devices->Next(2, got.data(), &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ReadProperty(got[1], u"FriendlyName"), "B");

    // Asks for more than is left. With no real camera, total is 3, two are gone, and the call
    // gives one moniker, fetched = 1 and S_FALSE: a partial result is still handed out.
    EXPECT_EQ(devices->Next(total, got.data() + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, total - 2);
    EXPECT_EQ(ReadProperty(got[2], u"FriendlyName"), "C");
    EXPECT_EQ(got[total], nullptr) << "nothing written past what was handed out";

    IMoniker* none = nullptr;
    // Past the end, the count is set to 0 and not left at its earlier value.
    EXPECT_EQ(devices->Next(1, &none, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(none, nullptr);
    // The array holds raw pointers that own their references, so each is released by hand.
    for (ULONG i = 0; i < total; ++i) got[i]->Release();
}

TEST_F(DevicesTest, CapabilitiesAreExactlyTheVirtualSizesInOrder) {
    // Two even widths and one odd one, so both the YUY2 and the RGB24 layouts are checked.
    const auto filter = FirstFilter("sizes=320x240+160x120+349x219,fps=25");
    ASSERT_TRUE(filter);
    const auto config = StreamConfig(filter.get());
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // Callers size the record for GetStreamCaps by this number; the 128 bytes used below have to
    // hold it.
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    ASSERT_EQ(count, 3);

    const SIZE sizes[] = {{320, 240}, {160, 120}, {349, 219}};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* type = nullptr;
        BYTE record[128] = {};
        ASSERT_EQ(config->GetStreamCaps(i, &type, record), S_OK);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->majortype, MEDIATYPE_Video);
        // Odd widths come as 24-bit RGB: YUY2 holds colour per pair of pixels.
        const bool even = sizes[i].cx % 2 == 0;
        EXPECT_EQ(type->subtype, even ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24);
        EXPECT_EQ(type->formattype, FORMAT_VideoInfo);
        EXPECT_EQ(type->pUnk, nullptr);
        // A VIDEOINFOHEADER: two rectangles of 16 bytes, 4 + 4 + 8 for bit rate, error rate and
        // frame time, and a 40-byte bitmap header.
        ASSERT_EQ(type->cbFormat, 88u);
        ASSERT_NE(type->pbFormat, nullptr);
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        EXPECT_EQ(vih->bmiHeader.biSize, 40u);
        EXPECT_EQ(vih->bmiHeader.biWidth, sizes[i].cx);
        EXPECT_EQ(vih->bmiHeader.biHeight, sizes[i].cy);
        EXPECT_EQ(vih->bmiHeader.biBitCount, even ? 16 : 24);
        EXPECT_EQ(vih->bmiHeader.biCompression, even ? 0x32595559u : 0u);  // 'YUY2' or BI_RGB
        EXPECT_EQ(vih->bmiHeader.biPlanes, 1);
        // A lower bound, since rows may be padded: 349x219 in RGB24 needs 229293 bytes, or 229512
        // with rows rounded up to 1048.
        EXPECT_GE(vih->bmiHeader.biSizeImage, DWORD(sizes[i].cx * sizes[i].cy * (even ? 2 : 3)));
        // Frame times count units of 100 ns: 10,000,000 / 25 = 400000.
        EXPECT_EQ(vih->AvgTimePerFrame, 400000);
        VIDEO_STREAM_CONFIG_CAPS caps;  // packed: copied out, not read in place
        std::memcpy(&caps, record, sizeof(caps));
        EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
        EXPECT_EQ(caps.MaxOutputSize.cx, sizes[i].cx);
        EXPECT_EQ(caps.MaxOutputSize.cy, sizes[i].cy);
        // Copied to a local first, because EXPECT_EQ takes its arguments by reference and a packed
        // field can't be bound to one.
        const LONGLONG interval = caps.MinFrameInterval;
        EXPECT_EQ(interval, 400000);
        // The caller owns the type and its format block; vih points into that block and ends with
        // it.
        DeleteMediaType(type);
    }

    // Starts as some non-null address, so the check after the failed call shows that the pointer
    // was cleared.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(&count);
    BYTE record[128];
    // With three capabilities the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_TRUE(FAILED(config->GetStreamCaps(3, &type, record)));
    EXPECT_EQ(type, nullptr);
    EXPECT_TRUE(FAILED(config->GetStreamCaps(-1, &type, record)));
    EXPECT_EQ(config->GetStreamCaps(0, nullptr, record), E_POINTER);
}

// format=: each size in that pixel format, but for sides the format cannot hold colour for; the
// source's caps say the same.
TEST_F(DevicesTest, TheFormatOptionGivesEachSizeInThatFormat) {
    struct Case {
        const char* camera;
        // One per size, in the order of sizes=.
        std::vector<GUID> subtypes;
        const char* caps;  // of the first size
    };
    // NV12 shares colour between 2x2 pixels, so an odd height (320x239) falls back to RGB24 just
    // as an odd width does. YUY2 shares it between two pixels of a row. MJPG keeps its format even
    // at 349x219.
    const Case cases[] = {
        {"format=MJPG,sizes=320x240+349x219",
         {MEDIASUBTYPE_MJPG, MEDIASUBTYPE_MJPG},
         "image/jpeg, width=(int)320, height=(int)240, framerate=(fraction)30/1"},
        {"format=NV12,sizes=320x240+320x239+349x219",
         {MEDIASUBTYPE_NV12, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB24},
         "video/x-raw, width=(int)320, height=(int)240, format=(string)NV12, "
         "framerate=(fraction)30/1"},
        {"format=YUY2,sizes=320x240+349x219",
         {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24},
         "video/x-raw, width=(int)320, height=(int)240, format=(string)YUY2, "
         "framerate=(fraction)30/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        const auto filter = FirstFilter(c.camera);
        ASSERT_TRUE(filter);
        const auto config = StreamConfig(filter.get());
        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        ASSERT_EQ(size_t(count), c.subtypes.size());
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            BYTE record[128];
            ASSERT_EQ(config->GetStreamCaps(i, &type, record), S_OK);
            EXPECT_EQ(type->subtype, c.subtypes[size_t(i)]) << "capability " << i;
            DeleteMediaType(type);
        }
        // No SetFormat came before, so these are the caps of the first size, at the default 30
        // frames per second.
        const GstCapsRef caps = Source(filter.get())->SourceCaps();
        ASSERT_NE(caps, nullptr);
        const GCharRef text(gst_caps_to_string(caps.get()));
        // Compared as text, so the order of the fields matters as well as their values.
        EXPECT_STREQ(text.get(), c.caps);
    }
}

TEST_F(DevicesTest, OnlyPinZeroExists) {
    const auto filter = FirstFilter("1");
    ASSERT_TRUE(filter);
    // Points at itself merely to be non-null, so the check after the failed lookup proves that
    // FindPin cleared it.
    IPin* pin = reinterpret_cast<IPin*>(&pin);
    EXPECT_EQ(filter->FindPin(u"1", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    // An empty name isn't taken as a request for the first pin.
    EXPECT_EQ(filter->FindPin(u"", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(filter->FindPin(u"0", nullptr), E_POINTER);
    ASSERT_EQ(filter->FindPin(u"0", &pin), S_OK);
    pin->Release();
}

TEST_F(DevicesTest, TheSourceProducesTheFormatSet) {
    const auto filter = FirstFilter("name=Sized,sizes=320x240+176x144+349x219");
    ASSERT_TRUE(filter);
    const auto config = StreamConfig(filter.get());
    const auto source = Source(filter.get());
    ASSERT_TRUE(config && source);
    EXPECT_EQ(source->DeviceName(), "Sized");

    // Makes a new element, pulls one frame from it and checks that the element is gone once its
    // pipeline is.
    auto produced = [&] {
        GstElementRef element = NewSourceElement(source.get());
        EXPECT_NE(element, nullptr);
        gpointer watch = element.get();
        // GLib sets watch to null when the element is destroyed, without keeping it alive.
        g_object_add_weak_pointer(G_OBJECT(element.get()), &watch);
        // Moving the element in gives up this lambda's reference; holding on to it would make the
        // check below fail.
        auto frame = PullFrame(std::move(element), false);
        EXPECT_EQ(watch, nullptr) << "the source element outlived its pipeline";
        // If the element did survive, GLib would later write to watch, a local that no longer
        // exists by then, so it is unregistered.
        if (watch != nullptr) g_object_remove_weak_pointer(G_OBJECT(watch), &watch);
        return frame;
    };
    // An ASSERT in here leaves just this lambda; the test itself goes on.
    auto expectCaps = [&](int width, int height) {
        const GstCapsRef caps = source->SourceCaps();
        ASSERT_NE(caps, nullptr);
        const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
        int w = 0, h = 0;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        // MEDIASUBTYPE_RGB24 stores blue first, which GStreamer calls BGR.
        EXPECT_STREQ(gst_structure_get_string(s, "format"), width % 2 == 0 ? "YUY2" : "BGR");
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(width, height));
    };

    // Before SetFormat: the first capability.
    auto frame = produced();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, "YUY2");
    EXPECT_EQ(std::make_pair(frame->width, frame->height), std::make_pair(320, 240));
    expectCaps(320, 240);

    // Index 1 comes last on purpose: the refused formats below have to leave 176x144 in place, and
    // the final expectCaps checks that.
    for (int index : {2, 1}) {
        AM_MEDIA_TYPE* type = nullptr;
        BYTE record[128];
        ASSERT_EQ(config->GetStreamCaps(index, &type, record), S_OK);
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        // Copied out before DeleteMediaType frees the block that vih points into.
        const int width = vih->bmiHeader.biWidth, height = vih->bmiHeader.biHeight;
        EXPECT_EQ(config->SetFormat(type), S_OK);
        DeleteMediaType(type);
        frame = produced();
        ASSERT_TRUE(frame);
        EXPECT_EQ(std::make_pair(frame->width, frame->height), std::make_pair(width, height));
        expectCaps(width, height);
    }

    // A size the device does not offer is refused and the format stays.
    AM_MEDIA_TYPE* type = nullptr;
    BYTE record[128];
    ASSERT_EQ(config->GetStreamCaps(0, &type, record), S_OK);
    // Changes one field of a valid type, so the width alone is the reason for the refusal.
    reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth = 321;
    EXPECT_EQ(config->SetFormat(type), VFW_E_INVALIDMEDIATYPE);
    type->subtype = MEDIASUBTYPE_MJPG;
    // Puts back the offered width, so this time the wrong subtype is what gets refused.
    reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biWidth = 320;
    EXPECT_EQ(config->SetFormat(type), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(type);
    EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);
    expectCaps(176, 144);
}

TEST_F(DevicesTest, ACrossbarExistsOnlyWithMoreThanOneInput) {
    // No input and a single input are treated alike: with nothing to switch between, the filter
    // denies the interface and clears the pointer.
    for (const char* value : {"1", "inputs=Composite"}) {
        const auto filter = FirstFilter(value);
        ASSERT_TRUE(filter);
        IAMCrossbar* crossbar = reinterpret_cast<IAMCrossbar*>(&crossbar);
        EXPECT_EQ(filter->QueryInterface(IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar)),
                  E_NOINTERFACE)
            << value;
        EXPECT_EQ(crossbar, nullptr);
    }

    const auto filter = FirstFilter("inputs=Tuner+S-Video+Composite 1+Camera");
    ASSERT_TRUE(filter);
    ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(filter->QueryInterface(IID_IAMCrossbar, crossbar.putVoid()), S_OK);
    LONG outputs = 0, inputs = 0;
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(inputs, 4);

    // The names decide the types. "Camera" names no connector, so it is reported as unknown and
    // not as a sensor.
    const LONG expected[] = {PhysConn_Video_Tuner, PhysConn_Video_SVideo, PhysConn_Video_Composite,
                             kUnknownConnector};
    for (LONG i = 0; i < inputs; ++i) {
        LONG related = 0, type = 0;
        ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type), S_OK);
        EXPECT_EQ(type, expected[i]) << "input " << i;
    }
    LONG related = 0, type = 0;
    ASSERT_EQ(crossbar->get_CrossbarPinInfo(FALSE, 0, &related, &type), S_OK);
    // The single output leads to the video decoder, as on a capture card.
    EXPECT_EQ(type, PhysConn_Video_VideoDecoder);
    // Valid pins are output 0 and inputs 0 to 3; these calls try the first number past each end
    // and a negative one. Route takes the output first, then the input.
    EXPECT_TRUE(FAILED(crossbar->get_CrossbarPinInfo(FALSE, 1, &related, &type)));
    EXPECT_TRUE(FAILED(crossbar->get_CrossbarPinInfo(TRUE, 4, &related, &type)));
    EXPECT_TRUE(FAILED(crossbar->get_CrossbarPinInfo(TRUE, -1, &related, &type)));
    EXPECT_TRUE(FAILED(crossbar->Route(0, 4)));
    EXPECT_TRUE(FAILED(crossbar->Route(1, 0)));

    // The crossbar is the filter itself.
    ComPtr<IBaseFilter> back;
    EXPECT_EQ(crossbar->QueryInterface(IID_IBaseFilter, back.putVoid()), S_OK);
    // The pointers must match: a separate crossbar object would have its own lifetime and could
    // miss the filter's state.
    EXPECT_EQ(back.get(), filter.get());
}

TEST_F(DevicesTest, RouteSelectsTheInputOfTheNextSource) {
    const auto filter = FirstFilter("inputs=A/red+B/blue,sizes=64x48");
    ASSERT_TRUE(filter);
    ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(filter->QueryInterface(IID_IAMCrossbar, crossbar.putVoid()), S_OK);
    const auto source = Source(filter.get());

    constexpr int kRed = 0, kBlue = 2;
    // Begins with input 1, so a source stuck on the first input fails at once, then goes to 0 and
    // back to 1 to show that a route can be changed repeatedly.
    for (const auto& [input, channel] : {std::pair{1, kBlue}, {0, kRed}, {1, kBlue}}) {
        ASSERT_EQ(crossbar->Route(0, input), S_OK);
        // Converted to RGB because StrongChannel reads three bytes per pixel in that order.
        const auto frame = PullFrame(NewSourceElement(source.get()), true);
        ASSERT_TRUE(frame);
        EXPECT_EQ(StrongChannel(*frame), channel) << "input " << input;
    }
}

// The camera object builds the graph first and routes after, before running it; a route also
// reaches a stream already running.
TEST_F(DevicesTest, RouteReachesASourceMadeBeforeIt) {
    const auto filter = FirstFilter("inputs=A/red+B/blue,sizes=64x48");
    ASSERT_TRUE(filter);
    ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(filter->QueryInterface(IID_IAMCrossbar, crossbar.putVoid()), S_OK);
    const auto source = Source(filter.get());
    constexpr int kRed = 0, kBlue = 2;

    // The element exists before the route is set, so the input can't be fixed at creation.
    GstElementRef element = NewSourceElement(source.get());
    ASSERT_EQ(crossbar->Route(0, 1), S_OK);
    Stream stream(std::move(element), true);
    // The very first frame must already be blue; unlike the switch below, no leftover frames are
    // tolerated.
    auto frame = stream.Next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(StrongChannel(*frame), kBlue);

    ASSERT_EQ(crossbar->Route(0, 0), S_OK);
    bool turnedRed = false;
    // Frames made before the switch may still wait in the sink, so some blue ones are let through.
    // At the default 30 frames per second, 100 frames are a little over three seconds.
    for (int i = 0; i < 100 && !turnedRed; ++i) {
        frame = stream.Next();
        ASSERT_TRUE(frame);
        turnedRed = StrongChannel(*frame) == kRed;
    }
    EXPECT_TRUE(turnedRed) << "the running stream kept its input";
}

TEST_F(DevicesTest, FailStartBindsButCannotStream) {
    auto monikers = List("name=Busy,fail=start");
    ASSERT_FALSE(monikers.empty());
    EXPECT_EQ(ReadProperty(monikers[0].get(), u"FriendlyName"), "Busy");
    ComPtr<IBaseFilter> filter;
    // Binding and making the element both succeed; the failure belongs to the start of streaming,
    // as with a device that is in use.
    ASSERT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.putVoid()), S_OK);
    const GstElementRef element = NewSourceElement(Source(filter.get()).get());
    ASSERT_NE(element, nullptr);

    const GstElementRef pipeline = AdoptElement(gst_pipeline_new(nullptr));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), element.get(), sink, nullptr);
    ASSERT_TRUE(gst_element_link(element.get(), sink));
    EXPECT_EQ(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const GstObjectRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    // The state change reports just that it failed; the error message is on the bus. It is fetched
    // before the pipeline goes to NULL, which flushes the bus.
    const GstMessageRef error(gst_bus_timed_pop_filtered(bus.get(), kWait, GST_MESSAGE_ERROR));
    EXPECT_NE(error, nullptr) << "a device that cannot start says so on the bus";
    // Needed even after a failed start: elements that had left NULL must return to it before they
    // are released.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

TEST_F(DevicesTest, FailFramesStopsWithAnErrorAfterThatManyFrames) {
    // JPEG frames too: the failure comes before the encoder, which passes each frame on.
    for (const char* camera :
         {"fail=frames:3,sizes=64x48,fps=60", "format=MJPG,fail=frames:3,sizes=64x48,fps=60"}) {
        SCOPED_TRACE(camera);
        const auto filter = FirstFilter(camera);
        ASSERT_TRUE(filter);
        const GstElementRef element = NewSourceElement(Source(filter.get()).get());
        ASSERT_NE(element, nullptr);

        const GstElementRef pipeline = AdoptElement(gst_pipeline_new(nullptr));
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        gst_bin_add_many(GST_BIN(pipeline.get()), element.get(), sink, nullptr);
        ASSERT_TRUE(gst_element_link(element.get(), sink));
        int frames = 0;
        const GstObjectRef<GstPad> pad(gst_element_get_static_pad(sink, "sink"));
        // The probe counts buffers as they reach the sink. It runs on a streaming thread, hence
        // the atomic increment, and returning OK lets the buffer pass and keeps the probe in
        // place.
        gst_pad_add_probe(
            pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer count) {
                g_atomic_int_inc(static_cast<int*>(count));
                return GST_PAD_PROBE_OK;
            },
            &frames, nullptr);

        ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING),
                  GST_STATE_CHANGE_FAILURE);
        const GstObjectRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
        const GstMessageRef error(gst_bus_timed_pop_filtered(bus.get(), kWait, GST_MESSAGE_ERROR));
        EXPECT_NE(error, nullptr);
        // Stops the streaming threads before the counter is read, so the number is final and no
        // probe call can touch frames after it goes out of scope.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        // Exactly three: the error must neither swallow the third frame nor let a fourth through.
        EXPECT_EQ(g_atomic_int_get(&frames), 3);
    }
}

TEST_F(DevicesTest, AMalformedCameraIsReportedOnceAndLeftOut) {
    testing::internal::CaptureStderr();
    // Lists the same value twice, since the variable is parsed at each enumeration but a malformed
    // camera should be reported once.
    const auto monikers = List("name=Good;name=Bad,fps=abc;name=Also");
    const auto again = List("name=Good;name=Bad,fps=abc;name=Also");
    // Ends the capture before the first ASSERT, which could otherwise leave the test with stderr
    // still redirected.
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(monikers.size(), 2 + RealDeviceCount());
    EXPECT_EQ(ReadProperty(monikers[0].get(), u"FriendlyName"), "Good");
    EXPECT_EQ(ReadProperty(monikers[1].get(), u"FriendlyName"), "Also");
    EXPECT_EQ(again.size(), monikers.size());

    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        // Keeps lines about the variable alone, as GStreamer and its plugins may write to stderr
        // too.
        if (line.find("CCDVIEW_TEST_CAMERA") != std::string::npos) lines.push_back(line);
        // A last line without a newline gives npos; substr above then takes the rest, and the loop
        // ends here.
        at = end == std::string::npos ? err.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_NE(lines[0].find("'fps'"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Has to come before any test makes an element. Each init call removes the options it knows
    // from argv, so both can share one command line.
    gst_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();
    // No GStreamer call may follow this, so it waits until the tests have run and released their
    // objects; the result is kept in a variable for that reason.
    gst_deinit();  // lets GST_TRACERS=leaks report what is left
    return result;
}
