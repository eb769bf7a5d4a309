/*
 * Reads a line of text into a list of test cameras. Semicolons separate cameras, commas separate
 * options, and plus signs separate the entries of a size or input list, as in
 * "name=A,sizes=640x480+1280x720;on". Each camera gets a fresh reader that collects its options,
 * and the finished camera joins the list only if all of them could be read. Otherwise one error is
 * recorded for it and the remaining cameras are still parsed.
 */
#include "capture/media/gst/devices/TestCameraConfig.h"

#include <charconv>
#include <limits>

namespace media::gst {
namespace {

constexpr int kMaxDimension = 16384;
constexpr int kMaxFps = 1000;

// Removes spaces and tabs only. The result is a view into s, so the underlying text must outlive
// it.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Returns at least one part, and keeps empty ones: "a++b" gives "a", "" and "b", and an empty text
// gives one empty part. Callers decide whether an empty part is an error.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// A whole decimal number in [low, high], nothing else.
std::optional<int> ReadInt(std::string_view s, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing text, so "30fps" fails although 30 was read. Leading spaces
    // and a plus sign fail in from_chars itself.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Splits at the first x, so "640x480x2" fails on "480x2". Spaces around the x are refused too,
// since the halves are not trimmed.
std::optional<FrameSize> ReadSize(std::string_view s) {
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = ReadInt(s.substr(0, x), 1, kMaxDimension);
    const auto height = ReadInt(s.substr(x + 1), 1, kMaxDimension);
    if (!width || !height) return std::nullopt;
    return FrameSize{*width, *height};
}

// Must agree with CameraReader::Read, which treats a key it does not test for as "fail". An option
// added here alone would be read as a failure setting.
constexpr std::string_view kOptions[] = {"name",    "description", "sizes", "fps",
                                         "pattern", "inputs",      "fail"};

bool IsKnownOption(std::string_view key) {
    for (auto option : kOptions)
        if (option == key) return true;
    return false;
}

// Why an option's value cannot be read, or nothing when it was taken into the camera.
using Problem = std::optional<std::string>;

// Builds one camera option by option. A repeated option replaces the earlier value. The pattern
// check is held by reference and must outlive the reader.
class CameraReader {
  public:
    explicit CameraReader(const PatternCheck& isPattern) : isPattern_(isPattern) {}

    Problem Read(std::string_view key, std::string_view value) {
        if (key == "name") return ReadText(value, camera_.name);
        if (key == "description") {
            std::string text;
            if (auto problem = ReadText(value, text)) return problem;
            camera_.description = std::move(text);
            return std::nullopt;
        }
        if (key == "sizes") return ReadSizes(value);
        if (key == "fps") {
            const auto fps = ReadInt(value, 1, kMaxFps);
            if (!fps) return "not a frame rate (1 to 1000)";
            camera_.fps = *fps;
            return std::nullopt;
        }
        if (key == "pattern") {
            if (!IsPattern(value)) return "not a test pattern name";
            camera_.pattern = std::string(value);
            return std::nullopt;
        }
        if (key == "inputs") return ReadInputs(value);
        // Only "fail" is left at this point, because ParseTestCameras refuses unknown keys before
        // calling.
        return ReadFailure(value);
    }

    // Inputs without a pattern of their own show the camera's, whichever option came first.
    TestCamera Finish() {
        for (auto& input : camera_.inputs)
            if (input.pattern.empty()) input.pattern = camera_.pattern;
        return camera_;
    }

  private:
    // An empty check function accepts any name that is not empty.
    bool IsPattern(std::string_view name) const {
        return !name.empty() && (!isPattern_ || isPattern_(name));
    }

    // Any text, the empty one included: devices with empty names exist.
    static Problem ReadText(std::string_view value, std::string& into) {
        into = std::string(value);
        return std::nullopt;
    }

    // Collects into a local list, so the camera's sizes change only when every part is valid. An
    // empty value yields one empty part and is therefore a problem.
    Problem ReadSizes(std::string_view value) {
        std::vector<FrameSize> sizes;
        for (auto part : Split(value, '+')) {
            const auto size = ReadSize(Trim(part));
            if (!size) return "not a list of sizes WxH+WxH...";
            sizes.push_back(*size);
        }
        camera_.sizes = std::move(sizes);
        return std::nullopt;
    }

    Problem ReadInputs(std::string_view value) {
        std::vector<TestCameraInput> inputs;
        for (auto part : Split(value, '+')) {
            // In "HDMI/ball+Composite" the first input gets the pattern ball, if the check knows
            // it, and the second stays without one until Finish. A slash with nothing after it is
            // refused.
            const auto slash = part.find('/');
            TestCameraInput input{std::string(Trim(part.substr(0, slash))), {}};
            if (input.name.empty()) return "an input without a name";
            if (slash != std::string_view::npos) {
                const auto pattern = Trim(part.substr(slash + 1));
                if (!IsPattern(pattern)) return "an input with an unknown test pattern";
                input.pattern = std::string(pattern);
            }
            inputs.push_back(std::move(input));
        }
        camera_.inputs = std::move(inputs);
        return std::nullopt;
    }

    Problem ReadFailure(std::string_view value) {
        if (value == "start") {
            camera_.failure = {TestCameraFailure::Kind::Start, 0};
            return std::nullopt;
        }
        constexpr std::string_view framesPrefix = "frames:";
        if (value.starts_with(framesPrefix)) {
            const auto frames =
                ReadInt(value.substr(framesPrefix.size()), 0, std::numeric_limits<int>::max() - 1);
            if (!frames) return "no frame count after frames:";
            camera_.failure = {TestCameraFailure::Kind::AfterFrames, *frames};
            return std::nullopt;
        }
        return "neither start nor frames:N";
    }

    const PatternCheck& isPattern_;
    TestCamera camera_;
};

}  // namespace

TestCameraList ParseTestCameras(std::string_view text, const PatternCheck& isPattern) {
    TestCameraList list;
    const auto whole = Trim(text);
    // These forms mean no test cameras at all, so the list comes back without cameras and without
    // errors.
    if (whole.empty() || whole == "0" || whole == "off") return list;

    int number = 0;
    for (auto segment : Split(whole, ';')) {
        segment = Trim(segment);
        // Skipped before counting, so a doubled or trailing semicolon does not shift the camera
        // numbers used in messages.
        if (segment.empty()) continue;
        ++number;
        // The shorthand holds only for a whole segment and gives a camera with every default;
        // "on,fps=30" fails because "on" is not option=value.
        if (segment == "1" || segment == "on") {
            list.cameras.emplace_back();
            continue;
        }
        CameraReader reader(isPattern);
        std::optional<std::string> error;
        for (auto option : Split(segment, ',')) {
            const auto equals = option.find('=');
            // Only the first equals sign splits, so a value may contain more of them. It cannot
            // contain a comma or a semicolon, which were split off earlier.
            const auto key = Trim(option.substr(0, equals));
            std::string what;
            if (equals == std::string_view::npos) {
                what.append("'").append(key).append("' is not of the form option=value");
            } else if (!IsKnownOption(key)) {
                what.append("option '").append(key).append("' is unknown");
            } else {
                const auto value = Trim(option.substr(equals + 1));
                if (auto problem = reader.Read(key, value))
                    what.append("option '")
                        .append(key)
                        .append("' cannot be read from '")
                        .append(value)
                        .append("': ")
                        .append(*problem);
            }
            // The first problem ends this camera, so it adds at most one error. Its number counts
            // cameras that were left out as well, matching their position in the text.
            if (!what.empty()) {
                error = "CCDVIEW_TEST_CAMERA camera " + std::to_string(number) + ": " + what +
                        "; camera left out";
                break;
            }
        }
        if (error)
            list.errors.push_back(std::move(*error));
        else
            list.cameras.push_back(reader.Finish());
    }
    return list;
}

}  // namespace media::gst
