#include "capture/media/gst/graph/SampleGrabber.h"

#include <algorithm>
#include <cstring>
#include <new>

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
    std::optional<StreamFormat> format;
    {
        std::lock_guard lock(mutex_);
        format = connected_;
    }
    if (!format) return VFW_E_NOT_CONNECTED;
    return FillRgb24MediaType(*format, type);
}

GstCapsRef SampleGrabber::RestrictionCaps() {
    return GstCapsRef(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr));
}

void SampleGrabber::SetConnected(const StreamFormat* format) {
    std::lock_guard lock(mutex_);
    if (format != nullptr)
        connected_ = *format;
    else
        connected_.reset();
}

HRESULT FillRgb24MediaType(const StreamFormat& format, AM_MEDIA_TYPE* type) {
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) return E_OUTOFMEMORY;
    std::memset(info, 0, sizeof(*info));
    const LONG stride = (format.width * 3 + 3) & ~3;  // rows padded to 4 bytes, as GStreamer's BGR
    const DWORD imageSize = static_cast<DWORD>(stride) * static_cast<DWORD>(format.height);
    info->rcSource = {0, 0, format.width, format.height};
    info->rcTarget = info->rcSource;
    if (format.fpsNumerator > 0 && format.fpsDenominator > 0) {
        info->AvgTimePerFrame =
            REFERENCE_TIME{10'000'000} * format.fpsDenominator / format.fpsNumerator;
        const std::uint64_t bitRate =
            std::uint64_t{imageSize} * 8 * format.fpsNumerator / format.fpsDenominator;
        info->dwBitRate = static_cast<DWORD>(std::min<std::uint64_t>(bitRate, 0xFFFFFFFFu));
    }
    BITMAPINFOHEADER& bmi = info->bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = format.width;
    bmi.biHeight = format.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    bmi.biCompression = 0;  // uncompressed RGB
    bmi.biSizeImage = imageSize;

    std::memset(type, 0, sizeof(*type));
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    type->lSampleSize = imageSize;
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    type->pbFormat = reinterpret_cast<BYTE*>(info);
    return S_OK;
}

}  // namespace media::gst
