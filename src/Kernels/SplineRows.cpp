#include "SplineRows.h"

#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace {

// ---- The scalar reference

// A sum of the kernel's weights and samples, as a byte: never negative, so the cast truncates
// toward 0 and + 0.5 rounds half up.
inline uint8_t RoundedSum(double sum) { return static_cast<uint8_t>(static_cast<int32_t>(sum + 0.5)); }

inline uint8_t HorizontalSum(const uint8_t* row, const SplineRowTaps& t, int64_t j) {
    return RoundedSum(row[t.at[0][j]] * t.weight[0][j] + row[t.at[1][j]] * t.weight[1][j] +
                      row[t.at[2][j]] * t.weight[2][j] + row[t.at[3][j]] * t.weight[3][j]);
}

inline uint8_t VerticalSum(const uint8_t* const h[4], const double u[4], int64_t j) {
    return RoundedSum(h[0][j] * u[0] + h[1][j] * u[1] + h[2][j] * u[2] + h[3][j] * u[3]);
}

void HorizontalScalar(const uint8_t* row, const SplineRowTaps& taps, int64_t count, uint8_t* out) {
    for (int64_t j = 0; j < count; ++j) out[j] = HorizontalSum(row, taps, j);
}

void VerticalScalar(const uint8_t* const sums[4], const double u[4], int64_t count, uint8_t* out) {
    for (int64_t j = 0; j < count; ++j) out[j] = VerticalSum(sums, u, j);
}

void VerticalOrScalar(const uint8_t* const sums[4], const double u[4], int64_t count, uint8_t* out) {
    for (int64_t j = 0; j < count; ++j) out[j] |= VerticalSum(sums, u, j);
}

// ---- SSE2: four samples a step, as two pairs of doubles

// Four bytes from p as four 32-bit lanes.
inline __m128i FourBytes(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
}

// Four 32-bit lanes (each 0..255) stored as four bytes, stored or ORed into out.
template <bool kOr>
inline void StoreFourBytes(__m128i v, uint8_t* out) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
    int32_t word = _mm_cvtsi128_si32(bytes);
    if constexpr (kOr) {
        int32_t old;
        std::memcpy(&old, out, 4);
        word |= old;
    }
    std::memcpy(out, &word, 4);
}

// sum(x[k] * w[k]) for k = 0..3, added left to right, then + 0.5 and truncated to 32 bits, on
// two lanes.
inline __m128i RoundedSums(const __m128d x[4], const __m128d w[4]) {
    __m128d s = _mm_mul_pd(x[0], w[0]);
    s = _mm_add_pd(s, _mm_mul_pd(x[1], w[1]));
    s = _mm_add_pd(s, _mm_mul_pd(x[2], w[2]));
    s = _mm_add_pd(s, _mm_mul_pd(x[3], w[3]));
    return _mm_cvttpd_epi32(_mm_add_pd(s, _mm_set1_pd(0.5)));
}

// Lanes 0, 1 of the first pair and 0, 1 of the second as four 32-bit lanes.
inline __m128i JoinPairs(__m128i low, __m128i high) { return _mm_unpacklo_epi64(low, high); }

// The horizontal sums: each sample's four taps read one by one (they are scattered over the row),
// the products and sums two samples to a register.
void HorizontalSse2(const uint8_t* row, const SplineRowTaps& t, int64_t count, uint8_t* out) {
    int64_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128d lo[4], hi[4], wlo[4], whi[4];
        for (int k = 0; k < 4; ++k) {
            const int32_t* at = t.at[k] + j;
            lo[k] = _mm_set_pd(row[at[1]], row[at[0]]);
            hi[k] = _mm_set_pd(row[at[3]], row[at[2]]);
            wlo[k] = _mm_loadu_pd(t.weight[k] + j);
            whi[k] = _mm_loadu_pd(t.weight[k] + j + 2);
        }
        StoreFourBytes<false>(JoinPairs(RoundedSums(lo, wlo), RoundedSums(hi, whi)), out + j);
    }
    for (; j < count; ++j) out[j] = HorizontalSum(row, t, j);
}

// Where a sample's four sums are one value v, the sample is v itself when the weights lie in 0..1
// and add up to one: each product is at most 255 and every rounding of the products and their
// sums is below 2^-44, so with the weights' own sum off by less than 1e-9 the total strays from v
// by less than 1e-6, and + 0.5 then truncates to v. The kernel's weights always qualify; the
// vertical kernels pass such runs through (a frame's plain inside and outside, and fills, make
// most of a magnified frame) and work out the rest.
bool WeightsKeepUniformSums(const double u[4]) {
    for (int k = 0; k < 4; ++k)
        if (!(u[k] >= 0 && u[k] <= 1)) return false;
    return std::fabs(u[0] + u[1] + u[2] + u[3] - 1.0) < 1e-9;
}

// The sixteen samples from j, when the four rows of sums hold one value at each: stored, or ORed
// into out. False (nothing written) otherwise.
template <bool kOr>
inline bool UniformSixteen(const uint8_t* const sums[4], int64_t j, uint8_t* out) {
    const auto load = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums[k] + j)); };
    const __m128i h0 = load(0);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(h0, load(1)), _mm_and_si128(_mm_cmpeq_epi8(h0, load(2)), _mm_cmpeq_epi8(h0, load(3))));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
    __m128i* to = reinterpret_cast<__m128i*>(out + j);
    _mm_storeu_si128(to, kOr ? _mm_or_si128(h0, _mm_loadu_si128(to)) : h0);
    return true;
}

// The vertical sums: four samples of each of the four rows of sums, the weights the same for all.
template <bool kOr>
inline void VerticalFourSse2(const uint8_t* const sums[4], const __m128d w[4], int64_t j, uint8_t* out) {
    __m128d lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i h = FourBytes(sums[k] + j);
        lo[k] = _mm_cvtepi32_pd(h);
        hi[k] = _mm_cvtepi32_pd(_mm_srli_si128(h, 8));
    }
    StoreFourBytes<kOr>(JoinPairs(RoundedSums(lo, w), RoundedSums(hi, w)), out + j);
}

template <bool kOr>
void VerticalSse2(const uint8_t* const sums[4], const double u[4], int64_t count, uint8_t* out) {
    const __m128d w[4] = {_mm_set1_pd(u[0]), _mm_set1_pd(u[1]), _mm_set1_pd(u[2]), _mm_set1_pd(u[3])};
    int64_t j = 0;
    if (WeightsKeepUniformSums(u))
        for (; j + 16 <= count; j += 16)
            if (!UniformSixteen<kOr>(sums, j, out))
                for (int64_t i = j; i < j + 16; i += 4) VerticalFourSse2<kOr>(sums, w, i, out);
    for (; j + 4 <= count; j += 4) VerticalFourSse2<kOr>(sums, w, j, out);
    for (; j < count; ++j) {
        if constexpr (kOr) out[j] |= VerticalSum(sums, u, j);
        else out[j] = VerticalSum(sums, u, j);
    }
}

// ---- AVX2: the same sums four doubles to a register

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m128i RoundedSums4(const __m256d x[4], const __m256d w[4]) {
    __m256d s = _mm256_mul_pd(x[0], w[0]);
    s = _mm256_add_pd(s, _mm256_mul_pd(x[1], w[1]));
    s = _mm256_add_pd(s, _mm256_mul_pd(x[2], w[2]));
    s = _mm256_add_pd(s, _mm256_mul_pd(x[3], w[3]));
    return _mm256_cvttpd_epi32(_mm256_add_pd(s, _mm256_set1_pd(0.5)));
}

QV_AVX2 void HorizontalAvx2(const uint8_t* row, const SplineRowTaps& t, int64_t count, uint8_t* out) {
    int64_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m256d x[4], w[4];
        for (int k = 0; k < 4; ++k) {
            const int32_t* at = t.at[k] + j;
            x[k] = _mm256_cvtepi32_pd(_mm_setr_epi32(row[at[0]], row[at[1]], row[at[2]], row[at[3]]));
            w[k] = _mm256_loadu_pd(t.weight[k] + j);
        }
        StoreFourBytes<false>(RoundedSums4(x, w), out + j);
    }
    for (; j < count; ++j) out[j] = HorizontalSum(row, t, j);
}

// Eight samples a step: each row's eight bytes widened to two registers of four doubles.
template <bool kOr>
QV_AVX2 inline void VerticalEightAvx2(const uint8_t* const sums[4], const __m256d w[4], int64_t j, uint8_t* out) {
    __m256d lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        const __m256i h = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums[k] + j)));
        lo[k] = _mm256_cvtepi32_pd(_mm256_castsi256_si128(h));
        hi[k] = _mm256_cvtepi32_pd(_mm256_extracti128_si256(h, 1));
    }
    StoreFourBytes<kOr>(RoundedSums4(lo, w), out + j);
    StoreFourBytes<kOr>(RoundedSums4(hi, w), out + j + 4);
}

// The 32 samples from j passed through where the four rows of sums hold one value at each (see
// WeightsKeepUniformSums); false, nothing written, otherwise.
template <bool kOr>
QV_AVX2 inline bool UniformThirtyTwo(const uint8_t* const sums[4], int64_t j, uint8_t* out) {
    const auto load = [&](int k) QV_AVX2 { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums[k] + j)); };
    const __m256i h0 = load(0);
    const __m256i same =
        _mm256_and_si256(_mm256_cmpeq_epi8(h0, load(1)), _mm256_and_si256(_mm256_cmpeq_epi8(h0, load(2)), _mm256_cmpeq_epi8(h0, load(3))));
    if (_mm256_movemask_epi8(same) != -1) return false;
    __m256i* to = reinterpret_cast<__m256i*>(out + j);
    _mm256_storeu_si256(to, kOr ? _mm256_or_si256(h0, _mm256_loadu_si256(to)) : h0);
    return true;
}

template <bool kOr>
QV_AVX2 void VerticalAvx2(const uint8_t* const sums[4], const double u[4], int64_t count, uint8_t* out) {
    const __m256d w[4] = {_mm256_set1_pd(u[0]), _mm256_set1_pd(u[1]), _mm256_set1_pd(u[2]), _mm256_set1_pd(u[3])};
    int64_t j = 0;
    if (WeightsKeepUniformSums(u))
        for (; j + 32 <= count; j += 32)
            if (!UniformThirtyTwo<kOr>(sums, j, out))
                for (int64_t i = j; i < j + 32; i += 8) VerticalEightAvx2<kOr>(sums, w, i, out);
    for (; j + 8 <= count; j += 8) VerticalEightAvx2<kOr>(sums, w, j, out);
    for (; j < count; ++j) {
        if constexpr (kOr) out[j] |= VerticalSum(sums, u, j);
        else out[j] = VerticalSum(sums, u, j);
    }
}

}  // namespace

SplineRowKernels SplineRowKernelsOf(VectorWidth width) {
    switch (width) {
    case VectorWidth::Avx2:
        return {HorizontalAvx2, VerticalAvx2<false>, VerticalAvx2<true>};
    case VectorWidth::Sse2:
        return {HorizontalSse2, VerticalSse2<false>, VerticalSse2<true>};
    case VectorWidth::Scalar:
    default:
        return {HorizontalScalar, VerticalScalar, VerticalOrScalar};
    }
}
