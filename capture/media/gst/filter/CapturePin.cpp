/*
 * Implements the stream configuration of the capture pin on the session it shares with the filter.
 * SetFormat only records a choice in the session; the device is not touched until a source element
 * is made. A caller lists formats by asking for the count and record size, then fetching each
 * index.
 */
#include "capture/media/gst/filter/CapturePin.h"

#include <algorithm>
#include <cstring>

namespace media::gst {

HRESULT CapturePin::SetFormat(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) && !IsEqualGUID(type->majortype, GUID_NULL))
        return VFW_E_INVALIDMEDIATYPE;
    const auto wanted = FormatOfMediaType(*type);
    if (!wanted) return VFW_E_INVALIDMEDIATYPE;
    const auto& formats = session_->formats;
    // Frame rate is not compared: the first listed format of the right size and subtype wins. An
    // empty subtype at 640x480 takes the first 640x480 entry.
    const auto match = std::find_if(formats.begin(), formats.end(), [&](const VideoFormat& f) {
        return (IsEqualGUID(wanted->subtype, GUID_NULL) ||
                IsEqualGUID(f.subtype, wanted->subtype)) &&
               f.width == wanted->width && f.height == wanted->height;
    });
    if (match == formats.end()) return VFW_E_INVALIDMEDIATYPE;
    session_->chosen = *match;
    return S_OK;
}

HRESULT CapturePin::GetNumberOfCapabilities(int* count, int* size) {
    if (count == nullptr || size == nullptr) return E_POINTER;
    *count = int(session_->formats.size());
    *size = int(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return S_OK;
}

HRESULT CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
    if (type == nullptr || caps == nullptr) return E_POINTER;
    *type = nullptr;
    if (index < 0 || index >= int(session_->formats.size())) return E_INVALIDARG;
    const VideoFormat& format = session_->formats[size_t(index)];
    *type = NewMediaType(format);
    if (*type == nullptr) return E_OUTOFMEMORY;
    VIDEO_STREAM_CONFIG_CAPS record;
    FillStreamCaps(format, record);
    // The caller's buffer is plain bytes of no promised alignment, so the record is filled locally
    // and copied; it must hold the size GetNumberOfCapabilities gave.
    std::memcpy(caps, &record, sizeof(record));
    return S_OK;
}

}  // namespace media::gst
