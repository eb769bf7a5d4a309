// UTF-16 to multibyte text conversion. The ANSI code page (CP_ACP) is the character set of the
// current locale (LC_CTYPE); conversion goes through iconv.
#pragma once

#include "com/Types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// Converts srcLen characters of src (-1: up to and including its terminator) into dst.
// dstSize 0: returns the number of bytes needed and writes nothing. Otherwise returns the number of
// bytes written; a result that does not fit in dstSize bytes writes nothing and returns 0.
// Characters the target cannot represent, and lone surrogates, become defaultChar ('?' when null)
// and set *usedDefault. An unknown code page, flags other than 0, or bad arguments return 0.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst,
                        int dstSize, const char* defaultChar, BOOL* usedDefault);
