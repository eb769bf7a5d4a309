#include "capture/media/Register.h"

#include <mutex>

#include "capture/media/gst/LiveObjects.h"
#include "capture/media/gst/graph/CaptureGraphBuilder.h"
#include "capture/media/gst/graph/FilterGraph.h"
#include "capture/media/gst/graph/Preload.h"
#include "capture/media/gst/graph/SampleGrabber.h"
#include "capture/media/gst/listing/DeviceEnumerator.h"
#include "com/Registry.h"

namespace media {
namespace {

// GStreamer 1.22's v4l2 elements "orphan" their buffer pool when they stop on a driver that
// supports orphaned buffers (videobuf2 drivers: uvcvideo, vivid, most capture cards), so that
// buffers still downstream stay valid. The orphaned pool is never freed, and it holds a duplicate
// of the node's descriptor: every opening left one descriptor behind, and an unplugged camera
// stayed registered in the kernel. Draining instead frees the pool (and closes its descriptor)
// once its buffers are back (the newest frame shown goes with the graph at the latest). It reads
// the variable at each stop; a value the user set is kept.
void DrainV4l2PoolsOnStop() {
    g_setenv("GST_V4L2_FORCE_DRAIN", "1", FALSE);
}

}  // namespace

void RegisterGStreamerClasses(const Options& options) {
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        DrainV4l2PoolsOnStop();
        gst_init(nullptr, nullptr);
        gst::PreloadPlugins();
    });
    com::RegisterClass(CLSID_FilterGraph, &gst::FilterGraph::Create);
    com::RegisterClass(CLSID_CaptureGraphBuilder2, &gst::CaptureGraphBuilder::Create);
    com::RegisterClass(CLSID_SampleGrabber, &gst::SampleGrabber::Create);
    com::RegisterClass(CLSID_SystemDeviceEnum, [chosen = options.device](REFIID riid, void** ppv) {
        return gst::CreateSystemDeviceEnum(chosen, riid, ppv);
    });
}

void WaitForPluginPreload() {
    gst::WaitForPreloadedPlugins();
}

int LiveObjectCount() {
    return gst::LiveObjectCount();
}

}  // namespace media
