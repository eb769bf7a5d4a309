#include "capture/media/gst/ConnectorType.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace media::gst {
namespace {

struct NameHint {
    const char* fragment;  // lower case, punctuation removed
    PhysicalConnectorType type;
};

// Checked in order: the first fragment found in the name decides. Composite comes first, so that
// "Composite over S-Video" (a composite signal on the S-Video socket) is composite.
constexpr NameHint kHints[] = {
    {"composite", PhysConn_Video_Composite},
    {"cvbs", PhysConn_Video_Composite},
    {"svideo", PhysConn_Video_SVideo},
    {"svhs", PhysConn_Video_SVideo},
    {"ypbpr", PhysConn_Video_YRYBY},
    {"component", PhysConn_Video_YRYBY},
    {"tuner", PhysConn_Video_Tuner},
    {"television", PhysConn_Video_Tuner},
    {"tv", PhysConn_Video_Tuner},
    {"rgb", PhysConn_Video_RGB},
    {"vga", PhysConn_Video_RGB},
    {"sdi", PhysConn_Video_SerialDigital},
    {"hdmi", PhysConn_Video_ParallelDigital},
    {"dvi", PhysConn_Video_ParallelDigital},
    {"scsi", PhysConn_Video_SCSI},
    {"1394", PhysConn_Video_1394},
    {"firewire", PhysConn_Video_1394},
    {"usb", PhysConn_Video_USB},
    {"aux", PhysConn_Video_AUX},
};

}  // namespace

std::optional<PhysicalConnectorType> ConnectorOfName(std::string_view name) {
    std::string folded;
    for (unsigned char c : name)
        if (std::isalnum(c)) folded.push_back(char(std::tolower(c)));
    const auto hint = std::find_if(std::begin(kHints), std::end(kHints), [&](const NameHint& h) {
        return folded.find(h.fragment) != std::string::npos;
    });
    if (hint == std::end(kHints)) return std::nullopt;
    return hint->type;
}

}  // namespace media::gst
