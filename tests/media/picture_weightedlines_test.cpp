// The many-line area average's sum (picture/WeightedLines): the same samples, to the bit, as the
// plain weighted sum rounded once, whichever way it is made (pairs of lines, an odd line left,
// the last samples of a line not a multiple of 16, a weight too large for the pairs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "capture/media/gst/picture/WeightedLines.h"

namespace {

using media::gst::SumWeightedLines;
using media::gst::WeightedLine;

struct SumCase {
    const char* name;
    int count;
    std::vector<std::uint32_t> weights;  // adding up to 65536
    bool white;                          // every sample 255 (the sum's largest) rather than random
};

TEST(WeightedLines, GiveThePlainSumRoundedOnce) {
    const std::vector<SumCase> cases = {
        {"four lines, 2.19 to 1 (640 x 480 into 349 x 219)",
         1280,
         {3000, 29900, 29900, 2736},
         false},
        {"five lines, an odd one left", 349 * 3, {6000, 14000, 14000, 14000, 17536}, false},
        {"a line of fewer than 16", 15, {16384, 16384, 16384, 16384}, false},
        {"16 and one", 17, {16384, 16384, 16384, 16384}, false},
        {"eleven lines (2160 into 200)",
         3840,
         {1000, 6500, 6500, 6500, 6500, 6500, 6500, 6500, 6500, 6500, 6036},
         false},
        {"the largest sum", 1000, {10000, 20000, 20000, 15536}, true},
        {"a weight of a half or more", 640, {32768, 16384, 16384}, false},
        {"one line", 64, {65536}, false},
    };
    std::mt19937 random(7);
    for (const SumCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::uint8_t>> samples(c.weights.size());
        std::vector<WeightedLine> lines;
        for (std::size_t i = 0; i < c.weights.size(); ++i) {
            samples[i].resize(std::size_t(c.count));
            for (std::uint8_t& s : samples[i]) s = c.white ? 255 : std::uint8_t(random());
            lines.push_back({samples[i].data(), c.weights[i]});
        }
        std::vector<std::uint8_t> expected(std::size_t(c.count));
        for (int x = 0; x < c.count; ++x) {
            std::uint64_t sum = 32768;
            for (std::size_t i = 0; i < lines.size(); ++i)
                sum += std::uint64_t(c.weights[i]) * samples[i][std::size_t(x)];
            expected[std::size_t(x)] = std::uint8_t(std::min<std::uint64_t>(sum >> 16, 255));
        }
        std::vector<std::uint8_t> got(std::size_t(c.count) + 1, 0x5a);  // one byte past the line
        std::vector<std::uint32_t> sums(std::size_t(c.count));
        SumWeightedLines(lines, c.count, got.data(), sums.data());
        EXPECT_EQ(got.back(), 0x5a) << "written past the line";
        got.pop_back();
        EXPECT_EQ(got, expected);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
