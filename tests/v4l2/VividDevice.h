// What the vivid tests ask of the driver itself, past the layers under test: the device opened by
// the test to set vivid's controls and read back the input, format and rate, and another process
// streaming the device (v4l2-ctl).
#pragma once

#include <linux/videodev2.h>

#include <QProcess>
#include <cstdint>
#include <string>
#include <vector>

namespace vivid {

inline constexpr char kDevice[] = "/dev/video0";

struct DiscreteSize {
    uint32_t fourcc;
    uint32_t width, height;
    bool operator==(const DiscreteSize&) const = default;
};

class Device {
  public:
    explicit Device(const char* path = kDevice);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    std::string Card() const;
    int Input() const;  // VIDIOC_G_INPUT; -1 when it fails
    // Sets the control of that name (as VIDIOC_QUERYCTRL gives it, e.g. "Test Pattern").
    bool SetControl(const std::string& name, int value) const;
    v4l2_pix_format Format() const;                   // VIDIOC_G_FMT; zero when it fails
    v4l2_fract TimePerFrame() const;                  // VIDIOC_G_PARM; zero when it fails
    std::vector<DiscreteSize> DiscreteSizes() const;  // every format's discrete frame sizes

  private:
    bool Ioctl(unsigned long request, void* arg) const;
    int fd_ = -1;
};

// The descriptors of this process open on node (also once the node is gone: "(deleted)"), from
// /proc/self/fd; -1 when that cannot be read.
int DescriptorsOn(const std::string& node = kDevice);

// Runs v4l2-ctl on the device with these arguments; true when it succeeds.
bool V4l2Ctl(const QStringList& arguments);

// Sets vivid's picture to its plain red test pattern with no text over it.
bool ShowPlainRed();

// v4l2-ctl streaming the device with memory-mapped buffers, as another program would.
class OtherStreamer {
  public:
    OtherStreamer();
    ~OtherStreamer();
    // Starts streaming; true once the first frame has arrived.
    bool Start();
    // Streams `frames` frames and ends; true when that worked.
    static bool StreamOnce(int frames = 3);

  private:
    QProcess process_;
};

}  // namespace vivid
