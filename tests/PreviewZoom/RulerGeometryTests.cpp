// The rulers' arithmetic: units, label steps by zoom, where labels and ticks fall, where the rulers
// count from, and how near a guide the mouse must be to take it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "RulerGeometry.h"

using namespace Rulers;

namespace {

ZoomRatio In(int32_t in) { return ZoomRatio{1, in}; }
ZoomRatio Out(int32_t out) { return ZoomRatio{out, 1}; }

std::vector<RulerMark> Labels(const std::vector<RulerMark>& marks) {
    std::vector<RulerMark> labels;
    for (const RulerMark& mark : marks)
        if (mark.label) labels.push_back(mark);
    return labels;
}

TEST(RulerUnits, EachUnitHoldsItsDocumentPixelsAtTheDocumentsResolution) {
    struct Case {
        uint8_t unit;
        double resolution;
        double pixels;
    };
    const Case cases[] = {
        {kPixels, 300, 1.0},
        {kInches, 300, 300.0},
        {kCentimeters, 300, 30000.0 / 254},
        {kMillimeters, 300, 3000.0 / 254},
        {kPoints, 300, 300.0 / 72},
        {kPicas, 300, 50.0},
        // The host's figure counts by its whole part.
        {kInches, 72.9, 72.0},
        // A document without a usable resolution is measured at 72 pixels an inch, never at one
        // label a pixel; pixels stay pixels.
        {kInches, 0.0, 72.0},
        {kCentimeters, 0.5, 7200.0 / 254},
        {kInches, std::nan(""), 72.0},
        {kPixels, 0.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PixelsPerUnit(c.unit, c.resolution), c.pixels) << int(c.unit) << " at " << c.resolution;
}

TEST(RulerUnits, AStoredUnitOutsideTheSixIsTakenAsInches) {
    for (uint8_t unit : {0, 7, 9, 255}) {
        EXPECT_EQ(UsableUnit(unit), kInches) << int(unit);
        EXPECT_EQ(UnitName(unit), "Inches");
        EXPECT_DOUBLE_EQ(PixelsPerUnit(unit, 200), 200.0);
        EXPECT_EQ(StepFor(unit, 200, In(1)).unitsPerLabel, StepFor(kInches, 200, In(1)).unitsPerLabel);
    }
    EXPECT_EQ(UnitName(kCentimeters), "Centimeters");
    EXPECT_EQ(UsableUnit(kPicas), kPicas);
}

TEST(RulerSteps, TheLabelStepFollowsTheZoom) {
    struct Case {
        uint8_t unit;
        double resolution;
        ZoomRatio zoom;
        int64_t unitsPerLabel;
        int32_t subdivisions;
        double pixelsPerLabel;
    };
    const Case cases[] = {
        {kPixels, 72, In(1), 100, 10, 100.0},
        {kPixels, 72, In(16), 5, 5, 80.0},
        {kPixels, 72, In(2), 50, 5, 100.0},
        {kPixels, 72, Out(4), 500, 10, 125.0},
        {kPixels, 72, Out(100), 5000, 10, 50.0},
        {kInches, 300, In(1), 1, 8, 300.0},
        {kInches, 300, Out(4), 5, 10, 375.0},
        {kCentimeters, 72, In(3), 1, 5, 3 * 7200.0 / 254},
        {kPicas, 72, In(1), 6, 6, 72.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.unit) << " at " << c.zoom.out << ":" << c.zoom.in);
        const LabelStep step = StepFor(c.unit, c.resolution, c.zoom);
        EXPECT_EQ(step.unitsPerLabel, c.unitsPerLabel);
        EXPECT_EQ(step.subdivisions, c.subdivisions);
        EXPECT_DOUBLE_EQ(step.pixelsPerLabel, c.pixelsPerLabel);
    }
}

TEST(RulerSteps, ATinyResolutionWidensTheStepRatherThanCrowdingTheRuler) {
    // One pixel an inch at 1:100 would put a centimetre label every 0.0039 screen pixels.
    const LabelStep step = StepFor(kCentimeters, 1, Out(100));
    EXPECT_GE(step.pixelsPerLabel, kMinLabelPixels);
    EXPECT_LT(step.pixelsPerLabel, 10 * kMinLabelPixels);
    EXPECT_LE(MarksOnRuler(step, 0, 1000).size(), 1000u);
}

// Labels stand every 100 pixels at 100% in pixels, numbered from the zero point, and those before
// it are numbered without a sign.
TEST(RulerMarks, LabelsAreNumberedFromTheZeroPointBothWays) {
    const LabelStep step = StepFor(kPixels, 72, In(1));
    const std::vector<RulerMark> labels = Labels(MarksOnRuler(step, 250, 500));
    const std::vector<RulerMark> expected = {{50, kThickness, true, 200}, {150, kThickness, true, 100},
                                             {250, kThickness, true, 0},  {350, kThickness, true, 100},
                                             {450, kThickness, true, 200}};
    EXPECT_EQ(labels, expected);
}

TEST(RulerMarks, TicksSplitEachIntervalWithALongerMiddleTick) {
    // 100% pixels: ten parts of ten pixels, the fifth tick the longer one.
    const std::vector<RulerMark> marks = MarksOnRuler(StepFor(kPixels, 72, In(1)), 0, 100);
    ASSERT_EQ(marks.size(), 10u);
    EXPECT_TRUE(marks[0].label);
    for (int j = 1; j < 10; ++j) {
        EXPECT_FALSE(marks[j].label);
        EXPECT_EQ(marks[j].position, 10 * j);
        EXPECT_EQ(marks[j].length, j == 5 ? kThickness / 2 + 1 : kThickness / 5 + 1) << j;
    }
    // An odd number of parts has no middle tick.
    LabelStep odd{1, 5, 50.0};
    for (const RulerMark& mark : MarksOnRuler(odd, 0, 50))
        if (!mark.label) { EXPECT_EQ(mark.length, kThickness / 5 + 1); }
}

// A step of a fraction of a pixel, rounded up or down, must not let the labels drift away from
// where they belong however many of them there are.
TEST(RulerMarks, LabelsStayWithinHalfAPixelOfTheirPlaceAcrossALongRuler) {
    for (const double p : {118.11, 118.9, 28.346, 100.0 / 3, 2.0 / 3 * 100, 4.000001}) {
        SCOPED_TRACE(p);
        const LabelStep step{1, 1, p};
        const double zero = -12345.25;
        for (const RulerMark& label : Labels(MarksOnRuler(step, zero, 30000))) {
            const double k = std::round((label.position - zero) / p);
            EXPECT_LE(std::abs(label.position - (zero + k * p)), 0.5);
        }
    }
    // Round to the nearest pixel, from the zero point each time.
    EXPECT_EQ(LabelPosition(0.0, 118.11, 1), 118);
    EXPECT_EQ(LabelPosition(0.0, 118.11, 5), 591);
    EXPECT_EQ(LabelPosition(10.0, 33.4, -2), -57);
}

// At 16:1 on a large image scrolled to its far end the zero point lies hundreds of thousands of
// pixels before the ruler: only the labels on the ruler are made, with the right numbers.
TEST(RulerMarks, AZeroPointFarOffTheRulerGivesOnlyTheVisibleLabels) {
    const LabelStep step = StepFor(kPixels, 72, In(16));  // a label every 5 pixels, 80 on screen
    const double zero = -30000.0 * 16;
    EXPECT_EQ(FirstLabelAtOrBefore(zero, step.pixelsPerLabel), 6000);
    const std::vector<RulerMark> marks = MarksOnRuler(step, zero, 800);
    const std::vector<RulerMark> labels = Labels(marks);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_EQ(labels.front(), (RulerMark{0, kThickness, true, 30000}));
    EXPECT_EQ(labels.back(), (RulerMark{720, kThickness, true, 30045}));
    EXPECT_LE(marks.size(), 60u);
    // Far beyond either end as well: the labels that fall on the ruler, and nothing more.
    for (const double far : {1.0e12 + 7, -1.0e12 + 7}) {
        const std::vector<RulerMark> farMarks = MarksOnRuler(step, far, 800);
        EXPECT_LE(farMarks.size(), 60u);
        ASSERT_FALSE(Labels(farMarks).empty());
        EXPECT_EQ(Labels(farMarks).front().position, 7);
    }
    EXPECT_TRUE(MarksOnRuler(step, std::numeric_limits<double>::infinity(), 800).empty());
}

TEST(RulerZero, TheRulersCountFromTheZeroPointTheImageCornerOrItsCentre) {
    // 1:2, the image's preview units 0..300 scrolled by 20 units: its corner is 20 pixels off.
    EXPECT_DOUBLE_EQ(ZeroOnAxis(std::nullopt, 20, Out(2), 0, 300, false), -20.0);
    EXPECT_DOUBLE_EQ(ZeroOnAxis(std::nullopt, 20, Out(2), 0, 300, true), 130.0);
    // The user's zero point is a document position: 500 at 1:2 is preview unit 250.
    EXPECT_DOUBLE_EQ(ZeroOnAxis(500, 20, Out(2), 0, 300, false), 230.0);
    EXPECT_DOUBLE_EQ(ZeroOnAxis(500, 20, Out(2), 0, 300, true), 230.0);
    // Enlarged, each document pixel takes `in` screen pixels.
    EXPECT_DOUBLE_EQ(ZeroOnAxis(7, 2, In(3), 0, 300, false), 15.0);
}

TEST(RulerZero, DocumentPositionsAndScreenOffsetsMapBothWays) {
    struct Case {
        int64_t document;
        int32_t origin;
        ZoomRatio zoom;
        int32_t offset;
        int64_t back;  // the document pixel the offset gives back: the first of its preview unit
    };
    const Case cases[] = {
        {0, 0, In(1), 0, 0},      {250, 100, In(1), 150, 250}, {7, 2, In(3), 15, 7},
        {406, 50, Out(4), 51, 404}, {409, 50, Out(4), 52, 408}, {-9, 0, Out(4), -3, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(DocumentToOffset(c.document, c.origin, c.zoom), c.offset);
        EXPECT_EQ(OffsetToDocument(c.offset, c.origin, c.zoom), c.back);
    }
}

TEST(GuideReach, IsExactWhenEnlargedAndTwiceTheReductionLessOneOtherwise) {
    struct Case {
        ZoomRatio zoom;
        int32_t reach;
    };
    for (const Case& c : {Case{In(16), 0}, Case{In(2), 0}, Case{In(1), 1}, Case{Out(2), 3}, Case{Out(3), 5},
                          Case{Out(4), 7}, Case{Out(100), 199}, Case{ZoomRatio{0, 0}, 1}})
        EXPECT_EQ(GuideReach(c.zoom), c.reach) << c.zoom.out << ":" << c.zoom.in;
}

}  // namespace
