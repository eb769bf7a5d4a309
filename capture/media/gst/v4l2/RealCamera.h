// A V4L2 capture device of the machine, as GStreamer's V4L2 device provider (DeviceWatch) lists it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "capture/media/gst/CaptureDevice.h"
#include "capture/media/gst/v4l2/DeviceWatch.h"
#include "capture/media/gst/v4l2/DriverLog.h"
#include "capture/media/gst/v4l2/V4l2Node.h"

namespace media::gst {

class RealCamera final : public CaptureDevice {
  public:
    explicit RealCamera(GstObjectRef<GstDevice> device);

    // Whether the device captures video (a camera's metadata node does not).
    static bool CapturesVideo(GstDevice* device);
    // A video source that captures video.
    static bool IsCamera(GstDevice* device);
    // Each device the V4L2 provider adds from now on that is this camera back (AdoptReturning).
    ReturnWatchPtr WatchForReturn(std::function<void()> back) override;
    // The camera back after an unplug: whether added is this camera (the same name, and the same
    // serial number where both have one, else the same bus path), never another camera that took
    // its node; if so the camera takes it as its device from now on.
    bool AdoptReturning(GstDevice* added);
    // A camera a probe found (a node listed before the provider had it) has no serial number or
    // bus path, which udev gives the provider only: it takes them from listed, the first device
    // of its node and name the provider adds (the provider adds a node's devices in the order
    // they appeared, so that is the one probed), and watches the provider for it until then.
    void LearnIdentity(GstDevice* listed);
    // The node as it is now (gone or unplugged, or refusing this user), else the first ioctl the
    // driver refused to the element made last, else an error the driver raised on its buffer
    // queue (v4l2src's poll error, whose errno is not the driver's).
    FailureCause CauseOfFailure(const std::string& detail) override;

    const DeviceProperties& Properties() const override { return properties_; }
    std::vector<VideoFormat> Formats() override;
    // The node's current format (VIDIOC_G_FMT, VIDIOC_G_PARM), or the offer of its current input
    // nearest to it when the preview cannot show that; the first uncompressed format when the
    // provider names no V4L2 node or the node says nothing.
    std::optional<VideoFormat> CurrentFormat(const std::vector<VideoFormat>& formats) override;
    std::vector<DeviceInput> Inputs() override;
    bool SelectInput(int input) override;
    // An analogue input is set to the standard it receives; one that receives nothing is said
    // (a digital one too).
    void PrepareToStream() override;
    // The signal of the input streamed, on the camera's own node; a change from what was last
    // read (or said as the stream started) is said in one line.
    std::optional<bool> ReadSignal() override;
    // New DV timings followed, the standard matched, then the node's default format read anew.
    bool SourceChanged(const std::optional<VideoFormat>& streamed) override;
    GstElementRef CreateSourceElement(const std::optional<VideoFormat>& format, int input,
                                      std::string& error) override;
    void ReleaseDevice() override { node_.reset(); }

  private:
    // What tells this camera from another of its name (udev's ID_SERIAL and ID_PATH).
    struct Identity {
        std::string serial;
        std::string busPath;
    };

    static void LearnIdentity(Identity& identity, const std::string& node, const std::string& name,
                              GstDevice* listed);

    GstObjectRef<GstDevice> device_;
    // Shared with the watch below, which a move of the camera takes along.
    std::shared_ptr<Identity> identity_ = std::make_shared<Identity>();
    // A probed camera's: the provider's devices added, until one gives its identity.
    DeviceWatch::Subscription identityWatch_;
    std::string nodePath_;  // the V4L2 node, empty when the provider names none
    DeviceProperties properties_;
    std::optional<std::vector<DeviceInput>> inputs_;
    // The node the readers share, opened at first need and held until the stream ends (every
    // stop and loss releases it) or the camera goes.
    std::unique_ptr<V4l2Node> node_;
    V4l2Node& Node();
    // The signal of the input streamed, as last read or said.
    bool signalPresent_ = true;
    // The refusals logged for the source element made last.
    DriverLog::Watch driverLog_;
};

}  // namespace media::gst
