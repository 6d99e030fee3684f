// The rulers' arithmetic, apart from any window: the six units and how many document pixels each
// holds, the label step that suits a zoom, where the labels and ticks of a ruler fall, where the
// rulers count from, and how near the mouse must come to a guide to take it. The preview dialog
// draws what this answers (RulerDrawing.Win.cpp); none of it knows a window, so every rule can be
// checked with plain numbers.
//
// Positions along a ruler are screen pixels from the preview rectangle's edge (the ruler's own
// start); the point the ruler counts from may lie far outside it, on either side.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "PreviewZoom.h"

namespace Rulers {

// The rulers' thickness, and the box where they meet at the top left of the preview item: a press
// there drags the zero point.
inline constexpr int32_t kThickness = 15;
inline constexpr int32_t kCornerWidth = 15;
inline constexpr int32_t kCornerHeight = 14;

// The units as the preference record stores them.
enum Unit : uint8_t { kPixels = 1, kInches = 2, kCentimeters = 3, kMillimeters = 4, kPoints = 5, kPicas = 6 };
inline constexpr uint8_t kFirstUnit = kPixels;
inline constexpr uint8_t kLastUnit = kPicas;

// A stored unit as the rulers use it: one outside 1..6 (a preferences file from elsewhere) counts
// as inches, the default; the stored byte itself is left as it is.
uint8_t UsableUnit(uint8_t stored);
// The unit's name as its menu shows it ("Pixels" ... "Picas").
std::string_view UnitName(uint8_t unit);

// The document's resolution in pixels per inch as the rulers take it: the whole part of the host's
// figure, or 72 when that is below 1 (or not a number), so that a document without a usable
// resolution is not labelled every pixel.
double UsableResolution(double hostPixelsPerInch);

// Document pixels in one unit at a resolution (UsableResolution's): the unit's numerator times the
// resolution, truncated, over its denominator. A pixel is a pixel whatever the resolution.
double PixelsPerUnit(uint8_t unit, double resolution);

// Which of the 24 zoom bands a ratio falls in: 0 for the strongest enlargement, 23 for the
// strongest reduction. A band picks the units between two labels and the ticks between them.
int ZoomBand(ZoomRatio ratio);

// The step from one label to the next.
struct LabelStep {
    int64_t unitsPerLabel = 1;    // the labels count up by this many units
    int32_t subdivisions = 1;     // parts between two labels (subdivisions - 1 ticks)
    double pixelsPerLabel = 1.0;  // screen pixels from one label to the next, not rounded
};
// The step in a unit at a resolution and zoom. A step that would crowd the ruler (a document of a
// tiny resolution) counts ten times as many units a label until labels stand at least
// kMinLabelPixels apart, so the ruler never draws more labels than it has pixels.
inline constexpr double kMinLabelPixels = 4.0;
LabelStep StepFor(uint8_t unit, double resolution, ZoomRatio ratio);

// Label k (0 at the zero point, negative before it) stands at the zero point plus k steps, rounded
// to the nearest pixel: counted from the zero point each time, so that no error gathers from label
// to label.
int32_t LabelPosition(double zero, double pixelsPerLabel, int64_t k);

// The first label whose interval reaches into a ruler starting at 0: the label at or before its
// start, found by division rather than by counting from the zero point, which at a strong
// enlargement of a large image lies many thousands of labels away.
int64_t FirstLabelAtOrBefore(double zero, double pixelsPerLabel);

// One line of a ruler: a label's (the whole thickness, with its number), or a tick between labels.
struct RulerMark {
    int32_t position = 0;  // pixels from the ruler's start
    int32_t length = 0;    // pixels, rising from the edge next to the image
    bool label = false;
    int64_t value = 0;     // a label's number: its distance from the zero point in units, unsigned
    friend bool operator==(const RulerMark&, const RulerMark&) = default;
};
// Every mark that falls on a ruler of `length` pixels: labels and ticks inside [0, length).
// Between two labels the subdivisions - 1 ticks are spread evenly, each (thickness / 5) + 1 long,
// the middle one (thickness / 2) + 1 when the subdivisions are even. Left of or above the zero
// point labels count the same way, their numbers unsigned.
std::vector<RulerMark> MarksOnRuler(const LabelStep& step, double zero, int32_t length, int32_t thickness = kThickness);

// Screen pixels from the preview rectangle's edge to a document position on one axis: the
// position at the preview's scale less the origin (the preview unit at the edge) times the
// enlargement. Not rounded, for the rulers' labels; DocumentToOffset rounds down, for lines.
double ExactOffsetOfDocument(double document, int32_t originUnit, ZoomRatio ratio);
int32_t DocumentToOffset(int64_t document, int32_t originUnit, ZoomRatio ratio);
// The document pixel under a screen offset from the preview rectangle's edge: the first pixel of
// the preview unit there.
int64_t OffsetToDocument(int64_t offset, int32_t originUnit, ZoomRatio ratio);

// Where a ruler counts from, in pixels from the preview rectangle's edge: the user's zero point
// (a document position) when one is set; else the image's first pixel, or its centre when the
// rulers are centred (RulerZeroOffset).
double ZeroOnAxis(std::optional<int32_t> userZero, int32_t originUnit, ZoomRatio ratio, int32_t imageStart,
                  int64_t imageSize, bool centred);

// How far, in document pixels, the mouse may stand from a guide and still take it: none when the
// preview is enlarged, else twice the reduction less one (1 at 1:1, 3 at 1:2, 7 at 1:4).
int32_t GuideReach(ZoomRatio ratio);

}  // namespace Rulers
