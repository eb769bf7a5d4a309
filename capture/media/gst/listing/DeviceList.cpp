/*
 * Builds the list of capture devices anew on each call. Cameras parsed from an environment
 * variable come first, then those the device monitor found, joined with nodes that could not be
 * opened and sorted by node number. The only state kept here between calls is the last value whose
 * errors were logged.
 */
#include "capture/media/gst/listing/DeviceList.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "capture/media/gst/GstRef.h"
#include "capture/media/gst/v4l2/DeviceWatch.h"
#include "capture/media/gst/v4l2/RealCamera.h"
#include "capture/media/gst/v4l2/UnopenedNode.h"
#include "capture/media/gst/virtual/TestCameraConfig.h"
#include "capture/media/gst/virtual/VirtualCamera.h"
#include "capture/media/gst/virtual/VirtualSource.h"
#include "logtext/LogText.h"

namespace media::gst {
namespace {

// Each listing reads the variable again; its errors are worth one report, not one per listing.
void ReportOnce(const std::string& value, const std::vector<std::string>& errors) {
    static std::mutex mutex;
    static std::string reported;
    // Held while logging too, so that two listings at once neither report the same value twice nor
    // mix their lines.
    const std::lock_guard lock(mutex);
    if (errors.empty() || value == reported) return;
    reported = value;
    for (const auto& line : errors) logtext::LogLine(line);
}

}  // namespace

std::vector<CaptureDevicePtr> ListVirtualCameras() {
    const char* value = std::getenv(kTestCameraVariable);
    if (value == nullptr) return {};
    // IsTestPattern takes a C string, and a string_view need not end in a zero byte, hence the
    // copy.
    const TestCameraList list = ParseTestCameras(
        value, [](std::string_view name) { return IsTestPattern(std::string(name).c_str()); });
    ReportOnce(value, list.errors);
    std::vector<CaptureDevicePtr> devices;
    int number = 0;
    for (const TestCamera& camera : list.cameras)
        devices.push_back(std::make_shared<VirtualCamera>(camera, number++));
    return devices;
}

std::vector<CaptureDevicePtr> ListRealCameras() {
    std::vector<CaptureDevicePtr> devices;
    std::set<std::string> nodes;
    // Owns the list while the loop walks its borrowed pointers.
    const GstObjectListRef found = DeviceWatch::Instance().Devices();
    for (GList* item = found.get(); item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        if (!RealCamera::IsCamera(device)) continue;
        devices.push_back(std::make_shared<RealCamera>(RefObject(device)));
        nodes.insert(devices.back()->Properties().devicePath);
    }
    for (auto& node : ListUnopenedNodes(nodes)) devices.push_back(std::move(node));
    // Device 0 is the first node by number (/dev/video2 before /dev/video10), whatever order the
    // monitor found them in; devices with no node of that form keep their order, after them.
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        // The cast turns a negative number into a huge one (-1 becomes 4294967295), which sorts
        // behind the real nodes; equal numbers compare false both ways, so the stable sort leaves
        // them as they were.
        const unsigned na = unsigned(VideoNodeNumber(a->Properties().devicePath));
        const unsigned nb = unsigned(VideoNodeNumber(b->Properties().devicePath));
        return na < nb;
    });
    return devices;
}

std::vector<CaptureDevicePtr> ListCaptureDevices() {
    auto devices = ListVirtualCameras();
    for (auto& device : ListRealCameras()) devices.push_back(std::move(device));
    return devices;
}

}  // namespace media::gst
