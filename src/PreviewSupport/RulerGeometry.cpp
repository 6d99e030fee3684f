/*
 * Turns a ruler unit, a resolution and a zoom into label steps, the marks one ruler draws, and
 * conversions between document pixels and screen offsets. kUnits gives each unit's size in
 * document pixels. kBandFloor picks a zoom band, and kSteps gives that band's units per label and
 * ticks. StepFor joins the two, and MarksOnRuler walks the labels from FirstLabelAtOrBefore. Every
 * entry point first passes the unit through UsableUnit and the ratio through Sane, so stored bytes
 * outside their ranges never index past a table or divide by zero. Nothing here holds state
 * between calls.
 */
#include "RulerGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Rulers {
namespace {

// Pixels per unit = numerator (times the resolution, but for pixels) / denominator.
struct UnitRatio {
    std::string_view name;
    double numerator;
    double denominator;
    bool scalesWithResolution;
};
// In the order of the Unit enum, so unit u is entry u - 1. Pixels' 100/100 makes one unit one
// pixel at any resolution.
constexpr std::array<UnitRatio, 6> kUnits = {{
    {"Pixels", 100, 100, false},
    {"Inches", 1, 1, true},
    {"Centimeters", 100, 254, true},
    {"Millimeters", 10, 254, true},
    {"Points", 1, 72, true},
    {"Picas", 1, 6, true},
}};

// The bands by zoom, in tenths of a percent: band i holds the zooms above kBandFloor[i] up to the
// floor of the band before it. The bands are laid so that a label falls every 80 to 125 screen
// pixels or so in pixels at every step of the zoom (100% labels every 100 pixels, 1600% every 5);
// the first two bands lie above the strongest enlargement and are never reached.
constexpr std::array<int32_t, 24> kBandFloor = {16000, 16000, 12000, 8000, 7000, 6000, 5000, 4000,
                                                3000,  2000,  1000,  660,  500,  330,  250,  160,
                                                120,   80,    60,    50,   40,   30,   20,   0};

// Each array is indexed by ZoomBand's result, 0 to 23.
struct BandSteps {
    std::array<int32_t, 24> unitsPerLabel;
    std::array<int32_t, 24> subdivisions;
};
// Rows follow kUnits' order, indexed the same way by unit - 1.
constexpr std::array<BandSteps, 6> kSteps = {{
    // Pixels
    {{2, 5, 5, 5, 10, 10, 10, 20, 20, 50, 50, 100, 100, 200, 200, 500, 500, 1000, 1000, 1000, 2000, 2000, 5000, 5000},
     {2, 5, 5, 5, 10, 10, 5, 10, 4, 10, 5, 10, 5, 10, 4, 10, 5, 10, 10, 5, 10, 4, 10, 10}},
    // Inches
    {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 5, 5, 10, 10, 10, 20, 20, 50, 50},
     {32, 32, 32, 32, 32, 32, 32, 32, 32, 16, 8, 8, 4, 8, 4, 10, 5, 10, 5, 5, 10, 4, 10, 5}},
    // Centimeters
    {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 5, 5, 10, 10, 20, 20, 20, 50, 50, 50, 100, 100},
     {10, 10, 10, 10, 10, 10, 10, 10, 10, 5, 10, 4, 10, 5, 10, 5, 10, 4, 4, 10, 10, 5, 10, 5}},
    // Millimeters
    {{1, 1, 2, 2, 2, 2, 5, 5, 5, 10, 20, 20, 50, 50, 100, 100, 200, 200, 200, 500, 500, 500, 1000, 1000},
     {10, 5, 10, 10, 4, 4, 10, 10, 5, 5, 10, 4, 10, 5, 10, 5, 10, 4, 4, 10, 10, 5, 10, 5}},
    // Points
    {{3, 3, 3, 6, 6, 6, 6, 12, 12, 36, 36, 72, 72, 144, 144, 360, 360, 720, 720, 720, 1440, 1440, 3600, 3600},
     {3, 3, 3, 6, 6, 6, 6, 4, 4, 6, 6, 5, 5, 4, 4, 10, 5, 10, 5, 5, 10, 4, 10, 5}},
    // Picas
    {{1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 6, 6, 12, 12, 30, 30, 60, 60, 60, 120, 120, 300, 300},
     {12, 12, 12, 12, 12, 12, 12, 4, 4, 6, 6, 6, 6, 4, 4, 10, 5, 10, 5, 5, 10, 4, 10, 5}},
}};

constexpr double kDefaultResolution = 72.0;
// Far more labels than any ruler has pixels: the widening of a crowded step stops here.
constexpr int64_t kMaxUnitsPerLabel = int64_t{1} << 40;

// Factors below 1 count as 1, so every division by out or in below has a divisor of at least 1.
ZoomRatio Sane(ZoomRatio ratio) {
    return ZoomRatio{std::max<int32_t>(ratio.out, 1), std::max<int32_t>(ratio.in, 1)};
}

}  // namespace

uint8_t UsableUnit(uint8_t stored) { return stored >= kFirstUnit && stored <= kLastUnit ? stored : uint8_t{kInches}; }

std::string_view UnitName(uint8_t unit) { return kUnits[UsableUnit(unit) - 1].name; }

double UsableResolution(double hostPixelsPerInch) {
    // The isfinite test also turns NaN and infinity into 72.
    if (!std::isfinite(hostPixelsPerInch) || hostPixelsPerInch < 1.0) return kDefaultResolution;
    return std::floor(hostPixelsPerInch);
}

double PixelsPerUnit(uint8_t unit, double resolution) {
    const UnitRatio& ratio = kUnits[UsableUnit(unit) - 1];
    if (!ratio.scalesWithResolution) return ratio.numerator / ratio.denominator;
    // The product is truncated before the division. Centimeters at 72 ppi: trunc(100 x 72) / 254 =
    // 7200 / 254, about 28.35 pixels. Points at 72 give exactly 1.0.
    return std::trunc(ratio.numerator * UsableResolution(resolution)) / ratio.denominator;
}

int ZoomBand(ZoomRatio ratio) {
    ratio = Sane(ratio);
    // The zoom in tenths of a percent: 1:1 gives 1000, which is not above 1000 but is above 660,
    // so band 11. 1:3 gives 333.3, band 13. 16:1 gives 16000, band 2.
    const double tenths = 1000.0 * ratio.in / ratio.out;
    for (int band = 0; band < static_cast<int>(kBandFloor.size()); ++band)
        if (tenths > kBandFloor[band]) return band;
    return static_cast<int>(kBandFloor.size()) - 1;
}

LabelStep StepFor(uint8_t unit, double resolution, ZoomRatio ratio) {
    ratio = Sane(ratio);
    const BandSteps& steps = kSteps[UsableUnit(unit) - 1];
    const int band = ZoomBand(ratio);
    LabelStep step;
    step.unitsPerLabel = steps.unitsPerLabel[band];
    step.subdivisions = steps.subdivisions[band];
    const double scale = static_cast<double>(ratio.in) / ratio.out;
    // Inches at 72 ppi and 1:1 (band 11): 1 unit a label, 8 subdivisions, 72 x 1 x 1 = 72 pixels.
    step.pixelsPerLabel = PixelsPerUnit(unit, resolution) * static_cast<double>(step.unitsPerLabel) * scale;
    // At a resolution of 1, inches at 1:1 give 1 pixel a label. One widening makes it 10 units and
    // 10 pixels, and the loop stops. The cap ends the loop when pixelsPerLabel can never reach the
    // minimum.
    while (step.pixelsPerLabel < kMinLabelPixels && step.unitsPerLabel < kMaxUnitsPerLabel) {
        step.unitsPerLabel *= 10;
        step.pixelsPerLabel *= 10.0;
    }
    return step;
}

int32_t LabelPosition(double zero, double pixelsPerLabel, int64_t k) {
    // The sum is clamped to about ±4e18 so llround stays within 64 bits, then saturated to 32.
    return ClampCoordinate(std::llround(std::clamp(zero + static_cast<double>(k) * pixelsPerLabel, -4.0e18, 4.0e18)));
}

int64_t FirstLabelAtOrBefore(double zero, double pixelsPerLabel) {
    // The negated test also rejects NaN.
    if (!(pixelsPerLabel > 0.0)) return 0;
    return static_cast<int64_t>(std::floor(std::clamp(-zero / pixelsPerLabel, -1.0e15, 1.0e15)));
}

std::vector<RulerMark> MarksOnRuler(const LabelStep& step, double zero, int32_t length, int32_t thickness) {
    std::vector<RulerMark> marks;
    // No marks for an empty ruler, a step that is not positive, or a zero point that is not
    // finite.
    if (length <= 0 || !(step.pixelsPerLabel > 0.0) || !std::isfinite(zero)) return marks;
    const int32_t subdivisions = std::max(step.subdivisions, 1);
    // At the default thickness of 15, ticks are 4 pixels long and a middle tick is 8.
    const int32_t tick = thickness / 5 + 1, middleTick = thickness / 2 + 1;
    const int64_t first = FirstLabelAtOrBefore(zero, step.pixelsPerLabel);
    // Every interval from the label at or before the start to the one past the end.
    const int64_t last = first + static_cast<int64_t>(std::ceil(length / step.pixelsPerLabel)) + 1;
    for (int64_t k = first; k <= last; ++k) {
        const int32_t at = LabelPosition(zero, step.pixelsPerLabel, k);
        // Positions grow with k, so the first label at or past the end ends the loop, and its
        // ticks would lie beyond it too.
        if (at >= length) break;
        // A label before 0 is dropped, but its ticks still run, since they may fall inside the
        // ruler.
        if (at >= 0) marks.push_back({at, thickness, true, (k < 0 ? -k : k) * step.unitsPerLabel});
        for (int32_t j = 1; j < subdivisions; ++j) {
            // Each tick is placed from the exact label position, not the rounded one.
            const double exact = zero + (static_cast<double>(k) + static_cast<double>(j) / subdivisions) * step.pixelsPerLabel;
            const int32_t tickAt = ClampCoordinate(std::llround(exact));
            if (tickAt < 0 || tickAt >= length) continue;
            const bool middle = subdivisions % 2 == 0 && j == subdivisions / 2;
            marks.push_back({tickAt, middle ? middleTick : tick, false, 0});
        }
    }
    return marks;
}

double ExactOffsetOfDocument(double document, int32_t originUnit, ZoomRatio ratio) {
    ratio = Sane(ratio);
    // Document 100 with origin unit 10: at 1:2 this gives 50 - 10 = 40, and at 4:1 it gives 400 -
    // 40 = 360.
    return document * ratio.in / ratio.out - static_cast<double>(originUnit) * ratio.in;
}

int32_t DocumentToOffset(int64_t document, int32_t originUnit, ZoomRatio ratio) {
    ratio = Sane(ratio);
    // FloorDivide keeps positions left of the origin in the unit they lie in, where truncation
    // would round them towards zero.
    return ClampCoordinate(FloorDivide(document * ratio.in, ratio.out) - int64_t{originUnit} * ratio.in);
}

int64_t OffsetToDocument(int64_t offset, int32_t originUnit, ZoomRatio ratio) {
    ratio = Sane(ratio);
    // At 4:1 an offset of 7 falls in unit 1 past the origin. At 1:3 it is unit origin + 7, whose
    // first pixel is (7 + origin) x 3.
    return (FloorDivide(offset, ratio.in) + originUnit) * ratio.out;
}

double ZeroOnAxis(std::optional<int32_t> userZero, int32_t originUnit, ZoomRatio ratio, int32_t imageStart,
                  int64_t imageSize, bool centred) {
    if (userZero) return ExactOffsetOfDocument(*userZero, originUnit, ratio);
    // Both axes are built from the same start and size, so either coordinate of the answer serves;
    // h is read.
    const PreviewRect image{imageStart, imageStart, ClampCoordinate(imageStart + imageSize),
                            ClampCoordinate(imageStart + imageSize)};
    return RulerZeroOffset(image, {originUnit, originUnit}, ratio, centred).h;
}

int32_t GuideReach(ZoomRatio ratio) {
    ratio = Sane(ratio);
    if (ratio.in > 1) return 0;
    // 1:1 gives 1, 1:4 gives 7, and 1:100 gives 199. The cap only matters for a ratio whose
    // out-factor lies beyond kMaxOut.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{2} * ratio.out - 1, INT32_MAX));
}

}  // namespace Rulers
