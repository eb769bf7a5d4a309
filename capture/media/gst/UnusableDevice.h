// A device that is listed but cannot stream (a node this user may not open, a device asked for
// that is not there): it binds and offers nothing, and its opening fails with the reason it gives
// then, so that the opening's line says why.
#pragma once

#include <string>

#include "capture/media/gst/CaptureDevice.h"

namespace media::gst {

class UnusableDevice : public CaptureDevice {
  public:
    UnusableDevice(std::string name, std::string path) {
        properties_.friendlyName = std::move(name);
        properties_.devicePath = std::move(path);
    }
    const DeviceProperties& Properties() const override { return properties_; }
    std::vector<VideoFormat> Formats() override { return {}; }
    std::optional<VideoFormat> CurrentFormat(const std::vector<VideoFormat>&) override {
        return std::nullopt;
    }
    std::vector<DeviceInput> Inputs() override { return {}; }
    bool SelectInput(int) override { return false; }
    GstElementRef CreateSourceElement(const std::optional<VideoFormat>&, int,
                                      std::string& error) override {
        error = Reason();
        return nullptr;
    }

  protected:
    // Why it cannot stream, asked at each opening.
    virtual std::string Reason() = 0;

  private:
    DeviceProperties properties_;
};

}  // namespace media::gst
