// One discrete capture format of a device, and its forms as a media type, a capability record
// and GStreamer caps.
#pragma once

#include <optional>
#include <vector>

#include "capture/media/Interfaces.h"
#include "capture/media/MediaTypes.h"
#include "capture/media/gst/GstRef.h"

namespace media::gst {

struct VideoFormat {
    GUID subtype = MEDIASUBTYPE_YUY2;
    int width = 0;
    int height = 0;
    int fpsNumerator = 0;  // 0: rate not known
    int fpsDenominator = 1;
};

inline bool SameShape(const VideoFormat& a, const VideoFormat& b) {
    return IsEqualGUID(a.subtype, b.subtype) && a.width == b.width && a.height == b.height;
}

// The video-info block of a format, the one place its figures are computed: rectangles, frame
// interval and bit rate (0 when the rate is not known; saturating), and the bitmap header with its
// image size (rows of packed formats padded to 4 bytes). An unknown subtype has no bit count and
// no image size.
VIDEOINFOHEADER VideoInfoOf(const VideoFormat& format);
// Fills type as MEDIATYPE_Video of the format's subtype with a FORMAT_VideoInfo block of
// VideoInfoOf (88 bytes, CoTaskMemAlloc'd). VFW_E_INVALIDMEDIATYPE for an unknown subtype.
HRESULT FillMediaType(const VideoFormat& format, AM_MEDIA_TYPE& type);
// A new media type as FillMediaType fills it (CoTaskMemAlloc'd); the caller deletes it. Null for an
// unknown subtype.
AM_MEDIA_TYPE* NewMediaType(const VideoFormat& format);
// The capability record of the format: its one size, its frame interval and bit rate.
void FillStreamCaps(const VideoFormat& format, VIDEO_STREAM_CONFIG_CAPS& caps);
// The subtype and size a media type asks for, when it is a video-info type; rate not read.
std::optional<VideoFormat> FormatOfMediaType(const AM_MEDIA_TYPE& type);

// Caps that fix this format, or null for a subtype with no caps.
GstCapsRef CapsOfFormat(const VideoFormat& format);
// The format of negotiated video caps (their first structure): the subtype when it is one of
// ours (GUID_NULL otherwise), the size (zeros where they say none) and the rate (0 for a rate not
// known or not positive).
VideoFormat FormatOf(const GstStructure* s);
VideoFormat FormatOf(const GstCaps* caps);
// Every discrete format the caps list, in order, each (subtype, size) once; sizes given as
// ranges and formats without a subtype of ours are left out.
std::vector<VideoFormat> FormatsOfCaps(const GstCaps* caps);

}  // namespace media::gst
