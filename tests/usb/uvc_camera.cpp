// A USB Video Class 1.0 camera in user space, for the tests on the kernel's own uvcvideo driver:
// a gadget on gadgetfs over dummy_hcd (a software USB host and device controller pair), so that
// uvcvideo on the same kernel binds it and makes a /dev/videoN node. It streams over a bulk
// endpoint, since dummy_hcd has no isochronous ones.
//
//   uvc_camera [--first mjpeg|yuyv] [--product NAME] [--serial TEXT] [--gadgetfs DIR]
//              [--slow-set-cur N] [--frames N]
//
// Formats: MJPEG at 640x480 and 320x240, and uncompressed YUYV at 320x240 (see kSizes), each at 25
// and 15 fps; --first chooses which format is format 1, the device's default. The picture is one
// solid colour per format, so that a test reading it back knows which format it received: MJPEG
// blue, YUYV green. --slow-set-cur N reads the data of every Nth SET_CUR 20 ms late, which loses
// it (to try the recovery below). --serial gives the serial number string (default "0001"), so
// that two cameras of one product can be told apart; --frames N sends only N frames of each stream
// (0: a camera that streams and never delivers, to be unplugged while the host waits).
// Standard output gets one line per event a test may wait for ("ready", "configured",
// "commit FORMAT WxH FPS", "lost REQUEST"); SIGTERM or SIGINT unplugs the camera and ends it.
//
// gadgetfs completes the data stage of a control OUT request (SET_CUR) in the kernel; when the host
// sends its next request before this program has read that data, the data is lost. Requests are
// therefore read without blocking in a tight loop for a few seconds after each one, a request that
// follows a loss is answered from the current probe, and a lost commit is taken as a commit of the
// current probe.
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <linux/usb/video.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// After <cstdio>: it uses FILE.
#include <jpeglib.h>

namespace {

// --- What the camera offers ----------------------------------------------------------------------

enum Kind { kMjpeg, kYuyv };

struct FrameSize {
    uint16_t width, height;
};
// Frame sizes of each format, by frame index from 1. This kernel's gadgetfs on dummy_hcd does not
// deliver a configuration descriptor of 252 bytes or more (the host's full read of it times out;
// 234 bytes work), which leaves room for three frame descriptors: YUYV offers 320x240 only.
constexpr FrameSize kMjpegSizes[] = {{640, 480}, {320, 240}};
constexpr FrameSize kYuyvSizes[] = {{320, 240}};
struct Sizes {
    const FrameSize* sizes;
    int count;
};
constexpr Sizes kSizes[2] = {{kMjpegSizes, 2}, {kYuyvSizes, 1}};  // by Kind
constexpr uint32_t kIntervals[] = {400000, 666666};               // 100 ns units: 25 and 15 fps
constexpr uint8_t kVideoControl = 0, kVideoStreaming = 1;         // interface numbers
constexpr uint8_t kCameraTerminal = 1, kProcessingUnit = 2, kStreamingTerminal = 3;
constexpr uint8_t kStreamEndpoint = USB_DIR_IN | 1;
constexpr size_t kHeaderSize = 2;  // bHeaderLength, bmHeaderInfo

FrameSize SizeOf(Kind kind, int frame) {
    return kSizes[kind].sizes[frame - 1];
}
uint32_t MaxFrameBytes(Kind kind, int frame) {
    const FrameSize s = SizeOf(kind, frame);
    return uint32_t(s.width) * s.height * 2;
}

// --- Descriptors, little-endian ------------------------------------------------------------------

struct Bytes {
    std::vector<uint8_t> data;
    Bytes& u8(unsigned v) {
        data.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xff).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    void put16(size_t at, unsigned v) {
        data[at] = uint8_t(v & 0xff);
        data[at + 1] = uint8_t(v >> 8);
    }
    size_t size() const { return data.size(); }
};

Bytes DeviceDescriptor() {
    Bytes d;
    d.u8(USB_DT_DEVICE_SIZE).u8(USB_DT_DEVICE).u16(0x0200);
    // The class is given by each interface.
    d.u8(0).u8(0).u8(0).u8(64);
    d.u16(0x1209).u16(0x0001).u16(0x0100);  // pid.codes' test identifiers
    d.u8(1).u8(2).u8(3).u8(1);              // manufacturer, product, serial strings; one config
    return d;
}

// The video control interface: header, camera terminal, processing unit, streaming terminal.
Bytes VideoControl() {
    Bytes units;
    // Camera input terminal, no camera controls.
    units.u8(15).u8(USB_DT_CS_INTERFACE).u8(UVC_VC_INPUT_TERMINAL).u8(kCameraTerminal);
    units.u16(UVC_ITT_CAMERA).u8(0).u8(0).u16(0).u16(0).u16(0).u8(0);
    // Processing unit with one control, brightness.
    units.u8(10).u8(USB_DT_CS_INTERFACE).u8(UVC_VC_PROCESSING_UNIT).u8(kProcessingUnit);
    units.u8(kCameraTerminal).u16(0).u8(1).u8(0x01).u8(0);
    // Output terminal to the streaming interface.
    units.u8(9).u8(USB_DT_CS_INTERFACE).u8(UVC_VC_OUTPUT_TERMINAL).u8(kStreamingTerminal);
    units.u16(UVC_TT_STREAMING).u8(0).u8(kProcessingUnit).u8(0);

    Bytes d;
    d.u8(USB_DT_INTERFACE_SIZE).u8(USB_DT_INTERFACE).u8(kVideoControl).u8(0).u8(0);
    d.u8(USB_CLASS_VIDEO).u8(UVC_SC_VIDEOCONTROL).u8(0).u8(0);
    constexpr unsigned kHeaderLength = 13;
    d.u8(kHeaderLength).u8(USB_DT_CS_INTERFACE).u8(UVC_VC_HEADER).u16(0x0100);
    d.u16(unsigned(kHeaderLength + units.size())).u32(48000000).u8(1).u8(kVideoStreaming);
    return d.append(units);
}

Bytes Frames(Kind kind) {
    Bytes d;
    for (int i = 1; i <= kSizes[kind].count; ++i) {
        const FrameSize s = SizeOf(kind, i);
        const uint32_t bytes = MaxFrameBytes(kind, i);
        d.u8(26 + 4 * 2).u8(USB_DT_CS_INTERFACE);
        d.u8(kind == kMjpeg ? UVC_VS_FRAME_MJPEG : UVC_VS_FRAME_UNCOMPRESSED).u8(i).u8(0);
        d.u16(s.width).u16(s.height);
        d.u32(bytes * 8 * 15).u32(bytes * 8 * 25).u32(bytes).u32(kIntervals[0]);
        d.u8(2).u32(kIntervals[0]).u32(kIntervals[1]);
    }
    return d;
}

Bytes Format(Kind kind, int index) {
    Bytes d;
    if (kind == kMjpeg) {
        d.u8(11).u8(USB_DT_CS_INTERFACE).u8(UVC_VS_FORMAT_MJPEG).u8(index).u8(kSizes[kind].count);
        d.u8(0x01).u8(1).u8(0).u8(0).u8(0).u8(0);
    } else {
        static const uint8_t kYuy2[16] = {'Y',  'U',  'Y',  '2',  0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        d.u8(27).u8(USB_DT_CS_INTERFACE).u8(UVC_VS_FORMAT_UNCOMPRESSED).u8(index);
        d.u8(kSizes[kind].count);
        for (uint8_t b : kYuy2) d.u8(b);
        d.u8(16).u8(1).u8(0).u8(0).u8(0).u8(0);
    }
    return d.append(Frames(kind));
}

// The video streaming interface: one alternate setting with the bulk endpoint.
Bytes VideoStreaming(const Kind order[2], unsigned maxPacket) {
    Bytes formats;
    formats.append(Format(order[0], 1)).append(Format(order[1], 2));
    Bytes d;
    d.u8(USB_DT_INTERFACE_SIZE).u8(USB_DT_INTERFACE).u8(kVideoStreaming).u8(0).u8(1);
    d.u8(USB_CLASS_VIDEO).u8(UVC_SC_VIDEOSTREAMING).u8(0).u8(0);
    constexpr unsigned kHeaderLength = 13;  // no per-format controls
    d.u8(kHeaderLength).u8(USB_DT_CS_INTERFACE).u8(UVC_VS_INPUT_HEADER).u8(2);
    d.u16(unsigned(kHeaderLength + formats.size())).u8(kStreamEndpoint).u8(0);
    d.u8(kStreamingTerminal).u8(0).u8(0).u8(0).u8(0);
    d.append(formats);
    d.u8(USB_DT_ENDPOINT_SIZE).u8(USB_DT_ENDPOINT).u8(kStreamEndpoint).u8(USB_ENDPOINT_XFER_BULK);
    d.u16(maxPacket).u8(0);
    return d;
}

Bytes Configuration(const Kind order[2], unsigned maxPacket) {
    Bytes body;
    body.append(VideoControl()).append(VideoStreaming(order, maxPacket));
    Bytes d;
    d.u8(USB_DT_CONFIG_SIZE).u8(USB_DT_CONFIG).u16(unsigned(USB_DT_CONFIG_SIZE + body.size()));
    d.u8(2).u8(1).u8(0).u8(USB_CONFIG_ATT_ONE).u8(50);
    return d.append(body);
}

Bytes Endpoint(unsigned maxPacket) {
    Bytes d;
    d.u8(USB_DT_ENDPOINT_SIZE).u8(USB_DT_ENDPOINT).u8(kStreamEndpoint).u8(USB_ENDPOINT_XFER_BULK);
    return d.u16(maxPacket).u8(0);
}

Bytes StringDescriptor(const std::string& ascii) {
    Bytes d;
    d.u8(unsigned(2 + 2 * ascii.size())).u8(USB_DT_STRING);
    for (char c : ascii) d.u16(uint8_t(c));
    return d;
}

// --- Pictures ----------------------------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kMjpegColour{0, 0, 255}, kYuyvColour{0, 255, 0};

std::vector<uint8_t> YuyvPicture(FrameSize s, Rgb c) {
    // BT.601, limited range: what V4L2 means for YUYV unless the driver says otherwise.
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const auto y = uint8_t(16 + 65.481 * r + 128.553 * g + 24.966 * b + 0.5);
    const auto u = uint8_t(128 - 37.797 * r - 74.203 * g + 112.0 * b + 0.5);
    const auto v = uint8_t(128 + 112.0 * r - 93.786 * g - 18.214 * b + 0.5);
    std::vector<uint8_t> picture(size_t(s.width) * s.height * 2);
    for (size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = y;
        picture[i + 1] = u;
        picture[i + 2] = y;
        picture[i + 3] = v;
    }
    return picture;
}

std::vector<uint8_t> JpegPicture(FrameSize s, Rgb c) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = s.width;
    info.image_height = s.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(s.width) * 3);
    for (size_t x = 0; x < s.width; ++x) {
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> picture(out, out + outSize);
    jpeg_destroy_compress(&info);
    free(out);
    return picture;
}

// --- State the control and streaming threads share --------------------------------------------

// The UVC 1.0 probe and commit control (26 bytes).
struct Probe {
    int format = 1, frame = 1;  // indices, from 1
    uint32_t interval = kIntervals[0];
};

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    Probe probe, committed;
    std::atomic<unsigned> generation{0};  // counts commits
    bool configured = false;
    int endpoint = -1;
};

Shared shared;
Kind order[2] = {kMjpeg, kYuyv};
std::vector<uint8_t> pictures[2][2];  // [kind][frame index - 1]
int framesPerStream = -1;             // --frames: every frame when negative

Kind KindOf(int format) {
    return order[format - 1];
}
std::atomic<bool> stopping{false};
std::atomic<unsigned> writerGeneration{0};
std::atomic<bool> writerDone{false};
pthread_t writerThread;

bool verbose = getenv("UVC_CAMERA_VERBOSE") != nullptr;
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (verbose) std::fprintf(stderr, "uvc_camera: %s\n", line.c_str());
}

const char* KindName(Kind k) {
    return k == kMjpeg ? "mjpeg" : "yuyv";
}

std::string Describe(const Probe& p) {
    const FrameSize s = SizeOf(KindOf(p.format), p.frame);
    return std::string(KindName(KindOf(p.format))) + " " + std::to_string(s.width) + "x" +
           std::to_string(s.height) + " " + std::to_string(10000000 / p.interval);
}

Bytes Encode(const Probe& p, bool setHint = true) {
    const uint32_t frameBytes = MaxFrameBytes(KindOf(p.format), p.frame);
    Bytes d;
    d.u16(setHint ? 1 : 0).u8(p.format).u8(p.frame).u32(p.interval);
    d.u16(0).u16(0).u16(0).u16(0).u16(0);  // key frame rate, P frame rate, quality, window, delay
    d.u32(frameBytes).u32(uint32_t(kHeaderSize + frameBytes));
    return d;
}

// What the host asked for, made one the camera offers (the nearest interval).
Probe Decode(const uint8_t* data, size_t length, const Probe& current) {
    Probe p = current;
    if (length >= 3 && data[2] >= 1 && data[2] <= 2) p.format = data[2];
    if (length >= 4 && data[3] >= 1) p.frame = data[3];
    if (p.frame > kSizes[KindOf(p.format)].count) p.frame = 1;
    if (length >= 8) {
        const uint32_t asked = data[4] | data[5] << 8 | data[6] << 16 | uint32_t(data[7]) << 24;
        if (asked != 0)
            p.interval =
                asked < (kIntervals[0] + kIntervals[1]) / 2 ? kIntervals[0] : kIntervals[1];
    }
    return p;
}

void Commit(const Probe& p) {
    {
        std::lock_guard lock(shared.mutex);
        shared.probe = p;
        shared.committed = p;
        ++shared.generation;
    }
    shared.changed.notify_all();
    Say("commit " + Describe(p));
}

// --- Streaming ---------------------------------------------------------------------------------

// A commit restarts the stream at a frame's start: the writer's pending transfer (the rest of a
// frame the host stopped reading) is cut short by a signal.
void OnWakeSignal(int) {}

void Kicker() {
    std::unique_lock lock(shared.mutex);
    while (!writerDone) {
        shared.changed.wait_for(lock, std::chrono::milliseconds(100));
        while (!writerDone && (stopping || writerGeneration != shared.generation)) {
            lock.unlock();
            pthread_kill(writerThread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
        }
    }
}

// Writes all of data in bulk transfers of whole packets; false when a commit or the bus cut it.
bool WriteAll(int fd, const uint8_t* data, size_t length, unsigned generation) {
    constexpr size_t kChunk = 64 * 1024;  // a multiple of any packet size
    while (length > 0) {
        if (stopping || generation != shared.generation) return false;
        const ssize_t n = write(fd, data, std::min(length, kChunk));
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

void Writer() {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> payload;
    uint8_t fid = 0;
    bool cut = false;  // a transfer was cut short: the host may hold part of a payload
    while (!stopping) {
        Probe p;
        unsigned generation;
        int fd;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait(lock, [] {
                return stopping || (shared.configured && shared.generation != 0 &&
                                    shared.generation != writerGeneration);
            });
            if (stopping) break;
            p = shared.committed;
            generation = shared.generation;
            fd = shared.endpoint;
        }
        writerGeneration = generation;
        const std::vector<uint8_t>& picture = pictures[KindOf(p.format)][p.frame - 1];
        const auto interval = std::chrono::nanoseconds(uint64_t(p.interval) * 100);
        auto next = Clock::now();
        // A zero-length packet ends whatever part of a payload the host holds.
        if (cut && write(fd, payload.data(), 0) < 0) continue;
        cut = false;
        for (int sent = 0;; ++sent) {
            if (framesPerStream >= 0 && sent >= framesPerStream) {
                // Silent from here: nothing until the next commit or the unplug.
                std::unique_lock lock(shared.mutex);
                shared.changed.wait(lock,
                                    [&] { return stopping || generation != shared.generation; });
                break;
            }
            payload.assign({uint8_t(kHeaderSize), 0});
            payload.insert(payload.end(), picture.begin(), picture.end());
            payload[1] = uint8_t(UVC_STREAM_EOH | UVC_STREAM_EOF | fid);
            if (!WriteAll(fd, payload.data(), payload.size(), generation)) {
                cut = true;
                break;
            }
            fid ^= UVC_STREAM_FID;
            next += interval;
            const auto now = Clock::now();
            if (next < now) next = now;  // late: no burst to catch up
            std::this_thread::sleep_until(next);
            if (stopping || generation != shared.generation) break;
        }
        // A stream cut by the bus (unplugged, the host gone) waits for the next commit; one cut by
        // a commit takes it at once.
        std::lock_guard lock(shared.mutex);
        if (generation == shared.generation) writerGeneration = generation;
    }
    writerDone = true;
}

// --- Control requests --------------------------------------------------------------------------

int ep0 = -1;
std::string product = "ccdview UVC test camera";
std::string serial = "0001";
std::string gadgetDir = "/dev/gadget";
uint8_t lastError = 0;  // the VideoControl request error code
int16_t brightness = 128;

void Answer(const Bytes& d, unsigned wLength) {
    const size_t n = std::min<size_t>(d.size(), wLength);
    if (write(ep0, d.data.data(), n) < 0 && errno != EIDRM) std::perror("uvc_camera: ep0 answer");
}
void Ack() {
    if (read(ep0, nullptr, 0) < 0 && errno != EIDRM) std::perror("uvc_camera: ep0 ack");
}
void Stall(bool in, uint8_t error = 0x06 /* invalid control */) {
    lastError = error;
    char none = 0;
    if (in)
        (void)!read(ep0, &none, 0);
    else
        (void)!write(ep0, &none, 0);
}

int slowSetCur = 0;  // --slow-set-cur
// The data stage of a control OUT request; empty when gadgetfs lost it, and then overtaken tells
// whether the host's next request has come (its event not read yet).
std::vector<uint8_t> ReadData(unsigned wLength, bool* overtaken) {
    *overtaken = false;
    static int count = 0;
    if (slowSetCur > 0 && ++count % slowSetCur == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<uint8_t> data(wLength);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const ssize_t n = read(ep0, data.data(), data.size());
        if (n >= 0) {
            data.resize(size_t(n));
            return data;
        }
        *overtaken = errno == EIDRM;
        if (errno != EAGAIN || std::chrono::steady_clock::now() > deadline || stopping) return {};
    }
}

// A request answered before its event was read (AnswerUnseen): that event, if it is still the
// newest when read, is let go.
struct Unseen {
    bool pending = false;
    uint16_t wIndex = 0;
    uint8_t selector = 0, request = 0;
} answeredUnseen;

// After a SET_CUR of the probe whose data was lost to the host's next request: gadgetfs stalls
// that request if this program reads its event first (ep0 is still in the lost request's setup
// state, now facing the new one). uvcvideo probes with SET_CUR, GET_MIN, GET_MAX, SET_CUR, GET_CUR
// (at its start GET_DEF, SET_CUR, GET_CUR): the request it sent is answered blind, from the current
// probe. Its event is read once the answer has had time to reach the host: by then a newer request
// has replaced it (gadgetfs keeps the newest), or it is let go with a stall of nothing in flight.
void AnswerUnseen(const usb_ctrlrequest& lost, uint8_t expected, const Bytes& current) {
    pollfd p{ep0, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    if (write(ep0, current.data.data(), current.size()) < 0) return;
    answeredUnseen = {true, lost.wIndex, uint8_t(lost.wValue >> 8), expected};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool OpenEndpoint(unsigned speed) {
    std::lock_guard lock(shared.mutex);
    if (shared.endpoint >= 0) return true;
    const std::string path = gadgetDir + "/ep1in-bulk";
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror(("uvc_camera: " + path).c_str());
        return false;
    }
    Bytes config;
    config.u32(1).append(Endpoint(64)).append(Endpoint(speed == USB_SPEED_HIGH ? 512 : 64));
    if (write(fd, config.data.data(), config.size()) < 0) {
        std::perror("uvc_camera: endpoint configuration");
        close(fd);
        return false;
    }
    shared.endpoint = fd;
    return true;
}

void CloseEndpoint() {
    std::lock_guard lock(shared.mutex);
    shared.configured = false;
    if (shared.endpoint >= 0) close(shared.endpoint);
    shared.endpoint = -1;
}

const char* RequestName(uint8_t request, uint8_t selector) {
    const bool commit = selector == UVC_VS_COMMIT_CONTROL;
    return request == UVC_SET_CUR ? (commit ? "SET_CUR commit" : "SET_CUR probe") : "request";
}

uint8_t lastProbeRequest = 0;  // the last request on the probe control

void VideoStreamingRequest(const usb_ctrlrequest& setup, bool in, unsigned wLength) {
    const uint8_t selector = uint8_t(setup.wValue >> 8);
    if (selector != UVC_VS_PROBE_CONTROL && selector != UVC_VS_COMMIT_CONTROL) return Stall(in);
    Probe current, committed;
    {
        std::lock_guard lock(shared.mutex);
        current = shared.probe;
        committed = shared.committed;
    }
    if (setup.bRequest == UVC_SET_CUR) {
        bool overtaken = false;
        const std::vector<uint8_t> data = ReadData(wLength, &overtaken);
        if (data.empty()) {
            Say(std::string("lost ") + RequestName(setup.bRequest, selector));
            if (selector == UVC_VS_COMMIT_CONTROL) Commit(current);
            if (overtaken && selector == UVC_VS_PROBE_CONTROL)
                AnswerUnseen(setup,
                             lastProbeRequest == UVC_GET_MAX || lastProbeRequest == UVC_GET_DEF
                                 ? UVC_GET_CUR
                                 : UVC_GET_MIN,
                             Encode(current));
            lastProbeRequest = UVC_SET_CUR;
            return;
        }
        const Probe asked = Decode(data.data(), data.size(), current);
        if (selector == UVC_VS_PROBE_CONTROL) lastProbeRequest = UVC_SET_CUR;
        if (selector == UVC_VS_COMMIT_CONTROL) {
            Commit(asked);
        } else {
            std::lock_guard lock(shared.mutex);
            shared.probe = asked;
        }
        return;
    }
    if (selector == UVC_VS_PROBE_CONTROL) lastProbeRequest = setup.bRequest;
    Probe answer = selector == UVC_VS_COMMIT_CONTROL ? committed : current;
    switch (setup.bRequest) {
        case UVC_GET_CUR:
            break;
        case UVC_GET_DEF:
            answer = Probe{};
            break;
        case UVC_GET_MIN:
            answer.interval = kIntervals[0];
            break;
        case UVC_GET_MAX:
            answer.interval = kIntervals[1];
            break;
        case UVC_GET_RES:
            return Answer(Bytes().u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u16(0), wLength);
        case UVC_GET_INFO:
            return Answer(Bytes().u8(0x03), wLength);
        case UVC_GET_LEN:
            return Answer(Bytes().u16(26), wLength);
        default:
            return Stall(in);
    }
    Answer(Encode(answer), wLength);
}

void VideoControlRequest(const usb_ctrlrequest& setup, bool in, unsigned wLength) {
    const uint8_t entity = uint8_t(setup.wIndex >> 8), selector = uint8_t(setup.wValue >> 8);
    if (entity == 0 && selector == UVC_VC_REQUEST_ERROR_CODE_CONTROL &&
        setup.bRequest == UVC_GET_CUR)
        return Answer(Bytes().u8(std::exchange(lastError, 0)), wLength);
    if (entity != kProcessingUnit || selector != UVC_PU_BRIGHTNESS_CONTROL) return Stall(in);
    switch (setup.bRequest) {
        case UVC_SET_CUR: {
            bool overtaken = false;
            const std::vector<uint8_t> data = ReadData(wLength, &overtaken);
            if (data.size() >= 2) brightness = int16_t(data[0] | data[1] << 8);
            return;
        }
        case UVC_GET_CUR:
            return Answer(Bytes().u16(uint16_t(brightness)), wLength);
        case UVC_GET_MIN:
            return Answer(Bytes().u16(0), wLength);
        case UVC_GET_MAX:
            return Answer(Bytes().u16(255), wLength);
        case UVC_GET_RES:
            return Answer(Bytes().u16(1), wLength);
        case UVC_GET_DEF:
            return Answer(Bytes().u16(128), wLength);
        case UVC_GET_INFO:
            return Answer(Bytes().u8(0x03), wLength);
        case UVC_GET_LEN:
            return Answer(Bytes().u16(2), wLength);
        default:
            return Stall(in);
    }
}

void StandardRequest(const usb_ctrlrequest& setup, bool in, unsigned wLength, unsigned speed) {
    switch (setup.bRequest) {
        case USB_REQ_GET_DESCRIPTOR: {
            if ((setup.wValue >> 8) != USB_DT_STRING) return Stall(in);
            switch (setup.wValue & 0xff) {
                case 0:
                    return Answer(Bytes().u8(4).u8(USB_DT_STRING).u16(0x0409), wLength);
                case 1:
                    return Answer(StringDescriptor("ccdview"), wLength);
                case 2:
                    return Answer(StringDescriptor(product), wLength);
                case 3:
                    return Answer(StringDescriptor(serial), wLength);
                default:
                    return Stall(in);
            }
        }
        case USB_REQ_SET_CONFIGURATION:
            if ((setup.wValue & 0xff) != 0 && OpenEndpoint(speed)) {
                {
                    std::lock_guard lock(shared.mutex);
                    shared.configured = true;
                }
                shared.changed.notify_all();
                Ack();
                Say("configured");
            } else {
                CloseEndpoint();
                Ack();
            }
            return;
        case USB_REQ_SET_INTERFACE:
            return Ack();
        case USB_REQ_GET_INTERFACE:
            return Answer(Bytes().u8(0), wLength);
        default:
            return Stall(in);
    }
}

void OnStopSignal(int) {
    stopping = true;
}

bool MountGadgetfs() {
    const std::string udc = gadgetDir + "/dummy_udc";
    if (access(udc.c_str(), F_OK) == 0) return true;
    mkdir(gadgetDir.c_str(), 0755);
    if (mount("gadgetfs", gadgetDir.c_str(), "gadgetfs", 0, nullptr) != 0 && errno != EBUSY) {
        std::perror("uvc_camera: mount gadgetfs");
        return false;
    }
    return access(udc.c_str(), F_OK) == 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: uvc_camera [--first mjpeg|yuyv] [--product NAME] [--serial TEXT] "
                 "[--gadgetfs DIR] [--slow-set-cur N] [--frames N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--first" && (value == "mjpeg" || value == "yuyv")) {
            if (value == "yuyv") order[0] = kYuyv, order[1] = kMjpeg;
        } else if (arg == "--product" && !value.empty() && value.size() < 32) {
            product = value;
        } else if (arg == "--serial" && !value.empty() && value.size() < 32) {
            serial = value;
        } else if (arg == "--frames" && !value.empty() &&
                   value.find_first_not_of("0123456789") == std::string::npos) {
            framesPerStream = std::atoi(value.c_str());
        } else if (arg == "--gadgetfs") {
            gadgetDir = value;
        } else if (arg == "--slow-set-cur" && std::atoi(value.c_str()) > 0) {
            slowSetCur = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    for (int f = 1; f <= kSizes[kYuyv].count; ++f)
        pictures[kYuyv][f - 1] = YuyvPicture(SizeOf(kYuyv, f), kYuyvColour);
    for (int f = 1; f <= kSizes[kMjpeg].count; ++f) {
        std::vector<uint8_t> jpeg = JpegPicture(SizeOf(kMjpeg, f), kMjpegColour);
        // A payload that ends on a whole packet would not end its transfer: pad the picture
        // (decoders skip what follows the end-of-image marker).
        while ((kHeaderSize + jpeg.size()) % 512 == 0) jpeg.push_back(0);
        pictures[kMjpeg][f - 1] = std::move(jpeg);
    }

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = OnWakeSignal;  // no SA_RESTART: the writer's transfer is interrupted
    sigaction(SIGUSR1, &action, nullptr);

    if (!MountGadgetfs()) return 1;
    // The camera run before may still be going away: its gadget is unregistered as it closes.
    for (int tries = 0; tries < 100; ++tries) {
        ep0 = open((gadgetDir + "/dummy_udc").c_str(), O_RDWR | O_CLOEXEC);
        if (ep0 >= 0 || errno != EBUSY || stopping) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ep0 < 0) {
        std::perror("uvc_camera: dummy_udc");
        return 1;
    }
    Bytes setup;
    setup.u32(0).append(Configuration(order, 64)).append(Configuration(order, 512));
    setup.append(DeviceDescriptor());
    if (write(ep0, setup.data.data(), setup.size()) < 0) {
        std::perror("uvc_camera: device configuration");
        return 1;
    }
    fcntl(ep0, F_SETFL, fcntl(ep0, F_GETFL) | O_NONBLOCK);

    std::thread writer(Writer);
    writerThread = writer.native_handle();
    std::thread kicker(Kicker);
    Say("ready");

    using Clock = std::chrono::steady_clock;
    auto busyUntil = Clock::now();
    unsigned speed = USB_SPEED_UNKNOWN;
    usb_gadgetfs_event events[5];
    while (!stopping) {
        const ssize_t n = read(ep0, events, sizeof events);
        if (n < 0) {
            if (errno == EAGAIN && Clock::now() < busyUntil) {
                sched_yield();
            } else if (errno == EAGAIN || errno == EINTR) {
                pollfd p{ep0, POLLIN, 0};
                poll(&p, 1, 200);
            } else if (errno == EL2HLT) {
                Say("stalled a request");  // gadgetfs did, reading events in a setup state
            } else if (errno != EIDRM) {
                std::perror("uvc_camera: ep0");
                break;
            }
            continue;
        }
        for (size_t i = 0; i < size_t(n) / sizeof events[0]; ++i) {
            const usb_gadgetfs_event& e = events[i];
            switch (e.type) {
                case GADGETFS_CONNECT:
                    speed = e.u.speed;
                    if (verbose) std::fprintf(stderr, "uvc_camera: connect %u\n", speed);
                    break;
                case GADGETFS_DISCONNECT:
                    CloseEndpoint();
                    break;
                case GADGETFS_SETUP: {
                    busyUntil = Clock::now() + std::chrono::seconds(3);
                    const usb_ctrlrequest& s = e.u.setup;
                    if (verbose)
                        std::fprintf(stderr, "uvc_camera: setup %02x %02x %04x %04x %u\n",
                                     s.bRequestType, s.bRequest, s.wValue, s.wIndex, s.wLength);
                    const bool in = (s.bRequestType & USB_DIR_IN) != 0;
                    const unsigned wLength = s.wLength;
                    const unsigned type = s.bRequestType & USB_TYPE_MASK;
                    const unsigned interface = s.wIndex & 0xff;
                    const bool unseen = std::exchange(answeredUnseen.pending, false);
                    if (unseen && in && type == USB_TYPE_CLASS &&
                        s.wIndex == answeredUnseen.wIndex && s.bRequest == answeredUnseen.request &&
                        (s.wValue >> 8) == answeredUnseen.selector) {
                        // Answered already: let the event go (a stall of nothing in flight).
                        char none = 0;
                        (void)!read(ep0, &none, 0);
                        Say("answered a request before its event");
                    } else if (type == USB_TYPE_STANDARD)
                        StandardRequest(s, in, wLength, speed);
                    else if (type == USB_TYPE_CLASS && interface == kVideoStreaming)
                        VideoStreamingRequest(s, in, wLength);
                    else if (type == USB_TYPE_CLASS && interface == kVideoControl)
                        VideoControlRequest(s, in, wLength);
                    else
                        Stall(in);
                    break;
                }
                default:
                    break;
            }
        }
    }
    stopping = true;
    shared.changed.notify_all();  // the kicker interrupts the writer's transfer until it ends
    kicker.join();
    writer.join();
    // Closing ep0 unregisters the gadget: the host sees the camera unplugged.
    CloseEndpoint();
    close(ep0);
    Say("unplugged");
    return 0;
}
