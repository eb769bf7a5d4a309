// The preview of an interlaced source: its top field alone, so that movement shows no combing.
#pragma once

#include "capture/media/gst/GstRef.h"

namespace media::gst {

// A new element that passes progressive video through and makes each interleaved frame
// (interlace-mode=interleaved, W x H) its top field, a progressive W x H/2 frame. No pixel is
// copied: the field is the frame's own memory read every other line (a GstVideoMeta with doubled
// strides), which every raw-video filter downstream reads. The scaler after it then does half the
// work; the preview (219 lines) is smaller than one field of PAL (288) or NTSC (240), so it loses
// no detail.
GstElementRef MakeTopFieldElement();

}  // namespace media::gst
