/*
 * Implements the non-inline byte, number and Rect16 helpers: moving bytes, rounding, saturating to
 * 16 bits, moving, fitting and scaling rectangles, and testing a point against a segment.
 * Coordinate sums are widened to 64-bit integers or doubles and then saturated by ClampToInt16, so
 * a result past the 16-bit range is pinned to its end rather than wrapping. KeepRectInside and
 * FitRectInside both end in ShiftInside and OffsetRect16, and FitRectProportionally passes each
 * edge through RoundToInt and then ClampToInt16.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void BlockMove(const void* source, void* destination, int64_t count) {
    if (count <= 0 || source == destination) return;
    std::memmove(destination, source, static_cast<size_t>(count));
}

int32_t RoundToInt(double value) {
    if (std::isnan(value)) return 0;
    // Shifting by half toward the sign and then truncating rounds halves away from zero: -2.5
    // becomes -3.0, which truncates to -3, and 2.4 becomes 2.9, which truncates to 2.
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    // The clamp is done in double before the cast, so 3e9 gives INT32_MAX instead of an
    // out-of-range conversion.
    return static_cast<int32_t>(std::clamp(std::trunc(rounded), lowest, highest));
}

int16_t ClampToInt16(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

void OffsetRect16(Rect16& r, int32_t dh, int32_t dv) {
    // An edge pushed past the 16-bit range is pinned, so the rectangle can shrink: a top of 32000
    // and a bottom of 32100, both moved by 1000, both become 32767.
    r.top = ClampToInt16(int64_t{r.top} + dv);
    r.bottom = ClampToInt16(int64_t{r.bottom} + dv);
    r.left = ClampToInt16(int64_t{r.left} + dh);
    r.right = ClampToInt16(int64_t{r.right} + dh);
}

bool RectContains(const Rect16& r, int32_t v, int32_t h) {
    return v >= r.top && v < r.bottom && h >= r.left && h < r.right;
}

bool RectsOverlap(const Rect16& a, const Rect16& b) {
    return std::max(a.top, b.top) < std::min(a.bottom, b.bottom) &&
           std::max(a.left, b.left) < std::min(a.right, b.right);
}

namespace {

// The shift that brings the span [low, high) margin pixels inside [areaLow, areaHigh); the low
// edge wins when the span does not fit.
int32_t ShiftInside(int32_t low, int32_t high, int32_t areaLow, int32_t areaHigh, int32_t margin) {
    // The low edge is tested first, so a span wider than the area starts at areaLow + margin and
    // its high edge stays outside. For example, low 5 in an area starting at 0 with margin 8 gives
    // a shift of 3.
    if (low < areaLow + margin) return areaLow + margin - low;
    if (high > areaHigh - margin) return areaHigh - margin - high;
    return 0;
}

}  // namespace

void KeepRectInside(Rect16& r, const Rect16& area, int32_t margin) {
    const int32_t dv = ShiftInside(r.top, r.bottom, area.top, area.bottom, margin);
    const int32_t dh = ShiftInside(r.left, r.right, area.left, area.right, margin);
    OffsetRect16(r, dh, dv);
}

void FitRectInside(Rect16& r, const Rect16& area) {
    // Only the bottom and right edges are cut, so the top and left edges stay where they are and
    // KeepRectInside only has to move the rectangle.
    if (RectHeight(r) > RectHeight(area)) r.bottom = static_cast<int16_t>(r.top + RectHeight(area));
    if (RectWidth(r) > RectWidth(area)) r.right = static_cast<int16_t>(r.left + RectWidth(area));
    KeepRectInside(r, area, 0);
}

void FitRectProportionally(Rect16& r, const Rect16& bounds) {
    const double height = RectHeight(r), width = RectWidth(r);
    if (height <= 0 || width <= 0) return;
    // For a 100 by 50 rectangle in 200 by 200 bounds, the scale is min(200/50, 200/100) = 2. The
    // result is 200 by 100, with its top at bounds.top + 50.
    const double scale = std::min(RectHeight(bounds) / height, RectWidth(bounds) / width);
    const double top = bounds.top + (RectHeight(bounds) - height * scale) / 2;
    const double left = bounds.left + (RectWidth(bounds) - width * scale) / 2;
    r.top = ClampToInt16(RoundToInt(top));
    r.left = ClampToInt16(RoundToInt(left));
    r.bottom = ClampToInt16(RoundToInt(top + height * scale));
    r.right = ClampToInt16(RoundToInt(left + width * scale));
}

bool PointNearSegment(Point16 p, Point16 a, Point16 b, int32_t scale) {
    // Even at a scale of 1, a point counts as near within 8 pixels.
    const int64_t tolerance = std::max<int32_t>(scale, 8);
    const int64_t av = (int64_t{a.v} - p.v) * scale, bv = (int64_t{b.v} - p.v) * scale;
    const int64_t ah = (int64_t{a.h} - p.h) * scale, bh = (int64_t{b.h} - p.h) * scale;
    const auto bothBeyond = [tolerance](int64_t x, int64_t y) {
        return (x > tolerance && y > tolerance) || (x < -tolerance && y < -tolerance);
    };
    // This is a quick rejection: both ends lie more than the tolerance beyond p on the same side,
    // along the rows or along the columns.
    if (bothBeyond(av, bv) || bothBeyond(ah, bh)) return false;
    // For a horizontal or vertical segment, the extent along the segment has already been checked
    // above, so only the offset across it remains to be tested.
    if (a.v == b.v) return av > -tolerance && av <= tolerance;
    if (a.h == b.h) return ah > -tolerance && ah <= tolerance;

    // Distances from p to the segment's line along the row and along the column through p.
    const double slopeHV = double(b.h - a.h) / double(b.v - a.v);
    // slopeHV is finite here because both axis-parallel cases have returned. across is the
    // horizontal gap to the line on p's row, and down is the vertical gap on p's column.
    const double across = a.h + (p.v - a.v) * slopeHV - p.h;
    const double down = a.v + (p.h - a.h) / slopeHV - p.v;
    const double limit = double(tolerance) * double(tolerance);
    const double scale2 = double(scale) * double(scale);
    return across * across * scale2 <= limit || down * down * scale2 <= limit;
}
