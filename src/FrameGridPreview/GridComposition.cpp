/*
 * Composes one grid cell pixel by pixel from a frame's previews and the photo sample.
 * ComposeThumbnail maps each cell position to a sample pixel by nearest neighbour and builds that
 * pixel's overlay from one preview or three. ComposeGridPixel then runs three steps in order.
 * BlendOverlay looks up the overlay colour over the photo in the 256 x 256 table, MixBack weighs
 * that blend against the photo by coverage, and StorePixel writes the result through the selection
 * mask or into the layered plane. The table passed in is expected to have been filled by
 * BuildGridBlendTable.
 */
#include "GridComposition.h"

#include <algorithm>
#include <vector>

#include "BlendTable.h"
#include "PluginInterface.h"

GridOverlay OverlayOfSinglePreview(const uint8_t* background, int32_t colours, uint8_t coverage) {
    GridOverlay overlay;
    std::copy_n(background, colours, overlay.colour);
    overlay.coverage = coverage;
    return overlay;
}

GridOverlay OverlayOfThreePreviews(const uint8_t* frameColour, const uint8_t* background, int32_t colours, uint8_t m,
                                   uint8_t o) {
    GridOverlay overlay;
    // m + o can reach 510, so the coverage is capped: m = 200, o = 100 gives coverage 255.
    const uint32_t s = uint32_t{m} + o;
    if (s == 0) {
        std::copy_n(background, colours, overlay.colour);
        overlay.coverage = 0;
        return overlay;
    }
    overlay.coverage = static_cast<uint8_t>(std::min<uint32_t>(s, 255));
    // The exact end cases copy straight across, so the fixed-point shares cannot round them off.
    if (o == 255 && m == 0) {
        std::copy_n(background, colours, overlay.colour);
    } else if (o == 0 && m == 255) {
        std::copy_n(frameColour, colours, overlay.colour);
    } else {
        // The shares are 16-bit fractions. With m = 100 and o = 50, s = 150, frameShare = 43690
        // and backShare = 21845, so the colour is two thirds frame and one third background,
        // rounded down.
        const uint64_t frameShare = (uint64_t{m} << 16) / s, backShare = (uint64_t{o} << 16) / s;
        for (int32_t c = 0; c < colours; ++c)
            overlay.colour[c] =
                static_cast<uint8_t>(std::min<uint64_t>(255, (frameColour[c] * frameShare + background[c] * backShare) >> 16));
    }
    return overlay;
}

void BuildGridBlendTable(GridBlendTable& table) {
    // Row a holds the blend for overlay value a, so values[overlay][photo] is read as a single
    // lookup.
    for (int32_t a = 0; a < 256; ++a) BuildBlendTable(kBlendNormal, a, table.values[a]);
}

uint8_t PhotoTransparency(const GridPixelLayout& layout, const uint8_t* photo) {
    return layout.Transparency() ? photo[layout.colours] : 255;
}

void BlendOverlay(const GridPixelLayout& layout, const GridBlendTable& table, const GridOverlay& overlay,
                  const uint8_t* photo, uint8_t alpha, uint8_t* blended) {
    for (int32_t c = 0; c < layout.colours; ++c) {
        const uint32_t o = overlay.colour[c];
        if (!layout.Transparency()) {
            // For an opaque photo the table's blend is used as it stands.
            blended[c] = table.values[o][photo[c]];
        } else if (!layout.layeredOutput) {
            // The table blend is weighted by the photo's alpha and the bare overlay colour by 255
            // - alpha. The factor 257 >> 16 divides by about 255: with alpha 255 and a blend of
            // 200, this gives 200.
            blended[c] = static_cast<uint8_t>(((table.values[o][photo[c]] * uint32_t{alpha} + 127 + o * (255u - alpha)) * 257) >> 16);
        } else {
            // For layered output the photo's alpha stands in for the photo colour, and (x * 65535
            // + 32639) >> 16 returns x itself.
            blended[c] = static_cast<uint8_t>((table.values[o][alpha] * 65535u + 32639) >> 16);
        }
    }
}

// Both mappings return about k, since 0 maps to 0 and 255 to 255. For k = 128 the mix is 128.
uint32_t CoverageMix(uint8_t k) { return static_cast<uint32_t>(((uint64_t{k} * 255 + 127) * 257) >> 16); }

uint32_t CoverageAlpha(uint8_t k) { return static_cast<uint32_t>(((uint64_t{k} * 65025 + 32385) * 258) >> 24); }

void MixBack(const GridPixelLayout& layout, const uint8_t* blended, uint8_t k, const uint8_t* photo, uint8_t alpha,
             uint8_t* result) {
    const int32_t n = layout.colours;
    const uint32_t mix = CoverageMix(k), coverageAlpha = CoverageAlpha(k);
    // With full coverage the blend replaces the photo, and the transparency becomes the coverage.
    if (mix >= 255) {
        std::copy_n(blended, n, result);
        if (layout.Transparency()) result[n] = static_cast<uint8_t>(coverageAlpha);
        return;
    }
    // The frame is weighted by its coverage and the photo by what the frame leaves uncovered times
    // its alpha. With k = 128 over an opaque photo, w1 = 32640 and w2 = 32385, so the two are
    // mixed about evenly.
    const uint64_t w1 = uint64_t{coverageAlpha} * 255;
    const uint64_t w2 = uint64_t{255 - mix} * (layout.layeredOutput ? 255u : alpha);
    const uint64_t total = w1 + w2;
    if (total == 0) {
        // No frame over a transparent photo pixel: nothing to mix, the photo stays as it is.
        std::copy_n(photo, n, result);
        if (layout.Transparency()) result[n] = alpha;
        return;
    }
    for (int32_t c = 0; c < n; ++c) {
        // For layered output the photo's alpha is mixed in place of its colour.
        const uint64_t under = layout.layeredOutput ? alpha : photo[c];
        result[c] = static_cast<uint8_t>((blended[c] * w1 + under * w2 + total / 2) / total);
    }
    // The transparencies combine as alpha x (1 - mix) plus coverage, capped at 255.
    if (layout.Transparency())
        result[n] = static_cast<uint8_t>(std::min<uint64_t>(((uint64_t{alpha} * (255 - mix) + 127 + w1) * 257) >> 16, 255));
}

uint8_t LayeredPlaneValue(int16_t imageMode, const uint8_t* colour) {
    switch (imageMode) {
    case kModeRGBColor:
        // Luma weights out of 1000, with +500 for rounding.
        return static_cast<uint8_t>((colour[0] * 299u + colour[1] * 587u + colour[2] * 114u + 500) / 1000);
    case kModeCMYKColor: {
        // The host's CMYK bytes are inverted ink: 255 is no ink, so the key plane darkens.
        const uint32_t grey = (colour[0] * 299u + colour[1] * 587u + colour[2] * 114u + 500) / 1000;
        // The key plane scales the grey, so K = 128 roughly halves it.
        return static_cast<uint8_t>((grey * colour[3] + 127) / 255);
    }
    default:
        return colour[0];
    }
}

void StorePixel(const GridPixelLayout& layout, const uint8_t* result, const uint8_t* photo, const uint8_t* mask,
                uint8_t* out) {
    const int32_t n = layout.colours, planes = layout.planes;
    // With layered output the photo is copied whole. Only a plane past the colours changes: it
    // takes the result's grey, except where the selection is 0.
    if (layout.layeredOutput) {
        std::copy_n(photo, planes, out);
        if (planes > n) out[planes - 1] = mask && *mask == 0 ? photo[planes - 1] : LayeredPlaneValue(layout.imageMode, result);
        return;
    }
    // The result's planes: the colours and, with transparency, the transparency byte.
    const int32_t composed = layout.Transparency() ? n + 1 : n;
    if (!mask) {
        std::copy_n(result, composed, out);
    } else {
        // The selection is widened from 0..255 to 0..65535, so 255 stores the result and 0 keeps
        // the photo.
        const uint32_t selected = uint32_t{*mask} * 257;
        for (int32_t c = 0; c < composed; ++c)
            out[c] = static_cast<uint8_t>((photo[c] * (65535u - selected) + 32639 + result[c] * selected) >> 16);
    }
    // Planes past the composed ones, such as a layer mask, keep the photo's values.
    for (int32_t p = composed; p < planes; ++p) out[p] = photo[p];
    // When masks show on both sides, the last plane comes from the photo even if it held the
    // composed transparency.
    if (layout.layerMaskBothSides && planes > n) out[planes - 1] = photo[planes - 1];
}

void ComposeGridPixel(const GridPixelLayout& layout, const GridBlendTable& table, const GridOverlay& overlay,
                      const uint8_t* photo, const uint8_t* mask, uint8_t* out) {
    const uint8_t alpha = PhotoTransparency(layout, photo);
    // These fixed sizes hold only because ComposeThumbnail checks colours and planes against the
    // limits before calling.
    uint8_t blended[kGridMaxColours] = {};
    BlendOverlay(layout, table, overlay, photo, alpha, blended);
    uint8_t result[kGridMaxPlanes] = {};
    MixBack(layout, blended, overlay.coverage, photo, alpha, result);
    StorePixel(layout, result, photo, mask, out);
}

namespace {

// The source index of each of count destination positions over a source of size places: the
// same place when the sizes agree, else nearest neighbour.
std::vector<int32_t> NearestIndexes(int32_t count, int32_t places) {
    // A negative count gives an empty list.
    std::vector<int32_t> indexes(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        indexes[size_t(i)] = places == count ? i : static_cast<int32_t>((int64_t{2 * i + 1} * places) / (2 * int64_t{count}));
    return indexes;
}

}  // namespace

void ComposeThumbnail(const GridPixelLayout& layout, const GridBlendTable& table, const ThumbnailSources& sources,
                      int32_t width, int32_t height, uint8_t* out) {
    // On bad sizes or missing inputs nothing is written to out.
    if (width < 1 || height < 1 || !sources.sample.pixels || sources.sample.width < 1 || sources.sample.height < 1 ||
        !sources.frameMask || !sources.background || layout.planes < layout.colours || layout.planes > kGridMaxPlanes ||
        layout.colours < 1 || layout.colours > kGridMaxColours)
        return;
    if (sources.threePreviews && (!sources.outerMask || !sources.frameColour)) return;
    const std::vector<int32_t> rows = NearestIndexes(height, sources.sample.height);
    const std::vector<int32_t> columns = NearestIndexes(width, sources.sample.width);
    // A selection of another size than the sample is ignored, which leaves the whole photo
    // selected.
    const bool selection = sources.selection.pixels && sources.selection.width == sources.sample.width &&
                           sources.selection.height == sources.sample.height;
    const int32_t n = layout.colours;
    for (int32_t y = 0; y < height; ++y) {
        // Only the sample is resampled. The preview masks and colours are read at the cell
        // position y x width + x, so they must be width x height.
        const uint8_t* sampleRow = sources.sample.pixels + rows[size_t(y)] * sources.sample.rowBytes;
        const uint8_t* maskRow = selection ? sources.selection.pixels + rows[size_t(y)] * sources.selection.rowBytes : nullptr;
        const int64_t rowStart = int64_t{y} * width;
        uint8_t* outRow = out + rowStart * layout.planes;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t at = rowStart + x;
            const GridOverlay overlay =
                sources.threePreviews
                    ? OverlayOfThreePreviews(sources.frameColour + at * n, sources.background, n, sources.frameMask[at],
                                             sources.outerMask[at])
                    : OverlayOfSinglePreview(sources.background, n, sources.frameMask[at]);
            const int32_t column = columns[size_t(x)];
            ComposeGridPixel(layout, table, overlay, sampleRow + int64_t{column} * layout.planes,
                             maskRow ? maskRow + column : nullptr, outRow + int64_t{x} * layout.planes);
        }
    }
}
