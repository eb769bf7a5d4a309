// The GStreamer implementation of the media graph classes.
#pragma once

#include "capture/media/Options.h"

namespace media {
// Initialises GStreamer once and registers CLSID_FilterGraph, CLSID_CaptureGraphBuilder2,
// CLSID_SampleGrabber and CLSID_SystemDeviceEnum in the class registry; the device enumerators
// created from then on list with options (the device chosen first). Registering again replaces
// the classes, with the new options.
void RegisterGStreamerClasses(const Options& options = {});
// Returns once the plug-ins the first preview needs, loaded in the background from the
// registration on, are loaded: they read the environment as they load, so a caller that changes it
// (setenv) waits first.
void WaitForPluginPreload();
// Objects of this layer alive now (every COM object it made and has not destroyed).
int LiveObjectCount();
}  // namespace media
