/*
 * Computes the blur's weighted tap sums over a span in a scalar form and in SSE2 and AVX2 forms,
 * and hands out the 8-bit and 16-bit pair for a processor's vector width. Each vector form checks
 * the weights with VectorWeights and, if they fail, passes the whole span to the scalar form.
 * Otherwise it runs whole groups of 8 or 16 outputs and leaves the remainder to the next narrower
 * form: AVX2 to SSE2, SSE2 to scalar. Every form reads all taps of a group before writing that
 * group, so out may lie over the samples read.
 */
#include "ConvolveRows.h"

#include <algorithm>

#include <immintrin.h>

namespace {

// Outputs per scalar chunk: the 32-bit accumulator then takes 2 KB of stack, and a chunk's taps
// are all read before any of its outputs is written.
constexpr int32_t kChunk = 512;

// ---- The scalar reference: chunks of the span through an accumulator on the stack

template <typename T>
void SpanScalar(const T* centre, ptrdiff_t tapStride, const uint32_t* weights, int32_t radius, int32_t count, T* out) {
    uint32_t acc[kChunk];
    for (int32_t start = 0; start < count; start += kChunk) {
        // A count of 1100 runs chunks of 512, 512 and 76; a count of 0 or less runs none.
        const int32_t n = std::min(kChunk, count - start);
        const T* c = centre + start;
        const uint32_t w0 = weights[0];
        for (int32_t i = 0; i < n; ++i) acc[i] = w0 * c[i];
        for (int32_t k = 1; k <= radius; ++k) {
            const T* up = c - k * tapStride;
            const T* down = c + k * tapStride;
            const uint32_t w = weights[k];
            // Symmetric taps share a weight, so their two samples are added before the multiply.
            // With the kernel's weights and 16-bit samples the sum stays at most 65535 x 4096,
            // well within 32 bits.
            for (int32_t i = 0; i < n; ++i) acc[i] += w * (uint32_t{up[i]} + uint32_t{down[i]});
        }
        T* o = out + start;
        // Adding 2048 rounds half up before the 12 fraction bits are dropped: a sum of 6144 gives
        // (6144 + 2048) >> 12 = 2.
        for (int32_t i = 0; i < n; ++i) o[i] = static_cast<T>((acc[i] + 2048) >> 12);
    }
}

// The vector forms take the kernel's own weights: each at most 4096 (a signed 16-bit lane) and
// summing to 4096, so that no sum leaves a signed 32-bit lane.
bool VectorWeights(const uint32_t* weights, int32_t radius) {
    uint32_t sum = weights[0];
    if (weights[0] > 4096) return false;
    for (int32_t k = 1; k <= radius; ++k) {
        if (weights[k] > 4096) return false;
        sum += 2 * weights[k];
    }
    // With radius 1, weights 2048 and 1024 sum to 2048 + 2 x 1024 = 4096 and pass; 2048 and 1000
    // sum to 4048, and the span goes to the scalar form.
    return sum == 4096;
}

// A tap's weight in both halves of every 32-bit lane: a multiply-add of a pair of samples then
// weighs both.
inline __m128i PairWeight(uint32_t w) { return _mm_set1_epi32(static_cast<int32_t>(w | (w << 16))); }

constexpr int16_t kBias = -32768;  // a 16-bit sample less 32768 fits a signed lane

// ---- SSE2: eight outputs a step, as 32-bit sums in two registers

void Span8Sse2(const uint8_t* centre, ptrdiff_t s, const uint32_t* weights, int32_t radius, int32_t count,
               uint8_t* out) {
    if (!VectorWeights(weights, radius)) return SpanScalar(centre, s, weights, radius, count, out);
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(2048);
    const __m128i w0 = _mm_set1_epi32(static_cast<int32_t>(weights[0]));  // the centre paired with 0
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* c = centre + i;
        // Eight bytes widened to 16-bit lanes. Unpacking them again with zero pairs each sample
        // with 0, so the madd with w0 gives sample x W0.
        const __m128i mid = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)), zero);
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(mid, zero), w0);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(mid, zero), w0);
        for (int32_t k = 1; k <= radius; ++k) {
            const __m128i up = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c - k * s)), zero);
            const __m128i down = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + k * s)), zero);
            const __m128i w = PairWeight(weights[k]);
            // Interleaving up and down puts a tap's two samples in one 32-bit lane, so one madd
            // with the paired weight gives W (up + down) for four outputs.
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(up, down), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(up, down), w));
        }
        // The sums are never negative, so the logical shift is exact. A result is at most (255 x
        // 4096 + 2048) >> 12 = 255, so neither pack saturates.
        lo = _mm_srli_epi32(_mm_add_epi32(lo, round), 12);
        hi = _mm_srli_epi32(_mm_add_epi32(hi, round), 12);
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    // The last count mod 8 outputs go to the scalar form at the same offset.
    if (i < count) SpanScalar(centre + i, s, weights, radius, count - i, out + i);
}

void Span16Sse2(const uint16_t* centre, ptrdiff_t s, const uint32_t* weights, int32_t radius, int32_t count,
                uint16_t* out) {
    if (!VectorWeights(weights, radius)) return SpanScalar(centre, s, weights, radius, count, out);
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(kBias);
    const __m128i w0 = _mm_set1_epi32(static_cast<int32_t>(weights[0]));
    // The sum of the biased samples falls short by 32768 x 4096; the rounding half goes with it.
    const __m128i restore = _mm_set1_epi32(32768 * 4096 + 2048);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint16_t* c = centre + i;
        // XOR with 0x8000 maps 0..65535 onto -32768..32767, the same as subtracting 32768.
        const __m128i mid = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), bias);
        // The biased centre pairs with a plain 0, so it adds (v - 32768) W0.
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(mid, zero), w0);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(mid, zero), w0);
        for (int32_t k = 1; k <= radius; ++k) {
            const __m128i up = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c - k * s)), bias);
            const __m128i down = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k * s)), bias);
            const __m128i w = PairWeight(weights[k]);
            lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(up, down), w));
            hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(up, down), w));
        }
        // Back to 0..65535, then less 32768 again to pack with signed saturation (which the
        // values never reach), and the bias flipped back.
        const __m128i half = _mm_set1_epi32(32768);
        // With every sample at 65535, the biased sum is 32767 x 4096. Adding restore gives 65535 x
        // 4096 + 2048; shifted, that is 65535, less half 32767. It packs to 0x7FFF and the XOR
        // turns it back into 65535.
        lo = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(lo, restore), 12), half);
        hi = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(hi, restore), 12), half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(lo, hi), bias));
    }
    if (i < count) SpanScalar(centre + i, s, weights, radius, count - i, out + i);
}

// ---- AVX2: sixteen outputs a step. The unpacks work within each 128-bit half, so one register
// holds outputs 0-3 and 8-11, the other 4-7 and 12-15; the packs put them back in order.

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256i PairWeight256(uint32_t w) { return _mm256_set1_epi32(static_cast<int32_t>(w | (w << 16))); }
// Sixteen samples as 16-bit lanes: 8-bit ones widened, 16-bit ones less 32768.
QV_AVX2 inline __m256i Widen16(const uint8_t* p) {
    // Sixteen bytes, zero-extended in order to sixteen 16-bit lanes.
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
QV_AVX2 inline __m256i Biased16(const uint16_t* p, __m256i bias) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), bias);
}

QV_AVX2 void Span8Avx2(const uint8_t* centre, ptrdiff_t s, const uint32_t* weights, int32_t radius, int32_t count,
                       uint8_t* out) {
    if (!VectorWeights(weights, radius)) return SpanScalar(centre, s, weights, radius, count, out);
    const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi32(2048);
    const __m256i w0 = _mm256_set1_epi32(static_cast<int32_t>(weights[0]));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint8_t* c = centre + i;
        const __m256i mid = Widen16(c);
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(mid, zero), w0);
        __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(mid, zero), w0);
        for (int32_t k = 1; k <= radius; ++k) {
            const __m256i up = Widen16(c - k * s), down = Widen16(c + k * s);
            const __m256i w = PairWeight256(weights[k]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(up, down), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(up, down), w));
        }
        lo = _mm256_srli_epi32(_mm256_add_epi32(lo, round), 12);
        hi = _mm256_srli_epi32(_mm256_add_epi32(hi, round), 12);
        const __m256i words = _mm256_packs_epi32(lo, hi);              // 0-7 | 8-15
        const __m256i bytes = _mm256_packus_epi16(words, words);       // 0-7 0-7 | 8-15 8-15
        // 0x08 picks 64-bit parts 0 and 2, which brings bytes 8-15 from the upper half next to
        // bytes 0-7 in the low 128 bits.
        const __m256i ordered = _mm256_permute4x64_epi64(bytes, 0x08);  // 0-7 8-15 | ..
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(ordered));
    }
    // A tail of under 16 goes to the SSE2 form, which checks the weights again. It may run one
    // group of eight before its own scalar tail.
    if (i < count) Span8Sse2(centre + i, s, weights, radius, count - i, out + i);
}

QV_AVX2 void Span16Avx2(const uint16_t* centre, ptrdiff_t s, const uint32_t* weights, int32_t radius, int32_t count,
                        uint16_t* out) {
    if (!VectorWeights(weights, radius)) return SpanScalar(centre, s, weights, radius, count, out);
    const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(kBias);
    const __m256i w0 = _mm256_set1_epi32(static_cast<int32_t>(weights[0]));
    const __m256i restore = _mm256_set1_epi32(32768 * 4096 + 2048);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const uint16_t* c = centre + i;
        const __m256i mid = Biased16(c, bias);
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(mid, zero), w0);
        __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(mid, zero), w0);
        for (int32_t k = 1; k <= radius; ++k) {
            const __m256i up = Biased16(c - k * s, bias), down = Biased16(c + k * s, bias);
            const __m256i w = PairWeight256(weights[k]);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(up, down), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(up, down), w));
        }
        lo = _mm256_srli_epi32(_mm256_add_epi32(lo, restore), 12);
        hi = _mm256_srli_epi32(_mm256_add_epi32(hi, restore), 12);
        // The unsigned-saturating pack takes the restored 0..65535 sums with no bias XOR. Within
        // each half it yields 0-7 | 8-15, which is already in order, so no permute is needed.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi32(lo, hi));
    }
    if (i < count) Span16Sse2(centre + i, s, weights, radius, count - i, out + i);
}

}  // namespace

ConvolveSpanKernels ConvolveSpanKernelsOf(VectorWidth width) {
    switch (width) {
    case VectorWidth::Avx2: return {Span8Avx2, Span16Avx2};
    case VectorWidth::Sse2: return {Span8Sse2, Span16Sse2};
    case VectorWidth::Scalar:
    // Any width not listed, as well as Scalar, gets the scalar forms.
    default: return {SpanScalar<uint8_t>, SpanScalar<uint16_t>};
    }
}
