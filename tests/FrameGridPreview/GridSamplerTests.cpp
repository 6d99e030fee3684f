// The grid sampler driven by the scheduler over the stand-in host's document, in process: the
// sample it fills, however the framework cuts the tiles, at the grid's scale, with and without a
// selection mask, and what it does when nothing changed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FrameGridFilter.h"
#include "GridSampling.h"
#include "HostMemory.h"
#include "InProcessHost.h"
#include "PhotoshopFilter.h"
#include "StubPreviewOwner.h"

namespace {

class GridSampler : public testing::Test {
protected:
    void TearDown() override { SetBufferReserve(kDefaultBufferReserve); }

    static void Link(InProcessHost& host, FrameGridFilter& sampler, StubPreviewOwner& owner) {
        host.BeginCall();
        sampler.CheckHost();
        sampler.LinkUnder(owner);
    }
    // Runs the scheduler until no instance has work, within a bound no pass comes near.
    static void RunPasses() {
        for (int i = 0; i < 200000 && PhotoshopFilter::RunInstances(0); ++i) {
        }
    }
    static std::vector<uint8_t> Copy(const GridPixels& pixels) {
        if (!pixels.pixels) return {};
        return {pixels.pixels, pixels.pixels + pixels.rowBytes * pixels.height};
    }
};

}  // namespace

TEST_F(GridSampler, SamplesTheDocumentByNearestNeighbourAndTellsTheBrowser) {
    InProcessHost host(kModeRGBColor, 120, 80);
    host.FillPattern();
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    Link(host, sampler, owner);
    int32_t told = 0;
    sampler.SetSampledCallback([&] { ++told; });
    sampler.SetGridScale(1);
    sampler.SetSampleSize(20, 30);
    EXPECT_FALSE(sampler.SampleReady());
    RunPasses();
    ASSERT_TRUE(sampler.SampleReady());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(sampler.Generation(), 1u);
    const GridPixels sample = sampler.Sample();
    ASSERT_EQ(sample.width, 30);
    ASSERT_EQ(sample.height, 20);
    ASSERT_EQ(sampler.Planes(), 3);
    // Steps of 4 pixels, starting half a step in.
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{19, 29}, std::pair{7, 11}}) {
        for (int32_t p = 0; p < 3; ++p)
            EXPECT_EQ(sample.pixels[i * sample.rowBytes + j * 3 + p], host.Sample(i * 4 + 2, j * 4 + 2, p))
                << i << ", " << j << " plane " << p;
    }
    EXPECT_FALSE(sampler.HasMaskSample()) << "no host mask, no mask sample: the whole photo is selected";
}

TEST_F(GridSampler, TheSameSizeAgainAsksTheHostForNothing) {
    InProcessHost host(kModeRGBColor, 120, 80);
    host.FillPattern();
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    Link(host, sampler, owner);
    sampler.SetGridScale(2);
    sampler.SetSampleSize(20, 30);
    RunPasses();
    ASSERT_TRUE(sampler.SampleReady());
    const int32_t calls = host.AdvanceCalls();
    sampler.SetSampleSize(20, 30);
    RunPasses();
    // A pass another edit starts walks no tile either.
    sampler.InvalidateRect(nullptr);
    RunPasses();
    EXPECT_EQ(host.AdvanceCalls(), calls);
    EXPECT_EQ(sampler.Generation(), 1u);
    sampler.SetSampleSize(21, 30);
    EXPECT_FALSE(sampler.SampleReady()) << "a new size waits for its refill";
    RunPasses();
    EXPECT_EQ(sampler.Generation(), 2u);
}

// A host with little buffer space gets the scaled rectangle in several tiles: the sample is filled
// from all of them, exactly as from one tile, and counts as ready only once the last has come.
TEST_F(GridSampler, ShrunkTilesStillFillTheWholeSample) {
    std::vector<uint8_t> samples[2];
    for (int run = 0; run < 2; ++run) {
        InProcessHost host(kModeRGB48, 240, 160);
        host.FillPattern();
        if (run == 1) host.SetBufferSpace(100000);
        FrameGridFilter sampler(host.Call());
        StubPreviewOwner owner;
        Link(host, sampler, owner);
        int32_t told = 0;
        sampler.SetSampledCallback([&] { ++told; });
        sampler.SetGridScale(2);
        sampler.SetSampleSize(40, 60);
        ASSERT_TRUE(PhotoshopFilter::RunInstances(0));  // the pass begins: the tile is sized
        if (run == 1) {
            EXPECT_LT(int32_t{sampler.TileHeight()} * sampler.TileWidth(), 120 * 80) << "the tile was cut";
        }
        RunPasses();
        ASSERT_TRUE(sampler.SampleReady());
        EXPECT_EQ(told, 1);
        samples[run] = Copy(sampler.Sample());
    }
    EXPECT_EQ(samples[0], samples[1]);
}

TEST_F(GridSampler, SixteenBitSamplesBecomeBytes) {
    EXPECT_EQ(NarrowHostSample(32768), 255);
    EXPECT_EQ(NarrowHostSample(0), 0);
    EXPECT_EQ(NarrowHostSample(16384), 127);
    EXPECT_EQ(NarrowHostSample(65535), 255) << "out of the host's range: still a byte";

    InProcessHost host(kModeGray16, 64, 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) host.SetSample(y, x, 0, x < 32 ? 32768 : 0);
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    Link(host, sampler, owner);
    sampler.SetGridScale(1);
    sampler.SetSampleSize(8, 8);
    RunPasses();
    ASSERT_TRUE(sampler.SampleReady());
    EXPECT_EQ(sampler.Sample().pixels[0], 255);
    EXPECT_EQ(sampler.Sample().pixels[7], 0);
}

// Scaled by more than the filter rectangle's sides, the rectangle is one pixel: the tile is 1 x 1
// and the sample is that pixel throughout.
TEST_F(GridSampler, ARectangleSmallerThanTheScaleGivesOnePixel) {
    InProcessHost host(kModeRGBColor, 30, 20);
    host.FillPattern();
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    Link(host, sampler, owner);
    sampler.SetGridScale(100);
    sampler.SetSampleSize(4, 5);
    ASSERT_TRUE(PhotoshopFilter::RunInstances(0));
    EXPECT_EQ(sampler.TileWidth(), 1);
    EXPECT_EQ(sampler.TileHeight(), 1);
    EXPECT_EQ(RectArea(sampler.SourceRect()), 1);
    RunPasses();
    ASSERT_TRUE(sampler.SampleReady());
    const GridPixels sample = sampler.Sample();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(sample.pixels + i * sample.rowBytes, sample.pixels, 3), 0) << "row " << i;
}

TEST_F(GridSampler, TheHostsMaskIsSampledWithTheImage) {
    InProcessHost host(kModeRGBColor, 80, 80);
    host.FillPattern();
    host.SetMask([](int32_t, int32_t x) { return uint8_t(x < 40 ? 255 : 0); });
    FrameGridFilter sampler(host.Call());
    StubPreviewOwner owner;
    Link(host, sampler, owner);
    sampler.SetGridScale(1);
    sampler.SetSampleSize(10, 10);
    RunPasses();
    ASSERT_TRUE(sampler.SampleReady());
    ASSERT_TRUE(sampler.HasMaskSample());
    const GridPixels mask = sampler.MaskSample();
    EXPECT_EQ(mask.pixels[0], 255);
    EXPECT_EQ(mask.pixels[9], 0);
}

TEST_F(GridSampler, AGoneSamplerLeavesTheSchedulersList) {
    InProcessHost host(kModeRGBColor, 40, 40);
    StubPreviewOwner owner;
    {
        FrameGridFilter sampler(host.Call());
        Link(host, sampler, owner);
        ASSERT_EQ(PhotoshopFilter::FirstInstance(), &sampler);
        EXPECT_EQ(sampler.GetSignature(), uint32_t('FGQv'));
    }
    EXPECT_EQ(PhotoshopFilter::FirstInstance(), nullptr);
}
