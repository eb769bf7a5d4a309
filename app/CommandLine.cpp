/*
 * Sorts the command line in a single left-to-right pass: help and version are answered on the
 * spot, a device choice goes into the options, and what Qt understands is moved down inside argv.
 * The pass stops at the first usage error. Listing waits until the pass is over, so it sees the
 * final device choice. Answers leave through stdout, which is then closed so that a failed write
 * turns into the exit status; an empty result tells the caller to go on.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/QtOptions.h"
#include "capture/Ccdcam.h"
#include "capture/media/Devices.h"
#include "logtext/LogText.h"

namespace {

constexpr const char kUsage[] =
    "Usage: ccdview [-d DEV] [Qt options]\n"
    "       ccdview --list-devices [-d DEV]\n"
    "Shows the live picture of the first video capture device in one of two preview panels;\n"
    "the buttons \"1\" and \"2\" move it, \"Button3\" draws the crosshair on the photograph.\n"
    "\n"
    "  -d, --device DEV  the device to show: a number N (/dev/videoN), a node path, or a\n"
    "                    name as --list-devices shows it\n"
    "  --list-devices    list the video capture devices (CAMn : name  node) and exit\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Qt's own options go to Qt (-platform NAME, -display NAME, -style NAME, ...); any other\n"
    "argument is an error.\n"
    "CCDVIEW_TEST_CAMERA=1 adds a virtual test camera, listed first.\n";

constexpr std::size_t kMaxArgumentBytes = 200;

// The manual as a build tree has it, beside the program: the build makes it there with the
// program. An installed program has none beside it and names the installed page.
std::string ManualCommand() {
    std::error_code error;
    // Both filesystem calls take an error code, so an unreadable link or a page that is not there
    // leads to the installed name instead of an exception.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path page = program.parent_path() / CCDVIEW_BUILD_MANUAL;
        if (std::filesystem::is_regular_file(page, error))
            return "man -l " + logtext::LogSafe(page.string(), 4096);
    }
    return "man ccdview";
}

// Standard output closed as coreutils close it: whatever failed to be written (a full disk, a
// closed descriptor) makes the answer fail, with one line.
int CloseStandardOutput() {
    // Read before fclose, after which the stream may no longer be used. If an earlier write failed
    // but the close succeeds, no errno is left to explain it and the line is the bare "write
    // error".
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (closed && !failedBefore) return 0;
    const int error = closed ? 0 : errno;
    logtext::LogLine(error != 0 ? std::string("write error: ") + std::strerror(error)
                                : std::string("write error"));
    return 1;
}

int UsageError(const std::string& line) {
    logtext::LogLine(line);
    return 2;
}

std::string Quoted(std::string_view argument) {
    // Appended in turn: GCC 12's -Wrestrict misreads "'" + std::string&& at -O3.
    std::string quoted = "'";
    quoted += logtext::LogSafe(argument, kMaxArgumentBytes);
    quoted += '\'';
    return quoted;
}

// The devices as the camera object lists them, the chosen one first.
int ListDevices(const media::Options& options) {
    const media::DeviceListing listing = media::ListVideoDevices(options);
    if (!listing.failure.empty()) {
        logtext::LogLine(listing.failure);
        return 1;
    }
    if (listing.devices.empty()) {
        logtext::LogLine(media::kNoVideoDevice);
        return 1;
    }
    int number = 1;
    for (const media::ListedDevice& device : listing.devices) {
        std::printf(kDeviceLabelFormat, number++,
                    logtext::LogSafe(device.name, kMaxArgumentBytes).c_str());
        std::printf("  %s\n", logtext::LogSafe(device.node, kMaxArgumentBytes).c_str());
    }
    return CloseStandardOutput();
}

}  // namespace

std::optional<int> AnswerOwnOptions(int& argc, char** argv, media::Options& options) {
    bool listDevices = false;
    // The next free place in argv; it never passes i, so nothing unread is overwritten. For
    // "ccdview -d 1 -style fusion" argc is 5: "-d 1" is consumed, "-style" moves to argv[1] and
    // "fusion" to argv[2], and kept ends at 3, which becomes argc.
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        std::optional<std::string_view> device;
        std::string_view option = argument;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::printf("The manual: %s\n", ManualCommand().c_str());
            return CloseStandardOutput();
        }
        if (argument == "--version") {
            std::puts("ccdview " CCDVIEW_VERSION);
            return CloseStandardOutput();
        }
        if (argument == "--list-devices") {
            listDevices = true;
            continue;
        }
        if (argument == "-d" || argument == "--device") {
            if (i + 1 >= argc) return UsageError("option " + Quoted(argument) + " needs a device");
            // The next argument is taken whatever it looks like: "-d --help" chooses a device
            // called --help.
            device = argv[++i];
        } else if (argument.starts_with("--device=")) {
            option = "--device";
            // Skips the nine characters of "--device="; with nothing after them the device is
            // empty and refused below.
            device = argument.substr(option.size() + 1);
        } else if (const qtoptions::Kind qt = qtoptions::KindOf(argument);
                   qt != qtoptions::Kind::None) {
            // Qt's, with its value; -display and -dograb before -dDEV below.
            argv[kept++] = argv[i];
            if (qt == qtoptions::Kind::WithValue && i + 1 < argc) argv[kept++] = argv[++i];
            continue;
        } else if (argument.starts_with("-d") && argument.size() > 2) {
            option = "-d";
            device = argument.substr(2);
        } else if (argument.starts_with("-")) {
            // A lone "-" or "--" ends here too, since neither has a meaning of its own.
            return UsageError("unknown option " + Quoted(argument));
        } else {
            return UsageError("unexpected argument " + Quoted(argument));
        }
        // Only the branches that set device get this far; the others continue or return. A
        // repeated option overwrites the earlier choice.
        if (device->empty()) return UsageError("option " + Quoted(option) + " needs a device");
        options.device = *device;
    }
    // With nothing removed, argv already ends in the null pointer the language guarantees at
    // argv[argc].
    if (kept < argc) {
        argv[kept] = nullptr;
        argc = kept;
    }
    if (listDevices) return ListDevices(options);
    return std::nullopt;
}
