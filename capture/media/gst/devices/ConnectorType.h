// The physical connector type of a video input, told from its name.
#pragma once

#include <string_view>

#include "capture/media/Interfaces.h"

namespace media::gst {
// "Composite", "S-Video", "Tuner", "Component", "RGB", "SDI", "HDMI", "USB", "1394"... in any case;
// an input whose name says nothing of its connector is taken as composite video.
PhysicalConnectorType ConnectorTypeOfName(std::string_view name);
}  // namespace media::gst
