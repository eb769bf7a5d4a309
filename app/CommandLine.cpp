#include "app/CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "logtext/LogText.h"

namespace {

constexpr const char kUsage[] =
    "Usage: ccdview [Qt options]\n"
    "Shows the live picture of the first video capture device in one of two preview panels;\n"
    "the buttons \"1\" and \"2\" move it, \"Button3\" draws the crosshair on the photograph.\n"
    "\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Other arguments go to Qt (-platform NAME, -display NAME, ...).\n"
    "CCDVIEW_TEST_CAMERA=1 adds a virtual test camera.\n";

// The manual as a build tree has it, beside the program: the build makes it there with the
// program. An installed program has none beside it and names the installed page.
std::string ManualCommand() {
    std::error_code error;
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
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (closed && !failedBefore) return 0;
    const int error = closed ? 0 : errno;
    logtext::LogLine(error != 0 ? std::string("write error: ") + std::strerror(error)
                                : std::string("write error"));
    return 1;
}

}  // namespace

std::optional<int> AnswerOwnOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::printf("The manual: %s\n", ManualCommand().c_str());
            return CloseStandardOutput();
        }
        if (argument == "--version") {
            std::puts("ccdview " CCDVIEW_VERSION);
            return CloseStandardOutput();
        }
    }
    return std::nullopt;
}
