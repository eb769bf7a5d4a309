#include "capture/media/gst/picture/WeightedLines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace media::gst {
namespace {

constexpr std::uint32_t kHalf = 32768;  // rounds the sum to nearest when it is cut to 8 bits

// One line at a time into sums.
void SumPlain(std::span<const WeightedLine> lines, int count, std::uint8_t* to,
              std::uint32_t* sums) {
    std::fill(sums, sums + count, kHalf);
    for (const WeightedLine& line : lines)
        for (int x = 0; x < count; ++x) sums[x] += line.weight * line.samples[x];
    for (int x = 0; x < count; ++x) to[x] = std::uint8_t(std::min(sums[x] >> 16, 255u));
}

#if defined(__SSE2__)
// The lines two at a time, each pair in one pass along the whole line (a pass that reads four
// lines at once, 16 samples of each in turn, waits on memory twice as long when the frame is not
// in the cache): 16-bit (sample, sample) pairs multiplied by the pair's (weight, weight) and added
// in 32 bits (pmaddwd), into sums, and with the last pair cut to 8 bits with saturation (the sums,
// at most 255 * 65536 + 32768, go to min 255 as the plain sum). A last odd line is paired with
// zeros.
void SumPairs(std::span<const WeightedLine> lines, int count, std::uint8_t* to,
              std::uint32_t* sums) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(int(kHalf));
    const int wide = count / 16 * 16;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const std::uint8_t* a = lines[i].samples;
        const bool pair = i + 1 < lines.size();
        const std::uint8_t* b = pair ? lines[i + 1].samples : nullptr;
        const std::uint32_t weightA = lines[i].weight, weightB = pair ? lines[i + 1].weight : 0;
        const bool first = i == 0, last = i + 2 >= lines.size();
        const __m128i weights = _mm_set1_epi32(int(weightA | (weightB << 16)));
        for (int x = 0; x < wide; x += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            const __m128i vb =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)) : zero;
            const __m128i low = _mm_unpacklo_epi8(va, vb), high = _mm_unpackhi_epi8(va, vb);
            __m128i sum[4] = {_mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weights),
                              _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weights),
                              _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weights),
                              _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weights)};
            auto* held = reinterpret_cast<__m128i*>(sums + x);
            for (int k = 0; k < 4; ++k)
                sum[k] = _mm_add_epi32(sum[k], first ? half : _mm_loadu_si128(held + k));
            if (last) {
                const __m128i lower =
                    _mm_packs_epi32(_mm_srli_epi32(sum[0], 16), _mm_srli_epi32(sum[1], 16));
                const __m128i upper =
                    _mm_packs_epi32(_mm_srli_epi32(sum[2], 16), _mm_srli_epi32(sum[3], 16));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                                 _mm_packus_epi16(lower, upper));
            } else {
                for (int k = 0; k < 4; ++k) _mm_storeu_si128(held + k, sum[k]);
            }
        }
        for (int x = wide; x < count; ++x) {  // the last samples, fewer than 16
            std::uint32_t sum = (first ? kHalf : sums[x]) + weightA * a[x];
            if (pair) sum += weightB * b[x];
            if (last)
                to[x] = std::uint8_t(std::min(sum >> 16, 255u));
            else
                sums[x] = sum;
        }
    }
}
#endif

}  // namespace

void SumWeightedLines(std::span<const WeightedLine> lines, int count, std::uint8_t* to,
                      std::uint32_t* sums) {
#if defined(__SSE2__)
    // pmaddwd's factors are signed 16-bit.
    const bool paired = std::all_of(lines.begin(), lines.end(),
                                    [](const WeightedLine& line) { return line.weight < kHalf; });
    if (paired) {
        SumPairs(lines, count, to, sums);
        return;
    }
#endif
    SumPlain(lines, count, to, sums);
}

}  // namespace media::gst
