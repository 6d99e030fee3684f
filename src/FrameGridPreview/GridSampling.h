// The grid's photo sample: nearest-neighbour stepping in 16.16 fixed point from the host's image
// (already reduced by the preview's integer scale) down to the size of one thumbnail. The host may
// hand the image over in several tiles: each tile fills the sample pixels whose source lies in it,
// placed by the tile's position in the source rectangle.
#pragma once

#include <cstdint>

#include "PluginInterface.h"

// The stepping over one direction: count samples over extent source pixels.
struct SampleStepping {
    uint32_t step = 0;   // 16.16
    uint32_t first = 0;  // the integer part of half a step, 16.16
};
SampleStepping SteppingOver(int32_t extent, int32_t count);

// A 16-bit host sample (0..32768) as a byte: 32768 gives 255.
inline uint8_t NarrowHostSample(uint16_t v) {
    const uint32_t narrowed = (uint32_t{v} * 65535u) >> 23;
    return static_cast<uint8_t>(narrowed > 255 ? 255 : narrowed);
}

// Pixels the host delivered over rect (source coordinates): rows of rowBytes, pixelStride bytes
// from one pixel to the next, bytesPerSample 1 or 2.
struct SourceTile {
    const char* address = nullptr;
    Rect16 rect{};
    int32_t rowBytes = 0;
    int32_t pixelStride = 0;
    int32_t bytesPerSample = 1;
};

// The sample being filled: height x width pixels of planes bytes, rows of rowBytes, standing for
// the source rectangle.
struct SampleTarget {
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0, planes = 0;
    int64_t rowBytes = 0;
    Rect16 source{};
};

// Copies the first target.planes samples of each source pixel that a sample pixel maps onto and
// that lies in the tile. Nothing for a tile without pixels or outside the source rectangle.
void SampleTileInto(const SourceTile& tile, const SampleTarget& target);

// Sets the sample pixels whose source lies in rect to value (a mask the host left out: selected).
void FillSampleOver(const Rect16& rect, uint8_t value, const SampleTarget& target);
