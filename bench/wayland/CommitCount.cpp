// LD_PRELOAD on libwayland-client: counts the commits (wl_surface.commit) of each of the process's
// surfaces and keeps the count of the one committed most, its video surface, in the file
// CCDVIEW_COMMIT_COUNT names (8 bytes, a native-endian count, updated at every commit), for the
// Wayland bench to read from outside while the process runs. The generated request functions
// (wl_surface_commit and Qt's own) reach the socket through wl_proxy_marshal_array_flags, which
// libwayland-client calls through its PLT: taking its place here sees every request.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t kSurfaceCommit = 6;  // wl_surface's request number 6
constexpr int kSurfaces = 64;

using MarshalArrayFlags = wl_proxy* (*)(wl_proxy*, std::uint32_t, const wl_interface*,
                                        std::uint32_t, std::uint32_t, wl_argument*);

struct Counts {
    std::mutex mutex;
    const void* surfaces[kSurfaces] = {};
    std::uint64_t commits[kSurfaces] = {};
    std::uint64_t most = 0;
    std::atomic<std::uint64_t>* shared = nullptr;  // the file's count, or null
    bool opened = false;

    void Commit(const void* surface) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!opened) Open();
        int slot = 0;
        while (slot < kSurfaces && surfaces[slot] != surface && surfaces[slot] != nullptr) ++slot;
        if (slot == kSurfaces) return;  // more surfaces than a video window ever has
        surfaces[slot] = surface;
        if (++commits[slot] > most) most = commits[slot];
        if (shared != nullptr) shared->store(most, std::memory_order_relaxed);
    }

    void Open() {
        opened = true;
        const char* path = std::getenv("CCDVIEW_COMMIT_COUNT");
        if (path == nullptr) return;
        const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        void* map = MAP_FAILED;
        if (ftruncate(fd, sizeof(std::uint64_t)) == 0)
            map = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map != MAP_FAILED) shared = static_cast<std::atomic<std::uint64_t>*>(map);
    }
};

Counts& TheCounts() {
    static Counts counts;
    return counts;
}

}  // namespace

extern "C" wl_proxy* wl_proxy_marshal_array_flags(wl_proxy* proxy, std::uint32_t opcode,
                                                  const wl_interface* interface,
                                                  std::uint32_t version, std::uint32_t flags,
                                                  wl_argument* args) {
    static const auto next =
        reinterpret_cast<MarshalArrayFlags>(dlsym(RTLD_NEXT, "wl_proxy_marshal_array_flags"));
    if (opcode == kSurfaceCommit && std::strcmp(wl_proxy_get_class(proxy), "wl_surface") == 0)
        TheCounts().Commit(proxy);
    return next(proxy, opcode, interface, version, flags, args);
}
