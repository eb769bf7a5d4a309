// The identifier of each interface a media-layer COM object can implement, for ComObject's
// QueryInterface. Every interface gets one with CCDVIEW_INTERFACE_ID(I), beside its IID_I.
#pragma once

#include "com/Guid.h"

namespace media::gst {
template <class I>
struct InterfaceId;
}  // namespace media::gst

#define CCDVIEW_INTERFACE_ID(I)                      \
    template <>                                      \
    struct media::gst::InterfaceId<I> {              \
        static constexpr const IID& value = IID_##I; \
    }
