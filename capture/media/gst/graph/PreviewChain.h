// Links a capture source to the graph's default video renderer:
//   source [! capsfilter of a probed format] [! jpegdec] ! videoconvert
//     [! capsfilter video/x-raw,format=BGR at the capture size: the sample grabber] ! renderer
// Every caps filter is fixed, so the stream negotiates once and nothing converts twice.
#pragma once

#include "capture/media/gst/graph/GraphInternals.h"

struct ISourceElement;

namespace media::gst {

// S_OK, or VFW_E_DEVICE_FAILED (the device gives no element: its failure line is printed),
// VFW_E_CANNOT_RENDER (an element is missing, the format cannot be decoded, or a link fails). On
// failure the graph holds no chain.
HRESULT BuildPreviewChain(IGstGraph& graph, ISourceElement& source, IGrabberStage* grabber);

}  // namespace media::gst
