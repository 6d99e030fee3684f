/*
 * Copies rows of samples between the document's pixels (`stride` samples apart) and a packed
 * buffer (`count` samples a pixel), in both directions. When `count` equals `stride`, both sides
 * are contiguous, so a whole row moves in one block. Otherwise each pixel's `count` samples are
 * copied one pixel at a time. Writing 16-bit samples back clamps each one to `full`, eight at a
 * time with SSE2 where the row allows.
 */
#include "SampleRows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace qvhost {
namespace {

using Vec = __m128i;

// min(v, full) for 16-bit lanes taken as unsigned (SSE2 has no unsigned minimum).
Vec AtMost(Vec v, Vec full) { return _mm_sub_epi16(v, _mm_subs_epu16(v, full)); }

// A negative width counts as zero samples, so a row of width -3 copies nothing; the product is
// taken in size_t.
size_t Samples(int32_t width, int count) { return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(count); }

}  // namespace

void TakeSamples8(const uint8_t* pixels, int stride, int count, int32_t width, uint8_t* out) {
    // Equal counts mean no gaps between pixels on either side, so the row is one block of width ×
    // count bytes.
    if (count == stride) {
        std::memcpy(out, pixels, Samples(width, count));
        return;
    }
    // Each pixel advances the document pointer by `stride` and the buffer by `count`; only the
    // first `count` samples of each pixel are read.
    for (int32_t x = 0; x < width; ++x, pixels += stride, out += count) std::memcpy(out, pixels, static_cast<size_t>(count));
}

void TakeSamples16(const uint16_t* pixels, int stride, int count, int32_t width, uint8_t* out) {
    if (count == stride) {
        // Two bytes a sample: width 10 with 3 samples each copies 60 bytes.
        std::memcpy(out, pixels, Samples(width, count) * 2);
        return;
    }
    for (int32_t x = 0; x < width; ++x, pixels += stride, out += 2 * count)
        std::memcpy(out, pixels, static_cast<size_t>(count) * 2);
}

void PutSamples8(const uint8_t* in, int count, int32_t width, int stride, uint8_t* pixels) {
    if (count == stride) {
        std::memcpy(pixels, in, Samples(width, count));
        return;
    }
    for (int32_t x = 0; x < width; ++x, pixels += stride, in += count) std::memcpy(pixels, in, static_cast<size_t>(count));
}

void PutSamples16(const uint8_t* in, int count, int32_t width, uint16_t full, int stride, uint16_t* pixels) {
    if (count == stride) {
        // The whole row at once, 8 samples at a time: the buffer's bytes may lie at any alignment.
        const size_t samples = Samples(width, count);
        // `full` is passed as its bit pattern. AtMost reads lanes as unsigned, so a full value
        // above 32767 still clamps correctly: v 40000 with full 32768 gives 40000 − 7232 = 32768.
        const Vec top = _mm_set1_epi16(static_cast<int16_t>(full));
        size_t i = 0;
        // A row of 21 samples stores 16 with the vector loop and leaves 5 for the scalar tail
        // below.
        for (; i + 8 <= samples; i += 8)
            _mm_storeu_si128(reinterpret_cast<Vec*>(pixels + i),
                             AtMost(_mm_loadu_si128(reinterpret_cast<const Vec*>(in + 2 * i)), top));
        for (; i < samples; ++i) {
            uint16_t v;
            // The buffer's bytes may be unaligned, so each sample is read through memcpy.
            std::memcpy(&v, in + 2 * i, 2);
            pixels[i] = std::min(v, full);
        }
        return;
    }
    // Only samples lo..lo + count − 1 of each pixel are written; the rest of the pixel's `stride`
    // samples keep their values.
    for (int32_t x = 0; x < width; ++x, pixels += stride)
        for (int p = 0; p < count; ++p, in += 2) {
            uint16_t v;
            std::memcpy(&v, in, 2);
            pixels[p] = std::min(v, full);
        }
}

}  // namespace qvhost
