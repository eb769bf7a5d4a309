// Identifiers of the media graph layer. The values are this project's own.
#pragma once

#include "com/Guid.h"

namespace media {
// Puts id into the low bits of the first field and keeps the other fields constant, so two
// identifiers differ only there: MakeGuid(0x0101) starts with 0xCCD00101. An id must stay below
// 0x100000, because the OR cannot tell apart bits the prefix already has set: 0x100000 would give
// the same GUID as 0.
constexpr GUID MakeGuid(std::uint32_t id) {
    return GUID{0xCCD00000u | id, 0x4E21, 0x4C0D, {0x9A, 0x33, 0x43, 0x43, 0x44, 0x56, 0x49, 0x57}};
}
}  // namespace media

// Classes
inline constexpr CLSID CLSID_FilterGraph = media::MakeGuid(0x0001);
// Ids are grouped by their higher digits, from 0x00xx for classes to 0x10xx for interfaces, and
// IID_ISourceElement in SourceElement.h takes 0x2001; a new identifier needs a number not yet
// used.
inline constexpr CLSID CLSID_CaptureGraphBuilder2 = media::MakeGuid(0x0002);
inline constexpr CLSID CLSID_SampleGrabber = media::MakeGuid(0x0003);
inline constexpr CLSID CLSID_SystemDeviceEnum = media::MakeGuid(0x0004);

// Device categories
inline constexpr CLSID CLSID_VideoInputDeviceCategory = media::MakeGuid(0x0101);

// Major types, subtypes and format types
inline constexpr GUID MEDIATYPE_Video = media::MakeGuid(0x0201);
inline constexpr GUID MEDIATYPE_Interleaved = media::MakeGuid(0x0202);
inline constexpr GUID MEDIASUBTYPE_RGB24 = media::MakeGuid(0x0301);
inline constexpr GUID MEDIASUBTYPE_RGB32 = media::MakeGuid(0x0302);
inline constexpr GUID MEDIASUBTYPE_YUY2 = media::MakeGuid(0x0303);
inline constexpr GUID MEDIASUBTYPE_UYVY = media::MakeGuid(0x0304);
inline constexpr GUID MEDIASUBTYPE_NV12 = media::MakeGuid(0x0305);
inline constexpr GUID MEDIASUBTYPE_I420 = media::MakeGuid(0x0306);
inline constexpr GUID MEDIASUBTYPE_YV12 = media::MakeGuid(0x0307);
// CaptureDevice::DefaultFormat passes over this subtype while another is listed: MJPG then YUY2
// gives YUY2, MJPG alone gives MJPG.
inline constexpr GUID MEDIASUBTYPE_MJPG = media::MakeGuid(0x0308);
inline constexpr GUID MEDIASUBTYPE_GREY = media::MakeGuid(0x0309);
inline constexpr GUID FORMAT_VideoInfo = media::MakeGuid(0x0401);
inline constexpr GUID FORMAT_None = media::MakeGuid(0x0402);

// Pin categories
inline constexpr GUID PIN_CATEGORY_CAPTURE = media::MakeGuid(0x0501);
inline constexpr GUID PIN_CATEGORY_PREVIEW = media::MakeGuid(0x0502);

// Interfaces
inline constexpr IID IID_IBaseFilter = media::MakeGuid(0x1001);
// CCDVIEW_INTERFACE_ID pastes IID_ before the interface's name, so each name here must match its
// interface exactly. If two shared a value, ComObject::QueryInterface would hand out the first
// match.
inline constexpr IID IID_IPin = media::MakeGuid(0x1002);
inline constexpr IID IID_IGraphBuilder = media::MakeGuid(0x1003);
inline constexpr IID IID_ICaptureGraphBuilder2 = media::MakeGuid(0x1004);
inline constexpr IID IID_ISampleGrabber = media::MakeGuid(0x1005);
inline constexpr IID IID_IMediaControl = media::MakeGuid(0x1006);
inline constexpr IID IID_IMediaEventEx = media::MakeGuid(0x1007);
inline constexpr IID IID_IVideoWindow = media::MakeGuid(0x1008);
inline constexpr IID IID_IAMStreamConfig = media::MakeGuid(0x1009);
inline constexpr IID IID_IAMCrossbar = media::MakeGuid(0x100A);
inline constexpr IID IID_ICreateDevEnum = media::MakeGuid(0x100B);
inline constexpr IID IID_IEnumMoniker = media::MakeGuid(0x100C);
inline constexpr IID IID_IMoniker = media::MakeGuid(0x100D);
inline constexpr IID IID_IPropertyBag = media::MakeGuid(0x100E);
