// The preview's one pass over each frame: scaled to the window's size and converted to BGRx
// (QImage::Format_RGB32) at once, straight into the buffer the video window paints.
#pragma once

#include <functional>

#include "capture/media/gst/GstRef.h"

namespace media::gst {

// A new element that takes raw video in the formats a camera or the JPEG decoder sends (YUY2,
// UYVY, I420, YV12, NV12, NV21, Y42B, Y444, GRAY8, BGR, RGB) at any size and gives BGRx at the
// size its source pad is fixed to (the frame's own when nothing fixes it), bilinear. Line by line,
// in libyuv's SIMD rows: the two source lines around an output line are blended (each plane at
// its own height), the blend is converted to BGRx at the source width in the frame's colour matrix
// and range (BT.601, BT.709 or BT.2020, limited or full), and the converted lines are scaled along
// into the output, 16 at a time. So no frame is converted or scaled at the capture size, and
// nothing is written twice at the output size.
GstElementRef MakePreviewScaleElement();

// Where a preview scale element writes its next frame of width x height: a new buffer of
// width * 4 bytes a line whose fourth bytes nobody reads (an X window of depth 24 or an XRGB8888
// wl_shm buffer takes it as it is), or null for one of the element's own, whose fourth bytes are
// 0xff. Called on the streaming thread; set while the element does not stream.
using PreviewTarget = std::function<GstBuffer*(int width, int height)>;
void SetPreviewTarget(GstElement* previewScale, PreviewTarget target);

}  // namespace media::gst
