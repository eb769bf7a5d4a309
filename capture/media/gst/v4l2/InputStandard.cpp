/*
 * Sets an analogue input to the video standard it receives and words the outcome. Matching fills
 * an InputStandardOutcome step by step and returns it as soon as a step has nothing to go on, so
 * the later fields keep their defaults. The report is worded from that outcome without asking the
 * node again. A refused standard becomes a line of text, not an error for the caller.
 */
#include "capture/media/gst/v4l2/InputStandard.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

#include "capture/media/gst/v4l2/V4l2Inputs.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

std::optional<StandardSet> ReadStandard(V4l2Device& node, unsigned long request) {
    v4l2_std_id standard = 0;
    if (node.Ioctl(request, &standard) != 0) return std::nullopt;
    return standard;
}

// Lines are built by appending: GCC 12 warns falsely (-Wrestrict) on chains of + in Release.
void AppendQuoted(std::string& line, std::string_view text) {
    line.append("\"").append(logtext::LogSafe(text)).append("\"");
}

}  // namespace

InputStandardOutcome MatchInputStandard(V4l2Device& node) {
    InputStandardOutcome outcome;
    const std::optional<v4l2_input> input = ReadCurrentInput(node);
    if (!input) return outcome;
    outcome.inputName = InputName(*input);
    outcome.analogue = TakesVideoStandards(input->std, input->capabilities);
    if (!outcome.analogue) return outcome;
    outcome.noSignal = ReportsNoSignal(input->status);
    // Without a signal there is nothing to detect, so the standard already set is left alone.
    if (outcome.noSignal) return outcome;

    const auto detected = ReadStandard(node, VIDIOC_QUERYSTD);
    if (!detected) return outcome;
    const auto current = ReadStandard(node, VIDIOC_G_STD);
    // A failed VIDIOC_G_STD does not end the matching: the empty reading is passed on and
    // StandardToSet decides.
    const auto standard = StandardToSet(detected, current, input->std);
    if (!standard) return outcome;
    outcome.setTo = standard;
    // The driver gets a copy, so setTo keeps the standard that was asked for.
    v4l2_std_id value = *standard;
    outcome.setError = node.Ioctl(VIDIOC_S_STD, &value);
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
    // Reached for a standard that was set, for one that needed no change and for a busy device;
    // PrepareInputStandard prints nothing for the empty line.
    return {};
}

void PrepareInputStandard(V4l2Device& node, const std::string& nodePath,
                          std::string_view deviceName) {
    const std::string report = InputStandardReport(deviceName, nodePath, MatchInputStandard(node));
    if (!report.empty()) logtext::LogLine(report);
}

}  // namespace media::gst
