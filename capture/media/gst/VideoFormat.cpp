/*
 * Converts a capture format between a media type, a video-info header, a capability record and
 * GStreamer caps. One table ties each known subtype to its caps name, compression code and bit
 * depth, and both lookups search it, one by GUID and one by caps fields. Formats found in a
 * device's caps go out as media types or capability records through VideoInfoOf, which computes
 * sizes, intervals and bit rates. A media type chosen by a client comes back as a format, from
 * which new caps are built. There is no shared mutable state, so calls may come in any order.
 */
#include "capture/media/gst/VideoFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace media::gst {
namespace {

constexpr LONGLONG kUnitsPerSecond = 10'000'000;  // REFERENCE_TIME units
constexpr DWORD kBiRgb = 0;

// The first character goes into the lowest byte, so "YUY2" becomes 0x32595559. The cast to BYTE
// keeps a negative char from being sign-extended over the other bytes.
constexpr DWORD FourCC(const char (&code)[5]) {
    return DWORD(BYTE(code[0])) | DWORD(BYTE(code[1])) << 8 | DWORD(BYTE(code[2])) << 16 |
           DWORD(BYTE(code[3])) << 24;
}

struct SubtypeInfo {
    const GUID& subtype;
    const char* mime;
    const char* gstFormat;  // null for compressed formats
    DWORD compression;
    int bitsPerPixel;
};

// The GStreamer names give byte order in memory, so RGB24 and RGB32, which store blue first, pair
// with BGR and BGRx. A new raw format needs a name here, because a null one matches any caps with
// the same mime.
const SubtypeInfo kSubtypes[] = {
    {MEDIASUBTYPE_YUY2, "video/x-raw", "YUY2", FourCC("YUY2"), 16},
    {MEDIASUBTYPE_UYVY, "video/x-raw", "UYVY", FourCC("UYVY"), 16},
    {MEDIASUBTYPE_NV12, "video/x-raw", "NV12", FourCC("NV12"), 12},
    {MEDIASUBTYPE_I420, "video/x-raw", "I420", FourCC("I420"), 12},
    {MEDIASUBTYPE_YV12, "video/x-raw", "YV12", FourCC("YV12"), 12},
    {MEDIASUBTYPE_GREY, "video/x-raw", "GRAY8", FourCC("Y800"), 8},
    {MEDIASUBTYPE_RGB24, "video/x-raw", "BGR", kBiRgb, 24},
    {MEDIASUBTYPE_RGB32, "video/x-raw", "BGRx", kBiRgb, 32},
    {MEDIASUBTYPE_MJPG, "image/jpeg", nullptr, FourCC("MJPG"), 24},
};

// Null means the subtype is not in the table; callers use that as their test for an unsupported
// format.
const SubtypeInfo* InfoOf(const GUID& subtype) {
    for (const auto& info : kSubtypes)
        if (IsEqualGUID(info.subtype, subtype)) return &info;
    return nullptr;
}

// A compressed row matches on mime alone, whatever the format field holds. A raw row also needs
// the format name, so raw caps without one match nothing.
const SubtypeInfo* InfoOf(std::string_view mime, const char* gstFormat) {
    for (const auto& info : kSubtypes) {
        if (mime != info.mime) continue;
        if (info.gstFormat == nullptr) return &info;
        if (gstFormat != nullptr && std::strcmp(gstFormat, info.gstFormat) == 0) return &info;
    }
    return nullptr;
}

// Rows of packed formats of 16 bits or more are padded to 4 bytes; planar, 8-bit and compressed
// images are counted at their bits per pixel.
DWORD ImageSize(const VideoFormat& f, const SubtypeInfo& info) {
    // Negative dimensions become 0 before the conversion to unsigned, which would otherwise turn
    // them into huge values.
    const std::uint64_t width = std::uint64_t(std::max(f.width, 0));
    const std::uint64_t height = std::uint64_t(std::max(f.height, 0));
    // Rounds the row up to whole 32-bit words: 639 pixels at 24 bits are 15336 bits, which gives
    // 480 words or 1920 bytes instead of 1917.
    const std::uint64_t stride = (width * std::uint64_t(info.bitsPerPixel) + 31) / 32 * 4;
    // At 640x480, YUY2 takes 1280 * 480 = 614400 bytes by the first branch and NV12 takes 640 *
    // 480 * 12 / 8 = 460800 by the second.
    const std::uint64_t size = info.gstFormat != nullptr && info.bitsPerPixel >= 16
                                   ? stride * height
                                   : width * height * std::uint64_t(info.bitsPerPixel) / 8;
    return DWORD(std::min<std::uint64_t>(size, std::numeric_limits<DWORD>::max()));
}

// Bits per second at the format's rate, saturating; 0 when the rate is not known.
std::uint64_t BitRate(const VideoFormat& f, DWORD imageSize) {
    if (f.fpsNumerator <= 0 || f.fpsDenominator <= 0) return 0;
    const std::uint64_t bitsPerFrame = std::uint64_t(imageSize) * 8;
    const std::uint64_t numerator = std::uint64_t(f.fpsNumerator);
    // Tests by division, since the product itself could wrap: 35 bits of frame size times a 31-bit
    // numerator can exceed 64 bits.
    if (bitsPerFrame > std::numeric_limits<std::uint64_t>::max() / numerator)
        return std::numeric_limits<std::uint64_t>::max();
    return bitsPerFrame * numerator / std::uint64_t(f.fpsDenominator);
}

// The highest rate a framerate field offers (fixed, list or range), or none.
bool HighestRate(const GValue* value, int& num, int& den) {
    if (value == nullptr) return false;
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        num = gst_value_get_fraction_numerator(value);
        den = gst_value_get_fraction_denominator(value);
        return num > 0 && den > 0;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value))
        return HighestRate(gst_value_get_fraction_range_max(value), num, den);
    if (GST_VALUE_HOLDS_LIST(value)) {
        bool found = false;
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            int n = 0, d = 1;
            if (!HighestRate(gst_value_list_get_value(value, i), n, d)) continue;
            // Compares fractions by cross-multiplying in 64 bits, without rounding: 30000/1001
            // against 30/1 is 30000 against 30030, so 30/1 wins. The first usable entry is taken
            // without comparison, as num and den hold no candidate yet.
            if (!found || gint64(n) * den > gint64(num) * d) num = n, den = d;
            found = true;
        }
        return found;
    }
    return false;
}

// The rate is not compared, so when a size is listed again with another rate, the entry already
// there keeps its own.
void AddUnique(std::vector<VideoFormat>& formats, const VideoFormat& format) {
    const bool known = std::any_of(formats.begin(), formats.end(),
                                   [&](const VideoFormat& f) { return SameShape(f, format); });
    if (!known) formats.push_back(format);
}

void AddFormatsOfStructure(const GstStructure* s, std::vector<VideoFormat>& formats) {
    int width = 0, height = 0;
    // Reading an int fails on a range or a list, which is how structures without one fixed size
    // are left out.
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height))
        return;
    VideoFormat format;
    format.width = width;
    format.height = height;
    // The result can be ignored: without a framerate field the format keeps its default 0/1,
    // meaning not known.
    HighestRate(gst_structure_get_value(s, "framerate"), format.fpsNumerator,
                format.fpsDenominator);

    const std::string_view mime = gst_structure_get_name(s);
    const GValue* field = gst_structure_get_value(s, "format");
    // Reuses the one format for each name in the list, changing only the subtype; size and rate
    // are common to the whole structure.
    auto add = [&](const char* gstFormat) {
        if (const SubtypeInfo* info = InfoOf(mime, gstFormat)) {
            format.subtype = info->subtype;
            AddUnique(formats, format);
        }
    };
    if (field != nullptr && GST_VALUE_HOLDS_LIST(field)) {
        for (guint i = 0; i < gst_value_list_get_size(field); ++i) {
            const GValue* item = gst_value_list_get_value(field, i);
            if (G_VALUE_HOLDS_STRING(item)) add(g_value_get_string(item));
        }
    } else {
        // A missing format field is passed on as null, which still matches image/jpeg but no raw
        // row.
        add(field != nullptr && G_VALUE_HOLDS_STRING(field) ? g_value_get_string(field) : nullptr);
    }
}

}  // namespace

VideoFormat FormatOf(const GstStructure* s) {
    VideoFormat format;
    // Replaces the default YUY2, so that unrecognised caps are not taken for that format.
    format.subtype = GUID_NULL;
    if (s == nullptr) return format;
    const char* gstFormat = gst_structure_get_string(s, "format");
    if (const SubtypeInfo* info = InfoOf(gst_structure_get_name(s), gstFormat))
        format.subtype = info->subtype;
    gst_structure_get_int(s, "width", &format.width);
    gst_structure_get_int(s, "height", &format.height);
    // Any unusable rate is reset to 0/1, so the denominator in the result is always positive.
    if (!gst_structure_get_fraction(s, "framerate", &format.fpsNumerator, &format.fpsDenominator) ||
        format.fpsNumerator <= 0 || format.fpsDenominator <= 0) {
        format.fpsNumerator = 0;
        format.fpsDenominator = 1;
    }
    return format;
}

// Null caps and caps without structures both take the null path, giving GUID_NULL and zero sizes.
VideoFormat FormatOf(const GstCaps* caps) {
    return FormatOf(caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0)
                                                                   : nullptr);
}

VIDEOINFOHEADER VideoInfoOf(const VideoFormat& format) {
    VIDEOINFOHEADER vih;
    std::memset(&vih, 0, sizeof(vih));
    vih.rcSource = {0, 0, format.width, format.height};
    vih.rcTarget = vih.rcSource;
    // The 64-bit constant comes first so that the product is computed in 64 bits. 30000/1001 gives
    // 10,000,000 * 1001 / 30000 = 333666, rounded down.
    if (format.fpsNumerator > 0 && format.fpsDenominator > 0)
        vih.AvgTimePerFrame = kUnitsPerSecond * format.fpsDenominator / format.fpsNumerator;
    BITMAPINFOHEADER& bmi = vih.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = format.width;
    bmi.biHeight = format.height;
    bmi.biPlanes = 1;
    if (const SubtypeInfo* info = InfoOf(format.subtype)) {
        bmi.biBitCount = std::uint16_t(info->bitsPerPixel);
        bmi.biCompression = info->compression;
        bmi.biSizeImage = ImageSize(format, *info);
    }
    // Runs after the bitmap header is filled, because it needs biSizeImage. 3840x2160 RGB32 at 60
    // frames needs about 15.9 billion bits per second and is cut to the largest DWORD.
    vih.dwBitRate = DWORD(std::min<std::uint64_t>(BitRate(format, bmi.biSizeImage),
                                                  std::numeric_limits<DWORD>::max()));
    return vih;
}

HRESULT FillMediaType(const VideoFormat& format, AM_MEDIA_TYPE& type) {
    const SubtypeInfo* info = InfoOf(format.subtype);
    // Both failures return before type is touched, so a caller's structure stays as it was.
    if (info == nullptr) return VFW_E_INVALIDMEDIATYPE;
    auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (vih == nullptr) return E_OUTOFMEMORY;
    *vih = VideoInfoOf(format);
    // Overwrites the old contents without freeing them, so type must not own a format block on
    // entry.
    std::memset(&type, 0, sizeof(type));
    type.majortype = MEDIATYPE_Video;
    type.subtype = format.subtype;
    type.formattype = FORMAT_VideoInfo;
    // Compressed frames vary in size, so their sample size is given as 0.
    type.lSampleSize = info->gstFormat != nullptr ? vih->bmiHeader.biSizeImage : 0;
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    // From here type owns the block, and whoever disposes of type must free it with CoTaskMemFree.
    type.pbFormat = reinterpret_cast<BYTE*>(vih);
    return S_OK;
}

AM_MEDIA_TYPE* NewMediaType(const VideoFormat& format) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    // A failed fill leaves no format block behind, so only the outer structure needs freeing. Null
    // therefore also stands for lack of memory.
    if (type != nullptr && FAILED(FillMediaType(format, *type))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

// Each minimum equals its maximum, since the record describes one discrete format and not a range.
void FillStreamCaps(const VideoFormat& format, VIDEO_STREAM_CONFIG_CAPS& caps) {
    const VIDEOINFOHEADER vih = VideoInfoOf(format);
    std::memset(&caps, 0, sizeof(caps));
    const SIZE size{format.width, format.height};
    caps.guid = FORMAT_VideoInfo;
    caps.InputSize = size;
    caps.MinCroppingSize = size;
    caps.MaxCroppingSize = size;
    caps.CropGranularityX = 1;
    caps.CropGranularityY = 1;
    caps.CropAlignX = 1;
    caps.CropAlignY = 1;
    caps.MinOutputSize = size;
    caps.MaxOutputSize = size;
    caps.MinFrameInterval = vih.AvgTimePerFrame;
    caps.MaxFrameInterval = vih.AvgTimePerFrame;
    // The field is signed, so the rate is cut again: 1920x1080 RGB32 at 60 frames is
    // 3,981,312,000, which fits a DWORD but not a LONG.
    caps.MinBitsPerSecond = caps.MaxBitsPerSecond =
        LONG(std::min<DWORD>(vih.dwBitRate, std::numeric_limits<LONG>::max()));
}

std::optional<VideoFormat> FormatOfMediaType(const AM_MEDIA_TYPE& type) {
    // The length check must come before the copy, which reads a whole VIDEOINFOHEADER from the
    // block.
    if (!IsEqualGUID(type.formattype, FORMAT_VideoInfo) || type.pbFormat == nullptr ||
        type.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, type.pbFormat, sizeof(vih));
    VideoFormat format;
    // The subtype is taken as given, so it may be one the table lacks; CapsOfFormat then returns
    // null for it.
    format.subtype = type.subtype;
    format.width = vih.bmiHeader.biWidth;
    // A bitmap header marks top-down rows with a negative height; only the size matters here.
    format.height = std::abs(vih.bmiHeader.biHeight);
    return format;
}

GstCapsRef CapsOfFormat(const VideoFormat& format) {
    const SubtypeInfo* info = InfoOf(format.subtype);
    if (info == nullptr) return nullptr;
    GstCapsRef caps(gst_caps_new_simple(info->mime, "width", G_TYPE_INT, format.width, "height",
                                        G_TYPE_INT, format.height, nullptr));
    GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    if (info->gstFormat != nullptr)
        gst_structure_set(s, "format", G_TYPE_STRING, info->gstFormat, nullptr);
    // An unknown rate is left out of the caps, which leaves the rate open instead of asking for
    // 0/1.
    if (format.fpsNumerator > 0)
        gst_structure_set(s, "framerate", GST_TYPE_FRACTION, format.fpsNumerator,
                          format.fpsDenominator, nullptr);
    return caps;
}

std::vector<VideoFormat> FormatsOfCaps(const GstCaps* caps) {
    std::vector<VideoFormat> formats;
    if (caps == nullptr) return formats;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
        AddFormatsOfStructure(gst_caps_get_structure(caps, i), formats);
    return formats;
}

}  // namespace media::gst
