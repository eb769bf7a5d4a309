// The system device enumerator class: lists video capture devices (virtual test cameras first, then
// the machine's own) as monikers that bind to capture filters.
#pragma once

#include <string>

#include "com/Guid.h"

namespace media::gst {
// Class factory of CLSID_SystemDeviceEnum: a new enumerator as interface riid (AddRef'd) in *ppv,
// whose listings put the device chosen names first (PutDeviceFirst; empty: their own order).
HRESULT CreateSystemDeviceEnum(std::string chosen, REFIID riid, void** ppv);
}  // namespace media::gst
