// A video capture device as the enumerator lists it and its capture filter drives it: a virtual
// test camera or a device of the machine.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/FailureCause.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/VideoFormat.h"

namespace media::gst {

struct DeviceProperties {
    std::string friendlyName;
    std::optional<std::string> description;
    std::string devicePath;
};

struct DeviceInput {
    std::string name;
    PhysicalConnectorType type = PhysConn_Video_AUX;
};

// What a device keeps running while it watches for its own return; the watch ends when this goes.
struct ReturnWatch {
    virtual ~ReturnWatch() = default;
};
using ReturnWatchPtr = std::unique_ptr<ReturnWatch>;

class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;

    virtual const DeviceProperties& Properties() const = 0;
    // The discrete formats, in the device's order; read once, when the device is bound.
    virtual std::vector<VideoFormat> Formats() = 0;
    // The format the device streams now, when none was set (formats: the device's, as bound);
    // read anew on each call, so that it follows a route made since. A real camera reads its
    // current mode; here the first uncompressed one, else the first; none when the device offers
    // nothing the preview can show.
    virtual std::optional<VideoFormat> CurrentFormat(const std::vector<VideoFormat>& formats) {
        for (const VideoFormat& f : formats)
            if (!IsEqualGUID(f.subtype, MEDIASUBTYPE_MJPG)) return f;
        if (!formats.empty()) return formats.front();
        return std::nullopt;
    }
    // The device's video inputs; more than one gives its filter a crossbar.
    virtual std::vector<DeviceInput> Inputs() = 0;
    // Makes input the one streamed from now on; false when the device refuses.
    virtual bool SelectInput(int input) = 0;
    // Shows input in an element made before the route; nothing when the device routes itself.
    virtual void RouteElement(GstElement* /*element*/, int /*input*/) {}
    // Readies the input the device is on (routed by now) for the stream about to start; nothing
    // for most devices.
    virtual void PrepareToStream() {}
    // After its stream ended with an error, while nothing streams it: whether the device now
    // delivers another format than streamed (its source changed: new HDMI timings, another
    // analogue standard), readied for it. False for most devices, and for one that is gone.
    virtual bool SourceChanged(const std::optional<VideoFormat>& /*streamed*/) { return false; }
    // After its stream was lost: calls back (user-interface thread) each time this device is back
    // (taken as this device from then on) until the returned watch goes. Null for devices that
    // cannot come back.
    virtual ReturnWatchPtr WatchForReturn(std::function<void()> /*back*/) { return nullptr; }
    // Right after a failed start or a lost stream: the cause as the device sees it now (its node
    // gone, a refused ioctl), or nothing known. detail: GStreamer's debug detail of the error.
    virtual FailureCause CauseOfFailure(const std::string& /*detail*/) { return {}; }
    // While it previews, about once a second: whether the input streamed receives a signal (a
    // change said in one line); none when the device cannot tell (a camera).
    virtual std::optional<bool> ReadSignal() { return std::nullopt; }
    // Closes what the device holds open between streams (its V4L2 node): the stream has stopped
    // or was lost.
    virtual void ReleaseDevice() {}
    // A new element with a "src" pad producing format (none: the device's own choice) from the
    // selected input, or null with a reason in error.
    virtual GstElementRef CreateSourceElement(const std::optional<VideoFormat>& format, int input,
                                              std::string& error) = 0;
};

using CaptureDevicePtr = std::shared_ptr<CaptureDevice>;

}  // namespace media::gst
