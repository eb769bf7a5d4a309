/*
 * Takes CPU times from getrusage and memory from /proc, and reduces lists of samples to a
 * percentile or a median.
 */
#include "bench/Measure.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace bench {

namespace {
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // 2 s and 500000 microseconds make 2.5.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
}  // namespace

double ProcessCpuSeconds() {
    return CpuSeconds(RUSAGE_SELF);
}

double ThreadCpuSeconds() {
    return CpuSeconds(RUSAGE_THREAD);
}

double ResidentMiB() {
    // statm: total and resident sizes in pages.
    std::ifstream statm("/proc/self/statm");
    // If the file cannot be read these stay 0, and so does the result.
    long totalPages = 0;
    long residentPages = 0;
    statm >> totalPages >> residentPages;
    return static_cast<double>(residentPages) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The values come as a copy, so sorting leaves the caller's order alone.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With ten values, p = 50 gives rank 5, index 4; p = 99 gives 9.9, rounded up to rank 10,
    // index 9. The clamp below lifts rank 0, from p = 0, to 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
