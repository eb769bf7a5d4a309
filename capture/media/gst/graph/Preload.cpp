#include "capture/media/gst/graph/Preload.h"

#include <mutex>
#include <thread>

#include "capture/media/gst/GstRef.h"

namespace media::gst {
namespace {

// The test source, the converters and scaler, the caps filter and identity, the sink, the JPEG
// decoder, and the V4L2 source with its device provider (which brings udev and libv4l2).
constexpr const char* kPlugins[] = {"coreelements", "videotestsrc", "videoconvertscale",
                                    "app",          "jpeg",         "video4linux2"};

void LoadPlugins() {
    GstRegistry* registry = gst_registry_get();
    for (const char* name : kPlugins) {
        const GstObjectRef<GstPlugin> plugin(gst_registry_find_plugin(registry, name));
        if (plugin == nullptr) continue;
        // The registry keeps the loaded plug-in; the reference handed back here is ours to drop.
        const GstObjectRef<GstPlugin> loaded(gst_plugin_load(plugin.get()));
    }
}

struct Loader {
    std::thread thread;
    ~Loader() {
        if (thread.joinable()) thread.join();
    }
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

}  // namespace

void PreloadPlugins() {
    static std::once_flag started;
    std::call_once(started, [] { TheLoader().thread = std::thread(LoadPlugins); });
}

void WaitForPreloadedPlugins() {
    Loader& loader = TheLoader();
    if (loader.thread.joinable()) loader.thread.join();
}

}  // namespace media::gst
