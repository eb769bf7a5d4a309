// Loads, in the background, the plug-ins the first preview needs, so that the first opening does
// not wait for them.
#pragma once

namespace media::gst {
// Starts the loading once; it runs while the window is being made. Joined at exit.
void PreloadPlugins();
}  // namespace media::gst
