#include "capture/media/gst/graph/X11Put.h"

#include <QGuiApplication>
#include <cstring>

// clang-format off
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// clang-format on

namespace media::gst {

struct X11Put::State {
    Display* display = nullptr;  // Qt's: its requests and these are in one order
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;

    ~State() { DropImage(); }

    void DropImage() {
        if (image == nullptr) return;
        if (attached) {
            XShmDetach(display, &shm);
            XSync(display, False);
        }
        XDestroyImage(image);  // the shared memory is not image->data's to free
        if (shm.shmaddr != nullptr) shmdt(shm.shmaddr);
        image = nullptr;
        attached = false;
        shm = {};
    }

    // A shared image of this size, made anew when the size changes.
    bool ImageOf(int width, int height) {
        if (image != nullptr && image->width == width && image->height == height) return true;
        DropImage();
        const int screen = DefaultScreen(display);
        image = XShmCreateImage(display, DefaultVisual(display, screen),
                                unsigned(DefaultDepth(display, screen)), ZPixmap, nullptr, &shm,
                                unsigned(width), unsigned(height));
        if (image == nullptr) return false;
        if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
            DropImage();
            return false;
        }
        shm.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height),
                           IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            DropImage();
            return false;
        }
        void* address = shmat(shm.shmid, nullptr, 0);
        // Marked for removal at once: it goes when the last process detaches, even on a crash.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) {
            shm.shmaddr = nullptr;
            DropImage();
            return false;
        }
        shm.shmaddr = image->data = static_cast<char*>(address);
        shm.readOnly = True;
        attached = XShmAttach(display, &shm) != 0;
        XSync(display, False);
        if (!attached) DropImage();
        return attached;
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
    if (display == nullptr || !XShmQueryExtension(display)) return nullptr;
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
        return nullptr;
    auto state = std::make_unique<State>();
    state->display = display;
    state->gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
    if (state->gc == nullptr) return nullptr;
    return std::unique_ptr<X11Put>(new X11Put(std::move(state)));
}

bool X11Put::Put(unsigned long window, const std::uint8_t* pixels, int stride, int width,
                 int height) {
    State& s = *state_;
    if (window == 0 || width <= 0 || height <= 0 || !s.ImageOf(width, height)) return false;
    const std::size_t line = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(s.image->data + std::ptrdiff_t(y) * s.image->bytes_per_line,
                    pixels + std::ptrdiff_t(y) * stride, line);
    XShmPutImage(s.display, window, s.gc, s.image, 0, 0, 0, 0, unsigned(width), unsigned(height),
                 False);
    // The next frame is copied into the same memory: the server must have read this one.
    XSync(s.display, False);
    return true;
}

}  // namespace media::gst
