// Loads, in the background, the plug-ins the first preview needs, so that the first opening does
// not wait for them.
#pragma once

namespace media::gst {
// Starts the loading once; it runs while the window is being made. Joined at exit.
void PreloadPlugins();
// Returns once the loading has ended (at once if it never started). The plug-ins read the
// environment as they load, so nothing may change it meanwhile.
void WaitForPreloadedPlugins();
}  // namespace media::gst
