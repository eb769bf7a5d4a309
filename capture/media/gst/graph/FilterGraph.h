// The filter graph manager: one GstPipeline holding the preview chain and the default video
// renderer, with media control, event and video-window interfaces on the same object.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/media/gst/ComObject.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/SourceElement.h"
#include "capture/media/gst/graph/GraphInternals.h"
#include "capture/media/gst/graph/StartSignal.h"
#include "capture/media/gst/picture/VideoRenderer.h"
#include "com/ComPtr.h"

namespace media::gst {

class FilterGraph final
    : public ComObject<IGraphBuilder, IMediaControl, IMediaEventEx, IVideoWindow, IGstGraph> {
  public:
    // The factory registered for CLSID_FilterGraph.
    static HRESULT Create(REFIID riid, void** ppv);

    // IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    // IMediaControl
    HRESULT Run() override;
    HRESULT StopWhenReady() override;
    // IMediaEventEx
    HRESULT SetNotifyWindow(OAHWND hwnd, LONG message, LONG_PTR instanceData) override;
    // IVideoWindow
    HRESULT put_WindowStyle(LONG style) override;
    HRESULT put_Visible(LONG visible) override;
    HRESULT put_Owner(OAHWND owner) override;
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
    // IGstGraph
    HRESULT RenderPreview(ISourceElement* source, IGrabberStage* grabber) override;
    GstPipeline* Pipeline() override;
    bool Contains(IBaseFilter* filter) override;
    bool AddChainElement(GstElementRef element) override;
    void ClearChain() override;
    GstElement* DefaultRenderer() override;

  private:
    FilterGraph();
    ~FilterGraph() override;

    static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    // User-interface thread: the stream of that run failed while previewing, for reason (detail:
    // GStreamer's debug detail of it).
    void OnStreamFailed(unsigned run, const std::string& reason, const std::string& detail);
    void StopPipeline();
    // A run begins (Run, or a restart): frames accepted again, the start signal and the failure
    // reason cleared.
    void RunStarting();
    // After a stream failed on a source that changed its format, or once a lost device is back:
    // builds the chain for the device's format now and plays it, with one line saying why. False
    // when the chain cannot be built.
    bool Restart(const char* why);
    // After a lost stream or a start the device failed by going: the preview restarts once the
    // device is back, unless a run or a stop comes first.
    void WatchForReturn();
    // While the stream runs: the device's input read about once a second, the picture black
    // while it receives no signal.
    void WatchSignal();
    void ReadSignal();
    // Stops the pipeline of a failed start and gives the device's cause: asked while the failure
    // is fresh (a node unplugged may come back once closed) and, when it knew nothing then, once
    // the pipeline has stopped (what the driver refused as it stopped).
    FailureCause StopForCause();

    GstElementRef pipeline_;
    std::vector<com::ComPtr<IBaseFilter>> filters_;
    std::vector<GstElement*> chain_;      // borrowed: the pipeline holds them
    com::ComPtr<ISourceElement> source_;  // what the chain was rendered from
    com::ComPtr<IGrabberStage> grabber_;
    GstCapsRef renderedCaps_;  // the source's caps when the chain was rendered
    std::unique_ptr<QObject> uiContext_ = std::make_unique<QObject>();
    StartSignal start_;
    std::atomic<bool> framesSinceRestart_{true};  // a frame arrived since the last restart
    std::atomic<unsigned> run_{0};  // bumped whenever a run ends; stale failures are ignored
    std::mutex failureMutex_;
    std::string failure_;        // the first failure reason the bus gave since Run, for its line
    std::string failureDetail_;  // GStreamer's debug detail of it
    bool running_ = false;
    bool chainUnused_ = false;      // the chain rendered last has not been run yet
    bool waitingForStart_ = false;  // Run is waiting for the first frame
    VideoRenderer renderer_;
    QTimer signalTimer_;
};

}  // namespace media::gst
