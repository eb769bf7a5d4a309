// The floor of the preview: what no library call can undercut. Each frame of a cached source
// (Source.h; the same frames as the bare pipelines') goes through one fused scale and convert,
// libyuv's SIMD rows, straight into a 349 x 219 BGRx MIT-SHM XImage, and XShmPutImage shows it,
// paced at the source's rate; the window and its image are made once. For the raw source, line by
// line: the source line (nearest) or the blend of the two around it (bilinear) is converted to BGRx
// and scaled along the line into the image; or (box) the source lines under the output line
// averaged by area, split into planes, luma blended toward its neighbour and each plane sampled
// along (ccdview's area average, in libyuv's rows) and converted into the image. For the mjpeg
// source: the frame decoded to I420 (as
// jpegdec does), scaled to the preview size and converted into the image. It counts the frames put;
// the protocol with ccdview_bench is Child.h's.
//
//   floor_preview [--source cached|mjpeg|mjpeg720] [--scale nearest|bilinear|box (cached)]
//   [--seconds S]
//   [--warmup S]
//                 [--wait] [--flat N]
// --flat N converts N frames as fast as it can, without a display, and prints CPU ms per frame.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <gst/gst.h>
#include <libyuv.h>
#include <libyuv/scale_row.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/CachedFrames.h"
#include "bench/Child.h"
#include "bench/Measure.h"
#include "bench/Quality.h"
#include "bench/Source.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::kPreviewHeight;
using bench::kPreviewWidth;
using bench::kSourceHeight;
using bench::kSourceWidth;

// The picture a frame becomes: BGRx lines of kPreviewWidth pixels, stride bytes apart.
struct Picture {
    std::uint8_t* data;
    int stride;
};

// One frame of the raw source, scaled and converted line by line. Scratch lines are the
// scaler's own, made once.
class RawScaler {
  public:
    explicit RawScaler(bool bilinear)
        : bilinear_(bilinear), blended_(kSourceWidth * 2), converted_(kSourceWidth * 4) {}

    void operator()(const std::uint8_t* yuy2, Picture out) {
        constexpr int kSourceStride = kSourceWidth * 2;
        for (int y = 0; y < kPreviewHeight; ++y) {
            // The centre of the output line on the source's lines.
            const double at = (y + 0.5) * kSourceHeight / kPreviewHeight - 0.5;
            const std::uint8_t* line;
            if (bilinear_) {
                const int y0 = std::clamp(static_cast<int>(at), 0, kSourceHeight - 1);
                const int y1 = std::min(y0 + 1, kSourceHeight - 1);
                const int fraction = std::clamp(static_cast<int>((at - y0) * 256), 0, 255);
                libyuv::InterpolatePlane(yuy2 + y0 * kSourceStride, kSourceStride,
                                         yuy2 + y1 * kSourceStride, kSourceStride, blended_.data(),
                                         kSourceStride, kSourceStride, 1, fraction);
                line = blended_.data();
            } else {
                line = yuy2 +
                       std::clamp(static_cast<int>(at + 0.5), 0, kSourceHeight - 1) * kSourceStride;
            }
            libyuv::YUY2ToARGB(line, kSourceStride, converted_.data(), kSourceWidth * 4,
                               kSourceWidth, 1);
            libyuv::ARGBScale(converted_.data(), kSourceWidth * 4, kSourceWidth, 1,
                              out.data + y * out.stride, out.stride, kPreviewWidth, 1,
                              bilinear_ ? libyuv::kFilterLinear : libyuv::kFilterNone);
        }
    }

  private:
    bool bilinear_;
    std::vector<std::uint8_t> blended_;
    std::vector<std::uint8_t> converted_;
};

// One frame of the raw source averaged by area, line by line: the weighted blend of the source
// lines under each output line, its planes, each sampled along after a blend toward its
// neighbour that makes the linear sample stand for the area (none for the chroma, which is
// widened), converted into the image.
class BoxScaler {
  public:
    BoxScaler()
        : blended_(kSourceWidth * 2),
          y_(kSourceWidth),
          u_(kSourceWidth / 2),
          v_(kSourceWidth / 2),
          padded_(kSourceWidth + 2),
          small_(3 * std::size_t(kPreviewWidth)) {
        const double scale = double(kSourceHeight) / kPreviewHeight;
        for (int y = 0; y < kPreviewHeight; ++y) {
            const double top = y * scale, bottom = (y + 1) * scale;
            std::vector<std::pair<int, int>> steps;
            double sum = 0;
            for (int line = int(top); line < kSourceHeight && line < bottom; ++line) {
                const double weight = (std::min(bottom, line + 1.0) - std::max(top, double(line)));
                if (weight < 1.0 / 512) continue;
                sum += weight;
                steps.emplace_back(line, int(std::lround(256 * weight / sum)));
            }
            lines_.push_back(steps);
        }
#if defined(HAS_SCALEFILTERCOLS_SSSE3)
        if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) filter_ = libyuv::ScaleFilterCols_SSSE3;
#endif
    }

    void operator()(const std::uint8_t* yuy2, Picture out) {
        constexpr int kSourceStride = kSourceWidth * 2;
        for (int y = 0; y < kPreviewHeight; ++y) {
            const auto& steps = lines_[std::size_t(y)];
            const std::uint8_t* line = yuy2 + steps[0].first * kSourceStride;
            for (std::size_t i = 1; i < steps.size(); ++i) {
                if (steps[i].second == 0) continue;
                libyuv::InterpolatePlane(line, 0, yuy2 + steps[i].first * kSourceStride, 0,
                                         blended_.data(), 0, kSourceStride, 1,
                                         std::min(steps[i].second, 255));
                line = blended_.data();
            }
            libyuv::YUY2ToI422(line, 0, y_.data(), 0, u_.data(), 0, v_.data(), 0, kSourceWidth, 1);
            Along(y_.data(), kSourceWidth, small_.data());
            Along(u_.data(), kSourceWidth / 2, small_.data() + kPreviewWidth);
            Along(v_.data(), kSourceWidth / 2, small_.data() + 2 * kPreviewWidth);
            libyuv::I444ToARGB(small_.data(), 0, small_.data() + kPreviewWidth, 0,
                               small_.data() + 2 * kPreviewWidth, 0, out.data + y * out.stride, 0,
                               kPreviewWidth, 1);
        }
    }

  private:
    // A plane's line of `width` to kPreviewWidth samples at `to`.
    void Along(const std::uint8_t* line, int width, std::uint8_t* to) {
        const double scale = double(width) / kPreviewWidth;
        const double blend = std::clamp((scale - 1) / 2, 0.0, 0.5);
        std::uint8_t* in = padded_.data();
        in[0] = line[0];
        if (blend > 0) {
            libyuv::InterpolatePlane(line, 0, line + 1, 0, in + 1, 0, width - 1, 1,
                                     int(std::lround(256 * blend)));
            in[width] = line[width - 1];
        } else {
            std::copy(line, line + width, in + 1);
            in[width + 1] = line[width - 1];
        }
        filter_(to, in, kPreviewWidth, int(std::lround((0.5 * scale + 0.5 - blend) * 65536)),
                int(std::lround(scale * 65536)));
    }

    std::vector<std::vector<std::pair<int, int>>> lines_;  // per output line: (line, fraction)
    std::vector<std::uint8_t> blended_, y_, u_, v_, padded_, small_;
    void (*filter_)(std::uint8_t*, const std::uint8_t*, int, int, int) = libyuv::ScaleFilterCols_C;
};

// One JPEG frame of width x height decoded to I420 (whole, as libyuv decodes), scaled to the
// preview size and converted.
class JpegScaler {
  public:
    JpegScaler(bool bilinear, int width, int height)
        : filter_(bilinear ? libyuv::kFilterBilinear : libyuv::kFilterNone),
          width_(width),
          height_(height),
          full_(std::size_t(width) * height * 3 / 2),
          small_(SmallChroma() * 2 + kPreviewWidth * kPreviewHeight) {}

    bool operator()(const std::uint8_t* jpeg, std::size_t size, Picture out) {
        const int w = width_, h = height_;
        std::uint8_t* y = full_.data();
        std::uint8_t* u = y + w * h;
        std::uint8_t* v = u + w / 2 * (h / 2);
        if (libyuv::MJPGToI420(jpeg, size, y, w, u, w / 2, v, w / 2, w, h, w, h) != 0) return false;
        constexpr int sw = kPreviewWidth, cw = (kPreviewWidth + 1) / 2;
        std::uint8_t* sy = small_.data();
        std::uint8_t* su = sy + sw * kPreviewHeight;
        std::uint8_t* sv = su + SmallChroma();
        libyuv::I420Scale(y, w, u, w / 2, v, w / 2, w, h, sy, sw, su, cw, sv, cw, sw,
                          kPreviewHeight, filter_);
        // JPEG's full-range YCbCr (libyuv's J420).
        libyuv::J420ToARGB(sy, sw, su, cw, sv, cw, out.data, out.stride, sw, kPreviewHeight);
        return true;
    }

  private:
    static int SmallChroma() { return (kPreviewWidth + 1) / 2 * ((kPreviewHeight + 1) / 2); }

    libyuv::FilterMode filter_;
    int width_;
    int height_;
    std::vector<std::uint8_t> full_;
    std::vector<std::uint8_t> small_;
};

// A window of the preview's size and the shared-memory image put into it.
class ShmWindow {
  public:
    ~ShmWindow() {
        if (display_ == nullptr) return;
        if (image_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(image_);
            shmdt(shm_.shmaddr);
        }
        XCloseDisplay(display_);
    }

    bool Open(std::string& error) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return error = "cannot open the display", false;
        if (!XShmQueryExtension(display_)) return error = "the X server has no MIT-SHM", false;
        const int screen = DefaultScreen(display_);
        Visual* visual = DefaultVisual(display_, screen);
        image_ = XShmCreateImage(display_, visual, DefaultDepth(display_, screen), ZPixmap, nullptr,
                                 &shm_, kPreviewWidth, kPreviewHeight);
        if (image_ == nullptr) return error = "cannot create a shared-memory image", false;
        if (image_->bits_per_pixel != 32 || image_->red_mask != 0xff0000 ||
            image_->byte_order != LSBFirst)
            return error = "the display's pixels are not BGRx", false;
        shm_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return error = "shmget failed", false;
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        const bool attached = XShmAttach(display_, &shm_);
        XSync(display_, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (!attached) return error = "cannot attach the shared memory", false;

        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, kPreviewWidth,
                                      kPreviewHeight, 0, 0, 0);
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        for (XEvent event; XNextEvent(display_, &event), event.type != MapNotify;) {
        }
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        return true;
    }

    Picture Image() const {
        return {reinterpret_cast<std::uint8_t*>(image_->data), image_->bytes_per_line};
    }

    // As ximagesink does: the put, then a round trip, after which the image may be written again.
    void Put() {
        XShmPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, kPreviewWidth, kPreviewHeight,
                     False);
        XSync(display_, False);
    }

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

int main(int argc, char** argv) {
    const bench::ChildArguments args{argc, argv};
    const bench::SourceInfo* source = bench::FindSource(args.Option("--source", "cached"));
    const std::string scale = args.Option("--scale", "bilinear");
    if (source == nullptr || source->kind == bench::SourceKind::Ball ||
        (scale != "nearest" && scale != "bilinear" &&
         (scale != "box" || source->kind != bench::SourceKind::Cached))) {
        std::fprintf(stderr,
                     "usage: floor_preview [--source cached|mjpeg|mjpeg720] "
                     "[--scale nearest|bilinear|box (cached)] "
                     "[--seconds S] [--warmup S] [--wait] [--flat N]\n");
        return 2;
    }
    const bool bilinear = scale == "bilinear";
    gst_init(nullptr, nullptr);
    std::string error;
    const bench::CachedFrames frames(*source, error);
    if (!error.empty()) {
        std::fprintf(stderr, "floor_preview: %s\n", error.c_str());
        return 1;
    }
    const bench::PanelReference reference(frames, error);
    if (!error.empty()) {
        std::fprintf(stderr, "floor_preview: %s\n", error.c_str());
        return 1;
    }
    RawScaler raw(bilinear);
    BoxScaler box;
    JpegScaler jpeg(bilinear, source->width, source->height);
    const auto show = [&](std::size_t n, Picture out) {
        GstMapInfo map;
        if (!gst_buffer_map(frames[n], &map, GST_MAP_READ)) return false;
        bool ok = true;
        if (source->kind == bench::SourceKind::Mjpeg)
            ok = jpeg(map.data, map.size, out);
        else if (scale == "box")
            box(map.data, out);
        else
            raw(map.data, out);
        gst_buffer_unmap(frames[n], &map);
        return ok;
    };

    if (const int flat = static_cast<int>(args.Number("--flat", 0)); flat > 0) {
        std::vector<std::uint8_t> image(kPreviewWidth * 4 * kPreviewHeight);
        const double cpuStart = bench::ProcessCpuSeconds();
        for (int n = 0; n < flat; ++n)
            if (!show(n, {image.data(), kPreviewWidth * 4})) return 1;
        std::printf("%s %s: %.3f CPU ms per frame\n", source->name, scale.c_str(),
                    (bench::ProcessCpuSeconds() - cpuStart) / flat * 1000);
        return 0;
    }

    ShmWindow window;
    if (!window.Open(error)) {
        std::fprintf(stderr, "floor_preview: %s\n", error.c_str());
        return 1;
    }
    const auto interval = std::chrono::nanoseconds(static_cast<long long>(bench::kFrameIntervalNs));
    auto next = Clock::now();
    unsigned long long shown = 0;
    // Shows frames, one an interval, until `until` or done() (checked every frame).
    const auto play = [&](Clock::time_point until, auto done) {
        while (Clock::now() < until && !done()) {
            std::this_thread::sleep_until(next);
            if (!show(shown, window.Image())) return false;
            window.Put();
            ++shown;
            next += interval;
            if (next < Clock::now() - interval) next = Clock::now();
        }
        return true;
    };
    const auto never = [] { return false; };
    if (!play(Clock::now() + Seconds(args.Number("--warmup", 1)), never)) return 1;
    bench::PrintEvent("ready");
    if (args.Flag("--wait") && !play(Clock::time_point::max(), bench::InputArrived)) return 1;

    bench::PrintEvent("start");
    const auto start = Clock::now();
    const double cpuStart = bench::ProcessCpuSeconds();
    const unsigned long long shownStart = shown;
    if (!play(start + Seconds(args.Number("--seconds", 20)), never)) return 1;
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const Picture image = window.Image();
    bench::PrintFigures(shown - shownStart, cpu, wall, reference.Psnr(image.data, image.stride));
    return 0;
}
