// The weighted sum of several lines of 8-bit samples, rounded once: an output line's area average
// from the many source lines under it (a vertical reduction of 3 or more).
#pragma once

#include <cstdint>
#include <span>

namespace media::gst {

struct WeightedLine {
    const std::uint8_t* samples = nullptr;
    std::uint32_t weight = 0;  // in 65536ths; the weights of one sum add up to 65536
};

// to[x] = min((32768 + the sum of weight * samples[x]) >> 16, 255), for x below count; sums (count
// of room) holds the sums between passes. Lines whose weights are all below 32768 (every line of
// a reduction above 2) go a pair at a time through SSE2's multiply-add of 16-bit pairs; any other
// sum one line at a time in 32-bit lanes.
void SumWeightedLines(std::span<const WeightedLine> lines, int count, std::uint8_t* to,
                      std::uint32_t* sums);

}  // namespace media::gst
