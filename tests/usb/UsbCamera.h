// The USB camera of the uvcvideo tests: the user-space UVC gadget (uvc_camera) run as another
// process, plugged in by starting it and unplugged by stopping it, and what the tests read of the
// node uvcvideo makes for it.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <string>
#include <vector>

namespace usbcam {

// The camera's product string, which uvcvideo gives the node as its card name.
inline constexpr char kProduct[] = "ccdview UVC test camera";
// The node uvcvideo makes for it (its metadata node is the next one).
inline constexpr char kNode[] = "/dev/video0";

// Which format the camera lists first, its default: MJPEG (pictures blue, 640x480 and 320x240)
// or YUYV (green, 320x240).
enum class First { Mjpeg, Yuyv };

// What a camera is beside its default format: another product or serial number makes another
// camera; frames >= 0 sends only that many frames of each stream (0: it streams and never
// delivers).
struct Identity {
    std::string product = kProduct;
    std::string serial = "0001";
    int frames = -1;
};

class Camera {
  public:
    Camera();
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Plugs the camera in: true once its node is there, answers with the camera's name, and udev
    // has seen it.
    bool Start(First first = First::Mjpeg, const Identity& identity = {});
    // Unplugs it (the program ends and its gadget goes): true once the node is gone.
    bool Stop();
    // Starts unplugging it and returns at once (from inside a wait of the code under test); Stop
    // then waits for the end.
    void Unplug();
    // Milliseconds since the node appeared at the last Start.
    qint64 MsSincePlugged() const { return plugged_.elapsed(); }
    // The formats the host committed, in order, as "mjpeg 640x480 25".
    std::vector<std::string> Commits();
    // What the camera program said on standard error (for a failure's message), and all it said
    // on standard output since the last Start.
    std::string Errors();
    std::string Output();

  private:
    void Collect();
    QProcess process_;
    std::string output_, errors_;
    QElapsedTimer plugged_;
};

// Whether the node exists and is the camera's (that product's).
bool NodeIsTheCamera(const std::string& product = kProduct);
// The descriptors of this process open on the node (also once it is gone: "(deleted)").
int DescriptorsOnNode();

}  // namespace usbcam
