/*
 * Wraps a listed GStreamer device as a camera: its properties give the node path and an identity,
 * and its source element does the streaming. Questions about format, inputs and signal go past
 * GStreamer to the V4L2 node, through one shared handle that is opened on demand and dropped by
 * ReleaseDevice. Without a node path those questions get empty or default answers. PrepareToStream
 * records the signal state that ReadSignal later compares with, and CreateSourceElement starts the
 * driver-log watch that CauseOfFailure consults. After an unplug, AdoptReturning replaces the
 * whole object with one built from the returned device.
 */
#include "capture/media/gst/v4l2/RealCamera.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/media/gst/Elements.h"
#include "capture/media/gst/v4l2/DeviceWatch.h"
#include "capture/media/gst/v4l2/DvTimings.h"
#include "capture/media/gst/v4l2/InputSignal.h"
#include "capture/media/gst/v4l2/InputStandard.h"
#include "capture/media/gst/v4l2/V4l2Format.h"
#include "capture/media/gst/v4l2/V4l2Inputs.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

// Property keys of the V4L2 device provider and of the PipeWire one.
constexpr const char* kNodePathKeys[] = {"device.path", "api.v4l2.path"};
constexpr const char* kV4l2DeviceCaps = "v4l2.device.device_caps";       // guint
constexpr const char* kPipeWireDeviceCaps = "api.v4l2.cap.device-caps";  // "%08x" text
constexpr const char* kDescriptionKey = "device.description";
constexpr const char* kObjectPathKey = "object.path";
// udev's ID_PATH: the USB port or the PCI slot the device sits in.
constexpr const char* kBusPathKey = "device.bus_path";
// udev's ID_SERIAL: the vendor, model and, where the device has one, its serial number.
constexpr const char* kSerialKey = "device.serial";
// False on a device the provider probed without udev (DeviceWatch::ProbeNode).
constexpr const char* kUdevProbedKey = "udev-probed";
constexpr const char* kUnplugged = "the device was unplugged";

// Owns the device's property structure, which may be null: every reader then answers as if the key
// were absent.
struct PropertyReader {
    explicit PropertyReader(GstDevice* device) : s(gst_device_get_properties(device)) {}

    std::string Text(const char* key) const {
        const char* value = s != nullptr ? gst_structure_get_string(s.get(), key) : nullptr;
        return value != nullptr ? value : "";
    }
    bool ProbedWithoutUdev() const {
        gboolean udev = TRUE;
        // Counts only a key that is there and false; a device without the key is taken as probed
        // with udev.
        return s != nullptr && gst_structure_get_boolean(s.get(), kUdevProbedKey, &udev) && !udev;
    }
    std::optional<guint> DeviceCaps() const {
        guint caps = 0;
        if (s == nullptr) return std::nullopt;
        if (gst_structure_get_uint(s.get(), kV4l2DeviceCaps, &caps)) return caps;
        const std::string text = Text(kPipeWireDeviceCaps);
        if (text.empty()) return std::nullopt;
        // The text is hexadecimal without a prefix, hence base 16: "04200001" becomes 0x04200001,
        // whose lowest bit is V4L2_CAP_VIDEO_CAPTURE, while "04a00000" has no capture bit.
        return guint(std::strtoul(text.c_str(), nullptr, 16));
    }

    GstStructureRef s;
};

// Same pixel format, size and rate (a rate not known matches any).
bool SameFormat(const VideoFormat& a, const VideoFormat& b) {
    if (!SameShape(a, b)) return false;
    if (a.fpsNumerator == 0 || b.fpsNumerator == 0) return true;
    // Cross-multiplied so that equal rates match in different terms: 30/1 and 60/2 both give 60,
    // whereas 30000/1001 and 30/1 give 30000 and 30030. The 64-bit product keeps large terms from
    // overflowing.
    return std::int64_t(a.fpsNumerator) * b.fpsDenominator ==
           std::int64_t(b.fpsNumerator) * a.fpsDenominator;
}

std::string NodePathOf(const PropertyReader& props) {
    for (const char* key : kNodePathKeys)
        if (auto path = props.Text(key); !path.empty()) return path;
    return {};
}

}  // namespace

RealCamera::RealCamera(GstObjectRef<GstDevice> device) : device_(std::move(device)) {
    const PropertyReader props(device_.get());
    nodePath_ = NodePathOf(props);
    const GCharRef name(gst_device_get_display_name(device_.get()));
    properties_.friendlyName = name != nullptr ? name.get() : "";
    if (auto description = props.Text(kDescriptionKey); !description.empty())
        properties_.description = description;
    // The path falls back from the node to the object path and then to the display name, so a
    // device without a node still gets something to be known by.
    properties_.devicePath = !nodePath_.empty()                    ? nodePath_
                             : !props.Text(kObjectPathKey).empty() ? props.Text(kObjectPathKey)
                                                                   : properties_.friendlyName;
    identity_->serial = props.Text(kSerialKey);
    identity_->busPath = props.Text(kBusPathKey);
    // The callback holds the shared identity and copies of the node and name, not this:
    // AdoptReturning move-assigns from a temporary camera, whose address would be dangling
    // afterwards.
    if (props.ProbedWithoutUdev() && !nodePath_.empty())
        identityWatch_ = DeviceWatch::Instance().WhenAdded(
            [identity = identity_, node = nodePath_, name = properties_.friendlyName](
                GstDevice* added) { LearnIdentity(*identity, node, name, added); });
}

void RealCamera::LearnIdentity(GstDevice* listed) {
    LearnIdentity(*identity_, nodePath_, properties_.friendlyName, listed);
}

void RealCamera::LearnIdentity(Identity& identity, const std::string& node, const std::string& name,
                               GstDevice* listed) {
    // The first identity learned stays. Later devices, even on the same node, end here once either
    // field is filled.
    if (listed == nullptr || !identity.serial.empty() || !identity.busPath.empty()) return;
    const PropertyReader props(listed);
    // A device that was itself probed without udev has no identity to give, so it is passed over
    // and a later one can still match.
    if (props.ProbedWithoutUdev() || NodePathOf(props) != node || !IsCamera(listed)) return;
    const GCharRef listedName(gst_device_get_display_name(listed));
    if (listedName == nullptr || name != listedName.get()) return;
    identity.serial = props.Text(kSerialKey);
    identity.busPath = props.Text(kBusPathKey);
}

bool RealCamera::CapturesVideo(GstDevice* device) {
    const PropertyReader props(device);
    if (auto caps = props.DeviceCaps())
        return (*caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    // No V4L2 capability word: trust the device class, but want video among the caps.
    const GstCapsRef caps(gst_device_get_caps(device));
    // The loop stops at the first video or image structure; null or empty caps leave the answer
    // false. Image types count because cameras offer MJPEG as image/jpeg.
    bool video = false;
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps.get()) && !video; ++i) {
        const char* media = gst_structure_get_name(gst_caps_get_structure(caps.get(), i));
        video = g_str_has_prefix(media, "video/") || g_str_has_prefix(media, "image/");
    }
    return video;
}

V4l2Node& RealCamera::Node() {
    // A handle that failed to open is replaced at the next call, so a node that becomes accessible
    // is picked up. The returned reference ends with that replacement or with ReleaseDevice, so it
    // should not be kept.
    if (node_ == nullptr || !node_->IsOpen()) node_ = std::make_unique<V4l2Node>(nodePath_);
    return *node_;
}

bool RealCamera::IsCamera(GstDevice* device) {
    return gst_device_has_classes(device, "Video/Source") && CapturesVideo(device);
}

// The callback captures this, so the returned watch must not outlive the camera; destroying the
// watch ends the subscription it holds.
ReturnWatchPtr RealCamera::WatchForReturn(std::function<void()> back) {
    struct Watch final : ReturnWatch {
        DeviceWatch::Subscription added;
    };
    auto watch = std::make_unique<Watch>();
    watch->added = DeviceWatch::Instance().WhenAdded([this, back](GstDevice* added) {
        // The device is adopted before back runs, so back already finds the camera on its new
        // node.
        if (AdoptReturning(added)) back();
    });
    return watch;
}

bool RealCamera::AdoptReturning(GstDevice* added) {
    if (added == nullptr || !IsCamera(added)) return false;
    const GCharRef name(gst_device_get_display_name(added));
    if (name == nullptr || properties_.friendlyName != name.get()) return false;
    const PropertyReader now(added);
    // A serial number tells the camera itself, wherever it is plugged in; without one, the port.
    const std::string serial = identity_->serial;
    const std::string busPath = identity_->busPath;
    // When both serial numbers are known they alone decide: a different serial on the same port is
    // another camera. If either is missing the bus path decides, and an empty one matches nothing,
    // so a camera without any identity is never adopted.
    const bool same = !serial.empty() && !now.Text(kSerialKey).empty()
                          ? now.Text(kSerialKey) == serial
                          : !busPath.empty() && now.Text(kBusPathKey) == busPath;
    // Past this test the open node, the cached inputs, the identity and the driver-log watch all
    // give way to those of the new device.
    if (!same) return false;
    *this = RealCamera(RefObject(added));
    return true;
}

FailureCause RealCamera::CauseOfFailure(const std::string& detail) {
    if (nodePath_.empty()) return {};
    // Opened anew: the node the readers held may predate the failure.
    const V4l2Node now(nodePath_);
    // The node's present state comes before the log, so an unplug is named as such even if an
    // ioctl was refused on the way down.
    const int error = now.OpenError();
    if (error == ENOENT || error == ENODEV || error == ENXIO) return {kUnplugged, true};
    if (error != 0) return {std::strerror(error), false};
    if (const std::optional<DriverRefusal> refusal = driverLog_.FirstRefusal()) {
        // The node can be back by the time it is opened above, yet a logged ENODEV still tells of
        // a device that went away.
        if (refusal->error == ENODEV) return {kUnplugged, true};
        return {DescribeRefusal(*refusal), false};
    }
    if (detail.find("gst_v4l2_buffer_pool_poll") != std::string::npos &&
        detail.find("poll error") != std::string::npos)
        return {"the driver reported an error on its buffer queue", false};
    return {};
}

std::vector<VideoFormat> RealCamera::Formats() {
    const GstCapsRef caps(gst_device_get_caps(device_.get()));
    return FormatsOfCaps(caps.get());
}

std::optional<VideoFormat> RealCamera::CurrentFormat(const std::vector<VideoFormat>& formats) {
    // A known reading is final even if it holds no format; the base class chooses only when the
    // node could not tell.
    if (!nodePath_.empty())
        if (const CurrentFormatReading reading = ReadCurrentFormat(Node()); reading.known)
            return reading.format;
    return CaptureDevice::CurrentFormat(formats);
}

std::vector<DeviceInput> RealCamera::Inputs() {
    // Listed once and kept, an empty list included, until another device is adopted.
    if (!inputs_) inputs_ = nodePath_.empty() ? std::vector<DeviceInput>{} : ListV4l2Inputs(Node());
    return *inputs_;
}

bool RealCamera::SelectInput(int input) {
    return !nodePath_.empty() && SelectV4l2Input(Node(), input);
}

void RealCamera::PrepareToStream() {
    // Reset first, because a reading that stays unknown below leaves it untouched. An input found
    // dark here sets it to false, so ReadSignal does not repeat the line and speaks up only when
    // the signal arrives.
    signalPresent_ = true;
    if (nodePath_.empty()) return;
    const InputStandardOutcome analogue = MatchInputStandard(Node());
    const std::string report = InputStandardReport(properties_.friendlyName, nodePath_, analogue);
    if (!report.empty()) logtext::LogLine(report);
    if (analogue.noSignal) {
        signalPresent_ = false;
    } else if (const InputSignalReading now = ReadInputSignal(Node()); now.known && !now.present) {
        // A digital input, which has no standard to match: said here as an analogue one is.
        signalPresent_ = false;
        logtext::LogLine(InputSignalReport(properties_.friendlyName, nodePath_, now));
    }
}

std::optional<bool> RealCamera::ReadSignal() {
    if (nodePath_.empty()) return std::nullopt;
    const InputSignalReading now = ReadInputSignal(Node());
    // An unknown reading leaves signalPresent_ as it was, so a passing failure to read is not
    // logged as a change.
    if (!now.known) return std::nullopt;
    if (now.present != signalPresent_) {
        signalPresent_ = now.present;
        logtext::LogLine(InputSignalReport(properties_.friendlyName, nodePath_, now));
    }
    return now.present;
}

bool RealCamera::SourceChanged(const std::optional<VideoFormat>& streamed) {
    if (nodePath_.empty()) return false;
    // A node opened before the change (or the unplug) may say nothing of the new state.
    ReleaseDevice();
    // Timings and standard are settled before the format is read, since both can change the size
    // and rate the node reports.
    FollowDvTimings(Node());
    PrepareInputStandard(Node(), nodePath_, properties_.friendlyName);
    const CurrentFormatReading now = ReadCurrentFormat(Node());
    // A change needs both formats to be known, and a rate missing on either side counts as equal,
    // so an incomplete reading is treated as a lost stream.
    const bool changed = now.known && now.format && streamed && !SameFormat(*now.format, *streamed);
    if (!changed) ReleaseDevice();  // the stream is lost: nothing stays open on the node
    return changed;
}

GstElementRef RealCamera::CreateSourceElement(const std::optional<VideoFormat>& format,
                                              int /*input*/, std::string& error) {
    GstElementRef source = AdoptElement(gst_device_create_element(device_.get(), nullptr));
    if (source == nullptr) {
        error = "cannot create the source element of '" + properties_.friendlyName + "'";
        return nullptr;
    }
    // The element was created without a given name, so GStreamer chose a unique one, and the watch
    // is keyed on it. This has to come before source is moved into the bin, and it starts before
    // the element streams, so early refusals are kept too.
    driverLog_ = DriverLog::Instance().WatchElement(GST_OBJECT_NAME(source.get()));
    const GstCapsRef caps = format ? CapsOfFormat(*format) : nullptr;
    return MakeSourceBin(std::move(source), caps.get(), nullptr, error);
}

}  // namespace media::gst
