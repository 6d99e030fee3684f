/*
 * Tests the integer arithmetic behind the preview's zoom and scrolling, one pure function at a
 * time, with no window involved. A ZoomRatio of out and in is brought to one factor and capped at
 * 1:100 and 16:1, stepped along a fixed ladder and shown as a percent. The ratio then drives the
 * mapping between client pixels and preview units, fitting a target in the view and keeping a
 * point still under the mouse as the ratio changes. Origin limits and scroll clamping keep that
 * origin on the image, and auto-scroll turns a mouse beyond the view into a step and a pace. Many
 * cases push int32 and int64 extremes to show that results saturate instead of overflowing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "PreviewZoom.h"
#include "ScaledCoordinates.h"

namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

// A ZoomRatio is {out, in}: In(3) gives each preview unit three client pixels across, while
// Out(10) packs ten document pixels into each unit.
ZoomRatio In(int32_t in) { return ZoomRatio{1, in}; }
ZoomRatio Out(int32_t out) { return ZoomRatio{out, 1}; }

// Out and in are reduced to a single factor, with the smaller side becoming 1: 2:6 gives 1:3,
// while 3:8 floors 8/3 to 1:2. Zero falls back to 1:1, a negative side still yields the other
// side's factor, and each end saturates at 100 or 16.
TEST(ZoomRatio, NormalizesToOneFactorAndCapsEachEnd) {
    struct Case { int64_t out, in; ZoomRatio expected; };
    const Case cases[] = {
        {1, 1, In(1)},       {2, 6, In(3)},      {3, 8, In(2)},        {1, 17, In(16)},
        {1, 1000, In(16)},   {6, 2, Out(3)},     {8, 3, Out(2)},       {101, 1, Out(100)},
        {9999, 1, Out(100)}, {0, 0, In(1)},      {-5, 4, In(4)},       {7, -3, Out(7)},
        {INT64_MAX, 1, Out(100)}, {1, INT64_MAX, In(16)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeZoom(c.out, c.in), c.expected) << c.out << ":" << c.in;
}

TEST(ZoomRatio, StepsInwardFromTheStrongestReductionToTheLargestEnlargement) {
    std::vector<ZoomRatio> seen;
    // The walk stops at the first step that returns its own ratio, which is how the end of the
    // ladder shows; it gives 23 ratios.
    for (ZoomRatio r = Out(100);;) {
        seen.push_back(r);
        const ZoomRatio next = ZoomStepIn(r);
        if (next == r) break;
        r = next;
    }
    const std::vector<ZoomRatio> expected = {
        Out(100), Out(67), Out(50), Out(33), Out(25), Out(20), Out(16), Out(12), Out(8), Out(6), Out(5),
        Out(4), Out(3), Out(2), In(1), In(2), In(3), In(4), In(5), In(6), In(8), In(12), In(16)};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(seen.back().CanZoomIn());
}

TEST(ZoomRatio, StepsOutwardFromTheLargestEnlargementToTheStrongestReduction) {
    std::vector<ZoomRatio> seen;
    for (ZoomRatio r = In(16);;) {
        seen.push_back(r);
        const ZoomRatio next = ZoomStepOut(r);
        if (next == r) break;
        r = next;
    }
    const std::vector<ZoomRatio> expected = {
        In(16), In(12), In(8), In(6), In(5), In(4), In(3), In(2), In(1), Out(2), Out(3), Out(4), Out(5),
        Out(6), Out(8), Out(12), Out(16), Out(20), Out(25), Out(33), Out(50), Out(67), Out(100)};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(seen.back().CanZoomOut());
}

// A ratio between two rungs moves to the next rung in that direction: Out(7) goes in to Out(6) and
// out to Out(8). An out beyond 100 counts as 1:100, and {0, 0} counts as 1:1.
TEST(ZoomRatio, StepsFromRatiosBetweenTheStepsToTheNearestStepOnward) {
    struct Case { ZoomRatio from, in, out; };
    const Case cases[] = {
        {Out(7), Out(6), Out(8)},     {Out(99), Out(67), Out(100)}, {In(7), In(8), In(6)},
        {In(13), In(16), In(12)},     {Out(9999), Out(67), Out(100)},  // unset counts as the strongest
        {ZoomRatio{0, 0}, In(2), Out(2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomStepIn(c.from), c.in) << c.from.out << ":" << c.from.in;
        EXPECT_EQ(ZoomStepOut(c.from), c.out) << c.from.out << ":" << c.from.in;
    }
    EXPECT_TRUE(In(1).IsActualPixels());
    EXPECT_FALSE(Out(2).IsActualPixels());
}

// The percent is 100 * in / out, rounded to one decimal unless whole: 100/3 gives 33.3 and 100/67
// gives 1.5. 100/33 gives 3.0, which keeps its decimal because the value itself is not whole.
TEST(ZoomRatio, PercentIsWholeOrHasOneRoundedDecimal) {
    struct Case { ZoomRatio ratio; const char* text; };
    const Case cases[] = {
        {In(1), "100"},   {Out(3), "33.3"}, {In(12), "1200"}, {Out(2), "50"},  {Out(67), "1.5"},
        {Out(6), "16.7"}, {Out(33), "3.0"}, {Out(100), "1"},  {In(16), "1600"}, {ZoomRatio{0, -1}, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomPercentText(c.ratio), c.text);
    EXPECT_EQ(ZoomedTitle("Frames - photo.psd", Out(3)), "Frames - photo.psd (33.3%)");
    EXPECT_EQ(ZoomedTitle("Frames", In(1)), "Frames (100%)");
}

TEST(PreviewDivision, RoundsTowardsMinusInfinityOrUpAndNeverDividesByZero) {
    EXPECT_EQ(FloorDivide(7, 2), 3);
    EXPECT_EQ(FloorDivide(-7, 2), -4);
    EXPECT_EQ(FloorDivide(-8, 2), -4);
    EXPECT_EQ(CeilDivide(7, 2), 4);
    EXPECT_EQ(CeilDivide(-7, 2), -3);
    // A divisor of zero, or for CeilDivide a negative one as in 5 by -3, gives 0 rather than a
    // fault.
    EXPECT_EQ(FloorDivide(5, 0), 0);
    EXPECT_EQ(CeilDivide(5, -3), 0);
    EXPECT_EQ(ClampCoordinate(int64_t{kMax32} + 1), kMax32);
    EXPECT_EQ(ClampCoordinate(int64_t{kMin32} - 1), kMin32);
}

// The origin is the target's centre in preview units less half the view in preview units. Tiny at
// In(13): the view is 400/13 = 30 units tall, half 15, and 500/13 = 38 wide, half 19. The 1 x 1
// target at In(16) gives halves 25/2 = 12 and 31/2 = 15.
TEST(FitZoom, ShowsTheWholeTargetCentred) {
    struct Case { PreviewRect target; int64_t vh, vw; bool enlarge; ZoomRatio ratio; PreviewPoint origin; };
    const Case cases[] = {
        // wide: the width decides, 4000 / 500 = 8; centre (75, 250) less half the view
        {{0, 0, 1200, 4000}, 400, 500, true, Out(8), {75 - 200, 250 - 250}},
        // tall: the height decides, ceil(5000 / 400) = 13; centre (5000 / 26, 800 / 26)
        {{0, 0, 5000, 800}, 400, 500, true, Out(13), {192 - 200, 30 - 250}},
        // tiny: enlarged by the smaller quotient, 400 / 30 = 13
        {{0, 0, 30, 20}, 400, 500, true, In(13), {15 - 15, 10 - 19}},
        // tiny without enlargement stays at actual pixels
        {{0, 0, 30, 20}, 400, 500, false, In(1), {15 - 200, 10 - 250}},
        // a 1 x 1 target enlarges only to the limit
        {{10, 10, 11, 11}, 400, 500, true, In(16), {10 - 12, 10 - 15}},
        // huge: beyond the strongest reduction the ratio holds at 1:100 and the target stays centred
        {{0, 0, 300000, 300000}, 400, 500, true, Out(100), {1500 - 200, 1500 - 250}},
        // exactly the view's size: actual pixels, origin at the corner
        {{0, 0, 400, 500}, 400, 500, true, In(1), {0, 0}},
        // offset target (a marquee): its centre is what is centred
        {{1000, 2000, 1100, 2100}, 400, 500, false, In(1), {1050 - 200, 2050 - 250}},
    };
    for (const Case& c : cases) {
        const auto fit = FitZoom(c.target, c.vh, c.vw, c.enlarge);
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->ratio, c.ratio) << c.target.bottom << "x" << c.target.right;
        EXPECT_EQ(fit->origin, c.origin) << c.target.bottom << "x" << c.target.right;
    }
}

// A target with no area, including one whose bottom lies above its top, or a view of zero or
// negative size gives no fit at all.
TEST(FitZoom, GivesNothingForAnEmptyTargetOrView) {
    EXPECT_FALSE(FitZoom({0, 0, 0, 100}, 400, 500, true));
    EXPECT_FALSE(FitZoom({0, 0, 100, 0}, 400, 500, true));
    EXPECT_FALSE(FitZoom({50, 50, 10, 100}, 400, 500, true));
    EXPECT_FALSE(FitZoom({0, 0, 100, 100}, 0, 500, true));
    EXPECT_FALSE(FitZoom({0, 0, 100, 100}, 400, -1, true));
    // the extreme rectangle fits without overflowing
    const auto fit = FitZoom({kMin32, kMin32, kMax32, kMax32}, 1, 1, true);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->ratio, Out(100));
}

TEST(OriginAfterZoom, KeepsTheUnitUnderTheFixedPoint) {
    struct Case { ZoomRatio from, to; };
    const Case cases[] = {
        {In(1), In(2)}, {In(2), In(16)}, {In(16), In(1)}, {Out(4), In(3)}, {In(3), Out(4)}, {Out(100), Out(67)},
    };
    const PreviewRect view{20, 30, 420, 530};
    for (const Case& c : cases) {
        for (int32_t offset : {0, 1, 199, 399}) {
            const PreviewPoint origin{40, 120};
            // The client point sits offset pixels in from the view's corner on both axes, and that
            // same offset is what OriginAfterZoom keeps fixed.
            const PreviewPoint client{view.top + offset, view.left + offset};
            const PreviewPoint before = ClientToPreview(client, view, origin, c.from);
            const PreviewPoint after{OriginAfterZoom(origin.v, offset, c.from, c.to),
                                     OriginAfterZoom(origin.h, offset, c.from, c.to)};
            const PreviewPoint under = ClientToPreview(client, view, after, c.to);
            // the same document pixel, to the precision of the coarser of the two reductions
            const int64_t tolerance = std::max(c.from.out, c.to.out);
            EXPECT_LE(std::abs(int64_t{under.v} * c.to.out - int64_t{before.v} * c.from.out), tolerance)
                << c.from.out << ":" << c.from.in << " -> " << c.to.out << ":" << c.to.in << " at " << offset;
        }
    }
    // a reduction to 1:2 at the view's corner halves the origin
    EXPECT_EQ(OriginAfterZoom(100, 0, In(1), Out(2)), 50);
    // an unset or broken ratio divides by nothing
    EXPECT_EQ(OriginAfterZoom(kMax32, kMax32, ZoomRatio{0, 0}, ZoomRatio{-1, 0}), ClampCoordinate(int64_t{kMax32}));
}

// An image longer than the view can slide from its start to end - view: 0..1000 in 400 gives
// 0..600. A shorter one is held centred at start - (view - size) / 2, floored: 101 in 400 gives
// -149.5, so -150; 10..11 gives 10 - 199.5, so -190. A view of zero or less leaves start..end.
TEST(OriginLimits, RunOverTheImageOrHoldASmallImageCentred) {
    struct Case { int32_t start, end, view; OriginLimits limits; };
    const Case cases[] = {
        {0, 1000, 400, {0, 600}},   {-50, 1000, 400, {-50, 600}}, {0, 400, 400, {0, 0}},
        {0, 100, 400, {-150, -150}}, {0, 101, 400, {-150, -150}}, {10, 11, 400, {-190, -190}},
        {0, 1000, -5, {0, 1000}},    {kMin32, kMax32, 0, {kMin32, kMax32}},
        // near the top of the range the centre is formed without overflow
        {kMax32 - 1, kMax32, kMax32, {(kMax32 - 1) / 2, (kMax32 - 1) / 2}},
    };
    for (const Case& c : cases) {
        const OriginLimits limits = AxisOriginLimits(c.start, c.end, c.view);
        EXPECT_EQ(limits.min, c.limits.min) << c.start << ".." << c.end << " in " << c.view;
        EXPECT_EQ(limits.max, c.limits.max) << c.start << ".." << c.end << " in " << c.view;
    }
}

// ClampScroll returns the movement actually allowed rather than the new origin. From 100 by -500
// only -100 is allowed, reaching 0, and an origin already outside, such as 700, is pulled back
// even with no delta.
TEST(OriginLimits, ClampTheOriginAndTheScrollAtTheEdges) {
    const OriginLimits limits{0, 600};
    struct Case { int32_t origin; int64_t delta; int32_t moved; };
    const Case cases[] = {
        {100, 50, 50},  {100, -50, -50}, {100, -500, -100}, {550, 200, 50}, {600, 1, 0},
        {0, -1, 0},     {700, 0, -100},  {-20, 0, 20},      {0, INT64_MAX, 600}, {600, INT64_MIN, -600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampScroll(c.origin, c.delta, limits), c.moved) << c.origin << " + " << c.delta;
    EXPECT_EQ(ClampOrigin(-5, limits), 0);
    EXPECT_EQ(ClampOrigin(601, limits), 600);
    EXPECT_EQ(ClampOrigin(300, limits), 300);
    // a centred image cannot move at all
    EXPECT_EQ(ClampScroll(-150, 40, {-150, -150}), 0);
    EXPECT_EQ(ClampScroll(kMin32, kMin32, {kMin32, kMax32}), 0);
    // a movement wider than 32 bits saturates
    EXPECT_EQ(ClampScroll(kMin32, INT64_MAX, {kMin32, kMax32}), kMax32);
}

// A client pixel maps to the unit covering it through a floored division by in, and mapping back
// lands on that unit's top-left client pixel. Going there and back again therefore returns the
// same unit.
TEST(PreviewMapping, ClientToPreviewAndBackLandsOnTheUnitsCorner) {
    const PreviewRect view{15, 15, 415, 515};
    const PreviewPoint origin{-30, 200};
    for (ZoomRatio ratio : {In(1), In(3), In(16), Out(8)}) {
        for (int32_t dv : {-17, -1, 0, 1, 2, 47, 399}) {
            const PreviewPoint client{view.top + dv, view.left + dv};
            const PreviewPoint unit = ClientToPreview(client, view, origin, ratio);
            const PreviewPoint corner = PreviewToClient(unit, view, origin, ratio);
            // the corner of the enlarged unit holding the point: at most in - 1 pixels before it
            EXPECT_LE(corner.v, client.v);
            EXPECT_GT(corner.v + ratio.in, client.v) << ratio.in << " at " << dv;
            EXPECT_EQ(corner.v - view.top, (unit.v - origin.v) * ratio.in);
            // and a unit maps back to itself exactly
            EXPECT_EQ(ClientToPreview(corner, view, origin, ratio), unit);
        }
    }
    // a point one pixel above the rectangle lies in the unit above the origin, not in it
    EXPECT_EQ(ClientToPreview({14, 14}, view, origin, In(4)), (PreviewPoint{-31, 199}));
    // A view corner at kMin32 with a point at kMax32 spans more than int32, so the difference has
    // to be taken wider without wrapping.
    EXPECT_EQ(ClientToPreview({kMax32, kMin32}, {kMin32, kMax32, 0, 0}, {kMax32, kMin32}, In(1)),
              (PreviewPoint{kMax32, kMin32}));
}

TEST(PreviewMapping, VisibleRectIsTheViewClippedToTheImage) {
    const PreviewRect image{0, 0, 300, 500};
    // The arguments are the origin, the view's height and width in units, and the image; the
    // result is their intersection, empty once the view lies past the image or has no size.
    EXPECT_EQ(VisibleImageRect({0, 0}, 100, 200, image), (PreviewRect{0, 0, 100, 200}));
    EXPECT_EQ(VisibleImageRect({250, 400}, 100, 200, image), (PreviewRect{250, 400, 300, 500}));
    EXPECT_EQ(VisibleImageRect({-50, -50}, 1000, 1000, image), image);
    EXPECT_EQ(VisibleImageRect({300, 0}, 100, 200, image), PreviewRect{});
    EXPECT_EQ(VisibleImageRect({0, 0}, -5, 200, image), PreviewRect{});
    // An origin plus a view size that overflows int32 gives an empty rectangle, not a wrapped one.
    EXPECT_EQ(VisibleImageRect({kMax32, kMax32}, kMax32, kMax32, {0, 0, kMax32, kMax32}), PreviewRect{});
}

TEST(PreviewMapping, ScalesDocumentsAndViewsToWholeUnits) {
    // Under a reduction all four edges round up: 1001/10 gives 101, -5 gives 0 and 5 gives 1. An
    // enlargement leaves the rectangle as it is, since a unit is still one document pixel.
    EXPECT_EQ(ScaleToPreview({0, 0, 1001, 999}, Out(10)), (PreviewRect{0, 0, 101, 100}));
    EXPECT_EQ(ScaleToPreview({-5, 5, 15, 25}, Out(10)), (PreviewRect{0, 1, 2, 3}));
    EXPECT_EQ(ScaleToPreview({0, 0, 640, 480}, In(4)), (PreviewRect{0, 0, 640, 480}));
    // ViewUnits rounds up so a part unit at the edge still counts (401/4 gives 101), and
    // AutoScrollStep divides a pixel step by in, rounded up but never below 1.
    EXPECT_EQ(ViewUnits(401, In(4)), 101);
    EXPECT_EQ(ViewUnits(400, Out(4)), 400);
    EXPECT_EQ(ViewUnits(-3, In(2)), 0);
    EXPECT_EQ(ViewUnits(INT64_MAX, In(1)), kMax32);
    EXPECT_EQ(AutoScrollStep(16, In(1)), 16);
    EXPECT_EQ(AutoScrollStep(16, In(3)), 6);
    EXPECT_EQ(AutoScrollStep(16, In(16)), 1);
    EXPECT_EQ(AutoScrollStep(0, In(4)), 1);
    EXPECT_EQ(AutoScrollStep(-8, In(4)), 1);
}

// The dialog's filter rectangle in preview units is the one the preview instances render: a top or
// left rounded otherwise shows a row or column of units no instance ever fills.
TEST(PreviewMapping, ScalesTheFilterRectangleAsTheFrameworkDoes) {
    const Rect16 rects[] = {{5, 7, 11, 13}, {0, 0, 800, 1200}, {-5, -9, 3, 2}, {1, 1, 2, 2}, {99, 250, 301, 999}};
    for (const Rect16& r : rects)
        for (const int32_t out : {1, 2, 3, 4, 7, 10, 100}) {
            // DividedUp is the framework's own scaling of the Rect16, taken here as the reference
            // that ScaleToPreview must match for every rect and reduction.
            const Rect16 framework = DividedUp(r, out);
            EXPECT_EQ(ScaleToPreview({r.top, r.left, r.bottom, r.right}, Out(out)),
                      (PreviewRect{framework.top, framework.left, framework.bottom, framework.right}))
                << r.top << "," << r.left << "," << r.bottom << "," << r.right << " / " << out;
        }
}

TEST(AutoScroll, StepsTowardsTheMouseBeyondTheViewQuicklyWhenFarBeyond) {
    const PreviewRect view{100, 50, 400, 650};
    const PreviewPoint margins{16, 12};
    struct Case {
        PreviewPoint mouse;
        ZoomRatio ratio;
        AutoScrollMove expected;
    };
    // Each axis steps one margin, divided by in and rounded up, toward a mouse outside the
    // half-open view. The bool turns fast only when the mouse is more than a margin outside: 100 -
    // 83 = 17 beats 16, whereas 84 stops exactly at the margin.
    const Case cases[] = {
        {{250, 300}, In(1), {0, 0, false}},      // inside: no scroll
        {{99, 300}, In(1), {-16, 0, false}},     // just above: one margin up, at the caret's rate
        {{400, 300}, In(1), {16, 0, false}},     // the bottom edge is outside
        {{83, 300}, In(1), {-16, 0, true}},      // more than the margin above
        {{84, 300}, In(1), {-16, 0, false}},     // exactly the margin above
        {{250, 49}, In(1), {0, -12, false}},
        {{250, 663}, In(1), {0, 12, true}},
        {{420, 20}, In(1), {16, -12, true}},     // a corner: both axes
        {{99, 300}, In(4), {-4, 0, false}},      // the margin over the zoom, in preview units
        {{99, 300}, In(3), {-6, 0, false}},      // rounded up to whole units
        {{99, 300}, In(16), {-1, 0, false}},
        {{99, 300}, Out(5), {-16, 0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoScrollToward(c.mouse, view, margins, c.ratio), c.expected) << c.mouse.v << "," << c.mouse.h;
}

TEST(AutoScroll, PacesItsStepsAtTheRateTheDistanceAsks) {
    // A fast move uses the fixed fast interval; otherwise the interval given is used, except that
    // 0 and UINT32_MAX fall back to kNoBlinkAutoScrollMs.
    EXPECT_EQ(AutoScrollInterval(true, 530), kFastAutoScrollMs);
    EXPECT_EQ(AutoScrollInterval(false, 530), 530u);
    EXPECT_EQ(AutoScrollInterval(false, 0), kNoBlinkAutoScrollMs);
    EXPECT_EQ(AutoScrollInterval(false, UINT32_MAX), kNoBlinkAutoScrollMs);

    AutoScrollPacer pacer;
    // A step is due once the ticks since the last step reach the interval: 1530 - 1000 = 530 is
    // due while 529 is not. Restart makes the next call due at once.
    EXPECT_TRUE(pacer.Due(1000, 530));  // the first step of a drag comes at once
    EXPECT_FALSE(pacer.Due(1529, 530));
    EXPECT_TRUE(pacer.Due(1530, 530));
    EXPECT_FALSE(pacer.Due(1549, 20));
    EXPECT_TRUE(pacer.Due(1550, 20));
    pacer.Restart();
    EXPECT_TRUE(pacer.Due(1551, 530));
    // Across the wrap of the system's tick.
    AutoScrollPacer wrapping;
    // The tick is subtracted as unsigned 32-bit, so 9 after UINT32_MAX - 10 counts as 20 elapsed.
    EXPECT_TRUE(wrapping.Due(UINT32_MAX - 10, 20));
    EXPECT_FALSE(wrapping.Due(UINT32_MAX, 20));
    EXPECT_TRUE(wrapping.Due(9, 20));
}

TEST(PreviewMapping, RulersCountFromTheImageCornerOrCentreOnScreen) {
    const PreviewRect image{0, 0, 300, 501};
    EXPECT_EQ(RulerZeroOffset(image, {0, 0}, In(1), false), (PreviewPoint{0, 0}));
    // The ruler's zero is the image corner less the origin, in client pixels: (0 - 10) * 3 = -30
    // and (0 + 20) * 3 = 60. Centring adds half the image's client size, 300 * 3 / 2 = 450 and 501
    // * 3 / 2 floored to 751.
    EXPECT_EQ(RulerZeroOffset(image, {10, -20}, In(3), false), (PreviewPoint{-30, 60}));
    EXPECT_EQ(RulerZeroOffset(image, {10, -20}, In(3), true), (PreviewPoint{-30 + 450, 60 + 751}));
    EXPECT_EQ(RulerZeroOffset({5, 5, 0, 0}, {0, 0}, Out(2), true), (PreviewPoint{5, 5}));
    // Corner and origin both at the extremes would overflow int32, and the result saturates at
    // kMin32 on both axes.
    EXPECT_EQ(RulerZeroOffset({kMin32, kMin32, kMax32, kMax32}, {kMax32, kMax32}, In(16), true),
              (PreviewPoint{kMin32, kMin32}));
}

}  // namespace
