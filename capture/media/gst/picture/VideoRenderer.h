// The default video renderer: top field ! preview scale (scaled and converted in one pass) !
// capsfilter (BGRx at the window's size) ! appsink (one buffer, newest frame wins), feeding a
// VideoWidget that becomes a child of the owner control. Frames arrive on GStreamer's streaming
// thread, which puts each one straight into the window where it can (X11Put, WaylandPut); any other
// frame posts one queued repaint at a time to the user-interface thread, where every other call of
// this class runs. So a live picture on X11 costs the user-interface thread nothing per frame.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "capture/media/Interfaces.h"
#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/picture/FrameStore.h"
#include "capture/media/gst/picture/ShownFrames.h"
#include "capture/media/gst/picture/VideoWidget.h"
#include "capture/media/gst/picture/WaylandPut.h"
#include "capture/media/gst/picture/X11Put.h"

namespace media::gst {

class VideoRenderer {
  public:
    // uiContext: an object of the user-interface thread that outlives every queued call posted to
    // it. frameArrived runs on the streaming thread after each frame is stored.
    VideoRenderer(QObject* uiContext, std::function<void()> frameArrived);
    ~VideoRenderer();
    VideoRenderer(const VideoRenderer&) = delete;
    VideoRenderer& operator=(const VideoRenderer&) = delete;

    // The renderer's input element, its elements added to bin and linked on the first call
    // (borrowed), or null when an element is missing.
    GstElement* Input(GstBin* bin);

    // The video window's calls.
    HRESULT SetOwner(OAHWND owner);
    HRESULT SetVisible(LONG visible);
    HRESULT SetPosition(LONG left, LONG top, LONG width, LONG height);

    // A run starts: frames are accepted again, the window shows. The stream failed while
    // previewing: the picture turns black. The device could not start: the window hides, leaving
    // the owner's face as with no device, until the next run starts.
    void StreamStarting();
    void StreamFailed();
    void StartFailed();
    // The device's input receives no signal (a card then sends noise or blue): the window is
    // black, its frames not shown, until the signal is back or a run starts.
    void SetNoSignal(bool noSignal);

    // A stream that stops delivering frames without an error (a stalled device, a dead link) is
    // shown as stopped: once Run has returned, no frame for the stall time (1 s, or ten frame
    // intervals at slow rates; longer for a first frame still to come) turns the window black and
    // calls stallChanged(true, the time); the next frame brings the picture back and calls
    // stallChanged(false, 0). The watch ends with StreamStopped, StreamFailed or StartFailed.
    using StallHandler = std::function<void(bool stalled, std::chrono::milliseconds quiet)>;
    void SetStallHandler(StallHandler stallChanged) { stallChanged_ = std::move(stallChanged); }
    // firstFrame: how long the first frame may take, when it has yet to come (a restart).
    void WatchForStall(std::chrono::milliseconds firstFrame = std::chrono::milliseconds(0));
    void StreamStopped();

    // The widget, while it exists (tests).
    QWidget* Widget() const { return widget_; }

  private:
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer self);
    // Streaming thread: where the next frame of width x height is written, lent by the put, or
    // null for the scaler's own buffer.
    std::shared_ptr<std::uint8_t> LendFrame(int width, int height);
    // Streaming thread: the frame put into the window, if it can go so.
    PutOutcome PutFrame(GstSample* sample);
    void OnRepaintRequest();
    void ApplyOutputSize();
    void ApplyWindowState();
    void OnStallTimeout();
    void UpdateStallTime();
    void StopWatch();
    // The window black while stalled; the watch decides when.
    void SetStalled(bool stalled);

    QObject* uiContext_;
    std::function<void()> frameArrived_;
    std::shared_ptr<FrameStore> frames_ = std::make_shared<FrameStore>();
    std::shared_ptr<ShownFrames> shown_ = std::make_shared<ShownFrames>();
    // Made with the window, kept until this object goes (after the streaming thread has stopped);
    // the streaming thread reads the pointer.
    std::unique_ptr<X11Put> put_;
    std::atomic<X11Put*> putForStream_{nullptr};
    std::unique_ptr<WaylandPut> waylandPut_;  // on Wayland, in place of put_
    std::atomic<WaylandPut*> waylandPutForStream_{nullptr};
    // Streaming thread: the caps of the frames put, read once.
    GstCapsRef putCaps_;
    GstVideoInfo putInfo_{};
    bool putInfoRead_ = false;
    GstElementRef input_;
    GstElementRef scale_;
    GstElementRef sizeFilter_;
    GstElementRef sink_;
    QPointer<VideoWidget> widget_;
    QPointer<QWidget> owner_;
    QRect position_;            // empty until SetPosition: the frame's own size, unscaled
    QSize outputSize_{-1, -1};  // the frames' size last asked for, in device pixels
    bool visible_ = false;
    bool failed_ = false;
    bool startFailed_ = false;
    StallHandler stallChanged_;
    QTimer stallTimer_;
    std::chrono::milliseconds stallTime_;
    std::chrono::milliseconds firstFrameTime_{0};  // while no frame has come since the watch began
    FrameStore::Clock::time_point watchStart_{};
    GstCapsRef frameCaps_;  // the caps the stall time was worked out from
    bool watching_ = false;
    bool stalled_ = false;
    bool noSignal_ = false;
};

}  // namespace media::gst
