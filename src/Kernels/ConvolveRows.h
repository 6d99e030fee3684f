// The Gauss blur's weighted sums over a span of samples, the blur's hot loop:
//   out[i] = (W0 c[i] + W1 (c[i - s] + c[i + s]) + .. + Wr (c[i - r s] + c[i + r s]) + 2048) >> 12
// for 8-bit and 16-bit samples (16-bit ones run 0..65535 here), with the kernel's integer weights
// (each at most 4096, W0 + 2 (W1 + .. + Wr) = 4096).
//
// Every form computes the same integer sums, so every form gives the scalar form's samples on every
// processor. The vector forms multiply 16-bit pairs (a tap's two samples, or a 16-bit sample less
// 32768 so that it fits a signed lane, the bias added back once at the end); given weights outside
// the kernel's bounds they leave the span to the scalar form.
//
// The blur runs in place: out may overlap the samples read, provided no output reads the place of
// an output before it (the vertical pass writes each row over the topmost row its taps read, in
// the same column; the horizontal one writes each row packed towards the start of the buffer). A
// form reads all the taps of a group of outputs before it writes the group.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ProcessorFeatures.h"

template <typename T>
using ConvolveSpanKernel = void (*)(const T* centre, ptrdiff_t tapStride, const uint32_t* weights, int32_t radius,
                                    int32_t count, T* out);

struct ConvolveSpanKernels {
    ConvolveSpanKernel<uint8_t> span8;
    ConvolveSpanKernel<uint16_t> span16;
};

// The kernels of one form; the tests hold each against the scalar one.
ConvolveSpanKernels ConvolveSpanKernelsOf(VectorWidth width);
