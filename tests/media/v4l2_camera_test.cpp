// The path of the machine's own devices, driven by stand-in GstDevices that carry the property keys
// of the V4L2 and PipeWire providers (this machine need not have a camera).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/LiveObjects.h"
#include "capture/media/gst/VideoFormat.h"
#include "capture/media/gst/filter/CaptureFilter.h"
#include "capture/media/gst/v4l2/RealCamera.h"
#include "com/ComPtr.h"

namespace {

// A new source element of a capture filter that is expected to give one; the reason is not asked.
template <class Source>
media::gst::GstElementRef NewSourceElement(Source* source) {
    std::string reason;
    return source->CreateSourceElement(reason);
}

// A device whose element is a videotestsrc, standing in for v4l2src or pipewiresrc.
struct StandInDevice {
    // The parent instance must come first: GObject casts a pointer to this struct to GstDevice and
    // back.
    GstDevice parent;
};
// The class struct follows the same layout rule, and its name must be the instance's name plus
// "Class", because G_DEFINE_TYPE builds it that way.
struct StandInDeviceClass {
    GstDeviceClass parent_class;
};

// Generates stand_in_device_get_type, which registers the type on first use, and ties in
// stand_in_device_class_init and stand_in_device_init by name, so renaming any one of them alone
// breaks the build.
G_DEFINE_TYPE(StandInDevice, stand_in_device, GST_TYPE_DEVICE)

GstElement* StandInCreateElement(GstDevice*, const gchar* name) {
    return gst_element_factory_make("videotestsrc", name);
}
// Runs once for the type, not per device. It fills the virtual method through which
// gst_device_create_element reaches StandInCreateElement.
void stand_in_device_class_init(StandInDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = StandInCreateElement;
}
// Empty because the struct adds no fields to its parent, but still needed: the code G_DEFINE_TYPE
// generates refers to it.
void stand_in_device_init(StandInDevice*) {}

using media::gst::GstCapsRef;
using media::gst::GstStructureRef;
using DeviceRef = media::gst::GstObjectRef<GstDevice>;

// properties: a GstStructure in text form, e.g. "props, device.path=/dev/video0".
DeviceRef MakeDevice(const char* name, const char* caps, const char* properties) {
    // Both parsers return null on malformed text. The function returns a value, so gtest's ASSERT
    // macros cannot be used here; a bad string is recorded as a failure by the EXPECT lines and
    // the device is made regardless.
    const GstCapsRef c(gst_caps_from_string(caps));
    const GstStructureRef p(gst_structure_from_string(properties, nullptr));
    EXPECT_NE(c, nullptr) << caps;
    EXPECT_NE(p, nullptr) << properties;
    // These properties of GstDevice can be set only at construction, so all go into this one call,
    // whose list must end with a null. The device holds its own reference or copy of the boxed
    // values, so c and p may be freed on return.
    gpointer device = g_object_new(stand_in_device_get_type(), "display-name", name, "device-class",
                                   "Video/Source", "caps", c.get(), "properties", p.get(), nullptr);
    // A new GstDevice carries a floating reference. Sinking it turns that into an ordinary one for
    // the DeviceRef to hold, so the device lives as long as its holders.
    return DeviceRef(GST_DEVICE(gst_object_ref_sink(device)));
}

constexpr const char* kRawCaps = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";

}  // namespace

namespace media::gst {
namespace {

// One device as a provider would describe it, with the expected verdict and path. The field what
// becomes the test's name suffix, so it may hold only letters, digits and underscores and must
// differ from case to case.
struct ProviderCase {
    const char* what;
    const char* caps;
    const char* properties;
    bool capturesVideo;
    const char* devicePath;
};

class Providers : public testing::TestWithParam<ProviderCase> {};

// The verdict and the path are checked apart: a RealCamera is built even for a node that does not
// capture video, and it must still report that node. None of the cases carries device.description,
// hence the empty description at the end.
TEST_P(Providers, OnlyVideoCaptureNodesCountAndTheirNodeIsTheDevicePath) {
    const ProviderCase& c = GetParam();
    const DeviceRef device = MakeDevice("Desk Camera", c.caps, c.properties);
    EXPECT_EQ(RealCamera::CapturesVideo(device.get()), c.capturesVideo);
    RealCamera camera(RefObject(device.get()));
    EXPECT_EQ(camera.Properties().friendlyName, "Desk Camera");
    EXPECT_EQ(camera.Properties().devicePath, c.devicePath);
    EXPECT_FALSE(camera.Properties().description);
}

// The verdict turns on the capability bits: 0x04200001 has the V4L2 video capture bit 0x1,
// 0x04201000 has the multiplanar one 0x1000, and 0x04A00000 has neither. PipeWire gives the same
// mask as hexadecimal text without a prefix. Without a mask, video caps are enough to count, while
// audio caps are not. For the path, api.v4l2.path wins over object.path, as PipeWireCapture shows
// with both present; object.path serves when no V4L2 key is there.
INSTANTIATE_TEST_SUITE_P(
    RealDevices, Providers,
    testing::Values(
        ProviderCase{"V4l2Capture", kRawCaps,
                     "p, device.api=v4l2, device.path=/dev/video4, "
                     "v4l2.device.device_caps=(uint)0x04200001",
                     true, "/dev/video4"},
        ProviderCase{"V4l2Metadata", kRawCaps,
                     "p, device.path=/dev/video5, v4l2.device.device_caps=(uint)0x04A00000", false,
                     "/dev/video5"},
        ProviderCase{"V4l2Multiplanar", kRawCaps,
                     "p, device.path=/dev/video6, v4l2.device.device_caps=(uint)0x04201000", true,
                     "/dev/video6"},
        ProviderCase{"PipeWireCapture", kRawCaps,
                     "p, api.v4l2.path=/dev/video2, api.v4l2.cap.device-caps=(string)04200001, "
                     "object.path=v4l2:/dev/video2",
                     true, "/dev/video2"},
        ProviderCase{"PipeWireMetadata", kRawCaps,
                     "p, api.v4l2.path=/dev/video3, api.v4l2.cap.device-caps=(string)04a00000",
                     false, "/dev/video3"},
        ProviderCase{"NoV4l2Keys", kRawCaps, "p, object.path=libcamera:cam0", true,
                     "libcamera:cam0"},
        ProviderCase{"NoVideoCaps", "audio/x-raw", "p, object.path=x", false, "x"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RealDevices, ADescriptionIsTakenWhereTheProviderGivesOne) {
    // The inner quotes belong to the GstStructure syntax, which needs them around a value with a
    // space. They are not part of the description expected below.
    const DeviceRef device =
        MakeDevice("Cam", kRawCaps, "p, api.v4l2.path=/dev/video0, device.description=\"USB Cam\"");
    RealCamera camera(RefObject(device.get()));
    ASSERT_TRUE(camera.Properties().description);
    EXPECT_EQ(*camera.Properties().description, "USB Cam");
}

// Seven caps structures come down to four formats, in caps order. A list or range of rates gives
// its highest: {15/1,30/1} gives 30 and [1/1,60/1] gives 60. A list of pixel formats gives one
// entry each, so {NV12,GRAY8} makes two, with rate 0 as none is stated. The later YUY2 640 x 480
// at 5/1 neither adds an entry nor changes the 30 of the first.
TEST(RealDevices, FormatsAreTheDiscreteOnesOfTheDeviceCaps) {
    const GstCapsRef caps(gst_caps_from_string(
        "video/x-raw,format=YUY2,width=640,height=480,framerate={15/1,30/1};"
        "image/jpeg,width=1280,height=720,framerate=(fraction)[1/1,60/1];"
        "video/x-raw,format=YUY2,width=[16,4096],height=[16,4096];"  // a range: no capability
        "video/x-raw,format={NV12,GRAY8},width=320,height=240;"
        "video/x-raw,format=YUY2,width=640,height=480,framerate=5/1;"  // seen already
        "video/x-raw,format=P010_10LE,width=320,height=240;"           // no subtype of ours
        "video/x-bayer,format=rggb,width=320,height=240"));
    const auto formats = FormatsOfCaps(caps.get());

    struct Expected {
        GUID subtype;
        int width, height, fps;
    };
    const Expected expected[] = {{MEDIASUBTYPE_YUY2, 640, 480, 30},
                                 {MEDIASUBTYPE_MJPG, 1280, 720, 60},
                                 {MEDIASUBTYPE_NV12, 320, 240, 0},
                                 {MEDIASUBTYPE_GREY, 320, 240, 0}};
    // Fatal on a mismatch, since the loop below indexes expected by the positions of formats.
    ASSERT_EQ(formats.size(), std::size(expected));
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(formats[i].subtype, expected[i].subtype);
        EXPECT_EQ(formats[i].width, expected[i].width);
        EXPECT_EQ(formats[i].height, expected[i].height);
        EXPECT_EQ(formats[i].fpsNumerator, expected[i].fps);
    }
}

// Builds a media type from a format and reads it back. The compression values are FOURCCs stored
// little-endian: 0x32595559 is the bytes 59 55 59 32, "YUY2", and 0x30303859 is "Y800", used for
// grey. RGB24 has 0, the plain uncompressed value. Only MJPG has no fixed sample size, as its
// frames vary in length.
TEST(RealDevices, MediaTypesOfEachSubtype) {
    struct Case {
        GUID subtype;
        int bitCount;
        DWORD compression;
        bool fixedSize;
    };
    const Case cases[] = {
        {MEDIASUBTYPE_YUY2, 16, 0x32595559u, true}, {MEDIASUBTYPE_MJPG, 24, 0x47504A4Du, false},
        {MEDIASUBTYPE_NV12, 12, 0x3231564Eu, true}, {MEDIASUBTYPE_RGB24, 24, 0, true},
        {MEDIASUBTYPE_GREY, 8, 0x30303859u, true},
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE* type = NewMediaType({c.subtype, 640, 480, 30, 1});
        ASSERT_NE(type, nullptr);
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        EXPECT_EQ(type->subtype, c.subtype);
        EXPECT_EQ(vih->bmiHeader.biBitCount, c.bitCount);
        EXPECT_EQ(vih->bmiHeader.biCompression, c.compression);
        EXPECT_EQ(type->lSampleSize != 0, c.fixedSize);
        // The frame time is in units of 100 ns: 10000000 / 30 is 333333 once the fraction is
        // dropped.
        EXPECT_EQ(vih->AvgTimePerFrame, 333333);
        const auto back = FormatOfMediaType(*type);
        ASSERT_TRUE(back);
        // The rate of 0 is not the 30 the type was made with: what has to survive the round trip
        // here is the subtype and the size.
        EXPECT_TRUE(SameShape(*back, {c.subtype, 640, 480, 0, 1}));
        // Frees the format block that vih points into as well as the type, so it must come after
        // the last use of either.
        DeleteMediaType(type);
    }
}

// A camera lost and a device added since: only the same camera is taken back (the same name, and
// the same serial number where both have one, else the same bus path), never whatever took its
// node or its port.
struct ReturnCase {
    // As in ProviderCase, this becomes the test's name suffix.
    const char* what;
    const char* addedName;
    // Must be a whole structure text beginning with a name ("p, ..."), because the test appends
    // the capability mask to it.
    const char* addedProperties;
    bool adopted;
};

class Returning : public testing::TestWithParam<ReturnCase> {};

TEST_P(Returning, OnlyTheSameCameraIsTakenBack) {
    const ReturnCase& c = GetParam();
    constexpr const char* kCaptureCaps = "v4l2.device.device_caps=(uint)0x04200001";
    // The joined string is a temporary that lives until the full expression ends, so its c_str()
    // stays valid throughout the MakeDevice call.
    const DeviceRef lost = MakeDevice(
        "Desk Camera", kRawCaps,
        (std::string("p, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0, "
                     "device.serial=Acme_Desk_Camera_A1, ") +
         kCaptureCaps)
            .c_str());
    RealCamera camera(RefObject(lost.get()));
    const DeviceRef added = MakeDevice(
        c.addedName, kRawCaps, (std::string(c.addedProperties) + ", " + kCaptureCaps).c_str());
    EXPECT_EQ(camera.AdoptReturning(added.get()), c.adopted);
    // Adopting moves the camera to the added device's node, which is /dev/video2 in each case
    // expected to succeed. A refusal must leave the camera on the node it had.
    EXPECT_EQ(camera.Properties().devicePath, c.adopted ? "/dev/video2" : "/dev/video0");
}

TEST(RealDevices, ACameraWithoutASerialIsTakenBackOnItsPortOnly) {
    const DeviceRef lost =
        MakeDevice("vivid", kRawCaps,
                   "p, device.path=/dev/video0, device.bus_path=platform-vivid.0, "
                   "v4l2.device.device_caps=(uint)0x04200001");
    RealCamera camera(RefObject(lost.get()));
    // Same name and same node as the lost camera, but another bus path: the node alone is no proof
    // of identity.
    const DeviceRef elsewhere =
        MakeDevice("vivid", kRawCaps,
                   "p, device.path=/dev/video0, device.bus_path=platform-vivid.1, "
                   "v4l2.device.device_caps=(uint)0x04200001");
    EXPECT_FALSE(camera.AdoptReturning(elsewhere.get()));
    const DeviceRef back =
        MakeDevice("vivid", kRawCaps,
                   "p, device.path=/dev/video1, device.bus_path=platform-vivid.0, "
                   "v4l2.device.device_caps=(uint)0x04200001");
    // The reverse: the node has changed and the bus path has not, so the camera is taken back and
    // its path follows. The refusal before must not have altered what the camera is matched by.
    EXPECT_TRUE(camera.AdoptReturning(back.get()));
    EXPECT_EQ(camera.Properties().devicePath, "/dev/video1");
}

// A camera a probe found (its node listed before the provider had it) knows neither serial number
// nor bus path: it learns them from the provider's device of its node and name, and is then taken
// back as a camera the provider listed is.
TEST(RealDevices, ACameraAProbeFoundLearnsItsSerialFromTheProvidersDeviceOfItsNode) {
    // Builds a device from the properties that vary, adding the structure name and the capture
    // mask.
    const auto device = [](const char* name, const std::string& properties) {
        return MakeDevice(
            name, kRawCaps,
            ("p, " + properties + ", v4l2.device.device_caps=(uint)0x04200001").c_str());
    };
    // Describes a device as the provider lists it, with a bus path and serial number. The port is
    // the digit inside the bus path, so "1" gives "usb-0:1:1.0".
    const auto listed = [](const char* node, const char* port, const char* serial) {
        return std::string("udev-probed=(boolean)true, device.path=") + node +
               ", device.bus_path=pci-0000:00:14.0-usb-0:" + port + ":1.0, device.serial=" + serial;
    };
    const DeviceRef probed =
        device("Desk Camera", "udev-probed=(boolean)false, device.path=/dev/video0");
    RealCamera camera(RefObject(probed.get()));
    // Even the right device is refused at first: with neither serial number nor bus path known,
    // name and node are not enough.
    EXPECT_FALSE(camera.AdoptReturning(
        device("Desk Camera", listed("/dev/video0", "1", "Acme_Desk_Camera_A1")).get()));
    // Another node's device, or another camera's on its node, tells it nothing.
    camera.LearnIdentity(
        device("Desk Camera", listed("/dev/video2", "2", "Acme_Desk_Camera_A2")).get());
    // The node matches but the name does not, so serial B7 must not be taken on.
    camera.LearnIdentity(
        device("Other Camera", listed("/dev/video0", "1", "Acme_Other_Camera_B7")).get());
    // Node and name both match: from here the camera is known by serial A1.
    camera.LearnIdentity(
        device("Desk Camera", listed("/dev/video0", "1", "Acme_Desk_Camera_A1")).get());
    // Learnt once: a later camera of its model on its node is another.
    camera.LearnIdentity(
        device("Desk Camera", listed("/dev/video0", "1", "Acme_Desk_Camera_A2")).get());
    // Had the last call replaced the serial number, A2 would be accepted here.
    EXPECT_FALSE(camera.AdoptReturning(
        device("Desk Camera", listed("/dev/video0", "1", "Acme_Desk_Camera_A2")).get()));
    // Node and port both differ from those learnt; the serial number alone decides where both
    // sides have one.
    EXPECT_TRUE(camera.AdoptReturning(
        device("Desk Camera", listed("/dev/video4", "3", "Acme_Desk_Camera_A1")).get()));
    EXPECT_EQ(camera.Properties().devicePath, "/dev/video4");
}

// The serial number outranks the port both ways: the same serial on another port is accepted, and
// a different serial on the same port is refused. Without a serial on the added device the bus
// path is compared, but the name must still match, so "Other Camera" on the old port is refused. A
// device with neither key is refused even with the right name and node.
INSTANTIATE_TEST_SUITE_P(
    RealDevices, Returning,
    testing::Values(
        ReturnCase{"TheSameCameraOnItsNode", "Desk Camera",
                   "p, device.path=/dev/video2, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0, "
                   "device.serial=Acme_Desk_Camera_A1",
                   true},
        ReturnCase{"TheSameCameraOnAnotherPort", "Desk Camera",
                   "p, device.path=/dev/video2, device.bus_path=pci-0000:00:14.0-usb-0:2:1.0, "
                   "device.serial=Acme_Desk_Camera_A1",
                   true},
        ReturnCase{"AnotherCameraOnTheFreedNode", "Other Camera",
                   "p, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0, "
                   "device.serial=Acme_Other_Camera_B7",
                   false},
        ReturnCase{"AnotherOfTheSameModelOnTheSamePort", "Desk Camera",
                   "p, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0, "
                   "device.serial=Acme_Desk_Camera_A2",
                   false},
        ReturnCase{"AnotherNameOnTheSamePortWithoutSerial", "Other Camera",
                   "p, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:1:1.0",
                   false},
        ReturnCase{"NoBusPathNorSerial", "Desk Camera", "p, device.path=/dev/video0", false}),
    [](const auto& info) { return std::string(info.param.what); });

// Checks each test for leaked objects. TearDown runs after the test body's locals are destroyed,
// so a filter still counted then has a reference nobody released. The count is compared with the
// one at the start, not with zero.
class RealFilter : public testing::Test {
  protected:
    void SetUp() override { liveAtStart_ = LiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(LiveObjectCount(), liveAtStart_); }

  private:
    int liveAtStart_ = 0;
};

// Takes the filter through an application's steps: default format, choice of another through the
// pin's IAMStreamConfig, then streaming. The caps put JPEG first and the wanted size last, so
// neither the default nor the choice can pass by simply taking the first entry.
TEST_F(RealFilter, StreamsTheChosenFormatAndHasNoCrossbarWithoutInputs) {
    const DeviceRef device =
        MakeDevice("Desk Camera",
                   "image/jpeg,width=1280,height=720,framerate=30/1;"
                   "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1;"
                   "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1",
                   "p, device.path=/nonexistent/video9, v4l2.device.device_caps=(uint)0x04200001");
    auto filter = com::ComPtr<CaptureFilter>::adopt(
        new CaptureFilter(std::make_shared<RealCamera>(RefObject(device.get()))));

    void* crossbar = nullptr;
    EXPECT_EQ(filter->QueryInterface(IID_IAMCrossbar, &crossbar), E_NOINTERFACE);

    // With no format set, the first uncompressed one.
    const GstCapsRef caps = filter->SourceCaps();
    ASSERT_NE(caps, nullptr);
    int width = 0;
    gst_structure_get_int(gst_caps_get_structure(caps.get(), 0), "width", &width);
    EXPECT_EQ(width, 320);

    com::ComPtr<IPin> pin;
    ASSERT_EQ(filter->FindPin(u"0", pin.put()), S_OK);
    com::ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // One capability for each of the three caps structures. Fatal, because index 2 is asked for
    // next.
    ASSERT_EQ(count, 3);
    AM_MEDIA_TYPE* type = nullptr;
    // Room for the VIDEO_STREAM_CONFIG_CAPS that GetStreamCaps writes beside the media type; the
    // test does not look at it.
    BYTE record[128];
    ASSERT_EQ(config->GetStreamCaps(2, &type, record), S_OK);
    // The type belongs to the caller and is deleted right after, so the filter has to keep what it
    // needs of it. Index 2 is the 160 x 120 entry, which the sample below must show.
    EXPECT_EQ(config->SetFormat(type), S_OK);
    DeleteMediaType(type);

    const GstElementRef pipeline = AdoptElement(gst_pipeline_new(nullptr));
    const GstElementRef source = NewSourceElement(filter.get());
    // A plain pointer is enough: the bin takes over the new element's floating reference, so sink
    // stays valid while the pipeline lives.
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    ASSERT_NE(source, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), sink, nullptr);
    // Elements can be linked only under a common parent, so this follows gst_bin_add_many.
    ASSERT_TRUE(gst_element_link(source.get(), sink));
    // Only an outright failure counts: a pipeline normally reaches PLAYING asynchronously, and the
    // pull below does the waiting.
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Null when ten seconds pass without a frame or the stream ends, so a stalled source fails the
    // test instead of hanging it.
    const GstSampleRef sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND));
    ASSERT_NE(sample, nullptr);
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
    int height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(160, 120));
    EXPECT_STREQ(gst_structure_get_string(s, "format"), "YUY2");
    // GStreamer requires elements to be back in the NULL state before their last reference goes;
    // this also stops the streaming threads.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}

// A device that records what its filter asks of it, in order: a capture card whose inputs each
// have a format of their own, as a real card's do.
class RecordingCard final : public CaptureDevice {
  public:
    // The input the card is on before the filter touches it, as if another program had set it.
    explicit RecordingCard(int current) : current_(current) {}
    const DeviceProperties& Properties() const override { return properties_; }
    // Lists no formats, so the one streamed can come only from CurrentFormat.
    std::vector<VideoFormat> Formats() override { return {}; }
    std::vector<DeviceInput> Inputs() override {
        return {{"S-Video", PhysConn_Video_SVideo},
                {"Composite", PhysConn_Video_Composite},
                {"HDMI", PhysConn_Video_ParallelDigital}};
    }
    // Logs each request, even for the input already selected, so that repeated routing shows in
    // calls.
    bool SelectInput(int input) override {
        calls.push_back("select " + std::to_string(input));
        current_ = input;
        return true;
    }
    // The width tells which input was current at the time of the read: input 0 gives 160, input 1
    // gives 320 and input 2 gives 480.
    std::optional<VideoFormat> CurrentFormat(const std::vector<VideoFormat>&) override {
        calls.push_back("read on " + std::to_string(current_));
        return VideoFormat{MEDIASUBTYPE_YUY2, 160 * (current_ + 1), 120, 30, 1};
    }
    // Logs the width it was handed, or 0 for no format, so a test can see whether the element got
    // the format just read.
    GstElementRef CreateSourceElement(const std::optional<VideoFormat>& format, int,
                                      std::string&) override {
        calls.push_back("element " + std::to_string(format ? format->width : 0));
        return AdoptElement(gst_element_factory_make("videotestsrc", nullptr));
    }

    // The requests in the order they arrived; a test clears it between steps.
    std::vector<std::string> calls;

  private:
    int current_;
    DeviceProperties properties_{"Card", std::nullopt, "/dev/video9"};
};

// Until a route, the device stays on the input it has (another program may have chosen it); after
// one, each new element makes the route again before the format is read, so element and caps
// agree. The format is read once for both.
TEST_F(RealFilter, TheFormatIsReadOnTheInputTheElementStreams) {
    // The test keeps its own share of the card, to read the log while the filter uses it.
    auto card = std::make_shared<RecordingCard>(2);
    auto filter = com::ComPtr<CaptureFilter>::adopt(new CaptureFilter(card));
    // The width in the filter's caps, or 0 when it has none.
    const auto width = [&] {
        const GstCapsRef caps = filter->SourceCaps();
        int w = 0;
        if (caps) gst_structure_get_int(gst_caps_get_structure(caps.get(), 0), "width", &w);
        return w;
    };

    EXPECT_NE(NewSourceElement(filter.get()), nullptr);
    EXPECT_EQ(width(), 480);
    // No "select" appears, as nothing was routed, and just one "read": asking for the caps in
    // width() used the format read for the element.
    EXPECT_EQ(card->calls, (std::vector<std::string>{"read on 2", "element 480"}));

    card->calls.clear();
    // Connects output 0 to input 1, which selects the input at once; this is the first "select 1"
    // in the log below.
    ASSERT_EQ(filter->Route(0, 1), S_OK);
    EXPECT_NE(NewSourceElement(filter.get()), nullptr);
    EXPECT_EQ(width(), 320);
    // The second "select 1" comes from making the element, and it must precede the read: a read
    // before it could report another input's format. Again width() adds no read of its own.
    EXPECT_EQ(card->calls,
              (std::vector<std::string>{"select 1", "select 1", "read on 1", "element 320"}));
}

}  // namespace
}  // namespace media::gst

int main(int argc, char** argv) {
    // Goes first so that gtest takes its own options out of argv before GStreamer parses the rest.
    // GStreamer must in turn be initialised before the tests make caps or devices; the parameter
    // tables hold only plain values, so they can be built earlier.
    testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    const int result = RUN_ALL_TESTS();
    // No GStreamer call may follow this, so it waits until the tests have released their objects.
    gst_deinit();
    return result;
}
