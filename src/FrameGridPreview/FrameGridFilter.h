// The grid sampler: one more preview instance of the filter framework, which the library browser
// links beside the preview dialog's. The scheduler, driven from the preview dialog's idle time,
// asks the host for the image at the grid's reduced scale; the sampler copies what arrives into a
// small image of the size of one thumbnail, with a one-byte mask sample when the host has a
// selection mask. Every grid cell composes its frame over this one sample.
//
// The sample is refilled after a size or scale change only; a pass that finds nothing to refill
// walks no tile. A refill counts as done once every part of the scaled filter rectangle has been
// delivered, however small the framework cut the tiles: the sample is then ready, its generation
// counts up and the browser is told, so that it composes its cells over a whole sample.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "GridComposition.h"
#include "PhotoshopFilter.h"

class PreviewOwner;

class FrameGridFilter : public PhotoshopFilter {
public:
    static constexpr uint32_t kSignature = 'FGQv';

    explicit FrameGridFilter(HostCall& call);
    ~FrameGridFilter() override;

    uint32_t GetSignature() const override { return kSignature; }
    void BeginPass() override;
    void ComposeTile(const TileView& tile) override;

    // Links the sampler at the head of the scheduler's list as a preview instance under the
    // preview dialog (its owner: the dialog shows only its own filter's tiles), with the mask mode
    // decided and its preview buffers prepared. The destructor takes it off the list.
    void LinkUnder(PreviewOwner& dialog);

    // The grid's zoom-out factor (clamped to 1..100): the host delivers the image reduced by it.
    // A change refills the sample.
    void SetGridScale(int32_t zoomOut);
    // The thumbnail's size: nothing when it is unchanged; else the sample is sized anew (and the
    // mask sample, when the host has a mask), and refilled by the next pass. A size below 1 x 1
    // holds no sample. Raises -108 when the memory cannot be had.
    void SetSampleSize(int32_t height, int32_t width);

    // Called once each time a refill completes (inside the scheduler's step; it must not throw).
    void SetSampledCallback(std::function<void()> sampled) { sampled_ = std::move(sampled); }

    // Whether the sample holds the whole photo at the current size.
    bool SampleReady() const { return generation_ > 0 && !changed_; }
    // Counts the completed refills: a cell composed at an older generation is stale.
    uint32_t Generation() const { return generation_; }

    // The sample, 8 bits a plane, planes a pixel, rows of RowBytes(); none before it is sized.
    GridPixels Sample() const;
    int32_t Planes() const { return planes_; }
    // One byte a pixel; none without a host mask.
    GridPixels MaskSample() const;
    bool HasMaskSample() const { return !mask_.empty(); }
    // The scaled filter rectangle the sample stands for (the last pass's).
    const Rect16& SourceRect() const { return source_; }

private:
    void StartRefill();

    bool changed_ = false;
    uint32_t generation_ = 0;
    int32_t height_ = 0, width_ = 0, planes_ = 0;
    int32_t zoomOut_ = 1;
    Rect16 source_{};
    int64_t covered_ = 0;  // pixels of source_ delivered in this refill
    std::vector<uint8_t> sample_;
    std::vector<uint8_t> mask_;
    std::function<void()> sampled_;
};
