// The arithmetic of one grid pixel, case by case: what the frame puts over the photo, its blend,
// the mix-back by coverage (transparent photo pixels with nothing over them included) and where
// the result goes with a selection or layered output.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "GridComposition.h"
#include "PluginInterface.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

const GridBlendTable& Table() {
    static const GridBlendTable table = [] {
        GridBlendTable t;
        BuildGridBlendTable(t);
        return t;
    }();
    return table;
}

GridPixelLayout Rgb(bool transparency, bool layered = false) {
    GridPixelLayout layout;
    layout.colours = 3;
    layout.planes = transparency ? 4 : 3;
    layout.layeredOutput = layered;
    layout.imageMode = kModeRGBColor;
    return layout;
}

}  // namespace

// k = 255 is where 32-bit signed arithmetic overflowed: the result's transparency must be whole.
TEST(GridComposition, CoverageAtItsEndsIsExact) {
    EXPECT_EQ(CoverageAlpha(255), 255u);
    EXPECT_EQ(CoverageMix(255), 255u);
    EXPECT_EQ(CoverageAlpha(0), 0u);
    EXPECT_EQ(CoverageMix(0), 0u);
    EXPECT_EQ(CoverageAlpha(128), 128u);
}

TEST(GridComposition, OverlayOfThreePreviewsTakesEachSideAndMixesBetween) {
    const uint8_t frame[3] = {200, 0, 0}, back[3] = {0, 0, 200};
    struct Case {
        uint8_t m, o;
        Pixel colour;
        uint8_t k;
    };
    const Case cases[] = {
        {255, 0, {200, 0, 0}, 255},   // the frame
        {0, 255, {0, 0, 200}, 255},   // beyond the outline: the background colour
        {0, 0, {0, 0, 200}, 0},       // inside: nothing covers the photo
        {128, 127, {100, 0, 99}, 255},  // an edge: shares of both
        {200, 200, {100, 0, 100}, 255}, // the sum is capped at full coverage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << int(c.m) << " o " << int(c.o));
        const GridOverlay overlay = OverlayOfThreePreviews(frame, back, 3, c.m, c.o);
        EXPECT_EQ(overlay.coverage, c.k);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(overlay.colour[i], c.colour[size_t(i)]) << i;
    }
}

TEST(GridComposition, PixelsOfEveryCase) {
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    struct Case {
        const char* name;
        GridPixelLayout layout;
        const uint8_t* background;
        uint8_t k;
        Pixel photo;
        const uint8_t* mask;  // selection value, or none
        Pixel expected;
    };
    const uint8_t none = 0, half = 128, full = 255;
    const Case cases[] = {
        {"full coverage shows the overlay", Rgb(false), white, 255, {10, 20, 30, 0}, nullptr, {255, 255, 255, 0}},
        {"no coverage leaves the photo", Rgb(false), white, 0, {10, 20, 30, 0}, nullptr, {10, 20, 30, 0}},
        {"half coverage mixes by weight", Rgb(false), black, 128, {200, 200, 200, 0}, nullptr, {100, 100, 100, 0}},
        // w1 + w2 = 0: nothing covers a transparent photo pixel. The photo stays, transparency too.
        {"uncovered transparent pixel keeps the photo", Rgb(true), white, 0, {10, 20, 30, 0}, nullptr, {10, 20, 30, 0}},
        {"covered transparent pixel becomes opaque overlay", Rgb(true), white, 255, {10, 20, 30, 0}, nullptr,
         {255, 255, 255, 255}},
        {"opaque photo, full coverage", Rgb(true), black, 255, {10, 20, 30, 255}, nullptr, {0, 0, 0, 255}},
        {"outside the selection the photo shows", Rgb(false), white, 255, {10, 20, 30, 0}, &none, {10, 20, 30, 0}},
        {"inside the selection the frame shows", Rgb(false), white, 255, {10, 20, 30, 0}, &full, {255, 255, 255, 0}},
        {"half selected mixes photo and result", Rgb(false), white, 255, {0, 0, 0, 0}, &half, {128, 128, 128, 0}},
        // Layered output: the colours stay the photo's; the extra plane takes the result's grey.
        {"layered output keeps the photo", Rgb(true, true), white, 255, {10, 20, 30, 40}, nullptr, {10, 20, 30, 255}},
        {"layered output, unselected", Rgb(true, true), white, 255, {10, 20, 30, 40}, &none, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GridOverlay overlay = OverlayOfSinglePreview(c.background, 3, c.k);
        Pixel out{};
        ComposeGridPixel(c.layout, Table(), overlay, c.photo.data(), c.mask, out.data());
        for (int32_t p = 0; p < c.layout.planes; ++p) EXPECT_EQ(out[size_t(p)], c.expected[size_t(p)]) << "plane " << p;
    }
}

// Only a sample with a plane past its colours has transparency: the output's flags do not make a
// three-plane sample read a fourth byte.
TEST(GridComposition, TransparencyIsReadOnlyFromASampleThatHasIt) {
    const uint8_t photo[4] = {1, 2, 3, 77};
    EXPECT_EQ(PhotoTransparency(Rgb(false), photo), 255);
    EXPECT_EQ(PhotoTransparency(Rgb(true), photo), 77);
}

TEST(GridComposition, ACellComposesEveryPixelAndReadsASmallerSampleByNearestNeighbour) {
    const uint8_t sample[2 * 2 * 3] = {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40};
    const uint8_t background[3] = {255, 255, 255};
    std::vector<uint8_t> mask(16, 0);
    mask[5] = 255;  // one covered pixel
    ThumbnailSources sources;
    sources.sample = {sample, 2, 2, 6};
    sources.frameMask = mask.data();
    sources.background = background;
    std::vector<uint8_t> out(4 * 4 * 3, 1);
    ComposeThumbnail(Rgb(false), Table(), sources, 4, 4, out.data());
    EXPECT_EQ(out[0], 10);                 // (0, 0) from sample (0, 0)
    EXPECT_EQ(out[3 * 3], 20);             // (0, 3) from sample (0, 1)
    EXPECT_EQ(out[(3 * 4 + 3) * 3], 40);   // (3, 3) from sample (1, 1)
    EXPECT_EQ(out[5 * 3], 255);            // the covered pixel
}
