#include "FrameGridFilter.h"

#include <algorithm>
#include <new>

#include "Errors.h"
#include "Geometry.h"
#include "GridSampling.h"
#include "ScaledCoordinates.h"

namespace {

constexpr int32_t kMaxGridScale = 100;
// The scale a sampler starts at before the browser lays out its grid: the smallest image.
constexpr double kUnlaidScale = 9999.0;

}  // namespace

FrameGridFilter::FrameGridFilter(HostCall& call) : PhotoshopFilter(call) {}

// Leaves the scheduler's list while it is still a sampler, so that nothing reaches its sample
// once it has gone.
FrameGridFilter::~FrameGridFilter() {
    for (PhotoshopFilter* i = FirstInstance(); i; i = i->NextInstance()) {
        if (i == this) {
            Unlink(*this);
            break;
        }
    }
}

void FrameGridFilter::LinkUnder(PreviewOwner& dialog) {
    InitPreviewInstance(*this);
    SetOwner(&dialog);
    SetDialog(&dialog);
    SetPreviewScale(kUnlaidScale);
    DetermineMaskMode();
    PreparePreviewBuffers(false);
}

void FrameGridFilter::SetGridScale(int32_t zoomOut) {
    const int32_t scale = std::clamp(zoomOut, 1, kMaxGridScale);
    if (scale == zoomOut_ && IntegerScale() == scale) return;
    zoomOut_ = scale;
    SetPreviewScale(scale);
    StartRefill();
}

void FrameGridFilter::SetSampleSize(int32_t height, int32_t width) {
    if (height == height_ && width == width_) return;
    const FilterRecord& record = Record();
    height_ = std::max(height, 0);
    width_ = std::max(width, 0);
    // The planes every pass asks the host for (BeginPass): the input's, transparency included.
    planes_ = std::clamp(int32_t{InputPlaneCount()}, 1, kGridMaxPlanes);
    try {
        sample_.assign(size_t(int64_t{planes_} * width_ * height_), 0);
        if (record.haveMask) mask_.assign(size_t(int64_t{width_} * height_), 255);
        else mask_.clear();
    } catch (const std::bad_alloc&) {
        sample_.clear();
        mask_.clear();
        height_ = width_ = 0;
        THROW_IF_ERROR(Err::MemoryFull);
    }
    StartRefill();
}

void FrameGridFilter::StartRefill() {
    changed_ = true;
    InvalidateRect(nullptr);
}

void FrameGridFilter::BeginPass() {
    // The framework asks the host for the image at its integer scale: the sample stands for the
    // filter rectangle divided by that same scale, so that the tiles land where they belong.
    source_ = DividedUp(Record().filterRect, IntegerScale());
    SetPreviewRect(source_);
    SetPriorityRect(source_);
    SetTileSize(std::max(RectWidth(source_), 1), std::max(RectHeight(source_), 1));
    // A refill walks the whole rectangle; otherwise the pass has nothing to walk.
    if (changed_) InvalidateRect(nullptr);
    else ValidateRect(source_);
    PhotoshopFilter::BeginPass();
    Record().autoMask = false;
    SetStepCount(1);
    covered_ = 0;
}

GridPixels FrameGridFilter::Sample() const {
    if (sample_.empty()) return {};
    return {sample_.data(), width_, height_, int64_t{planes_} * width_};
}

GridPixels FrameGridFilter::MaskSample() const {
    if (mask_.empty()) return {};
    return {mask_.data(), width_, height_, width_};
}

void FrameGridFilter::ComposeTile(const TileView& tile) {
    if (!changed_ || sample_.empty() || IsEmptyRect(source_)) return;
    const FilterRecord& record = Record();
    const int32_t bytes = SampleBytes();
    const SourceTile image{tile.in.address, record.inRect, tile.in.rowBytes, tile.in.pixelStride, bytes};
    SampleTileInto(image, SampleTarget{sample_.data(), width_, height_, planes_, int64_t{planes_} * width_, source_});
    if (!mask_.empty()) {
        const SampleTarget mask{mask_.data(), width_, height_, 1, width_, source_};
        // The host's own mask, over its own rectangle; where it gives none the photo is selected.
        if (!IsEmptyRect(record.maskRect) && tile.mask)
            SampleTileInto(SourceTile{tile.mask.address, record.maskRect, tile.mask.rowBytes, tile.mask.pixelStride, bytes},
                           mask);
        else
            FillSampleOver(record.inRect, 255, mask);
    }
    covered_ += RectArea(IntersectRects(record.inRect, source_));
    if (covered_ < RectArea(source_)) return;
    changed_ = false;
    ++generation_;
    if (sampled_) sampled_();
}
