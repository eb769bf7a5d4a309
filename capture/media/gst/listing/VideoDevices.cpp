// The device listing of the command line (Devices.h): the camera object's listing, the chosen
// device first.
#include "capture/media/Devices.h"
#include "capture/media/gst/Gst.h"
#include "capture/media/gst/listing/DeviceChoice.h"
#include "capture/media/gst/listing/DeviceList.h"
#include "logtext/LogText.h"

namespace media {

DeviceListing ListVideoDevices(const Options& options) {
    gst_init(nullptr, nullptr);
    DeviceListing listing;
    for (const gst::CaptureDevicePtr& device :
         gst::PutDeviceFirst(gst::ListCaptureDevices(), options.device)) {
        const gst::DeviceProperties& p = device->Properties();
        if (gst::IsMissingDevice(*device)) {
            // As its opening says it.
            listing.failure = logtext::DeviceLine(p.friendlyName, p.devicePath, gst::kNoSuchDevice);
            listing.devices.clear();
            return listing;
        }
        listing.devices.push_back({gst::ShownName(p), p.devicePath});
    }
    return listing;
}

}  // namespace media
