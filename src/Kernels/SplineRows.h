// The B-spline sampler's sums over whole rows, for a magnified frame whose placement keeps the
// image's rows and columns. A sample is a vertical sum of four horizontal sums:
//   h = row[a0] w0 + row[a1] w1 + row[a2] w2 + row[a3] w3   (once per image row and output sample)
//   v = h0 u0 + h1 u1 + h2 u2 + h3 u3                        (once per output sample)
// each in doubles added left to right and rounded to a byte as uint8_t(int32_t(sum + 0.5)); the
// weights are the kernel's, never negative, so every sum lies in 0 .. 255.5.
//
// The vector forms make the same products and the same additions in the same order, lane by lane
// (never a fused multiply-add, which rounds once where the scalar form rounds twice), so every form
// gives the scalar form's bytes on every processor.
#pragma once

#include <cstdint>

#include "ProcessorFeatures.h"

// Where the four taps of each output sample lie in an image row (byte offsets) and their weights:
// at[k][j] and weight[k][j] for tap k of output sample j.
struct SplineRowTaps {
    const int32_t* at[4] = {};
    const double* weight[4] = {};
};

// out[j] = the horizontal sum h of output sample j over one image row, j = 0 .. count-1.
using SplineHorizontalKernel = void (*)(const uint8_t* row, const SplineRowTaps& taps, int64_t count, uint8_t* out);
// out[j] = (or |=, for the kernel that ORs) the vertical sum v of the horizontal sums sums[k][j]
// with the weights u[k], j = 0 .. count-1.
using SplineVerticalKernel = void (*)(const uint8_t* const sums[4], const double u[4], int64_t count, uint8_t* out);

struct SplineRowKernels {
    SplineHorizontalKernel horizontal;
    SplineVerticalKernel vertical;    // stores its samples
    SplineVerticalKernel verticalOr;  // ORs them into what out holds
};

// The kernels of one form; the tests hold each against the scalar one.
SplineRowKernels SplineRowKernelsOf(VectorWidth width);
