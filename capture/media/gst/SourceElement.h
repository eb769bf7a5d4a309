// The seam between capture filters (filter/) and the graph (graph/): what the graph needs of a
// capture filter to stream from it. Every capture filter answers
// QueryInterface(IID_ISourceElement).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/FailureCause.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/InterfaceId.h"

inline constexpr IID IID_ISourceElement = media::MakeGuid(0x2001);

struct ISourceElement : IUnknown {
    // A new element with one always "src" pad, producing the format chosen with
    // IAMStreamConfig::SetFormat, or the device's own default; the crossbar's route applies to
    // it. Null, with the reason in error, when the device cannot be opened at all.
    virtual media::gst::GstElementRef CreateSourceElement(std::string& error) = 0;
    // Called by Run before it asks for the caps: the device readies the input that will stream (a
    // capture card is set to the analogue standard that input receives, which can change its
    // format). Nothing to do for most sources.
    virtual void PrepareToStream() {}
    // Called after the stream ended with an error, once nothing streams the device: whether the
    // device's source has changed its format (new HDMI timings, another analogue standard), the
    // device readied for it, so that a new element streams the new format.
    virtual bool SourceChanged() { return false; }
    // After the stream was lost: back runs (user-interface thread) once the device is back and
    // ready to stream again (a camera plugged back in), then the watch ends. A new call replaces
    // the watch; CancelReturnWatch ends it. Nothing for devices that cannot come back.
    virtual void WatchForReturn(std::function<void()> /*back*/) {}
    virtual void CancelReturnWatch() {}
    // Right after a failed start or a lost stream, before the device is opened again: why, as the
    // device tells it (empty text: GStreamer's message is all there is), and whether it is gone.
    // detail: GStreamer's debug detail of the first error, empty for none.
    virtual media::gst::FailureCause CauseOfFailure(const std::string& /*detail*/) { return {}; }
    // While the stream runs, about once a second: whether the device's input receives a signal
    // (no signal: the picture is the card's noise or blue, shown black); none when it cannot tell.
    virtual std::optional<bool> ReadSignal() { return std::nullopt; }
    // The stream has stopped or was lost: the device closes what it held open for it.
    virtual void ReleaseDevice() {}
    // The caps that element produces, or null when not fixed in advance.
    virtual media::gst::GstCapsRef SourceCaps() = 0;
    // Display name and device path, for messages.
    virtual std::string DeviceName() = 0;
    virtual std::string DevicePath() = 0;
};
CCDVIEW_INTERFACE_ID(ISourceElement);
