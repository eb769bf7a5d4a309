// Before a capture card's input streams: the analogue standard it receives set, "no signal" told.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "capture/media/gst/v4l2/V4l2Device.h"
#include "capture/media/gst/v4l2/VideoStandard.h"

namespace media::gst {

struct InputStandardOutcome {
    std::string inputName;             // the current input's, as the driver gives it
    bool analogue = false;             // the input takes analogue standards
    bool noSignal = false;             // its status says nothing is received
    std::optional<StandardSet> setTo;  // given to VIDIOC_S_STD, when it was called
    int setError = 0;                  // its errno, when the driver refused
};

// On the node's current input, when it takes analogue standards: reads its status; when something
// is received, asks what (VIDIOC_QUERYSTD) and sets it when StandardToSet says so. Digital inputs
// and cameras get no standard call.
InputStandardOutcome MatchInputStandard(V4l2Device& node);

// MatchInputStandard on the node at nodePath, then one line on standard error for no signal or a
// refused standard, naming the device "<name> (<node>)". Never fails the opening.
void PrepareInputStandard(V4l2Device& node, const std::string& nodePath,
                          std::string_view deviceName);

// The line PrepareInputStandard prints after "ccdview: "; empty when there is nothing to say.
// Names from outside are made safe here.
std::string InputStandardReport(std::string_view deviceName, std::string_view nodePath,
                                const InputStandardOutcome& outcome);

}  // namespace media::gst
