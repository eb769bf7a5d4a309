#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char kUsage[] =
    "Usage: ccdview [Qt options]\n"
    "Shows the live picture of the first video capture device in one of two preview panels;\n"
    "the buttons \"1\" and \"2\" move it, \"Button3\" draws the crosshair on the photograph.\n"
    "\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Other arguments go to Qt (-platform NAME, -display NAME, ...).\n"
    "CCDVIEW_TEST_CAMERA=1 adds a virtual test camera. More in the manual: man ccdview\n";

}  // namespace

std::optional<int> AnswerOwnOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("ccdview " CCDVIEW_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}
