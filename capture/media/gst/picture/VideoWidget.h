// The video window: a child widget that paints the newest frame of a FrameStore, opaquely, scaled
// to its own size. Black when there is no frame (not started, or the stream failed) and while the
// stream has stalled, so that a picture that has stopped never looks live.
//
// On X11 with MIT-SHM the window is a native one, and while it is shown, exposed and live, the
// streaming thread puts each new frame of the window's size straight into it (X11Put), with no
// paint; the window keeps the put's target in step with its state. Exposes, grabs, black and any
// other size paint as before.
//
// On Wayland the streaming thread puts the frames into a surface of the window's own over it
// (WaylandPut), under the same rules: aimed while shown, exposed and live, at a whole scale.
//
// Sizes are in the layout's (logical) pixels; the frames are of the window's device pixels
// (PixelsOf), so that a scaled screen (HiDPI) shows the picture at its own resolution.
//
// Properties, for tests and benchmarks: "framesPainted" (qulonglong, frames newly shown, put or
// painted), "lastLatencyNs" (qlonglong, pipeline clock at that showing minus the frame's capture
// time), "streamFailed" (bool), "streamStalled" (bool).
#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "capture/media/gst/picture/FrameStore.h"
#include "capture/media/gst/picture/ShownFrames.h"

namespace media::gst {

class X11Put;
class WaylandPut;

class VideoWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qulonglong framesPainted READ FramesPainted)
    Q_PROPERTY(qlonglong lastLatencyNs READ LastLatencyNs)

  public:
    // put, waylandPut: where the streaming thread puts frames (borrowed, outlive this widget), or
    // null; one at most.
    VideoWidget(std::shared_ptr<const FrameStore> frames, std::shared_ptr<ShownFrames> shown,
                X11Put* put, WaylandPut* waylandPut, QWidget* parent = nullptr);
    ~VideoWidget() override;
    void SetStreamFailed(bool failed);
    void SetStreamStalled(bool stalled);
    // Black, with no frame shown, while the device's input receives no signal.
    void SetNoSignal(bool noSignal);
    // A frame the streaming thread did not put: a repaint is scheduled.
    void ShowNewFrame();

    // The device pixels of a window of this layout size on a screen of this ratio, as Qt sizes a
    // native window (each side rounded).
    static QSize PixelsOf(QSize logical, qreal ratio);
    // Hears when the window's device pixel ratio changes (shown on a screen of another scale).
    void SetRatioListener(std::function<void()> listener) { ratioChanged_ = std::move(listener); }

    qulonglong FramesPainted() const { return shown_->Frames(); }
    qlonglong LastLatencyNs() const { return shown_->LastLatencyNs(); }
    // Benchmarks: hears of each frame shown, on the thread that showed it.
    void SetShownListener(ShownFrames::Listener listener) {
        shown_->SetListener(std::move(listener));
    }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Points the streaming thread's puts at this window while it is shown, exposed and live, and
    // nowhere otherwise.
    void AimPut();
    void AimWaylandPut();
    // The native window whose exposes re-aim the put (this one's on X11, the top level's on
    // Wayland).
    void WatchExposes(QWindow* window);
    // Shown and live: not failed, stalled or without a signal, each of which is painted black.
    bool ShowsFrames() const;
    // Tells the listener when the device pixel ratio is not the one last seen.
    void NoteRatio();

    std::shared_ptr<const FrameStore> frames_;
    std::shared_ptr<ShownFrames> shown_;
    X11Put* put_;
    WaylandPut* waylandPut_;
    // The Wayland surface's last aim: its parent surface (null: none), place and size.
    void* aimedParent_ = nullptr;
    QPoint aimedAt_;
    QSize aimedPixels_;
    QPointer<QWindow> watchedWindow_;  // its expose events aim the put
    bool failed_ = false;
    bool stalled_ = false;
    bool noSignal_ = false;
    qreal ratio_ = 0;
    std::function<void()> ratioChanged_;
};

}  // namespace media::gst
