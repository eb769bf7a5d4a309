/*
 * Starts GStreamer once per process, then registers the factory that makes each capture class
 * under its class id.
 */
#include "capture/media/Register.h"

#include <mutex>

#include "capture/media/gst/LiveObjects.h"
#include "capture/media/gst/devices/DeviceEnumerator.h"
#include "capture/media/gst/graph/CaptureGraphBuilder.h"
#include "capture/media/gst/graph/FilterGraph.h"
#include "capture/media/gst/graph/Preload.h"
#include "capture/media/gst/graph/SampleGrabber.h"
#include "com/Registry.h"

namespace media {

void RegisterGStreamerClasses() {
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        // Must come first: the preload thread reads the plug-in registry straight away, which
        // needs an initialised GStreamer.
        gst_init(nullptr, nullptr);
        gst::PreloadPlugins();
    });
    // Outside the once block, so a repeated call registers all four factories again.
    com::RegisterClass(CLSID_FilterGraph, &gst::FilterGraph::Create);
    com::RegisterClass(CLSID_CaptureGraphBuilder2, &gst::CaptureGraphBuilder::Create);
    com::RegisterClass(CLSID_SampleGrabber, &gst::SampleGrabber::Create);
    com::RegisterClass(CLSID_SystemDeviceEnum, &gst::CreateSystemDeviceEnum);
}

int LiveObjectCount() {
    return gst::LiveObjectCount();
}

}  // namespace media
