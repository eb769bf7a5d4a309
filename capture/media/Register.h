// The GStreamer implementation of the media graph classes.
#pragma once

namespace media {
// Initialises GStreamer once and registers CLSID_FilterGraph, CLSID_CaptureGraphBuilder2,
// CLSID_SampleGrabber and CLSID_SystemDeviceEnum in the class registry.
void RegisterGStreamerClasses();
// Objects of this layer alive now (every COM object it made and has not destroyed).
int LiveObjectCount();
}  // namespace media
