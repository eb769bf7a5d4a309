#include "vcl/graphics/LineRaster.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

namespace vcl {
namespace {

constexpr std::array<int, 2> kDash{18, 6};
constexpr std::array<int, 2> kDot{3, 3};
constexpr std::array<int, 4> kDashDot{9, 6, 3, 6};
constexpr std::array<int, 6> kDashDotDot{9, 3, 3, 3, 3, 3};

// Rounds numerator / denominator (denominator > 0) to the nearest integer, halves upwards.
long long RoundedDivision(long long numerator, long long denominator) {
    const long long twice = 2 * numerator + denominator;
    const long long q = twice / (2 * denominator);
    return (twice % (2 * denominator) < 0) ? q - 1 : q;
}

bool PatternOn(std::span<const int> pattern, int period, long long index) {
    if (pattern.empty()) return true;
    long long position = index % period;
    for (std::size_t run = 0; run < pattern.size(); ++run) {
        if (position < pattern[run]) return run % 2 == 0;
        position -= pattern[run];
    }
    return false;
}

}  // namespace

std::span<const int> DashPattern(TPenStyle style) {
    switch (style) {
        case psDash:
            return kDash;
        case psDot:
            return kDot;
        case psDashDot:
            return kDashDot;
        case psDashDotDot:
            return kDashDotDot;
        default:
            return {};
    }
}

void RasterizeLine(int x0, int y0, int x1, int y1, std::span<const int> pattern,
                   const std::function<void(int, int, bool)>& plot) {
    const long long dx = static_cast<long long>(x1) - x0;
    const long long dy = static_cast<long long>(y1) - y0;
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    const int period = std::accumulate(pattern.begin(), pattern.end(), 0);
    // Each pixel lies on the major axis at step i; the minor coordinate is the exact line's value
    // rounded to the nearest pixel, so the line is the same whatever its slope's sign.
    for (long long i = 0; i < steps; ++i) {
        const long long x = x0 + RoundedDivision(dx * i, steps);
        const long long y = y0 + RoundedDivision(dy * i, steps);
        plot(static_cast<int>(x), static_cast<int>(y), PatternOn(pattern, period, i));
    }
}

}  // namespace vcl
