// The composer's full steps over a block of pixels at once, in vectors: the arithmetic of laying a
// pass over the set of layers above the photo (Accumulate) and of merging that set with the photo,
// for tiles whose pixels are the colour samples alone (no transparency, no layer masks, no host
// selection). The per-pixel steps that look things up (blend tables, textures, a three-part
// frame's planes, the bevel light) stay with the composer, which fills the blocks.
//
// A block holds each quantity lane by lane (one array a quantity, pixel j at index j) as doubles:
// every value the steps hold is an integer below 2^34 there, so products and sums are exact, and a
// quotient rounded down is the integer quotient (the true quotient is at least 1/divisor below the
// next integer, far more than a double's rounding error at these sizes). The kernels therefore give
// the scalar steps' integers exactly, on every processor.
#pragma once

#include <cstdint>

#include "ProcessorFeatures.h"
#include "TileComposer.h"

inline constexpr int32_t kBlockPixels = 8;

struct alignas(32) Lanes {
    double v[kBlockPixels];
};

// The set of layers above the photo: colours and alpha, 8-bit.
struct SetBlock {
    Lanes colour[kMaxColourChannels];
    Lanes alpha;
};

// What one pass brings to each pixel: its blended (and lit) 8-bit colour, the colour's alpha s and
// the pass's weight m (0..65025; 0 where it adds nothing).
struct PassBlock {
    Lanes colour[kMaxColourChannels];
    Lanes s;
    Lanes m;
};

struct ComposeBlockKernels {
    // set := the set with the pass laid over it, pixel by pixel, as RenderMath::Accumulate does.
    void (*accumulate)(SetBlock& set, const PassBlock& pass, int32_t nc);
    // out := the set merged over the opaque photo, as the composer's photo merge does for a pixel
    // without transparency or masks: (photo (255^3 - w) + set w + 255^3 / 2) / 255^3 with
    // w = 65025 x the set's alpha, at 8 bits; the set widened and (photo (32768 - a) + set a +
    // 16384) >> 15 with a the widened alpha, at 16 bits (photo: the input samples).
    void (*merge8)(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc);
    void (*merge16)(const SetBlock& set, const Lanes* photo, Lanes* out, int32_t nc);
};

// The kernels of one form: the scalar one is the composer's own arithmetic lane by lane.
ComposeBlockKernels ComposeBlockKernelsOf(VectorWidth width);
