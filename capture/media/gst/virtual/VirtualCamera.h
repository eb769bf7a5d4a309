// A virtual test camera as a capture device.
#pragma once

#include "capture/media/gst/CaptureDevice.h"
#include "capture/media/gst/virtual/TestCameraConfig.h"

namespace media::gst {

class VirtualCamera final : public CaptureDevice {
  public:
    // number: the camera's place among the virtual cameras, for its device path.
    VirtualCamera(TestCamera camera, int number);

    const DeviceProperties& Properties() const override { return properties_; }
    std::vector<VideoFormat> Formats() override;
    std::vector<DeviceInput> Inputs() override;
    bool SelectInput(int input) override;
    void RouteElement(GstElement* element, int input) override;
    GstElementRef CreateSourceElement(const std::optional<VideoFormat>& format, int input,
                                      std::string& error) override;

  private:
    TestCamera camera_;
    DeviceProperties properties_;
};

}  // namespace media::gst
