/*
 * Presents a GStreamer device as a capture camera, using its V4L2 node where it has one. The
 * constructor reads the names and the node path from the device's properties, and the input calls
 * depend on that path. Opening sets the input again, then wraps the device's source and a caps
 * filter into one bin with a single src pad.
 */
#include "capture/media/gst/devices/RealCamera.h"

#include <gst/gst.h>
#include <linux/videodev2.h>

#include <cstdlib>

#include "capture/media/gst/devices/V4l2Inputs.h"

namespace media::gst {
namespace {

// Property keys of the V4L2 device provider and of the PipeWire one.
constexpr const char* kNodePathKeys[] = {"device.path", "api.v4l2.path"};
constexpr const char* kV4l2DeviceCaps = "v4l2.device.device_caps";       // guint
constexpr const char* kPipeWireDeviceCaps = "api.v4l2.cap.device-caps";  // "%08x" text
constexpr const char* kDescriptionKey = "device.description";
constexpr const char* kObjectPathKey = "object.path";

// Owns the property structure for its lifetime. A device may have no properties, so s can be null
// and the readers then return an empty text or nothing.
struct PropertyReader {
    explicit PropertyReader(GstDevice* device) : s(gst_device_get_properties(device)) {}
    ~PropertyReader() {
        if (s != nullptr) gst_structure_free(s);
    }
    PropertyReader(const PropertyReader&) = delete;
    PropertyReader& operator=(const PropertyReader&) = delete;

    std::string Text(const char* key) const {
        const char* value = s != nullptr ? gst_structure_get_string(s, key) : nullptr;
        return value != nullptr ? value : "";
    }
    // Tries the number first, then the text. The text has no 0x prefix, so the base must be given:
    // "04200001" reads as 0x04200001, whose lowest bit is video capture.
    std::optional<guint> DeviceCaps() const {
        guint caps = 0;
        if (s == nullptr) return std::nullopt;
        if (gst_structure_get_uint(s, kV4l2DeviceCaps, &caps)) return caps;
        const std::string text = Text(kPipeWireDeviceCaps);
        if (text.empty()) return std::nullopt;
        return guint(std::strtoul(text.c_str(), nullptr, 16));
    }

    GstStructure* s;
};

// Takes the first key with a value; an empty result means the device has no known V4L2 node.
std::string NodePathOf(const PropertyReader& props) {
    for (const char* key : kNodePathKeys)
        if (auto path = props.Text(key); !path.empty()) return path;
    return {};
}

}  // namespace

// Takes its own reference on the device, released in the destructor, so the caller keeps the one
// it had.
RealCamera::RealCamera(GstDevice* device) : device_(GST_DEVICE(gst_object_ref(device))) {
    const PropertyReader props(device_);
    nodePath_ = NodePathOf(props);
    gchar* name = gst_device_get_display_name(device_);
    properties_.friendlyName = name != nullptr ? name : "";
    g_free(name);
    if (auto description = props.Text(kDescriptionKey); !description.empty())
        properties_.description = description;
    // Falls back from the node path to the object path and then to the display name, so the path
    // is empty only when all three are.
    properties_.devicePath = !nodePath_.empty()                    ? nodePath_
                             : !props.Text(kObjectPathKey).empty() ? props.Text(kObjectPathKey)
                                                                   : properties_.friendlyName;
}

RealCamera::~RealCamera() {
    gst_object_unref(device_);
}

bool RealCamera::CapturesVideo(GstDevice* device) {
    const PropertyReader props(device);
    // The capability word decides alone when present, so a node that offers only metadata capture
    // is refused whatever its caps say.
    if (auto caps = props.DeviceCaps())
        return (*caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    // No V4L2 capability word: trust the device class, but want video among the caps.
    GstCaps* caps = gst_device_get_caps(device);
    bool video = false;
    for (guint i = 0; caps != nullptr && i < gst_caps_get_size(caps) && !video; ++i) {
        const char* media = gst_structure_get_name(gst_caps_get_structure(caps, i));
        video = g_str_has_prefix(media, "video/") || g_str_has_prefix(media, "image/");
    }
    if (caps != nullptr) gst_caps_unref(caps);
    return video;
}

std::vector<VideoFormat> RealCamera::Formats() {
    GstCaps* caps = gst_device_get_caps(device_);
    auto formats = FormatsOfCaps(caps);
    if (caps != nullptr) gst_caps_unref(caps);
    return formats;
}

// The inputs are listed on the first call and kept, so later calls do not query the device again.
// A device without a node path has none.
std::vector<DeviceInput> RealCamera::Inputs() {
    if (!inputs_)
        inputs_ = nodePath_.empty() ? std::vector<DeviceInput>{} : ListV4l2Inputs(nodePath_);
    return *inputs_;
}

bool RealCamera::SelectInput(int input) {
    return !nodePath_.empty() && SelectV4l2Input(nodePath_, input);
}

GstElement* RealCamera::CreateElement(const std::optional<VideoFormat>& format, int input,
                                      std::string& error) {
    // The input is set again here: a route made while another program streamed may not have held.
    if (Inputs().size() > 1) SelectInput(input);
    GstElement* source = gst_device_create_element(device_, nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (source == nullptr || filter == nullptr) {
        // New elements carry a floating reference; sinking it first makes the unref release the
        // element properly. Either one may be null here.
        for (GstElement* e : {source, filter})
            if (e != nullptr) gst_object_unref(gst_object_ref_sink(e));
        error = "cannot create the source element of '" + properties_.friendlyName + "'";
        return nullptr;
    }
    // Without a format, or with one that has no caps, the filter stays open and the source
    // negotiates its own format.
    if (GstCaps* caps = format ? CapsOfFormat(*format) : nullptr) {
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    GstElement* bin = gst_bin_new(nullptr);
    // The bin takes ownership of both elements. They must be in it before they are linked, as
    // linking needs a common parent.
    gst_bin_add_many(GST_BIN(bin), source, filter, nullptr);
    gst_element_link(source, filter);
    GstPad* pad = gst_element_get_static_pad(filter, "src");
    // The filter's pad is inside the bin, so a ghost pad exposes it; its own reference is dropped
    // once the ghost pad holds the target.
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

}  // namespace media::gst
