// Value types of the class library: colours, styles, handles and message box flags.
#pragma once

#include <cstdint>

#include "winhandle/WindowHandle.h"  // HWND
// An opaque handle of a drawing surface; 0 is none. See vcl/DeviceContext.h.
using HDC = std::uintptr_t;

// Colours in 0x00BBGGRR order; values with the top bit set name system colours.
enum TColor : std::int32_t {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clNavy = 0x800000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clBlue = 0xFF0000,
    clYellow = 0x00FFFF,
    clWhite = 0xFFFFFF,
    clOlive = 0x008080,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clWindowText = static_cast<std::int32_t>(0x80000008u),
    clBtnFace = static_cast<std::int32_t>(0x8000000Fu),
    clBtnShadow = static_cast<std::int32_t>(0x80000010u),
    clBtnHighlight = static_cast<std::int32_t>(0x80000014u),
    clWindow = static_cast<std::int32_t>(0x80000005u),
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

enum TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The outer bevel of a panel.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

using TFontCharset = std::uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset HANGEUL_CHARSET = 129;

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;  // a set of TFontStyle bits

// Message box flags and results
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_OKCANCEL = 0x1;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
