// Walks a fixed list of devices, handing out one moniker per device.
#pragma once

#include <vector>

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/devices/CaptureDevice.h"

namespace media::gst {

class MonikerEnumerator final : public ComObject<IEnumMoniker> {
  public:
    explicit MonikerEnumerator(std::vector<CaptureDevicePtr> devices)
        : devices_(std::move(devices)) {}

    // Up to count new monikers; S_OK when count were handed out, S_FALSE when the list ran out.
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override;

  private:
    std::vector<CaptureDevicePtr> devices_;
    size_t next_ = 0;
};

}  // namespace media::gst
