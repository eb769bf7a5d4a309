#include "capture/media/gst/graph/FilterGraph.h"

#include <algorithm>

#include "capture/media/Devices.h"
#include "capture/media/gst/graph/DeviceFailure.h"
#include "capture/media/gst/graph/PreviewChain.h"
#include "capture/media/gst/graph/StartWait.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {
bool SameCaps(GstCaps* a, GstCaps* b) {
    return a == nullptr || b == nullptr ? a == b : gst_caps_is_equal(a, b);
}
}  // namespace

HRESULT FilterGraph::Create(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    auto* graph = new FilterGraph();
    if (graph->pipeline_ == nullptr) {
        graph->Release();
        return E_OUTOFMEMORY;
    }
    return HandOut(graph, riid, ppv);
}

FilterGraph::FilterGraph()
    : pipeline_(AdoptElement(gst_pipeline_new(nullptr))), renderer_(uiContext_.get(), [this] {
          framesSinceRestart_ = true;
          start_.FrameArrived();
      }) {
    if (pipeline_ == nullptr) return;
    GstObjectRef<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    gst_bus_set_sync_handler(bus.get(), &FilterGraph::OnBusMessage, this, nullptr);
    renderer_.SetStallHandler([this](bool stalled, std::chrono::milliseconds quiet) {
        if (source_) ReportDeviceStall(*source_.get(), stalled, quiet);
    });
    signalTimer_.setInterval(std::chrono::seconds(1));
    QObject::connect(&signalTimer_, &QTimer::timeout, uiContext_.get(), [this] { ReadSignal(); });
}

FilterGraph::~FilterGraph() {
    // The capture filter may outlive the graph (the camera holds it too).
    if (source_) source_->CancelReturnWatch();
    if (pipeline_ == nullptr) return;
    // NULL joins the streaming threads: nothing calls back into this object afterwards.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    GstObjectRef<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get())));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR) {
    if (filter == nullptr) {
        // The camera adds the capture device it found: none means the listing had no device.
        logtext::LogLine(media::kNoVideoDevice);
        return E_POINTER;
    }
    if (!Contains(filter)) filters_.emplace_back(filter);
    return S_OK;
}

void FilterGraph::RunStarting() {
    renderer_.StreamStarting();
    start_.Arm();
    const std::lock_guard lock(failureMutex_);
    failure_.clear();
    failureDetail_.clear();
}

HRESULT FilterGraph::Run() {
    if (running_) return S_OK;
    if (source_) source_->CancelReturnWatch();
    RunStarting();
    if (!source_) {
        // Nothing rendered: nothing to wait for.
        gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
        running_ = true;
        return S_OK;
    }
    // The first run uses the chain just rendered (a route set since reaches its source element)
    // unless the source's format has changed since (a device streaming its current format, which a
    // route can change); each later run from a stopped pipeline starts from a new source element,
    // so that formats set since are in force and a device that failed is opened again.
    source_->PrepareToStream();
    const bool rebuild =
        !chainUnused_ || !SameCaps(renderedCaps_.get(), source_->SourceCaps().get());
    chainUnused_ = false;
    if (rebuild && FAILED(BuildPreviewChain(*this, *source_.get(), grabber_.get()))) {
        renderer_.StartFailed();
        return VFW_E_DEVICE_FAILED;
    }
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        start_.Failed();
    // The wait runs timers and queued calls: one may stop this graph and release it (a camera
    // closed and opened again from a timer). The graph lives until the wait is over, and a run
    // stopped meanwhile has ended there: it reports nothing and is not running.
    const com::ComPtr<FilterGraph> keepAlive(this);
    const unsigned run = run_.load();
    waitingForStart_ = true;
    const StartSignal::Outcome outcome = WaitForStart(start_, StartTimeout());
    waitingForStart_ = false;
    if (run != run_.load()) return S_FALSE;
    if (outcome == StartSignal::Outcome::Failed) {
        const FailureCause cause = StopForCause();
        std::string reason = cause.text;
        if (reason.empty()) {
            const std::lock_guard lock(failureMutex_);
            reason = failure_.empty() ? "the device did not start" : failure_;
        }
        ReportDeviceFailure(*source_.get(), reason);
        renderer_.StartFailed();
        // A camera unplugged while it started comes back as one lost while previewing does.
        if (cause.gone) WatchForReturn();
        return VFW_E_DEVICE_FAILED;
    }
    running_ = true;
    renderer_.WatchForStall();
    WatchSignal();
    return outcome == StartSignal::Outcome::Streaming ? S_OK : S_FALSE;
}

HRESULT FilterGraph::StopWhenReady() {
    if (source_) source_->CancelReturnWatch();
    StopPipeline();
    return S_OK;
}

void FilterGraph::StopPipeline() {
    if (waitingForStart_) start_.Failed();  // ends Run's wait: that run is over
    signalTimer_.stop();
    renderer_.StreamStopped();
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    if (source_) source_->ReleaseDevice();
    ++run_;
    running_ = false;
}

HRESULT FilterGraph::SetNotifyWindow(OAHWND, LONG, LONG_PTR) {
    // The graph sends no window notifications; stream failures show in the video window.
    return S_OK;
}

HRESULT FilterGraph::put_WindowStyle(LONG) {
    return S_OK;  // the window is always a child of its owner, whatever the style asks
}

HRESULT FilterGraph::put_Visible(LONG visible) {
    return renderer_.SetVisible(visible);
}

HRESULT FilterGraph::put_Owner(OAHWND owner) {
    return renderer_.SetOwner(owner);
}

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
    return renderer_.SetPosition(left, top, width, height);
}

HRESULT FilterGraph::RenderPreview(ISourceElement* source, IGrabberStage* grabber) {
    source_ = com::ComPtr<ISourceElement>(source);
    grabber_ = com::ComPtr<IGrabberStage>(grabber);
    const HRESULT hr = BuildPreviewChain(*this, *source, grabber);
    chainUnused_ = SUCCEEDED(hr);
    renderedCaps_ = SUCCEEDED(hr) ? source->SourceCaps() : nullptr;
    if (FAILED(hr)) {
        source_.reset();
        grabber_.reset();
    }
    return hr;
}

GstPipeline* FilterGraph::Pipeline() {
    return GST_PIPELINE(pipeline_.get());
}

bool FilterGraph::Contains(IBaseFilter* filter) {
    return std::any_of(filters_.begin(), filters_.end(),
                       [filter](const auto& f) { return f.get() == filter; });
}

bool FilterGraph::AddChainElement(GstElementRef element) {
    // The pipeline takes a reference of its own; this one goes at the end of the call.
    if (element == nullptr || !gst_bin_add(GST_BIN(pipeline_.get()), element.get())) return false;
    chain_.push_back(element.get());
    return true;
}

void FilterGraph::ClearChain() {
    for (GstElement* element : chain_) {
        gst_element_set_state(element, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_.get()), element);
    }
    chain_.clear();
}

GstElement* FilterGraph::DefaultRenderer() {
    return renderer_.Input(GST_BIN(pipeline_.get()));
}

GstBusSyncReply FilterGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
    // Nothing reads the bus's queue: every message is dropped so none piles up, and a dropped
    // message is the handler's to unref.
    const GstMessageRef dropped(message);
    auto* graph = static_cast<FilterGraph*>(self);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        // A live stream that errors or ends has lost its device. The first reason of a run is
        // the one reported.
        std::string detail;
        std::string reason = FailureReason(message, detail);
        {
            const std::lock_guard lock(graph->failureMutex_);
            if (graph->failure_.empty()) {
                graph->failure_ = reason;
                graph->failureDetail_ = detail;
            }
        }
        graph->start_.Failed();
        const unsigned run = graph->run_.load();
        QMetaObject::invokeMethod(
            graph->uiContext_.get(),
            [graph, run, reason = std::move(reason), detail = std::move(detail)] {
                graph->OnStreamFailed(run, reason, detail);
            },
            Qt::QueuedConnection);
    }
    return GST_BUS_DROP;
}

void FilterGraph::OnStreamFailed(unsigned run, const std::string& reason,
                                 const std::string& detail) {
    if (run != run_.load()) return;  // that run has already ended (a failed start has its line)
    // Run's wait lets queued calls through; a failure it is waiting on is its own to report (the
    // signal was told before this call was posted).
    if (waitingForStart_) return;
    // The device's cause, asked while the failure is fresh (a node unplugged may come back once
    // closed); NULL closes the device, so that it can be asked what it now delivers.
    FailureCause cause = source_ ? source_->CauseOfFailure(detail) : FailureCause{};
    StopPipeline();
    // A source that changed its format (new HDMI timings, another standard) ends the stream with
    // an error of its own: the chain starts again at the new format. Once per frame delivered,
    // so that a device whose new format cannot stream either ends as lost.
    if (source_ && framesSinceRestart_.load() && source_->SourceChanged() &&
        Restart("the source changed its format"))
        return;
    if (source_) {
        // What the driver refused as the pipeline stopped, when nothing was known before.
        if (cause.text.empty()) cause = source_->CauseOfFailure(detail);
        ReportDeviceFailure(*source_.get(), cause.text.empty() ? reason : cause.text);
    }
    renderer_.StreamFailed();
    WatchForReturn();
}

FailureCause FilterGraph::StopForCause() {
    std::string detail;
    {
        const std::lock_guard lock(failureMutex_);
        detail = failureDetail_;
    }
    FailureCause cause = source_->CauseOfFailure(detail);
    StopPipeline();
    if (cause.text.empty()) cause = source_->CauseOfFailure(detail);
    return cause;
}

void FilterGraph::WatchSignal() {
    if (!source_) return;
    ReadSignal();
    signalTimer_.start();
}

void FilterGraph::ReadSignal() {
    if (!source_ || !running_) return;
    if (const std::optional<bool> present = source_->ReadSignal())
        renderer_.SetNoSignal(!*present);
    else
        signalTimer_.stop();  // a device that cannot tell now cannot later
}

void FilterGraph::WatchForReturn() {
    // A camera plugged back in resumes its preview here, in the window it had. One back in a state
    // no chain can be built on (the line says why) stays lost, black, until it comes back again.
    if (source_)
        source_->WatchForReturn([this, run = run_.load()] {
            if (run != run_.load() || Restart("the device is back")) return;
            renderer_.StreamFailed();
            WatchForReturn();
        });
}

bool FilterGraph::Restart(const char* why) {
    RunStarting();
    framesSinceRestart_ = false;
    if (FAILED(BuildPreviewChain(*this, *source_.get(), grabber_.get()))) return false;
    ReportRestart(*source_.get(), why, source_->SourceCaps().get());
    // Not waited for: a start that fails posts its error, and OnStreamFailed ends it as lost.
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    running_ = true;
    renderer_.WatchForStall(StartTimeout());
    WatchSignal();
    return true;
}

}  // namespace media::gst
