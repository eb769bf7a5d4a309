#include "capture/media/Register.h"

namespace media {
void RegisterGStreamerClasses() {}
int LiveObjectCount() { return 0; }
}  // namespace media
