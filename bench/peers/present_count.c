/* Counts the frames a viewer presents, for scripts/bench-peers: loaded with LD_PRELOAD, it stands
 * in front of the calls that put a picture on an X window (the image puts of Xlib, MIT-SHM and xcb,
 * the GL buffer swaps, SDL's present), counts each call in a shared file, and calls the real
 * function.
 *
 *   PEERS_COUNT_FILE=FILE LD_PRELOAD=present_count.so viewer ...
 *
 * FILE holds one unsigned 64-bit counter per function, in the order of enum Slot, then the width
 * and height of the last image put (the picture's size on screen: the region a toolkit flushes, or
 * the window a software GL presents), written in place through a shared mapping as the calls
 * happen, so that another process reads the counts at any moment (od -An -t u8 FILE) without
 * stopping the viewer. With no PEERS_COUNT_FILE the counts stay in the process.
 *
 * The X, GL and SDL types are declared here by their ABI (pointers, XIDs, xcb's fixed-width
 * integers), so the shim builds with no development headers. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

enum Slot {
    kXShmPutImage,
    kXcbShmPutImage,
    kXPutImage,
    kXcbPutImage,
    kGlxSwapBuffers,
    kEglSwapBuffers,
    kSdlRenderPresent,
    kPutWidth,
    kPutHeight,
    kSlots
};

static uint64_t local_counts[kSlots];
static uint64_t* counts = local_counts;

__attribute__((constructor)) static void MapCounts(void) {
    const char* path = getenv("PEERS_COUNT_FILE");
    if (!path || !*path) return;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t size = sizeof local_counts;
    if (ftruncate(fd, (off_t)size) == 0) {
        void* map = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) counts = map;
    }
    close(fd);
}

static void Count(enum Slot slot) {
    __atomic_fetch_add(&counts[slot], 1, __ATOMIC_RELAXED);
}

static void CountPut(enum Slot slot, unsigned int width, unsigned int height) {
    Count(slot);
    __atomic_store_n(&counts[kPutWidth], width, __ATOMIC_RELAXED);
    __atomic_store_n(&counts[kPutHeight], height, __ATOMIC_RELAXED);
}

/* The next definition of NAME after this object's, looked up once. */
#define REAL(type, name) \
    static type real;    \
    if (!real) real = (type)dlsym(RTLD_NEXT, name)

typedef unsigned long Xid;
typedef struct {
    unsigned int sequence;
} XcbVoidCookie;

int XShmPutImage(void* display, Xid drawable, void* gc, void* image, int src_x, int src_y,
                 int dst_x, int dst_y, unsigned int width, unsigned int height, int send_event) {
    typedef int (*Fn)(void*, Xid, void*, void*, int, int, int, int, unsigned int, unsigned int,
                      int);
    REAL(Fn, "XShmPutImage");
    CountPut(kXShmPutImage, width, height);
    return real ? real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height,
                       send_event)
                : 0;
}

int XPutImage(void* display, Xid drawable, void* gc, void* image, int src_x, int src_y, int dst_x,
              int dst_y, unsigned int width, unsigned int height) {
    typedef int (*Fn)(void*, Xid, void*, void*, int, int, int, int, unsigned int, unsigned int);
    REAL(Fn, "XPutImage");
    CountPut(kXPutImage, width, height);
    return real ? real(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height) : 0;
}

#define XCB_SHM_PUT_IMAGE_PARAMS                                                                \
    void *c, uint32_t drawable, uint32_t gc, uint16_t total_width, uint16_t total_height,       \
        uint16_t src_x, uint16_t src_y, uint16_t src_width, uint16_t src_height, int16_t dst_x, \
        int16_t dst_y, uint8_t depth, uint8_t format, uint8_t send_event, uint32_t shmseg,      \
        uint32_t offset
#define XCB_SHM_PUT_IMAGE_ARGS                                                                     \
    c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x, dst_y, \
        depth, format, send_event, shmseg, offset

XcbVoidCookie xcb_shm_put_image(XCB_SHM_PUT_IMAGE_PARAMS) {
    typedef XcbVoidCookie (*Fn)(XCB_SHM_PUT_IMAGE_PARAMS);
    REAL(Fn, "xcb_shm_put_image");
    CountPut(kXcbShmPutImage, src_width, src_height);
    XcbVoidCookie none = {0};
    return real ? real(XCB_SHM_PUT_IMAGE_ARGS) : none;
}

XcbVoidCookie xcb_shm_put_image_checked(XCB_SHM_PUT_IMAGE_PARAMS) {
    typedef XcbVoidCookie (*Fn)(XCB_SHM_PUT_IMAGE_PARAMS);
    REAL(Fn, "xcb_shm_put_image_checked");
    CountPut(kXcbShmPutImage, src_width, src_height);
    XcbVoidCookie none = {0};
    return real ? real(XCB_SHM_PUT_IMAGE_ARGS) : none;
}

#define XCB_PUT_IMAGE_PARAMS                                                                  \
    void *c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width, uint16_t height, \
        int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,     \
        const uint8_t *data
#define XCB_PUT_IMAGE_ARGS \
    c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data

XcbVoidCookie xcb_put_image(XCB_PUT_IMAGE_PARAMS) {
    typedef XcbVoidCookie (*Fn)(XCB_PUT_IMAGE_PARAMS);
    REAL(Fn, "xcb_put_image");
    CountPut(kXcbPutImage, width, height);
    XcbVoidCookie none = {0};
    return real ? real(XCB_PUT_IMAGE_ARGS) : none;
}

XcbVoidCookie xcb_put_image_checked(XCB_PUT_IMAGE_PARAMS) {
    typedef XcbVoidCookie (*Fn)(XCB_PUT_IMAGE_PARAMS);
    REAL(Fn, "xcb_put_image_checked");
    CountPut(kXcbPutImage, width, height);
    XcbVoidCookie none = {0};
    return real ? real(XCB_PUT_IMAGE_ARGS) : none;
}

void glXSwapBuffers(void* display, Xid drawable) {
    typedef void (*Fn)(void*, Xid);
    REAL(Fn, "glXSwapBuffers");
    Count(kGlxSwapBuffers);
    if (real) real(display, drawable);
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    typedef unsigned int (*Fn)(void*, void*);
    REAL(Fn, "eglSwapBuffers");
    Count(kEglSwapBuffers);
    return real ? real(display, surface) : 0;
}

void SDL_RenderPresent(void* renderer) {
    typedef void (*Fn)(void*);
    REAL(Fn, "SDL_RenderPresent");
    Count(kSdlRenderPresent);
    if (real) real(renderer);
}
