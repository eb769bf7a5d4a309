/*
 * Runs the program's main form in this process on one source and turns what PaintWatcher records
 * into named figures. RunPreviewBench works in a fixed order: the first frame after OnShow, then
 * the panel switches, then a steady window with companion programs running beside it. The waits
 * run the event loop, so the form keeps handling its events meanwhile. Delays are given in frame
 * intervals of the source and CPU time per painted frame. A message box, a failed stream or a
 * missing frame ends the run with an exception.
 */
#include "bench/PreviewBench.h"

#include <QImage>
#include <QJsonArray>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "bench/CachedFrames.h"
#include "bench/Companion.h"
#include "bench/DamageCount.h"
#include "bench/EventLoop.h"
#include "bench/Measure.h"
#include "bench/PaintWatcher.h"
#include "bench/Quality.h"
#include "bench/Source.h"
#include "capture/media/gst/picture/VideoWidget.h"
#include "vcl/MessageBoxHook.h"

namespace bench {
namespace {

constexpr int kTimeoutMs = 15000;

// Gives d in frame intervals: a duration of one and a half times kFrameIntervalNs becomes 1.5.
double Intervals(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / kFrameIntervalNs;
}

QJsonArray Samples(const std::vector<double>& values) {
    QJsonArray array;
    for (double v : values) array.append(v);
    return array;
}

// The form as the program has it: created, then shown (its OnShow starts the preview).
class OpenForm {
  public:
    OpenForm() {
        // Set before the form exists, so that a message raised during its creation is caught too.
        // The answer is IDOK and the text is kept for CheckHealthy; a later message replaces an
        // earlier one.
        vcl::SetMessageBoxHook([this](const std::string& text, const std::string&, int) {
            message_ = text;
            return IDOK;
        });
        Application->CreateForm(form_);
    }
    ~OpenForm() {
        form_->Close();
        delete form_;
        // Removed last, because the hook writes to message_ and closing the form may still raise a
        // message.
        vcl::SetMessageBoxHook({});
    }
    OpenForm(const OpenForm&) = delete;
    OpenForm& operator=(const OpenForm&) = delete;

    // When the form's OnShow handler (which starts the preview) began and ended.
    struct Span {
        Clock::time_point begin;
        Clock::time_point end;
    };

    // The handler may run later, from the event loop: this waits for it.
    Span Show() {
        Span handler;
        bool ran = false;
        // The form's own handler is kept and called from the wrapper, between two clock readings,
        // so the preview starts just as it does without the benchmark.
        const TNotifyEvent formShow = form_->OnShow;
        form_->OnShow = [&](TObject* sender) {
            handler.begin = Clock::now();
            formShow(sender);
            handler.end = Clock::now();
            ran = true;
        };
        form_->Show();
        const bool shown = RunEventsUntil([&] { return ran; }, kTimeoutMs);
        // Put back before the timeout check: the wrapper refers to locals of this call and must
        // not outlive it, even when the next line throws.
        form_->OnShow = formShow;
        if (!shown) throw std::runtime_error("the form's OnShow did not run within 15 s");
        return handler;
    }

    TForm1* operator->() const { return form_; }

    // Throws when the window reported a failure (a message box, or a stream that failed).
    void CheckHealthy(const TWinControl* panel) const {
        if (!message_.empty()) throw std::runtime_error("message box: " + message_);
        for (QObject* child : panel->Widget()->children())
            if (child->objectName() == QLatin1String("VideoWindow") &&
                child->property("streamFailed").toBool())
                throw std::runtime_error("the video window reports a failed stream");
    }

  private:
    TForm1* form_ = nullptr;
    std::string message_;
};

// Waits for the first paint in panel after paint index `from`; returns when it happened.
Clock::time_point FirstPaint(const PaintWatcher& watcher, const OpenForm& form, TWinControl* panel,
                             std::size_t from) {
    const QObject* widget = panel->Widget();
    if (!RunEventsUntil([&] { return watcher.FirstIn(widget, from).has_value(); }, kTimeoutMs)) {
        // Asked first, so that a failure the window has reported is thrown in place of the plain
        // timeout.
        form.CheckHealthy(panel);
        throw std::runtime_error("no frame painted in " + panel->GetName() + " within 15 s");
    }
    return watcher.FirstIn(widget, from)->at;
}

// Lets the panel paint a few more frames.
void Settle(const PaintWatcher& watcher, TWinControl* panel, std::size_t frames) {
    // Only paints from this index on count. With frames = 5 and a first new paint numbered 40, the
    // wait ends once the panel's last paint is numbered 45 or more. A timeout is no error here:
    // the caller simply goes on.
    const std::size_t from = watcher.Count();
    RunEventsUntil(
        [&] {
            const auto last = watcher.LastIn(panel->Widget());
            // If first has a value, the panel has a paint, but last was looked up earlier and
            // under a separate lock.
            const auto first = watcher.FirstIn(panel->Widget(), from);
            return first && last->frames >= first->frames + frames;
        },
        kTimeoutMs);
}

// PSNR of the picture the panel's video window shows now (its paint of the newest frame) against
// the cached frame's area average; 0 for a source of no cached frames or a window of another size.
double PanelPsnr(const SourceInfo& source, const TWinControl* panel) {
    if (source.kind == SourceKind::Ball) return 0;
    for (QObject* child : panel->Widget()->children()) {
        auto* video = qobject_cast<QWidget*>(child);
        if (video == nullptr || video->objectName() != QLatin1String("VideoWindow")) continue;
        // RGB32 holds each pixel as B, G, R and a filler byte on a little-endian machine, which is
        // the order Psnr reads.
        const QImage image = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (image.width() != kPreviewWidth || image.height() != kPreviewHeight) return 0;
        std::string error;
        // The references are built anew on each call, which decodes or converts the whole set of
        // cached frames. RunPreviewBench therefore calls this after its CPU and memory readings.
        const CachedFrames frames(source, error);
        if (!error.empty()) throw std::runtime_error(error);
        const PanelReference reference(frames, error);
        if (!error.empty()) throw std::runtime_error(error);
        return reference.Psnr(image.constBits(), int(image.bytesPerLine()));
    }
    return 0;
}

// What runs alongside ccdview on a source: its figures are named key_..., and ccdview's CPU per
// frame over its own is named ratio.
struct CompanionSpec {
    const char* key;
    const char* ratio;
    const char* program;
    QStringList arguments;
};

// The names built from key and ratio must match rows of the table in Report.cpp to be printed. For
// the prefix mjpeg_, the key bare gives mjpeg_bare_cpu_ms_per_frame.
std::vector<CompanionSpec> CompanionsOf(const SourceInfo& source) {
    switch (source.kind) {
        case SourceKind::Cached:
            return {
                {"bare", "cpu_ratio", "bare_preview", {"--source", "cached", "--pipeline", "best"}},
                {"bare_today",
                 "cpu_ratio_today",
                 "bare_preview",
                 {"--source", "cached", "--pipeline", "today"}},
                {"floor",
                 "floor_multiple",
                 "floor_preview",
                 {"--source", "cached", "--scale", "bilinear"}},
                {"floor_nearest",
                 "floor_nearest_multiple",
                 "floor_preview",
                 {"--source", "cached", "--scale", "nearest"}},
                {"floor_box",
                 "floor_box_multiple",
                 "floor_preview",
                 {"--source", "cached", "--scale", "box"}}};
        case SourceKind::Mjpeg:
            // The source's own name is passed on, so this one case serves every source of the
            // kind.
            return {{"bare",
                     "cpu_ratio",
                     "bare_preview",
                     {"--source", source.name, "--pipeline", "jpegdec"}},
                    {"floor",
                     "floor_multiple",
                     "floor_preview",
                     {"--source", source.name, "--scale", "bilinear"}}};
        case SourceKind::Ball:
            return {
                {"bare", "cpu_ratio", "bare_preview", {"--source", "ball", "--pipeline", "best"}},
                {"bare_today",
                 "cpu_ratio_today",
                 "bare_preview",
                 {"--source", "ball", "--pipeline", "today"}},
                // The floor does not draw the ball: the same conversion of the cached frames.
                {"floor",
                 "floor_multiple",
                 "floor_preview",
                 {"--source", "cached", "--scale", "bilinear"}}};
    }
    return {};
}

}  // namespace

QJsonObject RunPreviewBench(const PreviewOptions& options) {
    const QString prefix = options.source->kind == SourceKind::Cached
                               ? QString()
                               : options.source->name + QString("_");
    // Declared before the form, because it learns of a video window from the Show event and would
    // miss one shown earlier. It is also destroyed after the form.
    PaintWatcher watcher;
    OpenForm form;
    QJsonObject figures;

    const auto shown = form.Show();
    const Clock::time_point firstFrame = FirstPaint(watcher, form, form->Panel_CCD1, 0);
    // Both spans start where the handler began, so the time spent inside the call can be set
    // beside the whole delay.
    figures[prefix + "first_frame_intervals"] = Samples({Intervals(firstFrame - shown.begin)});
    figures[prefix + "first_frame_call_intervals"] = Samples({Intervals(shown.end - shown.begin)});

    std::vector<double> switches;
    std::vector<double> switchCalls;
    for (int i = 0; i < options.switches; ++i) {
        // The picture starts in Panel_CCD1, so even turns press Button2 and odd turns Button1;
        // each press moves it to the other panel.
        const bool toSecond = i % 2 == 0;
        TWinControl* from = toSecond ? form->Panel_CCD1 : form->Panel_CCD2;
        TWinControl* to = toSecond ? form->Panel_CCD2 : form->Panel_CCD1;
        // Lets the old panel run for some frames, so that the press interrupts a running preview
        // and not one still starting.
        Settle(watcher, from, 5);
        // Taken before the press: a frame shown during Click() still counts, while paints left in
        // that panel by earlier turns do not.
        const std::size_t index = watcher.Count();
        const Clock::time_point pressed = Clock::now();
        (toSecond ? form->Button2 : form->Button1)->Click();
        switchCalls.push_back(Intervals(Clock::now() - pressed));
        switches.push_back(Intervals(FirstPaint(watcher, form, to, index) - pressed));
    }
    if (!switches.empty()) {
        figures[prefix + "switch_intervals"] = Samples(switches);
        figures[prefix + "switch_call_intervals"] = Samples(switchCalls);
    }

    // The steady window, measured alongside the companions over the same wall time. The picture
    // is in the left panel again (an even number of switches) or still (none).
    TWinControl* panel = options.switches % 2 ? form->Panel_CCD2 : form->Panel_CCD1;
    Settle(watcher, panel, 10);
    const std::vector<CompanionSpec> specs = CompanionsOf(*options.source);
    std::vector<std::unique_ptr<Companion>> companions;
    for (const CompanionSpec& spec : specs)
        companions.push_back(std::make_unique<Companion>(options.programs + "/" + spec.program,
                                                         spec.arguments, options.seconds, 1.0));
    // Two loops, so that all companions are ready before the first is told to go; in a single loop
    // the early ones would run while others were still starting.
    for (auto& companion : companions) companion->WaitForReady(kTimeoutMs);
    for (auto& companion : companions) companion->Go();

    // The same frames counted by the X server: drawn into the video window.
    const auto* video = panel->Widget()->findChild<media::gst::VideoWidget*>();
    // winId() would turn a widget without a native window into one that has it, and so change what
    // is measured. Such a widget, or none at all, is passed as 0.
    DamageCount damage(
        video != nullptr && video->testAttribute(Qt::WA_NativeWindow) ? video->winId() : 0);
    const unsigned long long damageBefore = damage.Frames();
    // The frames field is a running count, so the frames of the steady window are the difference
    // between two readings.
    const auto before = watcher.LastIn(panel->Widget());
    const unsigned long long framesBefore = before ? before->frames : 0;
    const double cpuBefore = ProcessCpuSeconds();
    // This thread runs the event loop, so its CPU time is the user interface's part of the process
    // total.
    const double uiCpuBefore = ThreadCpuSeconds();
    const Clock::time_point start = Clock::now();
    // On only while the loop below runs, which keeps latencies from the switches and the settling
    // out of the percentiles.
    watcher.RecordLatencies(true);
    RunEventsFor(static_cast<int>(options.seconds * 1000));
    watcher.RecordLatencies(false);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // CPU, frames and memory are read before PanelPsnr, whose decoding would otherwise be charged
    // to the preview.
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double uiCpu = ThreadCpuSeconds() - uiCpuBefore;
    const auto after = watcher.LastIn(panel->Widget());
    const double painted = after ? static_cast<double>(after->frames - framesBefore) : 0;
    const double damaged = static_cast<double>(damage.Frames() - damageBefore);
    const double rss = ResidentMiB();
    form.CheckHealthy(panel);
    if (const double psnr = PanelPsnr(*options.source, panel); psnr > 0)
        figures[prefix + "psnr_db"] = Samples({psnr});
    // Also keeps the divisions by painted below from dividing by zero.
    if (painted == 0) throw std::runtime_error("no frame painted in the steady window");

    // For example, 2 s of CPU over 500 frames is 0.004 s, reported as 4 ms. Beside a companion
    // that needs 8 ms the ratio is 0.5; below 1 means ccdview is the cheaper.
    const double cpuPerFrame = cpu / painted;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // companions was filled in the order of specs, so the same index picks the matching pair.
        const CompanionFigures companion = companions[i]->Finish(kTimeoutMs);
        const QString key = prefix + specs[i].key;
        if (companion.frames == 0) throw std::runtime_error(key.toStdString() + " showed no frame");
        const double perFrame = companion.cpuSeconds / companion.frames;
        figures[prefix + specs[i].ratio] = Samples({cpuPerFrame / perFrame});
        figures[key + "_cpu_ms_per_frame"] = Samples({perFrame * 1000});
        // Uses the companion's own wall time, not this process's. If kSourceFps were 30, 594
        // frames in 20 s would give 594 / 600 = 0.99.
        figures[key + "_fps_ratio"] =
            Samples({companion.frames / (companion.wallSeconds * kSourceFps)});
        figures[key + "_rss_mib"] = Samples({companion.rssMiB});
        if (companion.psnrDb > 0) figures[key + "_psnr_db"] = Samples({companion.psnrDb});
    }

    std::vector<double> latencies;
    for (double ns : watcher.LatenciesNs()) latencies.push_back(ns / kFrameIntervalNs);
    figures[prefix + "latency_p50_intervals"] = Samples({Percentile(latencies, 50)});
    figures[prefix + "latency_p99_intervals"] = Samples({Percentile(latencies, 99)});
    figures[prefix + "latency_max_intervals"] = Samples({Percentile(latencies, 100)});
    figures[prefix + "fps_ratio"] = Samples({painted / (wall * kSourceFps)});
    // Left out when nothing was counted, so the report shows the figure as having no samples and
    // not as zero.
    if (damage.Counting()) figures[prefix + "damage_frame_ratio"] = Samples({damaged / painted});
    figures[prefix + "rss_mib"] = Samples({rss});
    figures[prefix + "ccdview_cpu_ms_per_frame"] = Samples({cpuPerFrame * 1000});
    figures[prefix + "ccdview_ui_cpu_ms_per_frame"] = Samples({uiCpu / painted * 1000});
    return figures;
}

}  // namespace bench
