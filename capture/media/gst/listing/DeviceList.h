// The video capture devices, listed afresh on each call: the virtual test cameras that
// CCDVIEW_TEST_CAMERA describes now, then the machine's own.
#pragma once

#include <vector>

#include "capture/media/gst/CaptureDevice.h"

namespace media::gst {

inline constexpr const char* kTestCameraVariable = "CCDVIEW_TEST_CAMERA";

// Reads the variable now; a camera that cannot be read is reported in one line on standard error
// (once for each distinct value of the variable) and left out.
std::vector<CaptureDevicePtr> ListVirtualCameras();
// The video capture devices of the started V4L2 device provider (DeviceWatch), and the capture
// nodes this user may not open, in node order (/dev/video0 first).
std::vector<CaptureDevicePtr> ListRealCameras();
// Virtual cameras first, then real ones (the device chosen with -d is put first by the caller:
// DeviceChoice.h).
std::vector<CaptureDevicePtr> ListCaptureDevices();

}  // namespace media::gst
