#include "capture/media/gst/v4l2/InputStandard.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "capture/media/gst/v4l2/V4l2Node.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

class NodeControls final : public V4l2Controls {
  public:
    explicit NodeControls(const V4l2Node& node) : node_(node) {}
    bool Control(unsigned long request, void* argument) override {
        return node_.Control(request, argument);
    }

  private:
    const V4l2Node& node_;
};

std::optional<StandardSet> ReadStandard(V4l2Controls& node, unsigned long request) {
    v4l2_std_id standard = 0;
    if (!node.Control(request, &standard)) return std::nullopt;
    return standard;
}

// Lines are built by appending: GCC 12 warns falsely (-Wrestrict) on chains of + in Release.
void AppendQuoted(std::string& line, std::string_view text) {
    line.append("\"").append(logtext::LogSafe(text)).append("\"");
}

}  // namespace

InputStandardOutcome MatchInputStandard(V4l2Controls& node) {
    InputStandardOutcome outcome;
    int index = 0;
    if (!node.Control(VIDIOC_G_INPUT, &index)) return outcome;
    v4l2_input input;
    std::memset(&input, 0, sizeof input);
    input.index = static_cast<__u32>(index);
    if (!node.Control(VIDIOC_ENUMINPUT, &input)) return outcome;
    const char* name = reinterpret_cast<const char*>(input.name);
    outcome.inputName.assign(name, strnlen(name, sizeof input.name));
    outcome.analogue = TakesVideoStandards(input.std, input.capabilities);
    if (!outcome.analogue) return outcome;
    outcome.noSignal = ReportsNoSignal(input.status);
    if (outcome.noSignal) return outcome;

    const auto detected = ReadStandard(node, VIDIOC_QUERYSTD);
    if (!detected) return outcome;
    const auto current = ReadStandard(node, VIDIOC_G_STD);
    const auto standard = StandardToSet(detected, current, input.std);
    if (!standard) return outcome;
    outcome.setTo = standard;
    v4l2_std_id value = *standard;
    if (!node.Control(VIDIOC_S_STD, &value)) outcome.setError = errno;
    return outcome;
}

std::string InputStandardReport(std::string_view deviceName, std::string_view nodePath,
                                const InputStandardOutcome& outcome) {
    std::string line = logtext::DeviceLabel(deviceName, nodePath);
    if (outcome.noSignal) {
        line.append("no signal on input ");
        AppendQuoted(line, outcome.inputName);
        return line;
    }
    // Busy: another program streams the device, and the opening says so itself.
    if (outcome.setTo && outcome.setError != 0 && outcome.setError != EBUSY) {
        line.append("input ");
        AppendQuoted(line, outcome.inputName);
        line.append(" receives ")
            .append(FamilyName(FamilyOf(*outcome.setTo)))
            .append(", but the card keeps its standard: ")
            .append(std::strerror(outcome.setError));
        return line;
    }
    return {};
}

void PrepareInputStandard(const V4l2Node& node, const std::string& nodePath,
                          std::string_view deviceName) {
    if (!node.IsOpen()) return;
    NodeControls controls(node);
    const std::string report =
        InputStandardReport(deviceName, nodePath, MatchInputStandard(controls));
    if (!report.empty()) logtext::LogLine(report);
}

}  // namespace media::gst
