// Rows of samples between the document's planes and the interleaved buffers of advanceState.
//
// The document keeps every plane as 16-bit numbers; a delivery interleaves a row of planes lo..hi
// at the image's depth, and the write-back takes such a row apart again. These are the host's
// inner loops over every pixel of a run: they go 16 bytes at a time (SSE2, always there on
// x86-64) for one to four planes, which is every mode the host has but CMYK with transparency,
// and a sample at a time for the rest of a row and for five planes. A real host's tile delivery
// is its own cost; ours should not hide the plug-in's in a benchmark.
#pragma once

#include <cstdint>

namespace qvhost {

// Sample x of plane p of the row is sample x * count + p of the interleaved buffer, one byte at 8
// bits, two (in the machine's order, at any alignment) at 16. count is 1..5.

// out = planes[0..count) for x < width. 8-bit: the planes hold 0..255.
void InterleaveRow8(const uint16_t* const* planes, int count, int32_t width, uint8_t* out);
void InterleaveRow16(const uint16_t* const* planes, int count, int32_t width, uint8_t* out);
// planes[p][x] = min(sample, full) for x < width. (An 8-bit sample is never above 255, the 8-bit
// full value.)
void DeinterleaveRow8(const uint8_t* in, int count, int32_t width, uint16_t* const* planes);
void DeinterleaveRow16(const uint8_t* in, int count, int32_t width, uint16_t full, uint16_t* const* planes);

}  // namespace qvhost
