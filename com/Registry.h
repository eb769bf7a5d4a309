// The class registry behind CoCreateInstance, and per-thread initialisation.
#pragma once

#include <functional>

#include "com/Unknown.h"

// Creates a new object and returns the interface riid of it in *ppv (AddRef'd) or a failure.
using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;

namespace com {
// Registers (or replaces) the factory of a class identifier. Thread-safe.
void RegisterClass(REFCLSID clsid, ClassFactory factory);
// Removes a class; creating it afterwards fails with REGDB_E_CLASSNOTREG.
void UnregisterClass(REFCLSID clsid);
// Removes every class.
void UnregisterAllClasses();
}  // namespace com

// S_OK the first time on a thread, S_FALSE after that.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Creates an object of a registered class. *ppv is null on failure. Aggregation is not supported.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
