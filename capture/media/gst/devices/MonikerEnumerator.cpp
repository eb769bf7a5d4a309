/*
 * Hands out monikers from a position that moves only forward, so successive calls continue where
 * the last one ended.
 */
#include "capture/media/gst/devices/MonikerEnumerator.h"

#include "capture/media/gst/devices/DeviceMoniker.h"

namespace media::gst {

HRESULT MonikerEnumerator::Next(ULONG count, IMoniker** monikers, ULONG* fetched) {
    if (fetched != nullptr) *fetched = 0;
    if (monikers == nullptr && count > 0) return E_POINTER;
    ULONG handed = 0;
    while (handed < count && next_ < devices_.size()) {
        monikers[handed] = new DeviceMoniker(devices_[next_++]);  // its one reference goes out
        ++handed;
    }
    if (fetched != nullptr) *fetched = handed;
    // With three devices left, Next(2) gives two and S_OK, the following Next(2) one and S_FALSE.
    return handed == count ? S_OK : S_FALSE;
}

}  // namespace media::gst
