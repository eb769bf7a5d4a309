#include "tests/usb/UsbCamera.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "tests/v4l2/VividDevice.h"

namespace usbcam {
namespace {

// A guest under load takes its time: uvcvideo makes the node about 3 s after the camera starts.
constexpr int kPlugTimeoutMs = 60000;

bool NodeExists() {
    struct stat node {};
    return stat(kNode, &node) == 0;
}

}  // namespace

Camera::Camera() {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
}

Camera::~Camera() {
    Stop();
}

bool Camera::Start(First first, const Identity& identity) {
    Stop();
    output_.clear();
    // At the highest priority that is not real time: real-time priority starved the guest, and a
    // slow answer to a control request loses its data (see uvc_camera.cpp).
    QStringList arguments{"-n",
                          "-20",
                          USB_CAMERA_PROGRAM,
                          "--first",
                          first == First::Mjpeg ? "mjpeg" : "yuyv",
                          "--product",
                          QString::fromStdString(identity.product),
                          "--serial",
                          QString::fromStdString(identity.serial)};
    if (identity.frames >= 0) arguments += {"--frames", QString::number(identity.frames)};
    // More of the camera's options, to try the suite against it by hand (--slow-set-cur N).
    if (const char* more = std::getenv("USB_CAMERA_OPTIONS"))
        arguments += QString(more).split(' ', Qt::SkipEmptyParts);
    process_.start("nice", arguments);
    if (!process_.waitForStarted(10000)) return false;
    if (!QTest::qWaitFor(
            [&] {
                Collect();
                return output_.find("ready\n") != std::string::npos ||
                       process_.state() == QProcess::NotRunning;
            },
            kPlugTimeoutMs) ||
        process_.state() == QProcess::NotRunning)
        return false;
    if (!QTest::qWaitFor([&] { return NodeIsTheCamera(identity.product); }, kPlugTimeoutMs))
        return false;
    plugged_.start();
    QProcess settle;
    settle.start("udevadm", {"settle", "--timeout=60"});
    return settle.waitForFinished(70000) && settle.exitCode() == 0;
}

void Camera::Unplug() {
    if (process_.state() != QProcess::NotRunning) process_.terminate();
}

bool Camera::Stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    Collect();
    return QTest::qWaitFor([] { return !NodeExists(); }, 30000);
}

void Camera::Collect() {
    output_ += process_.readAllStandardOutput().toStdString();
    errors_ += process_.readAllStandardError().toStdString();
}

std::vector<std::string> Camera::Commits() {
    Collect();
    std::vector<std::string> commits;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("commit ", 0) == 0) commits.push_back(line.substr(7));
    return commits;
}

std::string Camera::Errors() {
    Collect();
    return errors_;
}

std::string Camera::Output() {
    Collect();
    return output_;
}

bool NodeIsTheCamera(const std::string& product) {
    return NodeExists() && vivid::Device(kNode).Card() == product;
}

int DescriptorsOnNode() {
    return vivid::DescriptorsOn(kNode);
}

}  // namespace usbcam
