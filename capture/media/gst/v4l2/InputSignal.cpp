/*
 * Reads whether the current input receives a signal and words a change of it. The input's status
 * bits decide first; a digital input that they pass is also asked for its timings. A reading that
 * stays unknown keeps present at true, so known has to be tested before present.
 */
#include "capture/media/gst/v4l2/InputSignal.h"

#include <linux/videodev2.h>

#include <cerrno>

#include "capture/media/gst/v4l2/V4l2Inputs.h"
#include "capture/media/gst/v4l2/VideoStandard.h"
#include "logtext/LogText.h"

namespace media::gst {

InputSignalReading ReadInputSignal(V4l2Device& node) {
    InputSignalReading reading;
    const std::optional<v4l2_input> input = ReadCurrentInput(node);
    if (!input) return reading;
    reading.input = InputName(*input);
    const bool digital = (input->capabilities & V4L2_IN_CAP_DV_TIMINGS) != 0;
    if (!digital && !TakesVideoStandards(input->std, input->capabilities)) return reading;
    reading.known = true;
    reading.present = !ReportsNoSignal(input->status) && (input->status & V4L2_IN_ST_NO_SYNC) == 0;
    if (digital && reading.present) {
        v4l2_dv_timings received{};
        const int error = node.Ioctl(VIDIOC_QUERY_DV_TIMINGS, &received);
        // Any other error, ERANGE for example, leaves the verdict of the status bits standing: the
        // timings were not read, but neither link nor lock was reported missing.
        reading.present = error != ENOLINK && error != ENOLCK;
    }
    return reading;
}

std::string InputSignalReport(std::string_view deviceName, std::string_view nodePath,
                              const InputSignalReading& reading) {
    // Appended: GCC 12 warns falsely (-Wrestrict) on chains of + in Release.
    std::string line = logtext::DeviceLabel(deviceName, nodePath);
    line.append(reading.present ? "signal on input \"" : "no signal on input \"")
        .append(logtext::LogSafe(reading.input))
        .append("\"");
    if (reading.present) line.append(" again");
    return line;
}

}  // namespace media::gst
