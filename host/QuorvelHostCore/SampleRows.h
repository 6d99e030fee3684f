// Rows of samples between the document and the interleaved buffers of advanceState.
//
// The document keeps a pixel's planes side by side, `stride` samples a pixel, as a request's
// buffer keeps its planes lo..hi, `count` samples a pixel. A request for every plane the document
// has is then a copy of each row (in 16 bits clamped to the full value on its way back), which is
// what a filter's pass over the image asks for; a request for some of the planes picks them out of
// each pixel, a sample at a time. A real host's tile delivery is its own cost; ours should not
// hide the plug-in's in a benchmark.
#pragma once

#include <cstdint>

namespace qvhost {

// Sample p of pixel x is sample x * count + p of the buffer (count 1..stride), one byte at 8 bits,
// two (in the machine's order, at any alignment) at 16; `pixels` points at the first pixel's
// sample of plane lo in the document's row.

// out = the pixels' samples lo..lo + count - 1, for x < width.
void TakeSamples8(const uint8_t* pixels, int stride, int count, int32_t width, uint8_t* out);
void TakeSamples16(const uint16_t* pixels, int stride, int count, int32_t width, uint8_t* out);
// The pixels' samples lo..lo + count - 1 = min(sample, full), for x < width; their other samples
// stay. (An 8-bit sample is never above 255, the 8-bit full value.)
void PutSamples8(const uint8_t* in, int count, int32_t width, int stride, uint8_t* pixels);
void PutSamples16(const uint8_t* in, int count, int32_t width, uint16_t full, int stride, uint16_t* pixels);

}  // namespace qvhost
