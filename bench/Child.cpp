/*
 * Looks up a measuring child's arguments by linear search and writes its protocol lines to
 * standard output as JSON.
 */
#include "bench/Child.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bench/Measure.h"

namespace bench {

std::string ChildArguments::Option(const char* name, const std::string& fallback) const {
    // Stops one short of the end, since a name in last place has no value; the first match wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

double ChildArguments::Number(const char* name, double fallback) const {
    const std::string value = Option(name, {});
    return value.empty() ? fallback : std::stod(value);
}

bool ChildArguments::Flag(const char* name) const {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

bool InputArrived() {
    // The timeout of 0 makes poll return at once. A closed pipe counts as well, because POLLHUP is
    // reported unasked.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void PrintEvent(const char* event) {
    std::printf("{\"event\":\"%s\"}\n", event);
    // Standard output is fully buffered on a pipe, so without the flush the parent could wait in
    // vain for this line.
    std::fflush(stdout);
}

void PrintFigures(unsigned long long frames, double cpuSeconds, double wallSeconds, double psnrDb) {
    std::printf(
        "{\"frames\":%llu,\"cpu_seconds\":%.6f,\"wall_seconds\":%.6f,\"rss_mib\":%.2f,"
        "\"psnr_db\":%.3f}\n",
        frames, cpuSeconds, wallSeconds, ResidentMiB(), psnrDb);
    std::fflush(stdout);
}

}  // namespace bench
