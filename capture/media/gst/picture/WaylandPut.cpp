#include "capture/media/gst/picture/WaylandPut.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

// clang-format off
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
// clang-format on

namespace media::gst {
namespace {

// Three buffers: one the compositor shows (a frame lent is also the one the frame store holds for
// painting), one it may still read, one to write.
constexpr std::size_t kBuffers = 3;

// The pool's memory, mapped here while this lives (the compositor maps it too): kept by the put
// and by whoever holds one of its buffers lent, and with them whether each is.
struct Mapping {
    std::uint8_t* memory = nullptr;
    std::size_t bytes = 0;
    std::array<std::atomic<bool>, kBuffers> lent{};

    Mapping(std::uint8_t* m, std::size_t b) : memory(m), bytes(b) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() { munmap(memory, bytes); }
};

struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint8_t* pixels = nullptr;
    bool busy = false;  // attached, not released yet
};

void OnRelease(void* data, wl_buffer*) {
    static_cast<Buffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {&OnRelease};

}  // namespace

struct WaylandPut::State {
    wl_display* display = nullptr;  // Qt's
    wl_event_queue* queue = nullptr;
    wl_display* wrapper = nullptr;  // the display, its new objects' events on `queue`
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;

    // Held by SetWindow and by a put while it writes and sends.
    std::mutex mutex;
    void* parent = nullptr;
    wl_surface* surface = nullptr;
    wl_subsurface* subsurface = nullptr;
    QPoint at;
    int scale = 1;
    QSize size;                        // of the buffers asked for
    std::shared_ptr<Mapping> mapping;  // of the buffers made
    QSize poolSize;
    std::array<Buffer, kBuffers> buffers{};
    bool broken = false;  // the connection failed: frames go through Qt (which ends the program)

    ~State() {
        DropSurface();
        DropBuffers();
        if (shm != nullptr) wl_shm_destroy(shm);
        if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
        if (compositor != nullptr) wl_compositor_destroy(compositor);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
        if (display != nullptr) wl_display_flush(display);
        if (queue != nullptr) wl_event_queue_destroy(queue);
    }

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
        auto* s = static_cast<State*>(data);
        const auto bind = [&](const wl_interface* kind, std::uint32_t most) {
            return wl_registry_bind(registry, name, kind, std::min(version, most));
        };
        if (std::strcmp(interface, wl_compositor_interface.name) == 0 && version >= 4)
            s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
        else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
            s->subcompositor = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
        else if (std::strcmp(interface, wl_shm_interface.name) == 0)
            s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    }
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

    // Whether frames of this size go to a surface, its buffers made; a broken connection is told
    // once and stays so.
    bool Aimed(QSize frame) {
        if (surface == nullptr || broken || size != frame) return false;
        if (wl_display_get_error(display) != 0) {
            broken = true;
            return false;
        }
        return MakeBuffers(size);
    }

    // The events read for this queue (buffer releases) handled. Qt's threads read the socket for
    // every queue as soon as the compositor sends anything; only with no buffer free is it read
    // here too, without waiting (a busy user-interface thread holds Qt's reading back).
    Buffer* FreeBuffer() {
        if (wl_display_dispatch_queue_pending(display, queue) < 0) return nullptr;
        if (Buffer* free = Free()) return free;
        Read();
        return Free();
    }
    // Released by the compositor and held lent by nobody.
    Buffer* Free() {
        for (std::size_t i = 0; i < kBuffers; ++i)
            // Acquire: the holder's last reads of the buffer come before the next frame's writes.
            if (!buffers[i].busy && !mapping->lent[i].load(std::memory_order_acquire))
                return &buffers[i];
        return nullptr;
    }
    // The buffer whose pixels these are, if one of this size is.
    Buffer* Own(const std::uint8_t* pixels, int stride) {
        if (stride != poolSize.width() * 4) return nullptr;
        for (Buffer& b : buffers)
            if (b.pixels == pixels) return &b;
        return nullptr;
    }
    void Read() {
        while (wl_display_prepare_read_queue(display, queue) != 0)
            if (wl_display_dispatch_queue_pending(display, queue) < 0) return;
        wl_display_flush(display);
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (poll(&readable, 1, 0) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        wl_display_dispatch_queue_pending(display, queue);
    }

    void DropSurface() {
        if (subsurface != nullptr) wl_subsurface_destroy(subsurface);
        if (surface != nullptr) wl_surface_destroy(surface);
        subsurface = nullptr;
        surface = nullptr;
        parent = nullptr;
    }

    // A buffer the compositor still holds may go: it keeps its own mapping of the pool. One lent
    // keeps this side's mapping until it is given back.
    void DropBuffers() {
        for (Buffer& b : buffers)
            if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
        buffers = {};
        mapping.reset();
        poolSize = {};
    }

    bool MakeBuffers(QSize pixels) {
        if (poolSize == pixels && mapping != nullptr) return true;
        DropBuffers();
        const std::size_t stride = std::size_t(pixels.width()) * 4;
        const std::size_t each = stride * std::size_t(pixels.height());
        const int fd = memfd_create("ccdview-frames", MFD_CLOEXEC);
        if (fd < 0) return false;
        void* mapped = MAP_FAILED;
        if (ftruncate(fd, off_t(each * kBuffers)) == 0)
            mapped = mmap(nullptr, each * kBuffers, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            close(fd);
            return false;
        }
        mapping = std::make_shared<Mapping>(static_cast<std::uint8_t*>(mapped), each * kBuffers);
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(mapping->bytes));
        close(fd);  // the request carries its own copy
        for (std::size_t i = 0; i < kBuffers; ++i) {
            Buffer& b = buffers[i];
            b.buffer = wl_shm_pool_create_buffer(pool, std::int32_t(each * i), pixels.width(),
                                                 pixels.height(), std::int32_t(stride),
                                                 WL_SHM_FORMAT_XRGB8888);
            b.pixels = mapping->memory + each * i;
            wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
        }
        wl_shm_pool_destroy(pool);  // the buffers keep it
        poolSize = pixels;
        return true;
    }
};

WaylandPut::WaylandPut(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandPut::~WaylandPut() = default;

std::unique_ptr<WaylandPut> WaylandPut::Create() {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != "wayland") return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native != nullptr
            ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
            : nullptr;
    if (display == nullptr || wl_display_get_error(display) != 0) return nullptr;
    auto state = std::make_unique<State>();
    state->display = display;
    state->queue = wl_display_create_queue(display);
    state->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (state->queue == nullptr || state->wrapper == nullptr) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(state->wrapper), state->queue);
    state->registry = wl_display_get_registry(state->wrapper);
    static const wl_registry_listener listener = {&State::OnGlobal, &State::OnGlobalRemove};
    wl_registry_add_listener(state->registry, &listener, state.get());
    if (wl_display_roundtrip_queue(display, state->queue) < 0) return nullptr;
    if (state->compositor == nullptr || state->subcompositor == nullptr || state->shm == nullptr)
        return nullptr;
    return std::unique_ptr<WaylandPut>(new WaylandPut(std::move(state)));
}

void* WaylandPut::SurfaceOf(QWindow* window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr || window == nullptr || window->handle() == nullptr) return nullptr;
    return native->nativeResourceForWindow("surface", window);
}

void WaylandPut::SetWindow(void* parent, QPoint at, QSize pixels, int scale) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (pixels.isEmpty() || scale < 1) parent = nullptr;
    if (parent != s.parent) s.DropSurface();
    if (parent != nullptr && s.surface == nullptr && !s.broken) {
        s.surface = wl_compositor_create_surface(s.compositor);
        s.subsurface = wl_subcompositor_get_subsurface(s.subcompositor, s.surface,
                                                       static_cast<wl_surface*>(parent));
        // Its frames show as they come, not with the window's commits.
        wl_subsurface_set_desync(s.subsurface);
        // Clicks go through it to the window beneath.
        wl_region* none = wl_compositor_create_region(s.compositor);
        wl_surface_set_input_region(s.surface, none);
        wl_region_destroy(none);
        s.parent = parent;
        s.at = {};
        s.scale = 0;
        wl_subsurface_set_position(s.subsurface, 0, 0);
    }
    if (s.surface != nullptr) {
        if (at != s.at) wl_subsurface_set_position(s.subsurface, at.x(), at.y());
        if (scale != s.scale) wl_surface_set_buffer_scale(s.surface, scale);
        s.at = at;
        s.scale = scale;
        s.size = pixels;
    }
    wl_display_flush(s.display);
}

WaylandPut::Outcome WaylandPut::Put(const std::uint8_t* pixels, int stride, int width, int height) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.Aimed(QSize(width, height))) return Outcome::NotSent;
    // A frame written into a lent buffer goes as it is, unless it went before and the compositor
    // still holds it: then it is copied as any other.
    Buffer* own = s.Own(pixels, stride);
    Buffer* target = own != nullptr && !own->busy ? own : s.FreeBuffer();
    if (target == nullptr) return Outcome::Dropped;
    if (target != own) {
        const std::size_t line = std::size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(target->pixels + std::ptrdiff_t(y) * std::ptrdiff_t(line),
                        pixels + std::ptrdiff_t(y) * stride, line);
    }
    wl_surface_attach(s.surface, target->buffer, 0, 0);
    wl_surface_damage_buffer(s.surface, 0, 0, width, height);
    wl_surface_commit(s.surface);
    target->busy = true;
    wl_display_flush(s.display);
    return Outcome::Sent;
}

std::shared_ptr<std::uint8_t> WaylandPut::Lend(int width, int height) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (!s.Aimed(QSize(width, height))) return nullptr;
    Buffer* free = s.FreeBuffer();
    if (free == nullptr) return nullptr;
    const std::size_t index = std::size_t(free - s.buffers.data());
    s.mapping->lent[index].store(true, std::memory_order_relaxed);
    // Release: this holder's reads and writes come before the buffer is written again.
    return std::shared_ptr<std::uint8_t>(free->pixels, [mapping = s.mapping, index](std::uint8_t*) {
        mapping->lent[index].store(false, std::memory_order_release);
    });
}

}  // namespace media::gst
