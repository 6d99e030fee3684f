#include "ComposeBlocks.h"

#include <algorithm>

#include <immintrin.h>

#include "RenderArithmetic.h"

namespace {

using namespace RenderMath;

constexpr double kFull8Cubed = 255.0 * 255.0 * 255.0;  // the photo's whole weight at 8 bits

// ---- The scalar reference: the composer's integer steps, one lane at a time

void AccumulateScalar(SetBlock& set, const PassBlock& pass, int32_t nc) {
    for (int32_t j = 0; j < kBlockPixels; ++j) {
        uint32_t colours[kMaxColourChannels], laid[kMaxColourChannels];
        for (int32_t c = 0; c < nc; ++c) {
            colours[c] = static_cast<uint32_t>(set.colour[c].v[j]);
            laid[c] = static_cast<uint32_t>(pass.colour[c].v[j]);
        }
        uint32_t alpha = static_cast<uint32_t>(set.alpha.v[j]);
        Accumulate(colours, alpha, laid, nc, static_cast<uint32_t>(pass.s.v[j]), static_cast<uint32_t>(pass.m.v[j]));
        for (int32_t c = 0; c < nc; ++c) set.colour[c].v[j] = colours[c];
        set.alpha.v[j] = alpha;
    }
}

// dst := (src wSrc + dst wDst + w/2) / w, as the composer mixes a colour with the photo.
int64_t Mix(int64_t dst, int64_t src, int64_t wSrc, int64_t wDst) {
    const int64_t w = wSrc + wDst;
    if (w <= 0 || wSrc == 0) return dst;
    if (wDst == 0) return src;
    return (src * wSrc + dst * wDst + w / 2) / w;
}

void Merge8Scalar(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    for (int32_t j = 0; j < kBlockPixels; ++j) {
        const int64_t wo = static_cast<int64_t>(set.alpha.v[j]) * kFull8Squared;
        const int64_t wp = std::max<int64_t>(0, int64_t{kFull8} * kFull8 * kFull8 - wo);
        for (int32_t c = 0; c < nc; ++c)
            out[c].v[j] = static_cast<double>(
                Mix(static_cast<int64_t>(set.colour[c].v[j]), static_cast<int64_t>(photo[c].v[j]), wp, wo));
    }
}

void Merge16Scalar(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    for (int32_t j = 0; j < kBlockPixels; ++j) {
        const int64_t wo = int64_t{Widen8Masked(static_cast<uint32_t>(set.alpha.v[j]))} << 30;
        const int64_t wp = std::max<int64_t>(0, int64_t{kFull16} * kFull16 * kFull16 - wo);
        for (int32_t c = 0; c < nc; ++c) {
            const int64_t colour = Widen8Masked(static_cast<uint32_t>(set.colour[c].v[j]));
            out[c].v[j] = static_cast<double>(Mix(colour, static_cast<int64_t>(photo[c].v[j]), wp, wo));
        }
    }
}

// ---- SSE2: two lanes a register

// x rounded toward 0; x is at least 0 and below 2^31.
inline __m128d Truncate(__m128d x) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }

// where mask: a, else b.
inline __m128d Choose(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// Accumulate, two pixels at a time: ws = s m, wd = (65025 - m) a, W = ws + wd; each colour becomes
// (colour ws + set wd + W/2) / W where W > 0 (the formula is also exact at the shortcuts the scalar
// steps take: ws = 0 keeps the set, wd = 0 takes the colour), and the alpha ((W + 32385) 258) >> 24.
void AccumulateSse2(SetBlock& set, const PassBlock& pass, int32_t nc) {
    const __m128d full = _mm_set1_pd(kFull8Squared), one = _mm_set1_pd(1), half = _mm_set1_pd(0.5);
    for (int32_t j = 0; j < kBlockPixels; j += 2) {
        const __m128d m = _mm_load_pd(pass.m.v + j), a = _mm_load_pd(set.alpha.v + j);
        const __m128d ws = _mm_mul_pd(_mm_load_pd(pass.s.v + j), m);
        const __m128d wd = _mm_mul_pd(_mm_sub_pd(full, m), a);
        const __m128d w = _mm_add_pd(ws, wd);
        const __m128d halfW = Truncate(_mm_mul_pd(w, half)), divisor = _mm_max_pd(w, one);
        const __m128d weighed = _mm_cmpgt_pd(w, _mm_setzero_pd());
        for (int32_t c = 0; c < nc; ++c) {
            const __m128d old = _mm_load_pd(set.colour[c].v + j);
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(pass.colour[c].v + j), ws), _mm_mul_pd(old, wd)), halfW);
            _mm_store_pd(set.colour[c].v + j, Choose(weighed, Truncate(_mm_div_pd(sum, divisor)), old));
        }
        const __m128d alpha = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(w, _mm_set1_pd(32385)), _mm_set1_pd(258)), _mm_set1_pd(1.0 / 16777216));
        _mm_store_pd(set.alpha.v + j, Truncate(alpha));
    }
}

// The merge at 8 bits, two pixels at a time: wo = 65025 a, wp = 255^3 - wo (never below 0, a being
// at most 255), W = wo + wp = 255^3; out = (photo wp + colour wo + W/2) / W.
void Merge8Sse2(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    const __m128d whole = _mm_set1_pd(kFull8Cubed), halfWhole = _mm_set1_pd(static_cast<double>(int64_t{255 * 255 * 255} / 2));
    for (int32_t j = 0; j < kBlockPixels; j += 2) {
        const __m128d wo = _mm_mul_pd(_mm_load_pd(set.alpha.v + j), _mm_set1_pd(kFull8Squared));
        const __m128d wp = _mm_max_pd(_mm_sub_pd(whole, wo), _mm_setzero_pd());
        const __m128d w = _mm_add_pd(wo, wp);
        for (int32_t c = 0; c < nc; ++c) {
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(photo[c].v + j), wp),
                                                      _mm_mul_pd(_mm_load_pd(set.colour[c].v + j), wo)),
                                           halfWhole);
            _mm_store_pd(out[c].v + j, Truncate(_mm_div_pd(sum, w)));
        }
    }
}

// The merge at 16 bits, two pixels at a time: colour and alpha widened ((v 32897) >> 8), then
// out = (photo (32768 - a) + colour a + 16384) >> 15, which is the scalar steps'
// (photo wp + colour wo + W/2) / W with wo = a 2^30, wp = 2^45 - wo and W = 2^45 divided by 2^30.
void Merge16Sse2(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    const __m128d widen = _mm_set1_pd(32897.0 / 256), full = _mm_set1_pd(kFull16);
    const __m128d rounding = _mm_set1_pd(16384), scale = _mm_set1_pd(1.0 / 32768);
    for (int32_t j = 0; j < kBlockPixels; j += 2) {
        const __m128d a = Truncate(_mm_mul_pd(_mm_load_pd(set.alpha.v + j), widen));
        const __m128d rest = _mm_sub_pd(full, a);
        for (int32_t c = 0; c < nc; ++c) {
            const __m128d colour = Truncate(_mm_mul_pd(_mm_load_pd(set.colour[c].v + j), widen));
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_load_pd(photo[c].v + j), rest), _mm_mul_pd(colour, a)), rounding);
            _mm_store_pd(out[c].v + j, Truncate(_mm_mul_pd(sum, scale)));
        }
    }
}

// ---- AVX2: the same steps four lanes a register

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256d Truncate4(__m256d x) { return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }

QV_AVX2 void AccumulateAvx2(SetBlock& set, const PassBlock& pass, int32_t nc) {
    const __m256d full = _mm256_set1_pd(kFull8Squared), one = _mm256_set1_pd(1), half = _mm256_set1_pd(0.5);
    for (int32_t j = 0; j < kBlockPixels; j += 4) {
        const __m256d m = _mm256_load_pd(pass.m.v + j), a = _mm256_load_pd(set.alpha.v + j);
        const __m256d ws = _mm256_mul_pd(_mm256_load_pd(pass.s.v + j), m);
        const __m256d wd = _mm256_mul_pd(_mm256_sub_pd(full, m), a);
        const __m256d w = _mm256_add_pd(ws, wd);
        const __m256d halfW = Truncate4(_mm256_mul_pd(w, half)), divisor = _mm256_max_pd(w, one);
        const __m256d weighed = _mm256_cmp_pd(w, _mm256_setzero_pd(), _CMP_GT_OQ);
        for (int32_t c = 0; c < nc; ++c) {
            const __m256d old = _mm256_load_pd(set.colour[c].v + j);
            const __m256d sum = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(pass.colour[c].v + j), ws), _mm256_mul_pd(old, wd)), halfW);
            _mm256_store_pd(set.colour[c].v + j, _mm256_blendv_pd(old, Truncate4(_mm256_div_pd(sum, divisor)), weighed));
        }
        const __m256d alpha = _mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(w, _mm256_set1_pd(32385)), _mm256_set1_pd(258)),
                                            _mm256_set1_pd(1.0 / 16777216));
        _mm256_store_pd(set.alpha.v + j, Truncate4(alpha));
    }
}

QV_AVX2 void Merge8Avx2(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    const __m256d whole = _mm256_set1_pd(kFull8Cubed), halfWhole = _mm256_set1_pd(static_cast<double>(int64_t{255 * 255 * 255} / 2));
    for (int32_t j = 0; j < kBlockPixels; j += 4) {
        const __m256d wo = _mm256_mul_pd(_mm256_load_pd(set.alpha.v + j), _mm256_set1_pd(kFull8Squared));
        const __m256d wp = _mm256_max_pd(_mm256_sub_pd(whole, wo), _mm256_setzero_pd());
        const __m256d w = _mm256_add_pd(wo, wp);
        for (int32_t c = 0; c < nc; ++c) {
            const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(photo[c].v + j), wp),
                                                            _mm256_mul_pd(_mm256_load_pd(set.colour[c].v + j), wo)),
                                              halfWhole);
            _mm256_store_pd(out[c].v + j, Truncate4(_mm256_div_pd(sum, w)));
        }
    }
}

QV_AVX2 void Merge16Avx2(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc) {
    const __m256d widen = _mm256_set1_pd(32897.0 / 256), full = _mm256_set1_pd(kFull16);
    const __m256d rounding = _mm256_set1_pd(16384), scale = _mm256_set1_pd(1.0 / 32768);
    for (int32_t j = 0; j < kBlockPixels; j += 4) {
        const __m256d a = Truncate4(_mm256_mul_pd(_mm256_load_pd(set.alpha.v + j), widen));
        const __m256d rest = _mm256_sub_pd(full, a);
        for (int32_t c = 0; c < nc; ++c) {
            const __m256d colour = Truncate4(_mm256_mul_pd(_mm256_load_pd(set.colour[c].v + j), widen));
            const __m256d sum = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(photo[c].v + j), rest), _mm256_mul_pd(colour, a)), rounding);
            _mm256_store_pd(out[c].v + j, Truncate4(_mm256_mul_pd(sum, scale)));
        }
    }
}

}  // namespace

ComposeBlockKernels ComposeBlockKernelsOf(VectorWidth width) {
    switch (width) {
    case VectorWidth::Avx2:
        return {AccumulateAvx2, Merge8Avx2, Merge16Avx2};
    case VectorWidth::Sse2:
        return {AccumulateSse2, Merge8Sse2, Merge16Sse2};
    case VectorWidth::Scalar:
    default:
        return {AccumulateScalar, Merge8Scalar, Merge16Scalar};
    }
}
