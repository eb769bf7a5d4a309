// Media type records and their helpers.
#pragma once

#include <cstddef>

#include "capture/media/Guids.h"
#include "com/TaskMem.h"
#include "com/Unknown.h"

using REFERENCE_TIME = LONGLONG;  // 100-nanosecond units

struct RECT {
    LONG left, top, right, bottom;
};

// The description of a stream's type. It holds the fields in use, laid out in 72 bytes with
// 64-bit pointers.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    ULONG lSampleSize;  // 0 when samples vary in size
    BYTE* pbFormat;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct SIZE {
    LONG cx, cy;
};

// Capability record of a capture pin's stream configuration (at most 128 bytes).
#pragma pack(push, 4)
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    LONGLONG MinFrameInterval;
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
#pragma pack(pop)

static_assert(sizeof(AM_MEDIA_TYPE) == 72);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) + offsetof(BITMAPINFOHEADER, biWidth) == 52);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) + offsetof(BITMAPINFOHEADER, biHeight) == 56);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) <= 128);

// Frees the format block and the pUnk reference of a record the caller owns; the record stays.
inline void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat != nullptr) {
        CoTaskMemFree(mt.pbFormat);
        mt.cbFormat = 0;
        mt.pbFormat = nullptr;
    }
    if (mt.pUnk != nullptr) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Frees a record handed out by the platform (allocated with CoTaskMemAlloc) and its contents.
inline void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (mt == nullptr) return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}
