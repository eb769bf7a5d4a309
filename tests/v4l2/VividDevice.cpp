/*
 * Wraps V4L2 ioctls on an open node and runs v4l2-ctl as a child process, so tests can set up and
 * inspect the driver directly. Device owns one descriptor from constructor to destructor, and its
 * queries go through Ioctl, turning a failed call into an empty, zero, false or -1 result. The
 * streaming helpers use a separate process with its own descriptor on the node. A control set
 * through a short-lived Device stays set in the driver after the descriptor closes.
 */
#include "tests/v4l2/VividDevice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace vivid {

// O_CLOEXEC keeps this descriptor out of child processes such as v4l2-ctl. A failed open leaves
// -1, which IsOpen reports.
Device::Device(const char* path) : fd_(open(path, O_RDWR | O_CLOEXEC)) {}

Device::~Device() {
    if (fd_ >= 0) close(fd_);
}

// A signal can interrupt the call before it completes, so EINTR means try again; other errors end
// the loop and give false.
bool Device::Ioctl(unsigned long request, void* arg) const {
    int result;
    do {
        result = ioctl(fd_, request, arg);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

std::string Device::Card() const {
    v4l2_capability caps{};
    if (!Ioctl(VIDIOC_QUERYCAP, &caps)) return {};
    return reinterpret_cast<const char*>(caps.card);
}

int Device::Input() const {
    int input = -1;
    return Ioctl(VIDIOC_G_INPUT, &input) ? input : -1;
}

bool Device::SetControl(const std::string& name, int value) const {
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Ioctl(VIDIOC_QUERYCTRL, &query)) {
        if (name == reinterpret_cast<const char*>(query.name)) {
            v4l2_control control{query.id, value};
            return Ioctl(VIDIOC_S_CTRL, &control);
        }
        // The driver overwrote id with the control it found, without the flag. Setting it again
        // asks for the next higher id; otherwise the same control would come back forever.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return false;
}

v4l2_pix_format Device::Format() const {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return Ioctl(VIDIOC_G_FMT, &format) ? format.fmt.pix : v4l2_pix_format{};
}

v4l2_fract Device::TimePerFrame() const {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return Ioctl(VIDIOC_G_PARM, &parm) ? parm.parm.capture.timeperframe : v4l2_fract{};
}

std::vector<DiscreteSize> Device::DiscreteSizes() const {
    std::vector<DiscreteSize> sizes;
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (; Ioctl(VIDIOC_ENUM_FMT, &format); ++format.index) {
        // A fresh struct for each pixel format restarts the size index at 0.
        v4l2_frmsizeenum size{};
        size.pixel_format = format.pixelformat;
        for (; Ioctl(VIDIOC_ENUM_FRAMESIZES, &size); ++size.index) {
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            sizes.push_back({format.pixelformat, size.discrete.width, size.discrete.height});
        }
    }
    return sizes;
}

int DescriptorsOn(const std::string& node) {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (const dirent* entry = readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX] = {};
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        // The prefix match also accepts "/dev/video0 (deleted)". Entries that are not links, "."
        // and "..", give length -1 and are skipped.
        if (length > 0 && std::string(target, size_t(length)).rfind(node, 0) == 0) ++count;
    }
    closedir(fds);
    return count;
}

bool V4l2Ctl(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start("v4l2-ctl", QStringList{"-d", kDevice} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool ShowPlainRed() {
    // Indices in vivid's "Test Pattern" and "OSD Text Mode" menus.
    constexpr int kRed = 7, kNoText = 2;
    const Device node;
    return node.SetControl("Test Pattern", kRed) && node.SetControl("OSD Text Mode", kNoText);
}

OtherStreamer::OtherStreamer() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

OtherStreamer::~OtherStreamer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        // Waiting reaps the child, so its hold on the device has ended before the next test opens
        // it.
        process_.waitForFinished(10000);
    }
}

bool OtherStreamer::Start() {
    // v4l2-ctl prints one '<' per frame it dequeues.
    process_.start("v4l2-ctl", {"-d", kDevice, "--stream-mmap"});
    if (!process_.waitForStarted(10000)) return false;
    // The 30 seconds apply to each wait for output, not to the whole loop. It ends with false when
    // a wait times out or the process exits without a '<'.
    while (process_.waitForReadyRead(30000))
        if (process_.readAll().contains('<')) return true;
    return false;
}

bool OtherStreamer::StreamOnce(int frames) {
    return V4l2Ctl({"--stream-mmap", "--stream-count=" + QString::number(frames)});
}

}  // namespace vivid
