// The physical connector type of a video input, told from its name.
#pragma once

#include <optional>
#include <string_view>

#include "capture/media/Interfaces.h"

namespace media::gst {

// A camera sensor hands its bridge digital pixels: it has no analogue connector.
inline constexpr PhysicalConnectorType kCameraSensorConnector = PhysConn_Video_ParallelDigital;
// An input that says nothing of its connector ("Input 1", "DVB", "Camera 2" on a CCTV card).
inline constexpr PhysicalConnectorType kUnknownConnector = PhysConn_Video_AUX;

// The connector a name names, in any case and punctuation: "Composite", "CVBS", "S-Video",
// "Tuner", "Television", "TV", "Component", "RGB", "SDI", "HDMI", "USB", "1394"... None when it
// names none: such an input is never taken for composite (an input known only by its name, a
// virtual card's, is then kUnknownConnector).
std::optional<PhysicalConnectorType> ConnectorOfName(std::string_view name);

}  // namespace media::gst
