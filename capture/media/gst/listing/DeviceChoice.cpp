#include "capture/media/gst/listing/DeviceChoice.h"

#include <sys/stat.h>

#include <algorithm>

#include "capture/media/gst/UnusableDevice.h"

namespace media::gst {
namespace {

bool IsNumber(std::string_view text) {
    return !text.empty() && text.size() <= 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What wanted asks for: /dev/videoN for a number N, else the text itself.
std::string Asked(std::string_view wanted) {
    if (!IsNumber(wanted)) return std::string(wanted);
    return "/dev/video" + std::to_string(std::stoi(std::string(wanted)));
}

// Whether both paths lead to one file, or to one device node (std::filesystem::equivalent
// does not compare device files).
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa;
    struct stat sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) || S_ISCHR(sb.st_mode))
        return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A device asked for that is not there: it lists, binds and offers nothing, and its opening
// fails. Named after what was asked for, with no path, so that its line names it once.
class MissingDevice final : public UnusableDevice {
  public:
    explicit MissingDevice(std::string asked) : UnusableDevice(std::move(asked), {}) {}

  protected:
    std::string Reason() override { return kNoSuchDevice; }
};

// The first device wanted names, or devices.end().
auto FindWanted(std::vector<CaptureDevicePtr>& devices, std::string_view wanted) {
    const auto byPath = [&](const std::string& path) {
        return std::find_if(devices.begin(), devices.end(), [&](const CaptureDevicePtr& d) {
            const std::string& own = d->Properties().devicePath;
            if (own == path) return true;
            // The same node through a link (udev's /dev/v4l/by-id/..., by-path/...).
            return path.front() == '/' && !own.empty() && own.front() == '/' && SameFile(path, own);
        });
    };
    const std::string text = Asked(wanted);
    if (auto found = byPath(text); found != devices.end() || IsNumber(wanted)) return found;
    return std::find_if(devices.begin(), devices.end(), [&](const CaptureDevicePtr& d) {
        const DeviceProperties& p = d->Properties();
        return ShownName(p) == text || p.friendlyName == text;
    });
}

}  // namespace

const std::string& ShownName(const DeviceProperties& p) {
    return p.description ? *p.description : p.friendlyName;
}

std::vector<CaptureDevicePtr> PutDeviceFirst(std::vector<CaptureDevicePtr> devices,
                                             std::string_view wanted) {
    if (wanted.empty()) return devices;
    if (const auto found = FindWanted(devices, wanted); found != devices.end()) {
        std::rotate(devices.begin(), found, found + 1);
        return devices;
    }
    devices.insert(devices.begin(), std::make_shared<MissingDevice>(Asked(wanted)));
    return devices;
}

bool IsMissingDevice(const CaptureDevice& device) {
    return dynamic_cast<const MissingDevice*>(&device) != nullptr;
}

}  // namespace media::gst
