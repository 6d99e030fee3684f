/*
 * Maps a placement record between preview units and the placement's unit square, and applies the
 * preview tools' edits to the record's fields. PlacementToUnits asks the renderer for the
 * preview-to-unit transform. PlacementToPreview inverts it, and the outline, the centre and a
 * scale drag's start use that inverse. The hit tests then work in 64-bit integers on the rounded
 * outline. A move clamps the offsets in place. A rotate builds the new head in a copy and writes
 * it to the destination in one copy, or not at all. A scale derives candidate values from the
 * drag's start, which PlacementStepAllowed judges by their excess over the edited limits. A flip
 * toggles a flip byte and re-wraps the angle.
 */
#include "PlacementEdits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Geometry.h"
#include "QuorvelBase.h"
#include "RenderGeometry.h"
#include "SettingsRanges.h"

namespace {

// The renderer's degrees-to-radians constant: the tools turn placements as it draws them.
constexpr double kPi = 3.141592654;
// The placement's own space handed to ComputeLayerTransform: -1 to 1 on both axes, so the corners
// and the centre are the unit square's.
constexpr Rect16 kUnitSquare{-1, -1, 1, 1};
// The corners of the unit square in order, as (u, v).
constexpr std::array<std::array<int32_t, 2>, 4> kCornerSigns{{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};

// A single NaN or infinity among the six coefficients would spread into every corner and offset
// derived from the transform.
bool IsFinite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.e) && std::isfinite(t.f);
}

// Point16 holds the vertical coordinate first, so y goes there; e.g. x = 40000.4 rounds to 40000
// and is held at 32767.
Point16 ToPoint(double x, double y) {
    return Point16{ClampToInt16(RoundToInt(y)), ClampToInt16(RoundToInt(x))};
}

// Truncates towards zero and clamps while still a double, so a huge value reaches the int64 cast
// already in range; -3.7 gives -3.
int16_t TruncateToInt16(double v) {
    return ClampToInt16(static_cast<int64_t>(std::clamp(std::trunc(v), -32768.0, 32767.0)));
}

// The cross product of edge k with the way from its start to the point: its sign tells the side.
int64_t EdgeSide(const PlacementOutline& outline, int k, Point16 p) {
    const Point16 a = outline.corners[k];
    const Point16 b = outline.corners[(k + 1) % 4];
    const int64_t ex = int64_t{b.h} - a.h, ey = int64_t{b.v} - a.v;
    const int64_t wx = int64_t{p.h} - a.h, wy = int64_t{p.v} - a.v;
    // In 64 bits, because 16-bit differences multiplied can exceed 32 bits; e.g. edge (0,0) to
    // (10,0) as (h,v) and point (5,3): ex = 10, ey = 0, wx = 5, wy = 3, result 30.
    return ex * wy - ey * wx;
}

// The placement's extent along its own axes shrinks as the renderer fits a turned placement to
// the preview: these are the fitting factors of the x and the y axis at an angle.
double FitX(double radians, double w, double h) {
    // At angle 0 this is 1/w², at 90 degrees 1/h²; only ratios of two angles are used.
    const double c = std::cos(radians), s = std::sin(radians);
    return c * c / (w * w) + s * s / (h * h);
}
double FitY(double radians, double w, double h) {
    const double c = std::cos(radians), s = std::sin(radians);
    return s * s / (w * w) + c * c / (h * h);
}

}  // namespace

// Factors are raised to at least 1 before the scaled rectangle is computed, so a zero out-factor
// never reaches it.
PreviewGeometry MakePreviewGeometry(const Rect16& filterRect, int32_t outFactor, int32_t inFactor) {
    PreviewGeometry preview;
    preview.outFactor = std::max(outFactor, 1);
    preview.scaled = ScaledFilterRect(filterRect, preview.outFactor);
    preview.magnification = std::max(inFactor, 1);
    return preview;
}

std::optional<AffineTransform> PlacementToUnits(const Placement& placement, const PreviewGeometry& preview) {
    if (!preview.IsUsable()) return std::nullopt;
    const RecordRef record = placement.record;
    const double size = record.Get(kPlacementSize);
    if (!std::isfinite(size)) return std::nullopt;
    // A shape that keeps its proportions is drawn into the preview narrowed to a square.
    Enlargement aspect;
    const double w = preview.Width(), h = preview.Height();
    const bool square = !placement.photo && HoldsShape(record) && ShapeOf(record).Get(ShapeLayout::kOption) != 0;
    if (square) {
        // Only the longer side is narrowed; e.g. a preview 400 wide and 300 high gives aspect.x =
        // 0.75.
        if (w > h) aspect.x = h / w;
        else aspect.y = w / h;
    }
    const AffineTransform t =
        ComputeLayerTransform(record, size, square ? &aspect : nullptr, kUnitSquare, preview.scaled);
    // The determinant of the linear part; zero or non-finite means the inverse taken later would
    // not exist, so the placement counts as none.
    const double determinant = t.a * t.e - t.b * t.d;
    if (!IsFinite(t) || !std::isfinite(determinant) || determinant == 0) return std::nullopt;
    return t;
}

namespace {

std::optional<AffineTransform> PlacementToPreview(const Placement& placement, const PreviewGeometry& preview) {
    std::optional<AffineTransform> t = PlacementToUnits(placement, preview);
    if (!t) return std::nullopt;
    // Inverts in place, turning preview-to-unit into unit-to-preview; checked again because a tiny
    // nonzero determinant can still give infinite coefficients.
    ImageInvertTransform(*t);
    if (!IsFinite(*t)) return std::nullopt;
    return t;
}

}  // namespace

// ---- The outline and what lies under the mouse

std::optional<PlacementOutline> ComputePlacementOutline(const Placement& placement, const PreviewGeometry& preview) {
    const std::optional<AffineTransform> t = PlacementToPreview(placement, preview);
    if (!t) return std::nullopt;
    // Corners stay unrounded here so each midpoint is the mean of exact corners, not of rounded
    // points.
    std::array<double, 4> x{}, y{};
    for (int k = 0; k < 4; ++k) {
        const double u = kCornerSigns[k][0], v = kCornerSigns[k][1];
        x[k] = t->a * u + t->b * v + t->c;
        y[k] = t->d * u + t->e * v + t->f;
    }
    PlacementOutline outline;
    // PointInOutline reads this to turn over its side test.
    outline.mirrored = t->mirror;
    for (int k = 0; k < 4; ++k) {
        const int next = (k + 1) % 4;
        outline.corners[k] = ToPoint(x[k], y[k]);
        outline.midpoints[k] = ToPoint((x[k] + x[next]) / 2, (y[k] + y[next]) / 2);
    }
    return outline;
}

PlacementOutline OffsetOutline(const PlacementOutline& outline, int32_t dv, int32_t dh) {
    PlacementOutline moved = outline;
    // Sums in 64 bits, then clamps, so a point pushed past the 16-bit range stops at the edge
    // instead of wrapping.
    for (Point16& p : moved.corners) p = Point16{ClampToInt16(int64_t{p.v} + dv), ClampToInt16(int64_t{p.h} + dh)};
    for (Point16& p : moved.midpoints) p = Point16{ClampToInt16(int64_t{p.v} + dv), ClampToInt16(int64_t{p.h} + dh)};
    return moved;
}

bool PointInOutline(Point16 point, const PlacementOutline& outline) {
    // The corners run against the screen's turning sense unless the placement is mirrored.
    for (int k = 0; k < 4; ++k) {
        const int64_t side = EdgeSide(outline, k, point);
        // A point exactly on an edge gives 0 and is outside in both senses, which makes the test
        // strict.
        if (outline.mirrored ? side <= 0 : side >= 0) return false;
    }
    return true;
}

int16_t OutlineCursorAt(const PlacementOutline& outline, Point16 mouse, int32_t magnification) {
    const int64_t f = std::max(magnification, 1);
    const int64_t t = std::max<int64_t>(8, f);
    // Distances are scaled to screen pixels by f, and the window is lopsided: at magnification 4,
    // t = 8; a corner 2 units right of the mouse (8) counts, one 2 units left (-8) does not.
    const auto within = [t](int64_t d) { return d > -t && d <= t; };
    for (int k = 0; k < 4; ++k) {
        const Point16 c = outline.corners[k];
        if (within((int64_t{c.h} - mouse.h) * f) && within((int64_t{c.v} - mouse.v) * f))
            return static_cast<int16_t>(PreviewCursor::kFirstCorner + k);
    }
    // Edges are tried only after all four corners, so a corner wins where both apply.
    for (int k = 0; k < 4; ++k) {
        if (PointNearSegment(mouse, outline.corners[k], outline.corners[(k + 1) % 4], static_cast<int32_t>(f)))
            return static_cast<int16_t>(PreviewCursor::kFirstEdge + k);
    }
    return PointInOutline(mouse, outline) ? PreviewCursor::kMove : PreviewCursor::kRotate;
}

// ---- Move

void MovePlacement(RecordRef placement, int32_t dh, int32_t dv, const PreviewGeometry& preview) {
    // Without this, the divisions by Width and Height below would divide by zero.
    if (!preview.IsUsable()) return;
    // Each offset stops at the edited limit, or where it was when it came from beyond it.
    const auto moved = [](float offset, double by) {
        // Added in single precision, as the field is stored.
        const float sum = offset + static_cast<float>(by);
        // The limit widens to the offset's own size, so an offset already beyond the maximum can
        // shrink but never grow; e.g. with a maximum of 4 and an offset of 6, the range is -6..6.
        const float limit = std::max(static_cast<float>(SettingsRanges::kEditedPlacement.maxOffset), std::fabs(offset));
        return std::clamp(sum, -limit, limit);
    };
    // One preview unit is 2 / Width of offset; e.g. dh = 10 over a preview 200 wide adds 0.1.
    const float x = moved(placement.Get(LayerLayout::kOffsetX), dh * 2.0 / preview.Width());
    const float y = moved(placement.Get(LayerLayout::kOffsetY), dv * 2.0 / preview.Height());
    // A non-finite result leaves that field as it was; each axis is judged on its own.
    if (std::isfinite(x)) placement.Set(LayerLayout::kOffsetX, x);
    if (std::isfinite(y)) placement.Set(LayerLayout::kOffsetY, y);
}

// ---- Rotate

int16_t WrapAngle(int64_t degrees) {
    // Integer division floors here: both numerators are not negative.
    if (degrees < -180) degrees += 360 * ((-181 - degrees) / 360 + 1);
    else if (degrees > 180) degrees -= 360 * ((degrees - 181) / 360 + 1);
    // Values in -180..180 pass unchanged; e.g. -190 becomes 170, 540 becomes 180, 541 becomes
    // -179.
    return static_cast<int16_t>(degrees);
}

int32_t BearingDegrees(Point16 centre, Point16 point) {
    const double dy = int32_t{point.v} - centre.v, dx = int32_t{point.h} - centre.h;
    // With v growing downwards, atan2 grows clockwise on screen; e.g. a point 1 right and 1 down
    // gives 45.
    return RoundToInt(std::atan2(dy, dx) * 180 / kPi);
}

std::optional<Point16> PlacementCentre(const Placement& placement, const PreviewGeometry& preview) {
    const std::optional<AffineTransform> t = PlacementToPreview(placement, preview);
    if (!t) return std::nullopt;
    // c and f are the translation of the unit-to-preview transform, where the square's centre
    // lands; f is vertical and goes first.
    return Point16{TruncateToInt16(t->f), TruncateToInt16(t->c)};
}

PlacementHead CopyPlacementHead(RecordRef placement) {
    PlacementHead head{};
    // Only the head's bytes; the size float that follows is neither read nor copied.
    std::memcpy(head.data(), placement.Bytes(), head.size());
    return head;
}

bool RotateLayerCopy(const PlacementHead& source, RecordRef destination, int16_t angle, bool keepExtent,
                     const PreviewGeometry& preview) {
    // The head is edited in a copy, so a refused step leaves the destination untouched.
    PlacementHead head = source;
    const RecordRef record(head.data());
    // Read before it is overwritten: the scale correction compares the fit at the old and the new
    // angle.
    const int16_t oldAngle = record.Get(LayerLayout::kAngle);
    record.Set(LayerLayout::kAngle, angle);
    if (keepExtent && preview.IsUsable()) {
        const double w = preview.Width(), h = preview.Height();
        const double a1 = oldAngle * kPi / 180, a2 = angle * kPi / 180;
        // Each scale is multiplied by the square root of the fit ratio; e.g. w = 200, h = 100,
        // turned from 0 to 90 degrees: FitX goes from 1/40000 to 1/10000, so scaleX doubles.
        const float sx = static_cast<float>(record.Get(LayerLayout::kScaleX) * std::sqrt(FitX(a2, w, h) / FitX(a1, w, h)));
        const float sy = static_cast<float>(record.Get(LayerLayout::kScaleY) * std::sqrt(FitY(a2, w, h) / FitY(a1, w, h)));
        // Turned back and forth, with Alt and without, the correction would pile up on a frame
        // whose photo is much wider than high.
        PlacementValues from = ReadPlacementValues(destination);
        PlacementValues to = from;
        to.scaleX = sx;
        to.scaleY = sy;
        if (!PlacementStepAllowed(from, to)) return false;
        record.Set(LayerLayout::kScaleX, sx);
        record.Set(LayerLayout::kScaleY, sy);
    }
    // The whole head, with its new angle and any new scales, replaces the destination's head in
    // one copy.
    std::memcpy(destination.Bytes(), head.data(), head.size());
    return true;
}

// ---- Scale

PlacementValues ReadPlacementValues(RecordRef placement) {
    return PlacementValues{placement.Get(LayerLayout::kScaleX), placement.Get(LayerLayout::kScaleY),
                           placement.Get(LayerLayout::kOffsetX), placement.Get(LayerLayout::kOffsetY),
                           placement.Get(kPlacementSize)};
}

void WritePlacementValues(RecordRef placement, const PlacementValues& values) {
    placement.Set(LayerLayout::kScaleX, values.scaleX);
    placement.Set(LayerLayout::kScaleY, values.scaleY);
    placement.Set(LayerLayout::kOffsetX, values.offsetX);
    placement.Set(LayerLayout::kOffsetY, values.offsetY);
    placement.Set(kPlacementSize, values.size);
}

std::optional<ScaleStart> BeginScale(const Placement& placement, const PreviewGeometry& preview) {
    const std::optional<AffineTransform> toUnits = PlacementToUnits(placement, preview);
    const std::optional<AffineTransform> toPreview = PlacementToPreview(placement, preview);
    if (!toUnits || !toPreview) return std::nullopt;
    // Fixed at the drag's start: each candidate is computed afresh from these, so rounding does
    // not pile up over a drag.
    return ScaleStart{ReadPlacementValues(placement.record), *toUnits, *toPreview};
}

void AddUnitMotion(const ScaleStart& start, int32_t dh, int32_t dv, double& du, double& dvUnits) {
    // Accumulates into du and dvUnits through the linear part only, as a motion has no
    // translation.
    du += start.toUnits.a * dh + start.toUnits.b * dv;
    dvUnits += start.toUnits.d * dh + start.toUnits.e * dv;
}

PlacementValues ScaleCandidate(int16_t handle, const ScaleStart& start, double du, double dv, bool aboutCentre,
                               const PreviewGeometry& preview) {
    PlacementValues values = start.values;
    if (!PreviewCursor::IsScaleHandle(handle) || !preview.IsUsable()) return values;

    // The handle's direction in unit coordinates: an edge moves along one axis, a corner along
    // its diagonal. growth is how far the handle moved outward, in units of the half extent.
    double su = 0, sv = 0;
    if (PreviewCursor::IsCorner(handle)) {
        // The corner's own signs are its outward diagonal.
        const auto& sign = kCornerSigns[handle - PreviewCursor::kFirstCorner];
        su = sign[0];
        sv = sign[1];
    } else {
        const int edge = handle - PreviewCursor::kFirstEdge;  // u = -1, v = +1, u = +1, v = -1
        if (edge % 2 == 0) su = edge == 0 ? -1 : 1;
        else sv = edge == 1 ? 1 : -1;
    }
    // A corner's diagonal has both components ±1, so its projection is halved; e.g. corner (+1,+1)
    // moved du = dv = 0.2 gives growth 0.2.
    const double growth = PreviewCursor::IsCorner(handle) ? (su * du + sv * dv) / 2 : su * du + sv * dv;
    // About the centre both sides move, otherwise one: e.g. growth 0.4 gives 1.4 about the centre
    // and 1.2 plain.
    const double factor = aboutCentre ? 1 + growth : 1 + growth / 2;

    if (PreviewCursor::IsCorner(handle)) values.size = static_cast<float>(start.values.size * factor);
    else if (su != 0) values.scaleX = static_cast<float>(start.values.scaleX * factor);
    else values.scaleY = static_cast<float>(start.values.scaleY * factor);

    if (!aboutCentre) {
        // The opposite side stays: the centre moves by half the handle's motion.
        const double cu = su * growth / 2, cv = sv * growth / 2;
        const AffineTransform& p = start.toPreview;
        values.offsetX = static_cast<float>(start.values.offsetX + 2 * (p.a * cu + p.b * cv) / preview.Width());
        values.offsetY = static_cast<float>(start.values.offsetY + 2 * (p.d * cu + p.e * cv) / preview.Height());
    }
    return values;
}

namespace {

double EditedExcess(const PlacementValues& v) {
    return SettingsRanges::PlacementExcess(v.scaleX, v.scaleY, v.offsetX, v.offsetY, v.size,
                                           SettingsRanges::kEditedPlacement);
}

}  // namespace

bool PlacementStepAllowed(const PlacementValues& from, const PlacementValues& to) {
    const double after = EditedExcess(to);
    // A non-finite excess refuses; equal excess passes, so a step that keeps the placement as far
    // out of the limits is allowed.
    return std::isfinite(after) && after <= EditedExcess(from);
}

// ---- Groups and flips

std::optional<LayerRange> LinkedGroupOf(const QuorvelBase& stack, int32_t layer) {
    const int32_t first = stack.FirstLinkedLayer(layer);
    const int32_t last = stack.LastLinkedLayer(layer);
    // A negative first layer or a last layer before the first means the layer has no group.
    if (first < 0 || last < first) return std::nullopt;
    return LayerRange{first, last};
}

void FlipPlacement(RecordRef placement, bool horizontal) {
    const int32_t angle = placement.Get(LayerLayout::kAngle);
    if (horizontal) {
        // Any nonzero byte counts as set and becomes 0; zero becomes 1.
        placement.Set(LayerLayout::kFlipHorizontal, placement.Get(LayerLayout::kFlipHorizontal) != 0 ? 0 : 1);
        // Horizontally the angle is negated; e.g. 30 becomes -30, and -180 wraps back to 180.
        placement.Set(LayerLayout::kAngle, WrapAngle(-int64_t{angle}));
    } else {
        placement.Set(LayerLayout::kFlipVertical, placement.Get(LayerLayout::kFlipVertical) != 0 ? 0 : 1);
        // Vertically it is reflected through 180 or -180 on its own side; e.g. 30 becomes 150, -30
        // becomes -150, 0 becomes 180.
        placement.Set(LayerLayout::kAngle, WrapAngle(angle < 0 ? -180 - int64_t{angle} : 180 - int64_t{angle}));
    }
}
