/*
 * Maps each pixel of a small sample image onto a source rectangle by nearest-neighbour stepping in
 * 16.16 fixed point, and lets a source tile or a filled rectangle write only the sample pixels
 * whose source falls inside it. SampleTileInto and FillSampleOver both go through
 * ForEachMappedPixel, which clips the rectangle to the target's source, finds with SpanOver the
 * run of sample rows and columns landing in it, and hands each such pixel's offset inside the
 * rectangle and its destination to a callback. Tiles can therefore be fed one at a time in any
 * order.
 */
#include "GridSampling.h"

#include <algorithm>
#include <cstring>

#include "Geometry.h"

SampleStepping SteppingOver(int32_t extent, int32_t count) {
    if (extent < 1 || count < 1) return {};
    // The step is extent / count in 16.16: 300 source pixels over 100 samples give 300 << 16 / 100
    // = 3.0.
    const uint32_t step = static_cast<uint32_t>((uint64_t(uint32_t(extent)) << 16) / uint32_t(count));
    // The first position is half a step with its fraction dropped: a step of 3.0 halves to 1.5,
    // giving 1.0, so samples read source offsets 1, 4, 7 and so on.
    return {step, (step >> 1) & 0x7FFF0000u};
}

namespace {

// The sample positions i (from..to) whose source offset lies in [low, high) of the source.
struct SampleSpan {
    int32_t from = 0, to = 0;  // to: one past the last
};
// Positions only grow with i, so the first at or past low opens the span and the first at or past
// high closes it; when none reaches low the span is empty at count.
SampleSpan SpanOver(const SampleStepping& s, int32_t count, int32_t low, int32_t high) {
    SampleSpan span{count, count};
    bool started = false;
    for (int32_t i = 0; i < count; ++i) {
        // Computed in 64 bits so step times i cannot overflow before the shift.
        const int64_t at = (uint64_t{s.first} + uint64_t{s.step} * uint64_t(i)) >> 16;
        if (at >= high) {
            span.to = i;
            // The first position already at or past high while nothing has started gives an empty
            // span at i.
            if (!started) span.from = i;
            return span;
        }
        if (!started && at >= low) {
            span.from = i;
            started = true;
        }
    }
    return span;
}

template <typename Visit>
void ForEachMappedPixel(const Rect16& rect, const SampleTarget& target, Visit visit) {
    const Rect16 part = IntersectRects(rect, target.source);
    if (IsEmptyRect(part) || !target.pixels || target.width < 1 || target.height < 1) return;
    const SampleStepping sy = SteppingOver(RectHeight(target.source), target.height);
    const SampleStepping sx = SteppingOver(RectWidth(target.source), target.width);
    const SampleSpan rows = SpanOver(sy, target.height, part.top - target.source.top, part.bottom - target.source.top);
    const SampleSpan columns =
        SpanOver(sx, target.width, part.left - target.source.left, part.right - target.source.left);
    for (int32_t i = rows.from; i < rows.to; ++i) {
        const int32_t sourceRow = static_cast<int32_t>((uint64_t{sy.first} + uint64_t{sy.step} * uint64_t(i)) >> 16);
        uint8_t* to = target.pixels + int64_t{i} * target.rowBytes;
        for (int32_t j = columns.from; j < columns.to; ++j) {
            const int32_t sourceColumn =
                static_cast<int32_t>((uint64_t{sx.first} + uint64_t{sx.step} * uint64_t(j)) >> 16);
            // sourceRow and sourceColumn are offsets into target.source; shifting by its corner
            // and back by rect's corner gives the offset inside rect, which the clipping keeps
            // non-negative.
            visit(sourceRow + target.source.top - rect.top, sourceColumn + target.source.left - rect.left,
                  to + int64_t{j} * target.planes);
        }
    }
}

}  // namespace

void SampleTileInto(const SourceTile& tile, const SampleTarget& target) {
    // The stride must hold planes samples of bytesPerSample bytes, or reading a pixel's planes
    // would spill into the next pixel.
    if (!tile.address || target.planes < 1 || tile.pixelStride < target.planes * tile.bytesPerSample) return;
    const int32_t planes = target.planes;
    ForEachMappedPixel(tile.rect, target, [&](int32_t row, int32_t column, uint8_t* to) {
        const char* from = tile.address + int64_t{row} * tile.rowBytes + int64_t{column} * tile.pixelStride;
        // Two-byte samples are read by memcpy, which needs no alignment, and narrowed; any other
        // size is copied byte for byte.
        if (tile.bytesPerSample == 2) {
            for (int32_t p = 0; p < planes; ++p) {
                uint16_t v;
                std::memcpy(&v, from + 2 * p, 2);
                to[p] = NarrowHostSample(v);
            }
        } else {
            std::memcpy(to, from, static_cast<size_t>(planes));
        }
    });
}

void FillSampleOver(const Rect16& rect, uint8_t value, const SampleTarget& target) {
    ForEachMappedPixel(rect, target, [&](int32_t, int32_t, uint8_t* to) { std::memset(to, value, size_t(target.planes)); });
}
