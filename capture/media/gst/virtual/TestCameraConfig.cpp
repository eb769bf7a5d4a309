/*
 * Turns the text that describes the virtual cameras into TestCamera values and error lines.
 * ParseTestCameras cuts the text at ';' into cameras and each camera at ',' into items; ReadOption
 * cuts an item at '=', finds the key in kOptions and calls the CameraReader method listed there.
 * That method either stores the checked value in the reader's camera or returns a reason and
 * leaves the camera as it was. The first reason ends its camera, so a camera is delivered whole or
 * not at all. Finish has to follow the last option, since it fills gaps that a later option could
 * still change.
 */
#include "capture/media/gst/virtual/TestCameraConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "logtext/LogText.h"

namespace media::gst {
namespace {

// Limits one side only; kMaxPixels limits the product as well. So 16384x4096, exactly 67108864
// pixels, is accepted, and 16384x4097 is not.
constexpr int kMaxDimension = 16384;
// Pixels in one frame, as many as a real camera has; a virtual camera of 16384 x 16384 takes
// gigabytes.
constexpr std::int64_t kMaxPixels = std::int64_t{8192} * 8192;
constexpr int kMaxFps = 1000;
// The longest start delay or stall, a minute: longer is a camera that never delivers.
constexpr int kMaxWaitMs = 60000;
// Frames a cache holds at most: ten seconds at 30 frames a second.
constexpr int kMaxCacheFrames = 300;

// Line ends count as blanks: a value pasted from a file may carry them.
constexpr std::string_view kBlanks = " \t\r\n";

// The result is a view into s, not a copy. Text of blanks alone gives an empty view; without that
// early return, substr would throw on npos.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Returns at least one part, and keeps empty ones: "" gives one empty part, "640x480+" gives
// "640x480" and "". Callers decide whether an empty part is skipped or refused. The parts point
// into the caller's text, which must outlive them.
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
    // from_chars succeeds as soon as it has read some digits, so the end must be compared too:
    // "30fps" yields 30 with end at the 'f' and is refused. A number too large for int is reported
    // through ec. Blanks are not skipped, so callers trim where they allow them.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<FrameSize> ReadSize(std::string_view s) {
    const auto x = s.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = ReadInt(s.substr(0, x), 1, kMaxDimension);
    const auto height = ReadInt(s.substr(x + 1), 1, kMaxDimension);
    if (!width || !height) return std::nullopt;
    return FrameSize{*width, *height};
}

// Why an option's value cannot be read, or nothing when it was taken into the camera.
using Problem = std::optional<std::string>;

// Reads one camera, starting from TestCamera's defaults, so an option that is not given keeps its
// default and one given twice keeps the last value. Use a new reader for each camera.
class CameraReader {
  public:
    explicit CameraReader(const PatternCheck& isPattern) : isPattern_(isPattern) {}

    // Any text, the empty one included: devices with empty names exist.
    Problem ReadName(std::string_view value) {
        camera_.name = std::string(value);
        return std::nullopt;
    }

    Problem ReadDescription(std::string_view value) {
        camera_.description = std::string(value);
        return std::nullopt;
    }

    Problem ReadSizes(std::string_view value) {
        std::vector<FrameSize> sizes;
        for (auto part : Split(value, '+')) {
            const auto size = ReadSize(Trim(part));
            if (!size) return "not a list of sizes WxH+WxH...";
            if (std::int64_t{size->width} * size->height > kMaxPixels)
                return "a size of more than 8192x8192 pixels in all";
            sizes.push_back(*size);
        }
        // Replaces the default sizes rather than adding to them, and only once each part has been
        // read. The list cannot be empty here, because Split returns at least one part and an
        // empty part is refused; VirtualCamera::CreateSourceElement takes the first format without
        // checking.
        camera_.sizes = std::move(sizes);
        return std::nullopt;
    }

    Problem ReadFps(std::string_view value) {
        const auto fps = ReadInt(value, 1, kMaxFps);
        if (!fps) return "not a frame rate (1 to 1000)";
        camera_.fps = *fps;
        return std::nullopt;
    }

    Problem ReadFormat(std::string_view value) {
        struct Name {
            std::string_view name;
            TestCameraFormat format;
        };
        constexpr Name kNames[] = {{"YUY2", TestCameraFormat::Yuy2},
                                   {"YUYV", TestCameraFormat::Yuy2},
                                   {"NV12", TestCameraFormat::Nv12},
                                   {"MJPG", TestCameraFormat::Mjpg},
                                   {"MJPEG", TestCameraFormat::Mjpg}};
        // Only the characters of value are put in upper case, so the names in kNames must be upper
        // case to match. The four-iterator std::equal compares lengths too, so "YUY" is no match
        // for "YUY2". The cast is needed because toupper is undefined for negative char values.
        const auto sameName = [&](std::string_view name) {
            return std::equal(
                name.begin(), name.end(), value.begin(), value.end(),
                [](char a, char b) { return std::toupper(static_cast<unsigned char>(b)) == a; });
        };
        for (const Name& n : kNames)
            if (sameName(n.name)) {
                camera_.format = n.format;
                return std::nullopt;
            }
        return "not a pixel format (YUY2, NV12 or MJPG)";
    }

    Problem ReadPattern(std::string_view value) {
        if (!IsPattern(value)) return "not a test pattern name";
        camera_.pattern = std::string(value);
        return std::nullopt;
    }

    Problem ReadInputs(std::string_view value) {
        std::vector<TestCameraInput> inputs;
        for (auto part : Split(value, '+')) {
            // The first slash ends the name: "Tuner/snow+Composite" gives Tuner with snow, and
            // Composite with an empty pattern, which Finish replaces. "Tuner/" is refused, as a
            // slash must be followed by a pattern.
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
        constexpr std::string_view kFramesPrefix = "frames:";
        // "frames:12" leaves "12" for ReadInt. Nothing is trimmed after the colon, so "frames: 12"
        // is refused. The upper limit is one below the largest int, so the count plus one still
        // fits.
        if (value.starts_with(kFramesPrefix)) {
            const auto frames =
                ReadInt(value.substr(kFramesPrefix.size()), 0, std::numeric_limits<int>::max() - 1);
            if (!frames) return "no frame count after frames:";
            camera_.failure = {TestCameraFailure::Kind::AfterFrames, *frames};
            return std::nullopt;
        }
        return "neither start nor frames:N";
    }

    Problem ReadDelay(std::string_view value) {
        const auto ms = ReadInt(value, 0, kMaxWaitMs);
        if (!ms) return "not a delay in milliseconds (0 to 60000)";
        camera_.delayMs = *ms;
        return std::nullopt;
    }

    // N (frames, then no more) or N+MS (frames, then none for MS milliseconds).
    Problem ReadStall(std::string_view value) {
        // "30+500" gives 30 frames and 500 ms; "30" leaves ms unset, which means the stall has no
        // end. "30+" is refused rather than taken as "30".
        const auto plus = value.find('+');
        const auto frames =
            ReadInt(Trim(value.substr(0, plus)), 0, std::numeric_limits<int>::max() - 1);
        if (!frames) return "not a frame count N or N+MS";
        std::optional<int> ms;
        if (plus != std::string_view::npos) {
            ms = ReadInt(Trim(value.substr(plus + 1)), 0, kMaxWaitMs);
            if (!ms) return "no stall length after + (0 to 60000 ms)";
        }
        camera_.stall = {*frames, ms};
        return std::nullopt;
    }

    Problem ReadCache(std::string_view value) {
        const auto frames = ReadInt(value, 0, kMaxCacheFrames);
        if (!frames) return "not a number of frames (0 to 300)";
        camera_.cacheFrames = *frames;
        return std::nullopt;
    }

    // N:WxH, every Nth frame's JPEG header saying W x H.
    Problem ReadBadJpeg(std::string_view value) {
        const auto colon = value.find(':');
        // Searching from the colon on guarantees that x lies behind it, so the length x - colon -
        // 1 below cannot wrap around. For "10:1920x1080" the colon is at 2 and x at 7, which gives
        // 10, then four characters from 3, "1920", then "1080".
        const auto x = value.find('x', colon == std::string_view::npos ? 0 : colon);
        if (colon == std::string_view::npos || x == std::string_view::npos)
            return "not of the form N:WxH";
        const auto every =
            ReadInt(Trim(value.substr(0, colon)), 1, std::numeric_limits<int>::max());
        // A JPEG frame header stores each side in 16 bits, hence 65535.
        const auto width = ReadInt(Trim(value.substr(colon + 1, x - colon - 1)), 1, 65535);
        const auto height = ReadInt(Trim(value.substr(x + 1)), 1, 65535);
        if (!every || !width || !height) return "not of the form N:WxH (1 to 65535)";
        camera_.badJpeg = {*every, {*width, *height}};
        return std::nullopt;
    }

    // Inputs without a pattern of their own show the camera's, whichever option came first.
    TestCamera Finish() {
        // An empty pattern marks an input that named none. Filling it in ReadInputs would be too
        // early: in "inputs=A,pattern=snow" input A would get the default smpte instead of snow.
        for (auto& input : camera_.inputs)
            if (input.pattern.empty()) input.pattern = camera_.pattern;
        return camera_;
    }

  private:
    bool IsPattern(std::string_view name) const {
        // An empty name is refused before the check is asked. An empty isPattern_ must not be
        // called, as std::function would throw, so it accepts the name instead.
        return !name.empty() && (!isPattern_ || isPattern_(name));
    }

    // A reference, so the check must outlive the reader; ParseTestCameras keeps its readers within
    // the call that received it.
    const PatternCheck& isPattern_;
    TestCamera camera_;
};

struct Option {
    std::string_view name;
    Problem (CameraReader::*read)(std::string_view value);
};

// Keys are compared exactly, case included. A new option needs a row here, or ReadOption reports
// it as unknown.
constexpr Option kOptions[] = {
    {"name", &CameraReader::ReadName},       {"description", &CameraReader::ReadDescription},
    {"sizes", &CameraReader::ReadSizes},     {"fps", &CameraReader::ReadFps},
    {"pattern", &CameraReader::ReadPattern}, {"inputs", &CameraReader::ReadInputs},
    {"fail", &CameraReader::ReadFailure},    {"format", &CameraReader::ReadFormat},
    {"delay", &CameraReader::ReadDelay},     {"stall", &CameraReader::ReadStall},
    {"cache", &CameraReader::ReadCache},     {"badjpeg", &CameraReader::ReadBadJpeg},
};

const Option* FindOption(std::string_view name) {
    for (const Option& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// Why one option=value item leaves its camera out, or nothing when it was read. Text from the
// variable is echoed escaped and cut (LogSafe): it may hold line breaks, terminal controls or
// megabytes.
Problem ReadOption(CameraReader& reader, std::string_view item) {
    // Only the first '=' separates, so "name=a=b" names the camera "a=b". Without any '=' the key
    // is the whole item, which the message then shows.
    const auto equals = item.find('=');
    const auto key = Trim(item.substr(0, equals));
    std::string what;
    if (equals == std::string_view::npos)
        return what.append("'")
            .append(logtext::LogSafe(key))
            .append("' is not of the form option=value");
    const Option* option = FindOption(key);
    if (option == nullptr)
        return what.append("option '").append(logtext::LogSafe(key)).append("' is unknown");
    const auto value = Trim(item.substr(equals + 1));
    const Problem problem = (reader.*option->read)(value);
    if (!problem) return std::nullopt;
    // The key can be echoed as it is because it equals a name in kOptions; the value is free text
    // and goes through LogSafe.
    return what.append("option '")
        .append(key)
        .append("' cannot be read from '")
        .append(logtext::LogSafe(value))
        .append("': ")
        .append(*problem);
}

}  // namespace

TestCameraList ParseTestCameras(std::string_view text, const PatternCheck& isPattern) {
    TestCameraList list;
    const auto whole = Trim(text);
    // "0" and "off" mean none only as the whole text. In "0;1" the "0" is read as an option and
    // gives an error line.
    if (whole.empty() || whole == "0" || whole == "off") return list;

    int number = 0;
    for (auto segment : Split(whole, ';')) {
        segment = Trim(segment);
        if (segment.empty()) continue;
        // Counts the segments that are not empty, cameras left out included, so the number in an
        // error line can differ from a place in list.cameras.
        ++number;
        if (segment == "1" || segment == "on") {
            list.cameras.emplace_back();
            continue;
        }
        CameraReader reader(isPattern);
        Problem error;
        // Stops at the first problem, so a camera gives at most one error line. Empty items are
        // not skipped as empty segments are: the comma ending "fps=30," leaves the camera out.
        for (auto item : Split(segment, ','))
            if ((error = ReadOption(reader, item))) break;
        if (error) {
            std::string line = "CCDVIEW_TEST_CAMERA camera ";
            list.errors.push_back(line.append(std::to_string(number))
                                      .append(": ")
                                      .append(*error)
                                      .append("; camera left out"));
        } else {
            list.cameras.push_back(reader.Finish());
        }
    }
    return list;
}

}  // namespace media::gst
