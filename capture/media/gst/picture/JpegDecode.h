// The preview's JPEG decoder: each frame decoded at the smallest of full, half, a quarter and an
// eighth of its size that still covers the window, with libjpeg-turbo's scaled IDCTs.
#pragma once

#include "capture/media/gst/GstRef.h"

namespace media::gst {

// What a frame of frameWidth x frameHeight is decoded at for a window of windowWidth x
// windowHeight: the denominator (1, 2, 4 or 8) of the smallest reduction whose size (each side
// rounded up, as libjpeg scales) is at least the window's in both directions. 1, the whole frame,
// when the window is larger than half the frame either way or not known (a side <= 0): the picture
// is never decoded smaller than it is shown.
int JpegReductionFor(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

// A new element that takes image/jpeg, one frame a buffer, and gives raw video in the JPEG's own
// layout: I420 (4:2:0), Y42B (4:2:2), Y444 (4:4:4) or GRAY8, full-range BT.601 as JPEG is;
// other subsamplings and RGB JPEGs as BGR. The size it decodes at is the one the element
// downstream asks for first (the preview scaler answers its window's size first), reduced by
// JpegReductionFor; without one, the frame's own. A window resized mid-stream reaches it as a
// reconfigure, and the next frame is decoded at the new reduction. A frame that cannot be decoded
// (corrupt, truncated) is dropped with a warning, and the stream goes on.
GstElementRef MakeJpegDecodeElement();

}  // namespace media::gst
