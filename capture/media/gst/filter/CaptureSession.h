// What the capture filter of one bound device and its pin share: the device, its formats and
// inputs as read when it was bound, and the format and input chosen for the next stream.
#pragma once

#include <optional>
#include <vector>

#include "capture/media/gst/CaptureDevice.h"
#include "capture/media/gst/filter/LiveElements.h"

namespace media::gst {

struct CaptureSession {
    explicit CaptureSession(CaptureDevicePtr d)
        : device(std::move(d)), formats(device->Formats()), inputs(device->Inputs()) {}

    // The format set with SetFormat; before that the device's default, read once until
    // ForgetCurrentFormat (a route, or a stream about to start, may change it).
    std::optional<VideoFormat> Format() const {
        if (chosen) return chosen;
        if (!current) current = device->CurrentFormat(formats);
        return *current;
    }
    void ForgetCurrentFormat() { current.reset(); }

    CaptureDevicePtr device;
    std::vector<VideoFormat> formats;
    std::vector<DeviceInput> inputs;
    std::optional<VideoFormat> chosen;
    int input = 0;
    bool routed = false;    // Route chose input; until then the device stays on the input it has
    LiveElements elements;  // made by CreateSourceElement, for routes made after
    std::optional<VideoFormat> streamed;  // the format of the element made last
    mutable std::optional<std::optional<VideoFormat>> current;  // the device's own, as last read
};

using CaptureSessionPtr = std::shared_ptr<CaptureSession>;

}  // namespace media::gst
