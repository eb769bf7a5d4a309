#include "capture/media/gst/picture/WeightedLines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace media::gst {
namespace {

constexpr std::uint32_t kHalf = 32768;  // rounds the sum to nearest when it is cut to 8 bits

// Samples from `from` to count, one line at a time into sums.
void SumPlain(std::span<const WeightedLine> lines, int from, int count, std::uint8_t* to,
              std::uint32_t* sums) {
    std::fill(sums + from, sums + count, kHalf);
    for (const WeightedLine& line : lines)
        for (int x = from; x < count; ++x) sums[x] += line.weight * line.samples[x];
    for (int x = from; x < count; ++x) to[x] = std::uint8_t(std::min(sums[x] >> 16, 255u));
}

#if defined(__SSE2__)
// 16 samples from x on: each pair of lines as 16-bit (sample, sample) pairs, multiplied by the
// pair's (weight, weight) and added in 32 bits (pmaddwd); a last odd line is paired with zeros.
// The sums, at most 255 * 65536 + 32768, are cut to 8 bits with saturation (min 255, as the
// plain sum).
void Sum16(std::span<const WeightedLine> lines, int x, std::uint8_t* to) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum0 = _mm_set1_epi32(int(kHalf)), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[i].samples + x));
        __m128i b = zero;
        std::uint32_t weightB = 0;
        if (i + 1 < lines.size()) {
            b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[i + 1].samples + x));
            weightB = lines[i + 1].weight;
        }
        const __m128i weights = _mm_set1_epi32(int(lines[i].weight | (weightB << 16)));
        const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weights));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weights));
        sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weights));
        sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weights));
    }
    const __m128i first = _mm_packs_epi32(_mm_srli_epi32(sum0, 16), _mm_srli_epi32(sum1, 16));
    const __m128i second = _mm_packs_epi32(_mm_srli_epi32(sum2, 16), _mm_srli_epi32(sum3, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(first, second));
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
        int x = 0;
        for (; x + 16 <= count; x += 16) Sum16(lines, x, to);
        SumPlain(lines, x, count, to, sums);  // the last samples, fewer than 16
        return;
    }
#endif
    SumPlain(lines, 0, count, to, sums);
}

}  // namespace media::gst
