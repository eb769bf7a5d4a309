#include "capture/media/gst/picture/X11Put.h"

#include <QGuiApplication>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// clang-format off
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
// clang-format on

namespace media::gst {
namespace {

// One shared image, mapped while this lives: kept by the put and by whoever holds it lent.
struct SharedImage {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    xcb_shm_seg_t segment = 0;  // attached to the server; the putting thread's
    std::atomic<bool> lent{false};

    SharedImage() = default;
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
    ~SharedImage() {
        if (pixels != nullptr) shmdt(pixels);
    }
};

// The visual's pixel is B, G, R, x in memory, 32 bits: what a BGRx frame is.
bool TakesBgrx(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == 24) thirtyTwoBits = formats.data->bits_per_pixel == 32;
    if (!thirtyTwoBits) return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                       visuals.data->blue_mask == 0xff;
    return false;
}

}  // namespace

struct X11Put::State {
    xcb_connection_t* connection = nullptr;
    xcb_gcontext_t gc = 0;
    // By the next frame the server has long read the last (a frame interval, against the fraction
    // of a millisecond a put takes it), so one image would do for frames copied; frames written
    // straight into them need three: the one the frame store holds for painting, the one being
    // written, and one a paint may still hold. All of one size, made when first needed.
    std::array<std::shared_ptr<SharedImage>, 3> images;
    // The round trip sent after the last put: once it is answered, the server has read the image
    // and every image may be written again.
    bool pending = false;
    unsigned int reply = 0;  // the sequence number of the round trip's request
    // False once the server could not attach an image (a display on another machine, ssh -X,
    // offers MIT-SHM but cannot reach this one's memory) or refused a put: frames are then painted
    // by Qt. The putting thread's alone.
    bool usable = true;

    std::uint8_t shmOpcode = 0;  // MIT-SHM's major opcode, in the errors of its requests

    // Where frames go, set by the user-interface thread; held while a put is sent.
    std::mutex targetMutex;
    xcb_window_t window = 0;
    int width = 0;
    int height = 0;
    bool sentToWindow = false;  // a put has gone to the window since it was aimed at

    // User-interface thread: the last window whose depth was asked, and whether it takes frames.
    xcb_window_t checkedWindow = 0;
    bool checkedTakes = false;

    ~State() {
        DropImages();
        if (gc != 0) xcb_free_gc(connection, gc);
        xcb_disconnect(connection);
    }

    // The errors of requests nobody waits for arrive as events on this connection. A put to a
    // window destroyed meanwhile (BadWindow, BadDrawable) needs nothing; a put the server refuses
    // otherwise would be refused for every frame: frames go through Qt from then on. Only those
    // already read are looked at: the server answers in order, so once the round trip behind the
    // last put has been read (Read), so has any error of that put, and no read of the socket of
    // its own is needed.
    void DrainEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection)) {
            if (event->response_type == 0) {
                const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
                if (error->major_code == shmOpcode && error->minor_code == XCB_SHM_PUT_IMAGE &&
                    error->error_code != XCB_WINDOW && error->error_code != XCB_DRAWABLE)
                    usable = false;
            }
            std::free(event);
        }
    }

    // Whether the server has read the last put; with `block`, waits until it has.
    bool Read(bool block) {
        if (!pending) return true;
        void* answer = nullptr;
        if (block) {
            answer =
                xcb_get_input_focus_reply(connection, xcb_get_input_focus_cookie_t{reply}, nullptr);
        } else {
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(connection, reply, &answer, &error) &&
                !xcb_connection_has_error(connection))
                return false;
            std::free(error);
        }
        std::free(answer);
        pending = false;
        return true;
    }

    // The server's attachments go; an image lent stays mapped until it is given back.
    void DropImages() {
        Read(true);
        for (std::shared_ptr<SharedImage>& image : images) {
            if (image != nullptr && image->segment != 0) xcb_shm_detach(connection, image->segment);
            image.reset();
        }
        xcb_flush(connection);
    }

    // An image of this size that nothing holds lent, made when there is none; null when every
    // one is lent or none can be made. All are made anew when the size changes.
    std::shared_ptr<SharedImage> Unlent(int w, int h) {
        if (images[0] != nullptr && (images[0]->width != w || images[0]->height != h)) DropImages();
        for (std::shared_ptr<SharedImage>& image : images) {
            if (image == nullptr) return Make(image, w, h) ? image : nullptr;
            // Acquire: the holder's last reads of the image come before the writes of the next
            // frame.
            if (!image->lent.load(std::memory_order_acquire)) return image;
        }
        return nullptr;
    }

    // The image whose pixels these are, if one of this size is.
    SharedImage* Own(const std::uint8_t* pixels, int stride, int w, int h) const {
        for (const std::shared_ptr<SharedImage>& image : images)
            if (image != nullptr && image->pixels == pixels && image->width == w &&
                image->height == h && stride == w * 4)
                return image.get();
        return nullptr;
    }

    // A new image of this size in slot.
    bool Make(std::shared_ptr<SharedImage>& slot, int w, int h) {
        const int shmid =
            shmget(IPC_PRIVATE, std::size_t(w) * 4 * std::size_t(h), IPC_CREAT | 0600);
        if (shmid < 0) return false;
        void* address = shmat(shmid, nullptr, 0);
        // Marked for removal at once: it goes when the last side detaches, also when this process
        // dies while the server has yet to answer the attach (a stopped server). Linux lets the
        // server attach a segment so marked.
        shmctl(shmid, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1)) return false;
        auto image = std::make_shared<SharedImage>();
        image->pixels = static_cast<std::uint8_t*>(address);
        image->width = w;
        image->height = h;
        // Attached with its answer awaited, so that a server that cannot attach says so here
        // rather than with an error for every put.
        const xcb_shm_seg_t segment = xcb_generate_id(connection);
        xcb_generic_error_t* refused = xcb_request_check(
            connection, xcb_shm_attach_checked(connection, segment, std::uint32_t(shmid), 1));
        const bool attached = refused == nullptr;
        std::free(refused);
        if (attached) image->segment = segment;
        if (!attached || xcb_connection_has_error(connection)) {
            usable = false;
            if (attached) xcb_shm_detach(connection, segment);
            xcb_flush(connection);
            return false;
        }
        slot = std::move(image);
        return true;
    }
};

X11Put::X11Put(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Put::~X11Put() = default;

std::unique_ptr<X11Put> X11Put::Create() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr) return nullptr;
    // The server Qt talks to, under the name Qt opened it by.
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(XDisplayString(display), &screenNumber);
    auto state = std::make_unique<State>();
    state->connection = connection;  // disconnected with the state, even when it failed
    if (xcb_connection_has_error(connection)) return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (shm == nullptr || !shm->present) return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem || !TakesBgrx(setup, screens.data)) return nullptr;
    state->shmOpcode = shm->major_opcode;
    state->gc = xcb_generate_id(connection);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, state->gc, screens.data->root, XCB_GC_GRAPHICS_EXPOSURES,
                  &noExposures);
    return std::unique_ptr<X11Put>(new X11Put(std::move(state)));
}

void X11Put::SetWindow(unsigned long window, int width, int height) {
    State& s = *state_;
    xcb_window_t aim = width > 0 && height > 0 ? xcb_window_t(window) : 0;
    if (aim != 0 && aim != s.checkedWindow) {
        // A window of another depth (a translucent one's 32 bits) would refuse every put.
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(s.connection, xcb_get_geometry(s.connection, aim), nullptr);
        s.checkedWindow = aim;
        s.checkedTakes = geometry != nullptr && geometry->depth == 24;
        std::free(geometry);
    }
    if (aim != 0 && !s.checkedTakes) aim = 0;
    bool left = false;
    {
        std::lock_guard lock(s.targetMutex);
        left = s.sentToWindow && (aim != s.window || aim == 0);
        if (aim != s.window) s.sentToWindow = false;
        s.window = aim;
        s.width = width;
        s.height = height;
    }
    // The server answers in order: once it has, every put sent before is on the screen.
    if (left)
        std::free(
            xcb_get_input_focus_reply(s.connection, xcb_get_input_focus(s.connection), nullptr));
}

X11Put::Outcome X11Put::Put(const std::uint8_t* pixels, int stride, int width, int height) {
    State& s = *state_;
    const auto aimed = [&] {
        return s.window != 0 && s.width == width && s.height == height && s.usable;
    };
    {
        std::lock_guard lock(s.targetMutex);
        if (!aimed()) return Outcome::NotSent;
    }
    const bool read = s.Read(false);
    s.DrainEvents();
    if (!read) return Outcome::Dropped;
    const SharedImage* image = s.Own(pixels, stride, width, height);
    std::shared_ptr<SharedImage> copied;
    if (image == nullptr) {
        // Every image lent (paints holding old frames) or none made: Qt paints this one.
        copied = s.Unlent(width, height);
        if (copied == nullptr) return Outcome::NotSent;
        image = copied.get();
        const std::size_t line = std::size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            std::memcpy(image->pixels + std::ptrdiff_t(y) * std::ptrdiff_t(line),
                        pixels + std::ptrdiff_t(y) * stride, line);
    }

    std::lock_guard lock(s.targetMutex);
    if (!aimed() || xcb_connection_has_error(s.connection)) return Outcome::NotSent;
    xcb_shm_put_image(s.connection, s.window, s.gc, std::uint16_t(width), std::uint16_t(height), 0,
                      0, std::uint16_t(width), std::uint16_t(height), 0, 0, 24,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, image->segment, 0);
    // A round trip behind the put, answered by the time the next frame comes; no wait here.
    s.reply = xcb_get_input_focus(s.connection).sequence;
    s.pending = true;
    s.sentToWindow = true;
    xcb_flush(s.connection);
    return Outcome::Sent;
}

std::shared_ptr<std::uint8_t> X11Put::Lend(int width, int height) {
    State& s = *state_;
    {
        std::lock_guard lock(s.targetMutex);
        if (s.window == 0 || s.width != width || s.height != height || !s.usable) return nullptr;
    }
    if (!s.Read(false)) return nullptr;
    std::shared_ptr<SharedImage> image = s.Unlent(width, height);
    if (image == nullptr) return nullptr;
    image->lent.store(true, std::memory_order_relaxed);
    std::uint8_t* pixels = image->pixels;
    // Release: this holder's reads and writes come before the image is written again.
    return std::shared_ptr<std::uint8_t>(pixels, [image = std::move(image)](std::uint8_t*) {
        image->lent.store(false, std::memory_order_release);
    });
}

}  // namespace media::gst
