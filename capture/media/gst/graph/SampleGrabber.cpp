#include "capture/media/gst/graph/SampleGrabber.h"

#include "capture/media/gst/VideoFormat.h"

namespace media::gst {

HRESULT SampleGrabber::Create(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return HandOut(new SampleGrabber(), riid, ppv);
}

HRESULT SampleGrabber::FindPin(LPCWSTR, IPin** ppPin) {
    if (ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT SampleGrabber::SetOneShot(BOOL) {
    return S_OK;  // a preview stage: every frame passes on
}

HRESULT SampleGrabber::SetBufferSamples(BOOL) {
    return S_OK;  // nothing reads samples back from this stage
}

// The grabber has one format: video in RGB24. Any other restriction is refused, not ignored.
HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) ||
        !IsEqualGUID(type->subtype, MEDIASUBTYPE_RGB24))
        return VFW_E_INVALIDMEDIATYPE;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) return E_POINTER;
    std::optional<VideoFormat> format;
    {
        std::lock_guard lock(mutex_);
        format = connected_;
    }
    if (!format) return VFW_E_NOT_CONNECTED;
    format->subtype = MEDIASUBTYPE_RGB24;
    return FillMediaType(*format, *type);
}

void SampleGrabber::SetConnected(const VideoFormat* format) {
    std::lock_guard lock(mutex_);
    if (format != nullptr)
        connected_ = *format;
    else
        connected_.reset();
}

}  // namespace media::gst
