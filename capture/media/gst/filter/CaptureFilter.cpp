/*
 * Presents one capture device as a filter: it hands out the capture pin, makes the source elements
 * and forwards questions about the device. Filter and pins share one session, so a format set on a
 * pin is what the next CreateSourceElement reads. That call also records the format it used, which
 * SourceChanged later compares with the device. The device's own format is cached in the session
 * and forgotten wherever it may have changed.
 */
#include "capture/media/gst/filter/CaptureFilter.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "capture/media/gst/filter/CapturePin.h"
#include "logtext/LogText.h"

namespace media::gst {

CaptureFilter::CaptureFilter(CaptureDevicePtr device)
    : session_(std::make_shared<CaptureSession>(std::move(device))) {}

void* CaptureFilter::QueryExtra(REFIID riid) {
    if (IsEqualGUID(riid, IID_ISourceElement)) return static_cast<ISourceElement*>(this);
    // The crossbar is offered only when there are at least two inputs to choose between.
    if (IsEqualGUID(riid, IID_IAMCrossbar) && HasCrossbar()) return static_cast<IAMCrossbar*>(this);
    return nullptr;
}

HRESULT CaptureFilter::FindPin(LPCWSTR id, IPin** ppPin) {
    if (ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    if (id == nullptr || std::u16string_view(id) != u"0") return VFW_E_NOT_FOUND;
    // Each call makes a new pin object; the choices live in the session, so it does not matter
    // which pin made them.
    return HandOut(new CapturePin(session_), IID_IPin, reinterpret_cast<void**>(ppPin));
}

GstElementRef CaptureFilter::CreateSourceElement(std::string& error) {
    // The route is made again, before the format is read: one made while another program streamed
    // may not have held.
    if (session_->routed) SelectInput(session_->input);
    session_->streamed = session_->Format();
    GstElementRef element =
        session_->device->CreateSourceElement(session_->streamed, session_->input, error);
    // The session keeps the element weakly, so that a later Route can reach it while it lives.
    if (element != nullptr) session_->elements.Add(element.get());
    return element;
}

void CaptureFilter::PrepareToStream() {
    if (session_->routed) SelectInput(session_->input);  // as just above
    session_->device->PrepareToStream();
    session_->ForgetCurrentFormat();
}

bool CaptureFilter::SelectInput(int input) {
    // Cleared first, so that a refusal that sets no errno is not logged with the reason of an
    // earlier call; read back at once, before the calls below can overwrite it.
    errno = 0;
    const bool selected = session_->device->SelectInput(input);
    const int error = errno;
    // Forgotten even after a refusal, so that the next Format asks the device again.
    session_->ForgetCurrentFormat();
    if (!selected) {
        // The device would go on streaming another input than the one asked for: said, once.
        const std::string name = size_t(input) < session_->inputs.size()
                                     ? session_->inputs[size_t(input)].name
                                     : std::to_string(input);
        std::string line = logtext::DeviceLabel(DeviceName(), DevicePath()) + "input \"" +
                           logtext::LogSafe(name) + "\" cannot be selected";
        if (error != 0) line += std::string(": ") + std::strerror(error);
        logtext::LogLine(line);
    }
    return selected;
}

void CaptureFilter::ReleaseDevice() {
    session_->device->ReleaseDevice();
}

bool CaptureFilter::SourceChanged() {
    const bool changed = session_->device->SourceChanged(session_->streamed);
    // Dropped after the comparison, so that a chain rebuilt next reads the format the device has
    // now.
    session_->ForgetCurrentFormat();
    return changed;
}

void CaptureFilter::WatchForReturn(std::function<void()> back) {
    returnWatch_ = session_->device->WatchForReturn([this, back] {
        returnWatch_.reset();  // the watch ends here; the device calls from a copy
        back();
    });
}

void CaptureFilter::CancelReturnWatch() {
    returnWatch_.reset();
}

FailureCause CaptureFilter::CauseOfFailure(const std::string& detail) {
    return session_->device->CauseOfFailure(detail);
}

std::optional<bool> CaptureFilter::ReadSignal() {
    return session_->device->ReadSignal();
}

GstCapsRef CaptureFilter::SourceCaps() {
    const auto format = session_->Format();
    return format ? CapsOfFormat(*format) : nullptr;
}

std::string CaptureFilter::DeviceName() {
    return session_->device->Properties().friendlyName;
}

std::string CaptureFilter::DevicePath() {
    return session_->device->Properties().devicePath;
}

}  // namespace media::gst
