// Basic value types and status codes of the COM runtime layer.
#pragma once

#include <cstdint>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using LONGLONG = std::int64_t;
using LONG_PTR = std::intptr_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPBOOL = BOOL*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// A status fails when negative; zero and positive values are success.
constexpr bool SUCCEEDED(HRESULT hr) {
    // S_FALSE is 1 and passes, so comparing with S_OK is not a test for success.
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Takes an unsigned code because 0x80004005 is too large for a signed 32-bit literal; the cast
// makes it -2147467259. Bit 31 must be set in the code, or FAILED would not recognise the result.
constexpr HRESULT MakeFailure(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}

inline constexpr HRESULT S_OK = 0;
// A success with a different meaning: CoInitialize returns it when the thread is already
// initialised.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeFailure(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeFailure(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeFailure(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeFailure(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeFailure(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeFailure(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = MakeFailure(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeFailure(0x80070057u);
inline constexpr HRESULT E_HANDLE = MakeFailure(0x80070006u);
// CoCreateInstance returns this for a non-null outer object.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeFailure(0x80040110u);
// Covers both an identifier with no factory and a context without an in-process bit.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeFailure(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeFailure(0x800401F0u);

// Class contexts accepted by CoCreateInstance; every class here lives in process.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
// Treated the same as the server bit: CoCreateInstance asks only that one of the two be set.
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
