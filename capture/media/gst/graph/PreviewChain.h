// Links a capture source to the graph's default video renderer:
//   source [! capsfilter of a probed format] [! JPEG decoder] ! videoconvert ! renderer
// The device's format goes to the renderer as it is (videoconvert passes it through when the
// renderer takes it), which scales and converts it to its paint format in one pass at the window's
// size; a JPEG camera's frames are decoded at the reduced scale that still covers the window
// (JpegDecode.h). The sample grabber is told the connected format
// (24-bit RGB at the capture size) but makes no frames: nothing can ask it for a sample.
#pragma once

#include "capture/media/gst/graph/GraphInternals.h"

struct ISourceElement;

namespace media::gst {

// S_OK, or VFW_E_DEVICE_FAILED (the device gives no element), VFW_E_CANNOT_RENDER (an element is
// missing, the format cannot be decoded, or a link fails). On failure the graph holds no chain, and
// the device's failure line is printed where the reason is known here: no element, a format the
// preview cannot show, a missing element (a device that cannot be opened reports on the bus).
HRESULT BuildPreviewChain(IGstGraph& graph, ISourceElement& source, IGrabberStage* grabber);

}  // namespace media::gst
