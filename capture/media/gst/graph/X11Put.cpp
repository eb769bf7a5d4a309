#include "capture/media/gst/graph/X11Put.h"

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// clang-format on

namespace media::gst {

// One shared image, and the round trip sent after its last put: once that is answered, the server
// has read the image and it may be written again.
struct SharedImage {
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    bool pending = false;
    unsigned int reply = 0;  // the sequence number of the round trip's request
};

struct X11Put::State {
    Display* display = nullptr;  // Qt's: its requests and these are in one order
    xcb_connection_t* connection = nullptr;
    GC gc = nullptr;
    std::array<SharedImage, 2> images;  // one being read by the server, one written meanwhile
    std::size_t next = 0;
    // False once the server could not attach an image: a display on another machine (ssh -X)
    // offers MIT-SHM but cannot reach this one's memory. Frames are then painted by Qt.
    bool usable = true;

    ~State() {
        for (SharedImage& image : images) Drop(image);
    }

    // Waits until the server has read the image (at once, unless it is more than a frame behind).
    void Wait(SharedImage& image) {
        if (!image.pending) return;
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus_cookie_t{image.reply},
                                            nullptr));
        image.pending = false;
    }

    void Drop(SharedImage& image) {
        if (image.image == nullptr) return;
        Wait(image);
        if (image.attached) {
            xcb_shm_detach(connection, image.shm.shmseg);
            std::free(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        XDestroyImage(image.image);  // the shared memory is not the image's to free
        if (image.shm.shmaddr != nullptr) shmdt(image.shm.shmaddr);
        image = {};
    }

    // The image, of this size, made anew when the size changes.
    bool Make(SharedImage& image, int width, int height) {
        XImage*& x = image.image;
        if (x != nullptr && x->width == width && x->height == height) return true;
        Drop(image);
        const int screen = DefaultScreen(display);
        x = XShmCreateImage(display, DefaultVisual(display, screen),
                            unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &image.shm,
                            unsigned(width), unsigned(height));
        if (x == nullptr) return false;
        if (x->bits_per_pixel != 32 || x->byte_order != LSBFirst) {
            Drop(image);
            return false;
        }
        image.shm.shmid = shmget(IPC_PRIVATE, std::size_t(x->bytes_per_line) * std::size_t(height),
                                 IPC_CREAT | 0600);
        if (image.shm.shmid < 0) {
            Drop(image);
            return false;
        }
        void* address = shmat(image.shm.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(image.shm.shmid, IPC_RMID, nullptr);
            image.shm.shmaddr = nullptr;
            Drop(image);
            return false;
        }
        image.shm.shmaddr = x->data = static_cast<char*>(address);
        image.shm.readOnly = True;
        // Attached with its answer awaited, so that a server that cannot attach says so here
        // rather than with an error for every put.
        image.shm.shmseg = xcb_generate_id(connection);
        xcb_generic_error_t* refused = xcb_request_check(
            connection, xcb_shm_attach_checked(connection, image.shm.shmseg,
                                               std::uint32_t(image.shm.shmid), 1));
        image.attached = refused == nullptr;
        std::free(refused);
        // Marked for removal once both sides hold it: it goes when the last one detaches, even
        // on a crash.
        shmctl(image.shm.shmid, IPC_RMID, nullptr);
        if (!image.attached) {
            usable = false;
            Drop(image);
        }
        return image.attached;
    }
};

X11Put::X11Put(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Put::~X11Put() {
    if (state_->gc != nullptr) XFreeGC(state_->display, state_->gc);
}

std::unique_ptr<X11Put> X11Put::Create() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (display == nullptr || connection == nullptr || !XShmQueryExtension(display)) return nullptr;
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return nullptr;
    auto state = std::make_unique<State>();
    state->display = display;
    state->connection = connection;
    state->gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
    if (state->gc == nullptr) return nullptr;
    return std::unique_ptr<X11Put>(new X11Put(std::move(state)));
}

bool X11Put::Put(unsigned long window, const std::uint8_t* pixels, int stride, int width,
                 int height) {
    State& s = *state_;
    SharedImage& image = s.images[s.next];
    if (!s.usable || window == 0 || width <= 0 || height <= 0) return false;
    s.Wait(image);
    if (!s.Make(image, width, height)) return false;
    const std::size_t line = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.image->data + std::ptrdiff_t(y) * image.image->bytes_per_line,
                    pixels + std::ptrdiff_t(y) * stride, line);
    XShmPutImage(s.display, window, s.gc, image.image, 0, 0, 0, 0, unsigned(width),
                 unsigned(height), False);
    // A round trip behind the put (Xlib's queued requests go first), answered by the time this
    // image comes round again; no wait here.
    image.reply = xcb_get_input_focus(s.connection).sequence;
    image.pending = true;
    xcb_flush(s.connection);
    s.next = (s.next + 1) % s.images.size();
    return true;
}

}  // namespace media::gst
