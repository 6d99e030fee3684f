// The preview side of an instance: its caches sized to the screen or the document, the reduced
// overview of the whole document, zoom and rectangle changes, one step at a time for an instance
// driven outside the scheduler, and the tile composed with its companion layers for display.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Errors.h"
#include "HostCall.h"
#include "HostMemory.h"
#include "ImageModes.h"
#include "LayerComposition.h"
#include "PhotoshopFilter.h"
#include "PixelSamples.h"
#include "ScaledCoordinates.h"

namespace {

// Bytes kept free of BufferSpace() when sizing preview caches: a size is tried only when its
// estimate fits in BufferSpace() less this amount.
constexpr int64_t kPreviewReserve = 1500000;
// Each side of the overview is reduced to at most this many pixels by a power-of-two factor.
constexpr int32_t kOverviewSide = 512;
// The overview rectangle is widened by this many pixels on every side beyond the reduced document
// edges.
constexpr int16_t kOverviewMargin = 4;
// When a step throws this code, RunTabInstance unlocks the tile buffers and throws Err::MemoryFull
// in its place.
constexpr ErrorCode kSettingsTooLarge = 32767;



// Returns the primary display's work area as a rectangle at the origin, ordered top, left, bottom,
// right, with each side clamped to fit an int16_t; the call's result is not checked, so a failed
// call leaves an empty rectangle.
Rect16 ScreenWorkArea() {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return {0, 0, static_cast<int16_t>(std::min<LONG>(area.bottom - area.top, 32767)),
            static_cast<int16_t>(std::min<LONG>(area.right - area.left, 32767))};
}

// When true, one more plane (a mask) is counted and cached with the input.
bool HostHasMaskOrTransparency(const FilterRecord& record) {
    return record.haveMask || record.inTransparencyMask > 0;
}

// The smallest power of two not below the larger of the two sides' reductions to 512 pixels.
int32_t OverviewFactor(const Rect16& area) {
    // Worked example: a 3000 by 2000 area needs CeilDiv(3000,512)=6 and CeilDiv(2000,512)=4, so
    // needed is 6 and the factor doubles to 8, reducing the sides to 375 and 250.
    const int32_t needed = std::max(CeilDiv(RectHeight(area), kOverviewSide), CeilDiv(RectWidth(area), kOverviewSide));
    int32_t factor = 1;
    while (factor < needed) factor *= 2;
    return factor;
}

}  // namespace

// Tries allocations from largest to smallest and stops at the first that succeeds: the whole-image
// input cache if asked, then the window-sized caches, then 70 percent of each side, then, when
// there is a lower layer, no companion layers. When every attempt fails, nothing stays allocated.
void PhotoshopFilter::PreparePreviewBuffers(bool wholeImageFirst) {
    const FilterRecord& record = Record();
    const Rect16 image = Framework().effectiveArea;
    const Rect16 screen = ScreenWorkArea();
    // Whichever of the screen and the image has the smaller area is used, as it stands, without
    // being moved.
    Rect16 rect = RectArea(screen) > RectArea(image) ? image : screen;
    const int64_t bytesPerSample = SampleBytes();
    const int64_t planesPerPixel = InputPlaneCount() + (HostHasMaskOrTransparency(record) ? 1 : 0);
    const bool withLayers = lowerLayer_.view.planes > 0 || upperLayer_.view.planes > 0;
    // The estimate counts only the lower layer's planes as companion planes.
    auto bytesFor = [&](const Rect16& r, bool layers) {
        return RectArea(r) * ((layers ? lowerLayer_.view.planes : 0) + planesPerPixel) * bytesPerSample;
    };
    auto attempt = [&](const Rect16& r, bool layers, bool wholeImage) {
        // The size check comes first, so no allocation is tried when the estimate does not fit.
        return bytesFor(r, layers) <= BufferSpace() - kPreviewReserve && AllocatePreviewBuffers(r, layers, wholeImage);
    };
    if (attempt(rect, withLayers, wholeImageFirst)) return;
    if (wholeImageFirst && attempt(rect, withLayers, false)) return;
    if (attempt(rect, withLayers, false)) return;
    // Keeps the top-left corner and cuts each side to 70 percent, about half the area: 1000 by 800
    // becomes 700 by 560.
    rect.right = static_cast<int16_t>(rect.left + static_cast<int32_t>(0.7 * RectWidth(rect)));
    rect.bottom = static_cast<int16_t>(rect.top + static_cast<int32_t>(0.7 * RectHeight(rect)));
    if (attempt(rect, withLayers, false)) return;
    if (lowerLayer_.view.planes > 0) attempt(rect, false, false);
}

// A nonzero result from Allocate means failure, so each failure frees what this call had allocated
// before it and returns false.
bool PhotoshopFilter::AllocatePreviewBuffers(const Rect16& rect, bool withLayers, bool wholeImage) {
    const FilterRecord& record = Record();
    const uint32_t bytes = static_cast<uint32_t>(SampleBytes());
    // With wholeImage the input cache spans the whole effective area, so a tile anywhere can find
    // its input there, while the other caches keep the smaller rectangle.
    if (inputCache_.Allocate(wholeImage ? Framework().effectiveArea : rect, InputPlaneCount(), bytes)) return false;
    if (HostHasMaskOrTransparency(record) && maskCache_.Allocate(rect, 1, bytes)) {
        inputCache_.Free();
        return false;
    }
    if (withLayers) {
        if ((upperLayer_.view.planes > 0 && upperLayer_.cache.Allocate(rect, upperLayer_.view.planes, bytes)) ||
            (lowerLayer_.view.planes > 0 && lowerLayer_.cache.Allocate(rect, lowerLayer_.view.planes, bytes))) {
            inputCache_.Free();
            maskCache_.Free();
            upperLayer_.cache.Free();
            lowerLayer_.cache.Free();
            return false;
        }
    }
    return true;
}

// Switches the instance to the overview with no owner. Every cache it allocates is sized to the
// reduced rectangle, and any failed allocation throws.
void PhotoshopFilter::LoadOverviewImage() {
    const FilterRecord& record = Record();
    ownerKind_ = OwnerKind::Overview;
    owner_ = nullptr;
    const Rect16 area = Framework().effectiveArea;
    const int32_t f = OverviewFactor(area);
    // Edges are divided by f, rounding inward, then widened by the margin: a 3000 by 2000 area at
    // the origin with f=8 gives top -4, left -4, bottom 379, right 254.
    const Rect16 overview{static_cast<int16_t>(CeilDiv(area.top, f) - kOverviewMargin),
                          static_cast<int16_t>(CeilDiv(area.left, f) - kOverviewMargin),
                          static_cast<int16_t>(FloorDiv(area.bottom, f) + kOverviewMargin),
                          static_cast<int16_t>(FloorDiv(area.right, f) + kOverviewMargin)};
    const uint32_t bytes = static_cast<uint32_t>(SampleBytes());
    THROW_IF_ERROR(inputCache_.Allocate(overview, InputPlaneCount(), bytes));
    THROW_IF_ERROR(outputCache_.Allocate(overview, OutputPlaneCount(), bytes));
    if (HostHasMaskOrTransparency(record)) THROW_IF_ERROR(maskCache_.Allocate(overview, 1, bytes));
    for (CompanionLayer* layer : {&lowerLayer_, &upperLayer_}) {
        if (layer->view.planes <= 0) continue;
        THROW_IF_ERROR(layer->cache.Allocate(overview, layer->view.planes, bytes));
        // The layer's own pixels are interleaved: planes times sample bytes per pixel, for the
        // overview's full width.
        layer->view.pixelStride = static_cast<int32_t>(layer->view.planes * bytes);
        layer->view.rowBytes = layer->view.pixelStride * RectWidth(overview);
        THROW_IF_ERROR(layer->pixels.Allocate(int64_t{layer->view.rowBytes} * RectHeight(overview)));
    }
    if (record.isFloating) THROW_IF_ERROR(floatMaskCache_.Allocate(overview, 1, bytes));

    // Puts scaledImageRect_ and scaledFilterRect_ in overview coordinates and invalidates the
    // caches before the rectangles are reset.
    SetPreviewScale(f);
    wholeRect_ = currentRect_ = overview;
    if (dirtyRegion_) SetRectRgn(dirtyRegion_.Get(), overview.left, overview.top, overview.right, overview.bottom);
    // Restarts the step machine so the next RunTabInstance call begins a pass.
    state_ = kStateBeginPass;
    progressDone_ = 0.0;

    for (PlaneBuffer* cache : {&inputCache_, &outputCache_, &maskCache_, &floatMaskCache_, &lowerLayer_.cache,
                               &upperLayer_.cache}) {
        if (!cache->IsAllocated()) continue;
        cache->FillOpaque(overview);
        // The output cache is skipped here because SetPreviewScale has already invalidated it.
        if (cache != &outputCache_) cache->InvalidateAll();
    }
    for (CompanionLayer* layer : {&lowerLayer_, &upperLayer_}) {
        // A layer whose pixels cannot be locked keeps its old address and is not filled. Locked
        // pixels stay locked, since UnlockTileBuffers leaves layer pixels alone in overview mode.
        char* pixels = layer->pixels.Lock();
        if (!pixels) continue;
        layer->view.address = pixels;
        for (int32_t row = 0; row < RectHeight(overview); ++row)
            PlaneFill8(int64_t{RectWidth(overview)} * layer->view.planes, 255, layer->view.At(row, 0),
                       static_cast<int32_t>(bytes), 1);
    }
}

// The integer scale derived from the new scale divides the image and filter rectangles. Every
// cache is invalidated, then its window is centred on currentRect_ using the input cache's size: a
// current rectangle of 1000 by 1200 with a 600 by 800 window gives top 200 and left 200.
void PhotoshopFilter::SetPreviewScale(double scale) {
    previewScale_ = scale;
    const int32_t s = IntegerScale();
    scaledImageRect_ = DividedUp(Framework().effectiveArea, s);
    scaledFilterRect_ = DividedUp(Record().filterRect, s);
    PlaneBuffer* caches[] = {&inputCache_, &maskCache_, &outputCache_, &lowerLayer_.cache, &upperLayer_.cache};
    for (PlaneBuffer* cache : caches) cache->InvalidateAll();
    // With no input cache there is no window size to centre.
    if (!inputCache_.IsAllocated()) return;
    const Rect16& window = inputCache_.Bounds();
    const int16_t top = static_cast<int16_t>((currentRect_.top + currentRect_.bottom - RectHeight(window)) / 2);
    const int16_t left = static_cast<int16_t>((currentRect_.left + currentRect_.right - RectWidth(window)) / 2);
    for (PlaneBuffer* cache : caches) cache->MoveTo(top, left);
}

void PhotoshopFilter::SetPreviewRect(const Rect16& rect) {
    wholeRect_ = currentRect_ = rect;
    if (!dirtyRegion_) return;
    const OwnedRgn window = RegionOf(rect);
    // The dirty region is cut down to the new rectangle, so only damage inside it is still
    // tracked.
    SectRgn(dirtyRegion_.Get(), window.Get(), dirtyRegion_.Get());
}

// Advances the instance by one step per call and returns false once the pass has ended. BeginPass
// and StartTileWalk lead to NextTile. NextTile then sets state_ to stepCount_, and from there each
// call counts the state down by one.
bool PhotoshopFilter::RunTabInstance() {
    if (state_ == kStateDone) return false;
    FilterRecord& record = Record();
    bool didWork = true;
    try {
        // The loan is a scoped object, held for this one step and released when the step returns
        // or throws.
        const RequestLoan loan(request_, record, kInstanceRequest);
        switch (state_) {
        case kStateBeginPass:
            BeginPass();
            StartTileWalk();
            state_ = kStateNextTile;
            break;
        case kStateNextTile:
            didWork = NextTile();
            // When NextTile finds no tile, the state becomes done and this call returns false.
            state_ = didWork ? stepCount_ : kStateDone;
            break;
        case kStateProcessTile:
            THROW_IF_ERROR(ProcessTile());
            // Composes the delivered tile, lays the companion layers over it when a dialog owns
            // the instance, then marks outRect valid in the caches.
            ComposeTile(DeliveredTile(record, Call().bytesPerSample));
            if (HasOwner()) ComposePreviewLayers();
            ValidateRect(record.outRect);
            UnlockTileBuffers();
            state_ = kStateNextTile;
            break;
        default:
            TileStep(state_, record.outRect);
            UnlockTileBuffers();
            --state_;
            break;
        }
    } catch (const ErrorCodeException& e) {
        // Only this code is turned into MemoryFull here, after unlocking; any other error is
        // rethrown unchanged.
        if (e.code != kSettingsTooLarge) throw;
        UnlockTileBuffers();
        throw ErrorCodeException{Err::MemoryFull};
    }
    return didWork;
}

namespace {

// Where the output's coverage planes sit among its planes: colour planes first, then
// transparency, layer masks and inverted layer masks as the host counts them.
struct CoveragePlanes {
    // A value of -1 means the plane is absent.
    int32_t transparency = -1, layerMask = -1, invertedMask = -1;
};

// Coverage planes follow the colour planes in a fixed order. With 3 layer planes, transparency and
// layer masks, transparency is plane 3 and the layer mask plane 4; an inverted mask would then be
// plane 5. With no layer planes, all three are -1.
CoveragePlanes InputCoveragePlanes(const FilterRecord& r) {
    CoveragePlanes planes;
    if (!r.inLayerPlanes) return planes;
    int32_t next = r.inLayerPlanes;
    if (r.inTransparencyMask) planes.transparency = next++;
    if (r.inLayerMasks) planes.layerMask = next++;
    if (r.inInvertedLayerMasks) planes.invertedMask = next;
    return planes;
}

// Output data carries no inverted mask, so only two coverage planes are located.
CoveragePlanes OutputCoveragePlanes(const FilterRecord& r) {
    CoveragePlanes planes;
    if (!r.outLayerPlanes) return planes;
    int32_t next = r.outLayerPlanes;
    if (r.outTransparencyMask) planes.transparency = next++;
    if (r.outLayerMasks) planes.layerMask = next;
    return planes;
}

// A companion layer's pixels when it is read for the tile; none when it is not used.
PlaneView UsedLayer(const PlaneView& view) { return view.planes > 0 ? view : PlaneView{}; }

// For each pixel, the coverage comes from the output's planes where they exist and from the
// input's otherwise. The output is then composed over the lower layer, and an upper layer with its
// own alpha is composed over the lower layer, or over the output when there is no lower layer.
template <typename Sample>
void ComposeTileSamples(const FilterRecord& r, bool layeredOutput, int32_t colourPlanes, const Rect16& tile,
                        const PlaneView& lower, const PlaneView& upper) {
    // The value of a full sample at this depth, used wherever a coverage or alpha plane is absent.
    constexpr uint32_t kFull = sizeof(Sample) == 1 ? 255 : 32768;
    const CoveragePlanes in = InputCoveragePlanes(r), out = OutputCoveragePlanes(r);
    // Data is interleaved, so a pixel's stride in samples equals its plane count.
    const int32_t inStride = (r.inHiPlane - r.inLoPlane + 1), outStride = (r.outHiPlane - r.outLoPlane + 1);
    for (int32_t y = 0; y < RectHeight(tile); ++y) {
        const auto* outRow = reinterpret_cast<const Sample*>(static_cast<const char*>(r.outData) + int64_t{y} * r.outRowBytes);
        const auto* inRow = r.inData ? reinterpret_cast<const Sample*>(static_cast<const char*>(r.inData) +
                                                                        int64_t{y} * r.inRowBytes)
                                     : nullptr;
        for (int32_t x = 0; x < RectWidth(tile); ++x) {
            const Sample* o = outRow + int64_t{x} * outStride;
            const Sample* i = inRow ? inRow + int64_t{x} * inStride : nullptr;
            OutputCoverage coverage{0, kFull, kFull};
            if (i && in.invertedMask >= 0) coverage.inverted = i[in.invertedMask];
            if (layeredOutput && out.layerMask >= 0) coverage.mask = o[out.layerMask];
            else if (i && in.layerMask >= 0) coverage.mask = i[in.layerMask];
            if (out.transparency >= 0) coverage.transparency = o[out.transparency];
            else if (i && in.transparency >= 0) coverage.transparency = i[in.transparency];

            Sample* l = lower ? reinterpret_cast<Sample*>(lower.At(y, x)) : nullptr;
            Sample* u = upper ? reinterpret_cast<Sample*>(upper.At(y, x)) : nullptr;
            // A lower layer has alpha only when it holds more planes than the mode's colour
            // planes; that alpha is read at index colourPlanes.
            const bool lowerAlpha = lower && lower.planes > colourPlanes;
            if (l) ComposeOutputOverLower<Sample>(o, coverage, l, colourPlanes, lowerAlpha ? l[colourPlanes] : Sample(kFull),
                                                  lowerAlpha);
            // An upper layer without an alpha plane is never composed.
            if (u && upper.planes > colourPlanes) {
                if (l) ComposeUpperOverLower<Sample>(u, u[colourPlanes], l, colourPlanes,
                                                     lowerAlpha ? l[colourPlanes] : Sample(kFull), lowerAlpha);
                else ComposeUpperOverOutput<Sample>(o, coverage, u, colourPlanes);
            }
        }
    }
}

}  // namespace

// Returns without work when neither companion layer is used, the tile is empty or there is no
// output data. A sample size of 2 bytes selects 16-bit samples, and any other size selects 8-bit.
void PhotoshopFilter::ComposePreviewLayers() {
    const FilterRecord& r = Record();
    const Rect16 tile = r.outRect;
    const PlaneView lower = UsedLayer(lowerLayer_.view), upper = UsedLayer(upperLayer_.view);
    if ((!lower && !upper) || IsEmptyRect(tile) || !r.outData) return;
    const int32_t colourPlanes = ColourPlanesOfMode(r.imageMode);
    const bool layered = WantsLayeredOutputA() || WantsLayeredOutputB();
    if (Call().bytesPerSample == 2)
        ComposeTileSamples<uint16_t>(r, layered, colourPlanes, tile, lower, upper);
    else
        ComposeTileSamples<uint8_t>(r, layered, colourPlanes, tile, lower, upper);
}
