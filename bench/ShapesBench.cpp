// Megapixels per second of shape rasterising (16 x 16 sub-samples on mixed pixels) and of the
// edge appliers, on a 6000 x 4000 plane; and the time of one shape preview, the mask the Razezev
// Urude tab's well and the frame stack's row show, which is drawn again at every change the tab
// makes (target: 5 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "HostCall.h"
#include "HostMemory.h"
#include "ImageShapes.h"
#include "LayerState.h"
#include "QuorvelEdges.h"
#include "QuorvelShapes.h"
#include "SettingsDefaults.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kRuns = 3;
const Rect16 kRect{0, 0, kHeight, kWidth};
constexpr double kMegapixels = kWidth * kHeight / 1e6;

// The best rate of `work` over the runs; prepare runs untimed before each.
double Rate(const std::function<void()>& prepare, const std::function<void()>& work) {
    double best = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, kMegapixels / seconds);
    }
    return best;
}

void Report(const char* what, double rate) { std::printf("%-34s %8.1f MP/s\n", what, rate); }

// The benchmark's shape of a kind: the defaults with rounded corners.
void WriteShape(RecordRef shape, uint16_t kind) {
    SettingsDefaultShape(shape, kind);
    shape.Set(ShapeLayout::kCorner, 20);
}

ShapeTest StoredShape(uint16_t kind) {
    uint8_t bytes[ShapeLayout::kLength] = {};
    const RecordRef shape(bytes);
    WriteShape(shape, kind);
    return MakeShapeTest(shape, kRect);
}

// The Razezev Urude tab's well, 66 x 64 dialog units, in pixels as the dialogs' 8-point font lays
// it out.
constexpr Rect16 kWellItem{0, 0, 96, 99};
constexpr int kPreviewRuns = 20;

// The best time of building a layer's preview for the well, in milliseconds.
double PreviewMilliseconds(uint16_t kind) {
    std::vector<uint8_t> bytes(LayerLayout::kLength);
    const RecordRef layer(bytes.data());
    WriteShape(ShapeOf(layer), kind);
    LayerState state;
    double best = 1e9;
    for (int run = 0; run < kPreviewRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        BuildShapeMask(state, layer, kRect);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.Reset();
    return best;
}

}  // namespace

int main() {
    FilterRecord record{};
    const HostCallScope call(HostCall{.record = &record});
    std::vector<uint8_t> plane(static_cast<size_t>(kWidth + 200) * (kHeight + 200));

    const char* names[] = {"", "rasterise ellipse", "rasterise rounded rectangle", "rasterise polygon",
                           "rasterise star", "rasterise arrow", "rasterise heart"};
    AffineTransform t{};
    ImageMakeRectTransform(t, kRect, 1.0, 1.0, 0.0);
    for (uint16_t kind = 1; kind <= 6; ++kind) {
        const ShapeTest shape = StoredShape(kind);
        Report(names[kind], Rate([] {}, [&] { ImageRasterize(t, kRect, plane.data(), shape, kShapeRenderSamples); }));
    }

    // The edges over the ellipse's coverage, widened by each edge's margins.
    const ShapeTest ellipse = StoredShape(1);
    const struct {
        const char* name;
        uint16_t type;
    } edges[] = {{"edge wave", kEdgeWave}, {"edge random", kEdgeRandom}, {"edge diffuse", kEdgeDiffuse},
                 {"edge clean", kEdgeClean}};
    for (const auto& edge : edges) {
        uint8_t slotBytes[EdgeLayout::kLength] = {};
        const RecordRef slot(slotBytes);
        slot.Set(EdgeLayout::kOn, 1);
        slot.Set(EdgeLayout::kType, edge.type);
        slot.Set(EdgeLayout::kPatternLength, 20);
        slot.Set(EdgeLayout::kPatternDepth, 10);
        slot.Set(EdgeLayout::kRotation, 135);
        EdgeCache cache;
        uint32_t seed = 987654321;
        GenerateEdge(slot, 1.0, seed, cache);
        const Rect16 wide{static_cast<int16_t>(-EdgeMarginY(cache)), static_cast<int16_t>(-EdgeMarginX(cache)),
                          static_cast<int16_t>(kHeight + EdgeMarginY(cache)),
                          static_cast<int16_t>(kWidth + EdgeMarginX(cache))};
        AffineTransform widened{};
        ImageMakeRectTransform(widened, wide, 1.0, 1.0, 0.0);
        Report(edge.name, Rate([&] { ImageRasterize(widened, wide, plane.data(), ellipse, 1); },
                               [&] { ApplyEdge(cache, kRect, plane.data(), 1); }));
    }

    SetShapePreviewItemSource([] { return std::optional<Rect16>(kWellItem); });
    const char* previews[] = {"", "preview ellipse", "preview rounded rectangle", "preview polygon", "preview star",
                              "preview arrow", "preview heart"};
    for (uint16_t kind = 1; kind <= 6; ++kind)
        std::printf("%-34s %8.2f ms (target 5 ms)\n", previews[kind], PreviewMilliseconds(kind));
    SetShapePreviewItemSource({});
    FreeAllBuffers();
    return 0;
}
