#include "capture/media/gst/picture/VideoRenderer.h"

#include <QApplication>
#include <algorithm>

#include "capture/media/gst/VideoFormat.h"
#include "capture/media/gst/picture/MappedFrame.h"
#include "capture/media/gst/picture/PreviewScale.h"
#include "capture/media/gst/picture/TopField.h"
#include "winhandle/WindowHandle.h"

namespace media::gst {
namespace {

constexpr std::chrono::milliseconds kLeastStallTime{1000};
constexpr int kStallFrameIntervals = 10;

// How long a stream of these caps may go without a frame before it counts as stalled.
std::chrono::milliseconds StallTimeOf(GstCaps* caps) {
    const VideoFormat format = FormatOf(caps);
    if (format.fpsNumerator == 0) return kLeastStallTime;
    const auto intervals = std::chrono::milliseconds(gst_util_uint64_scale(
        kStallFrameIntervals, guint64(format.fpsDenominator) * 1000, guint64(format.fpsNumerator)));
    return std::max(kLeastStallTime, intervals);
}

// A buffer over an image lent by the put, which it holds until the buffer goes.
GstBuffer* BufferOver(std::shared_ptr<std::uint8_t> image, std::size_t size) {
    auto* held = new std::shared_ptr<std::uint8_t>(std::move(image));
    return gst_buffer_new_wrapped_full(
        GstMemoryFlags(0), held->get(), size, 0, size, held,
        [](gpointer data) { delete static_cast<std::shared_ptr<std::uint8_t>*>(data); });
}

}  // namespace

VideoRenderer::VideoRenderer(QObject* uiContext, std::function<void()> frameArrived)
    : uiContext_(uiContext), frameArrived_(std::move(frameArrived)), stallTime_(kLeastStallTime) {
    stallTimer_.setSingleShot(true);
    QObject::connect(&stallTimer_, &QTimer::timeout, uiContext_, [this] { OnStallTimeout(); });
}

VideoRenderer::~VideoRenderer() {
    // The pipeline is in NULL by now: no streaming thread calls back any more. The sink may
    // outlive this object (the pipeline holds it), so it keeps no pointer to it either.
    if (sink_ != nullptr) {
        GstAppSinkCallbacks none{};
        gst_app_sink_set_callbacks(GST_APP_SINK(sink_.get()), &none, nullptr, nullptr);
    }
    if (scale_ != nullptr) SetPreviewTarget(scale_.get(), {});
    delete widget_.data();
}

GstElement* VideoRenderer::Input(GstBin* bin) {
    if (input_ != nullptr) return input_.get();
    // An interlaced picture is scaled from one field: both, taken at different times, would comb.
    GstElementRef field = MakeTopFieldElement();
    GstElementRef scale = MakePreviewScaleElement();
    GstElementRef size = AdoptElement(gst_element_factory_make("capsfilter", "renderer-size"));
    GstElementRef sink = AdoptElement(gst_element_factory_make("appsink", "renderer-sink"));
    if (!field || !scale || !size || !sink) return nullptr;

    // Live preview: render each frame as soon as it arrives, keep only the newest, no queue.
    g_object_set(sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "qos", FALSE,
                 "enable-last-sample", FALSE, "wait-on-eos", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &VideoRenderer::OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);
    // A frame of the size the put is aimed at is written straight into its shared image (X11) or
    // wl_shm buffer (Wayland): no copy, and no fourth bytes set (a window of depth 24 and an
    // XRGB8888 buffer do not read them; Qt, drawing the opaque frame one to one, copies them
    // unread).
    SetPreviewTarget(scale.get(), [this](int width, int height) -> GstBuffer* {
        std::shared_ptr<std::uint8_t> image = LendFrame(width, height);
        if (image == nullptr) return nullptr;
        return BufferOver(std::move(image), std::size_t(width) * 4 * std::size_t(height));
    });

    // The bin takes a reference of its own on each (they are no longer floating).
    gst_bin_add_many(bin, field.get(), scale.get(), size.get(), sink.get(), nullptr);
    const auto link = [](GstElement* from, GstElement* to) {
        return gst_element_link_pads_full(from, "src", to, "sink",
                                          GST_PAD_LINK_CHECK_TEMPLATE_CAPS);
    };
    if (!link(field.get(), scale.get()) || !link(scale.get(), size.get()) ||
        !link(size.get(), sink.get())) {
        for (GstElement* e : {field.get(), scale.get(), size.get(), sink.get()})
            gst_bin_remove(bin, e);
        return nullptr;
    }
    input_ = std::move(field);
    scale_ = std::move(scale);
    sizeFilter_ = std::move(size);
    sink_ = std::move(sink);
    ApplyOutputSize();
    return input_.get();
}

void VideoRenderer::ApplyOutputSize() {
    if (sizeFilter_ == nullptr) return;
    GstCapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
    // The window's device pixels: on a scaled screen the picture is scaled once, here, to them.
    const qreal ratio = widget_ != nullptr  ? widget_->devicePixelRatioF()
                        : owner_ != nullptr ? owner_->devicePixelRatioF()
                                            : 1.0;
    const QSize pixels = VideoWidget::PixelsOf(position_.size(), ratio);
    if (pixels == outputSize_) return;
    outputSize_ = pixels;
    if (!pixels.isEmpty())
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, pixels.width(), "height", G_TYPE_INT,
                            pixels.height(), nullptr);
    g_object_set(sizeFilter_.get(), "caps", caps.get(), nullptr);
}

HRESULT VideoRenderer::SetOwner(OAHWND owner) {
    if (owner == 0) {
        owner_ = nullptr;
        if (widget_ != nullptr) {
            widget_->hide();
            widget_->setParent(nullptr);
        }
        return S_OK;
    }
    QWidget* parent = winhandle::WidgetFromHandle(static_cast<HWND>(owner));
    if (parent == nullptr) return E_HANDLE;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return E_UNEXPECTED;
    owner_ = parent;
    if (widget_ == nullptr) {
        if (put_ == nullptr && waylandPut_ == nullptr) {
            put_ = X11Put::Create();
            putForStream_ = put_.get();
            if (put_ == nullptr) {
                waylandPut_ = WaylandPut::Create();
                waylandPutForStream_ = waylandPut_.get();
            }
        }
        widget_ = new VideoWidget(frames_, shown_, put_.get(), waylandPut_.get(), parent);
        widget_->SetRatioListener([this] { ApplyOutputSize(); });
        widget_->SetStreamFailed(failed_);
        widget_->SetStreamStalled(stalled_);
        widget_->SetNoSignal(noSignal_);
    } else {
        widget_->setParent(parent);
    }
    ApplyOutputSize();
    ApplyWindowState();
    return S_OK;
}

HRESULT VideoRenderer::SetVisible(LONG visible) {
    if (visible != OATRUE && visible != OAFALSE) return E_INVALIDARG;
    visible_ = visible == OATRUE;
    ApplyWindowState();
    return S_OK;
}

HRESULT VideoRenderer::SetPosition(LONG left, LONG top, LONG width, LONG height) {
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    const QRect position(left, top, width, height);
    const bool resized = position.size() != position_.size();
    position_ = position;
    if (resized) ApplyOutputSize();
    ApplyWindowState();
    return S_OK;
}

// A window is shown only as a child of its owner, never as a top-level window.
void VideoRenderer::ApplyWindowState() {
    if (widget_ == nullptr) return;
    if (!position_.isEmpty()) widget_->setGeometry(position_);
    const bool show =
        visible_ && !startFailed_ && owner_ != nullptr && widget_->parentWidget() == owner_;
    widget_->setVisible(show);
}

void VideoRenderer::StreamStarting() {
    StopWatch();
    failed_ = false;
    startFailed_ = false;
    SetNoSignal(false);
    frames_->Reset();
    if (widget_ != nullptr) widget_->SetStreamFailed(false);
    ApplyWindowState();
}

void VideoRenderer::SetNoSignal(bool noSignal) {
    if (noSignal == noSignal_) return;
    noSignal_ = noSignal;
    if (widget_ != nullptr) widget_->SetNoSignal(noSignal);
}

void VideoRenderer::StreamFailed() {
    StopWatch();
    failed_ = true;
    frames_->Fail();
    if (widget_ != nullptr) widget_->SetStreamFailed(true);
}

void VideoRenderer::StartFailed() {
    StreamFailed();
    startFailed_ = true;
    ApplyWindowState();
}

GstFlowReturn VideoRenderer::OnNewSample(GstAppSink* sink, gpointer self) {
    auto* renderer = static_cast<VideoRenderer*>(self);
    GstSampleRef sample(gst_app_sink_pull_sample(sink));
    if (sample == nullptr) return GST_FLOW_OK;

    // Capture time on the pipeline clock: base time + the buffer's running time.
    GstClockTime captureTime = GST_CLOCK_TIME_NONE;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    const GstSegment* segment = gst_sample_get_segment(sample.get());
    if (buffer != nullptr && segment != nullptr && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime running =
            gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (GST_CLOCK_TIME_IS_VALID(running))
            captureTime = gst_element_get_base_time(GST_ELEMENT(sink)) + running;
    }
    GstObjectRef<GstClock> clock(gst_element_get_clock(GST_ELEMENT(sink)));

    const std::uint64_t sequence = renderer->frames_->Put(sample.get(), captureTime, clock.get());
    if (sequence != 0) {
        const PutOutcome put = renderer->PutFrame(sample.get());
        if (put == PutOutcome::Sent)
            renderer->shown_->Count(sequence, clock.get(), captureTime);
        else if (put == PutOutcome::NotSent && renderer->frames_->TakeRepaintRequest())
            QMetaObject::invokeMethod(
                renderer->uiContext_, [renderer] { renderer->OnRepaintRequest(); },
                Qt::QueuedConnection);
    }
    renderer->frameArrived_();
    return GST_FLOW_OK;
}

std::shared_ptr<std::uint8_t> VideoRenderer::LendFrame(int width, int height) {
    if (X11Put* put = putForStream_) return put->Lend(width, height);
    if (WaylandPut* put = waylandPutForStream_) return put->Lend(width, height);
    return nullptr;
}

PutOutcome VideoRenderer::PutFrame(GstSample* sample) {
    X11Put* put = putForStream_;
    WaylandPut* waylandPut = waylandPutForStream_;
    GstCaps* caps = gst_sample_get_caps(sample);
    if ((put == nullptr && waylandPut == nullptr) || caps == nullptr) return PutOutcome::NotSent;
    if (caps != putCaps_.get()) {
        putCaps_ = GstCapsRef(gst_caps_ref(caps));
        putInfoRead_ = gst_video_info_from_caps(&putInfo_, caps);
    }
    if (!putInfoRead_) return PutOutcome::NotSent;
    const MappedFrame frame(gst_sample_get_buffer(sample), putInfo_);
    if (!frame.Mapped()) return PutOutcome::NotSent;
    if (put != nullptr)
        return put->Put(frame.Pixels(), frame.Stride(), frame.Width(), frame.Height());
    return waylandPut->Put(frame.Pixels(), frame.Stride(), frame.Width(), frame.Height());
}

void VideoRenderer::WatchForStall(std::chrono::milliseconds firstFrame) {
    watching_ = true;
    watchStart_ = FrameStore::Clock::now();
    firstFrameTime_ = firstFrame;
    UpdateStallTime();
    stallTimer_.start(std::max(stallTime_, firstFrame));
}

void VideoRenderer::UpdateStallTime() {
    const FrameStore::Frame frame = frames_->Latest();
    GstCaps* caps = frame.sample != nullptr ? gst_sample_get_caps(frame.sample.get()) : nullptr;
    if (caps == frameCaps_.get()) return;
    frameCaps_ = GstCapsRef(caps != nullptr ? gst_caps_ref(caps) : nullptr);
    stallTime_ = StallTimeOf(caps);
}

void VideoRenderer::StreamStopped() {
    StopWatch();
}

void VideoRenderer::StopWatch() {
    watching_ = false;
    stallTimer_.stop();
    SetStalled(false);
}

void VideoRenderer::SetStalled(bool stalled) {
    if (stalled == stalled_) return;
    stalled_ = stalled;
    if (widget_ != nullptr) widget_->SetStreamStalled(stalled);
}

// The timer is not restarted by every frame (those put by the streaming thread never reach this
// thread): when it runs out, the newest frame's arrival says whether the stream has been quiet for
// the stall time, or how much longer to wait.
void VideoRenderer::OnStallTimeout() {
    if (!watching_ || failed_ || stalled_) return;
    UpdateStallTime();
    const auto arrival = frames_->LastArrival();
    const bool anyFrame = arrival > watchStart_;
    const auto limit = anyFrame ? stallTime_ : std::max(stallTime_, firstFrameTime_);
    const auto quiet = FrameStore::Clock::now() - (anyFrame ? arrival : watchStart_);
    if (quiet < limit) {
        stallTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(limit - quiet) +
                          std::chrono::milliseconds(1));
        return;
    }
    SetStalled(true);
    if (stallChanged_) stallChanged_(true, stallTime_);
}

void VideoRenderer::OnRepaintRequest() {
    frames_->RepaintRequestHandled();
    if (watching_) {
        if (!stallTimer_.isActive()) stallTimer_.start(stallTime_);
        if (stalled_) {
            SetStalled(false);
            if (stallChanged_) stallChanged_(false, std::chrono::milliseconds(0));
        }
    }
    if (widget_ != nullptr && widget_->isVisible()) widget_->ShowNewFrame();
}

}  // namespace media::gst
