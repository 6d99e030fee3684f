/*
 * Turns a PhotoshopFilter overview instance into a ThumbnailSource for a thumbnail generator. The
 * size, mode and plane queries read straight from the filter's record. ReadRows first runs the
 * overview's pending work to its end, then copies pixels from its locked output cache into the
 * caller's packed buffer. Pixels outside what the output holds are written as full-scale white in
 * every plane.
 */
#include "PreviewThumbnail.h"

#include <algorithm>
#include <cstring>

#include "Geometry.h"
#include "ImageModes.h"
#include "PhotoshopFilter.h"
#include "PlaneBuffer.h"
#include "UniqueOwner.h"

namespace {

class OverviewThumbnailSource final : public ThumbnailSource {
public:
    explicit OverviewThumbnailSource(PhotoshopFilter& overview) : overview_(overview) {}

    Rect16 HostArea() const override { return overview_.Record().filterRect; }
    // An integer scale of zero or below is reported as 1.
    int32_t ScaleFactor() const override { return std::max(overview_.IntegerScale(), 1); }
    int16_t ImageMode() const override { return overview_.Record().imageMode; }
    int32_t Planes() const override { return ColourPlanesOfMode(overview_.Record().imageMode); }
    bool IsSixteenBit() const override { return overview_.SampleBytes() == 2; }

    bool ReadRows(const Rect16& area, void* samples) override {
        // The overview renders in the ticks the view leaves: what it has not rendered yet is
        // rendered now, so that the picture shows the stack as it is. A failure is raised to the
        // generator.
        while (overview_.RunTabInstance()) {
        }
        PlaneBuffer& output = overview_.OutputCache();
        const int32_t planes = Planes();
        const int32_t bytes = overview_.SampleBytes();
        // The copy below takes `planes * bytes` from each source pixel, so an output with fewer
        // planes or another sample size is refused. Extra planes in the output are passed over by
        // stepping PixelStride.
        if (!output.IsAllocated() || planes <= 0 || output.Planes() < planes ||
            output.BytesPerSample() != uint32_t(bytes))
            return false;
        const Rect16 held = output.Bounds();
        int32_t rowBytes = 0;
        // The lock is held for the whole copy, so that `base` stays valid until the function
        // returns.
        const UniqueOwner<PlaneBufferLockPolicy> lock(&output);
        const char* base = output.PointerForValidRect(held, &rowBytes);
        if (!base) return false;

        // The destination is packed with no padding: 3 planes of 16-bit samples give 6 bytes a
        // pixel, so a 100-pixel-wide area takes 600 bytes a row. The sizes are worked in 64 bits.
        const int64_t pixelBytes = int64_t{planes} * bytes;
        const int64_t areaRowBytes = pixelBytes * RectWidth(area);
        auto* to = static_cast<char*>(samples);
        for (int32_t y = area.top; y < area.bottom; ++y, to += areaRowBytes) {
            for (int32_t x = area.left; x < area.right; ++x) {
                char* pixel = to + int64_t{x - area.left} * pixelBytes;
                if (!RectContains(held, y, x)) {
                    if (bytes == 2) {
                        const uint16_t full = kSample16Max;
                        for (int32_t p = 0; p < planes; ++p) std::memcpy(pixel + p * 2, &full, 2);
                    } else {
                        std::memset(pixel, 0xFF, static_cast<size_t>(planes));
                    }
                    continue;
                }
                // The source row length and pixel stride are the output's and may be larger than
                // the packed sizes; only the first `pixelBytes` of each source pixel are copied.
                const char* from = base + int64_t{y - held.top} * rowBytes + int64_t{x - held.left} * output.PixelStride();
                std::memcpy(pixel, from, static_cast<size_t>(pixelBytes));
            }
        }
        return true;
    }

private:
    PhotoshopFilter& overview_;
};

}  // namespace

std::unique_ptr<ThumbnailSource> MakeOverviewThumbnailSource(PhotoshopFilter& overview) {
    return std::make_unique<OverviewThumbnailSource>(overview);
}
