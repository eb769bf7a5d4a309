// The virtual test cameras described by the CCDVIEW_TEST_CAMERA environment variable: the
// description of each camera, and the reader of the variable's text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media::gst {

struct FrameSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

struct TestCameraInput {
    std::string name;
    std::string pattern;  // the camera's own pattern unless the input names one
    friend bool operator==(const TestCameraInput&, const TestCameraInput&) = default;
};

// How a virtual camera misbehaves, to stand in for a busy or an unplugged device.
struct TestCameraFailure {
    enum class Kind { None, Start, AfterFrames };
    Kind kind = Kind::None;
    int frames = 0;  // AfterFrames: frames delivered before the stream stops with an error
    friend bool operator==(const TestCameraFailure&, const TestCameraFailure&) = default;
};

// A stream that stops without an error or an end, as a device that stops delivering does: after
// afterFrames frames no frame comes for ms milliseconds (for good when ms is none), then frames
// come again.
struct TestCameraStall {
    std::optional<int> afterFrames;  // none: the camera does not stall
    std::optional<int> ms;
    friend bool operator==(const TestCameraStall&, const TestCameraStall&) = default;
};

// A JPEG camera whose every Nth frame's header gives another size than the stream's, as a broken
// camera or bits flipped on the cable do.
struct TestCameraBadJpeg {
    int every = 0;  // 0: every header is true
    FrameSize size;
    friend bool operator==(const TestCameraBadJpeg&, const TestCameraBadJpeg&) = default;
};

// The pixel format a virtual camera delivers its sizes in.
enum class TestCameraFormat { Yuy2, Nv12, Mjpg };

struct TestCamera {
    std::string name = "Test Camera";
    std::optional<std::string> description;
    std::vector<FrameSize> sizes = {{640, 480}, {352, 288}, {349, 219}, {320, 240}};
    int fps = 30;
    TestCameraFormat format = TestCameraFormat::Yuy2;
    std::string pattern = "smpte";
    std::vector<TestCameraInput> inputs;  // empty: one input, no crossbar
    TestCameraFailure failure;
    int delayMs = 0;  // from the start of streaming to the first frame, as a slow device takes
    TestCameraStall stall;
    // 0: every frame drawn; N: N frames drawn once, then cycled, so that the camera costs next to
    // nothing (the benchmarks' source)
    int cacheFrames = 0;
    TestCameraBadJpeg badJpeg;  // MJPG drawn for every frame only
    friend bool operator==(const TestCamera&, const TestCamera&) = default;
};

struct TestCameraList {
    std::vector<TestCamera> cameras;
    std::vector<std::string> errors;  // one line per camera left out, naming the option
};

// Accepts a pattern name; the default accepts any non-empty name.
using PatternCheck = std::function<bool(std::string_view pattern)>;

// Reads the variable's text: cameras separated by ';', options within one by ','; "1" or "on" is
// one camera with every default, "0", "off" and empty text are none, empty segments are skipped.
// A camera with a value that cannot be read is left out and gives one error line.
TestCameraList ParseTestCameras(std::string_view text, const PatternCheck& isPattern = {});

}  // namespace media::gst
