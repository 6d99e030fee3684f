// The arithmetic of a grid thumbnail: a frame's stored previews laid over the grid's photo sample,
// pixel by pixel. The steps (overlay and coverage, blend, mix-back, store) are plain functions of
// one pixel, apart from the loop that walks a cell (ComposeThumbnail), so that each can be checked
// by itself. Everything is 8 bits a sample: the sample and the previews are.
#pragma once

#include <cstdint>

// The most samples a sample pixel carries: CMYK, transparency and a layer mask, with room.
inline constexpr int32_t kGridMaxPlanes = 8;
inline constexpr int32_t kGridMaxColours = 4;

// What the frame puts over one pixel: its colour and how much of the pixel it covers.
struct GridOverlay {
    uint8_t colour[kGridMaxColours] = {};
    uint8_t coverage = 0;  // k
};

// A single preview: the frame's coverage in the background colour.
GridOverlay OverlayOfSinglePreview(const uint8_t* background, int32_t colours, uint8_t coverage);
// Three previews: m is the frame's own coverage, o the coverage of what lies beyond its outline
// (shown in the background colour); the colour is theirs mixed by their shares.
GridOverlay OverlayOfThreePreviews(const uint8_t* frameColour, const uint8_t* background, int32_t colours, uint8_t m,
                                   uint8_t o);

// A 256 x 256 blend table: Blend[overlay][photo], the grid's normal blend.
struct GridBlendTable {
    uint8_t values[256][256];
};
// The table of the first blend mode, built once by whoever composes cells.
void BuildGridBlendTable(GridBlendTable& table);

// How the pixels of one composition are laid out and what the host asks for.
struct GridPixelLayout {
    int32_t colours = 3;          // n: colour channels of the image mode
    int32_t planes = 3;           // samples per sample pixel (and per composed pixel)
    bool layeredOutput = false;   // the frames go to a layer of their own
    bool layerMaskBothSides = false;  // the host reports layer masks on input and output
    int16_t imageMode = 3;        // for the layered plane's grey value

    // The sample carries transparency when it has a plane past its colours.
    bool Transparency() const { return planes > colours; }
};

// The photo pixel's transparency byte: the plane after its colours, else opaque.
uint8_t PhotoTransparency(const GridPixelLayout& layout, const uint8_t* photo);

// Blend of the overlay over the photo, for each colour channel (into blended).
void BlendOverlay(const GridPixelLayout& layout, const GridBlendTable& table, const GridOverlay& overlay,
                  const uint8_t* photo, uint8_t alpha, uint8_t* blended);

// k' and k'' of a coverage: the coverage as the colour mix and as the result's transparency.
// Wide arithmetic: k x 65025 x 258 does not fit 32 signed bits.
uint32_t CoverageMix(uint8_t k);
uint32_t CoverageAlpha(uint8_t k);

// The blend with its coverage applied: colour channels into result[0..n-1] and, with a
// transparency plane, the result's transparency in result[n]. Where nothing covers a transparent
// photo pixel (no weight at all) the photo's own channels and transparency stay.
void MixBack(const GridPixelLayout& layout, const uint8_t* blended, uint8_t k, const uint8_t* photo, uint8_t alpha,
             uint8_t* result);

// The composed pixel written where it goes: with a selection mask value the photo shows outside
// the selection; with layered output the photo stays and the extra plane takes the result. mask
// is null without a selection.
void StorePixel(const GridPixelLayout& layout, const uint8_t* result, const uint8_t* photo, const uint8_t* mask,
                uint8_t* out);

// The grey value of a colour in the image mode, for the layered output's plane.
uint8_t LayeredPlaneValue(int16_t imageMode, const uint8_t* colour);

// One pixel from start to end.
void ComposeGridPixel(const GridPixelLayout& layout, const GridBlendTable& table, const GridOverlay& overlay,
                      const uint8_t* photo, const uint8_t* mask, uint8_t* out);

// ---- A whole cell

// Interleaved 8-bit pixels: rows of rowBytes.
struct GridPixels {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int64_t rowBytes = 0;
};

// What one cell composes from.
struct ThumbnailSources {
    GridPixels sample;                 // the photo sample, layout.planes a pixel
    GridPixels selection;              // one byte a pixel, or none (the whole photo selected)
    const uint8_t* frameMask = nullptr;  // width x height: k, or m with three previews
    const uint8_t* outerMask = nullptr;  // three previews: o
    const uint8_t* frameColour = nullptr;  // three previews: n channels a pixel
    const uint8_t* background = nullptr;   // n channels
    bool threePreviews = false;
};

// Composes width x height pixels into out (layout.planes a pixel, rows packed). The sample is
// read by nearest neighbour when its size differs from the cell's.
void ComposeThumbnail(const GridPixelLayout& layout, const GridBlendTable& table, const ThumbnailSources& sources,
                      int32_t width, int32_t height, uint8_t* out);

// A three-part frame's masks at one pixel, each dark over the region it names (inner: inside the
// frame; outer: beyond its outline): the frame's own coverage (where both are light) and the
// coverage beyond the outline, which shows the background colour.
struct ThreePartCoverage {
    uint8_t frame = 0;   // m
    uint8_t beyond = 0;  // o
};
inline ThreePartCoverage CoverageOfThreePartMasks(uint8_t inner, uint8_t outer) {
    return {inner < outer ? inner : outer, static_cast<uint8_t>(255 - outer)};
}
