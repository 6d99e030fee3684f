// The preferences dialog's arithmetic: the randomizer's bounds kept in order and rounded as the
// record stores them, records from elsewhere held to the ranges, the flags the boxes own, and what
// makes the preview draw itself again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BigEndian.h"
#include "PreferenceEdits.h"
#include "PreferenceSettings.h"

using namespace PreferenceEdits;

namespace {

// Each accessor picks a fixed entry of kBounds by index so the cases below read by name; entry 3
// has no accessor and is named by its index where it is used.
const RandomizerBound& Colour() { return kBounds[0]; }
const RandomizerBound& Blur() { return kBounds[1]; }
const RandomizerBound& Size() { return kBounds[2]; }
const RandomizerBound& Noise() { return kBounds[4]; }
const RandomizerBound& Orientation() { return kBounds[5]; }
const RandomizerBound& Frames() { return kBounds[6]; }

// Starts from a zeroed record and lets SetDefaultRandomizerOptions fill it, so each test that
// calls this begins from the same default bytes.
RandomizerOptions Defaults() {
    RandomizerOptions options{};
    SetDefaultRandomizerOptions(options);
    return options;
}

}  // namespace

// For every bound, the three items starting at lowerEdit and the three starting at upperEdit must
// all map back to that same bound, with the out parameter saying which side the item belongs to.
TEST(PreferenceEdits, EveryItemOfATripleNamesItsBoundAndSide) {
    bool lower = false;
    for (const RandomizerBound& bound : kBounds) {
        for (int16_t offset = 0; offset < 3; ++offset) {
            // The cast is needed because adding two int16_t values promotes to int.
            EXPECT_EQ(BoundOfItem(static_cast<int16_t>(bound.lowerEdit + offset), lower), &bound);
            EXPECT_TRUE(lower);
            EXPECT_EQ(BoundOfItem(static_cast<int16_t>(bound.upperEdit + offset), lower), &bound);
            EXPECT_FALSE(lower);
        }
    }
    // Labels, units and the other controls are no bound.
    for (int16_t item : {1, 3, 17, 21, 24, 31, 38, 42, 46, 47, 72, 79, 85}) EXPECT_EQ(BoundOfItem(item, lower), nullptr) << item;
}

// Ordered takes a bound, the pair before the edit, which side was edited and the typed value. It
// holds the value to the bound's range, puts it on the edited side, and moves the other side onto
// it if the pair would otherwise be out of order.
TEST(PreferenceEdits, AChangedBoundPushesTheOtherSoThePairStaysInOrder) {
    struct Case {
        const char* what;
        const RandomizerBound& bound;
        BoundPair before;
        bool lowerChanged;
        int32_t value;
        BoundPair after;
    };
    // In the frames case a lower of 9 is held to 6, which is above the upper of 5, so the upper is
    // pushed up to 6 as well.
    const Case cases[] = {
        {"a lower colour above the upper raises it", Colour(), {0, 100}, true, 200, {200, 200}},
        {"a lower colour below the upper leaves it", Colour(), {0, 100}, true, 50, {50, 100}},
        {"an upper blur below the lower lowers it (tenths)", Blur(), {12, 30}, false, 5, {5, 5}},
        {"an upper blur above the lower leaves it", Blur(), {12, 30}, false, 13, {12, 13}},
        {"negative sizes keep their order", Size(), {-10, 0}, false, -20, {-20, -20}},
        {"orientation below the lower", Orientation(), {90, 180}, false, -90, {-90, -90}},
        {"a value past the range is held to it", Frames(), {3, 5}, true, 9, {6, 6}},
        {"equal bounds stay", Noise(), {100, 100}, true, 100, {100, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ordered(c.bound, c.before, c.lowerChanged, c.value), c.after) << c.what;
}

// StoredValue scales blur by ten before rounding, so 1.2 becomes 12 and 0.05 becomes 0.5, which
// rounds away from zero to 1. It then holds the result to the range: colour 300 becomes 255,
// frames 0 becomes 1, and NaN becomes 0.
TEST(PreferenceEdits, ValuesAreRoundedHalvesAwayFromZeroAndBlurCountsInTenths) {
    struct Case {
        const RandomizerBound& bound;
        double typed;
        int32_t stored;
    };
    const Case cases[] = {
        {Colour(), 2.5, 3},       {Colour(), 2.4, 2},     {Size(), -2.5, -3},    {Size(), -2.4, -2},
        {Blur(), 1.2, 12},        {Blur(), 0.05, 1},      {Blur(), 99.9, 999},   {Blur(), 0.5, 5},
        {Orientation(), -180, -180}, {Colour(), 300, 255}, {Frames(), 0, 1},
        {Colour(), std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredValue(c.bound, c.typed), c.stored) << c.typed;
}

// ReadBounds treats each bound as a pair of big-endian 16-bit fields at fixed offsets, and noise
// as two single bytes at 24 and 25. It clamps each side first and then orders them. For example, a
// blur of 500 over 200 keeps 500 and raises the upper to match.
TEST(PreferenceEdits, BoundsReadFromARecordAreHeldToTheirRangesAndPutInOrder) {
    RandomizerOptions options = Defaults();
    uint8_t* bytes = options.bytes;
    BigEndian::WriteI16(bytes + 0, -40);     // colour below 0
    BigEndian::WriteI16(bytes + 2, 9000);    // and far above 255
    BigEndian::WriteI16(bytes + 4, 500);     // blur 50.0 above an upper of 20.0
    BigEndian::WriteI16(bytes + 6, 200);
    // The field's full span, -32768 to 32767, must come back as the orientation range, -180 to
    // 180.
    BigEndian::WriteI16(bytes + 16, -32768); // orientation at the field's extremes
    BigEndian::WriteI16(bytes + 18, 32767);
    BigEndian::WriteI16(bytes + 20, 0);      // no frames at all
    BigEndian::WriteI16(bytes + 22, 0);
    // 255 is held to 250, and the upper of 7 is then raised to that clamped lower.
    bytes[24] = 255;                         // noise past 250
    bytes[25] = 7;
    EXPECT_EQ(ReadBounds(options, Colour()), (BoundPair{0, 255}));
    EXPECT_EQ(ReadBounds(options, Blur()), (BoundPair{500, 500}));
    EXPECT_EQ(ReadBounds(options, Orientation()), (BoundPair{-180, 180}));
    EXPECT_EQ(ReadBounds(options, Frames()), (BoundPair{1, 1}));
    EXPECT_EQ(ReadBounds(options, Noise()), (BoundPair{250, 250}));
    // The defaults read as they are.
    const RandomizerOptions defaults = Defaults();
    EXPECT_EQ(ReadBounds(defaults, Size()), (BoundPair{-10, 0}));
    EXPECT_EQ(ReadBounds(defaults, kBounds[3]), (BoundPair{25, 100}));
}

// WriteBounds stores the high byte first, and it orders the pair as it writes. That is why blur
// {999, 3} lands as 999 on both sides.
TEST(PreferenceEdits, BoundsAreWrittenBigEndianAndNoiseAsTwoBytes) {
    RandomizerOptions options{};
    WriteBounds(options, Size(), {-50, 40});
    WriteBounds(options, Noise(), {17, 250});
    WriteBounds(options, Blur(), {999, 3});   // out of order: written as read back
    // -50 in two's complement is 0xFFCE, so byte 8 holds 0xFF and byte 9 holds 0xCE.
    EXPECT_EQ(options.bytes[8], 0xFF);
    EXPECT_EQ(options.bytes[9], 0xCE);
    EXPECT_EQ(BigEndian::ReadI16(options.bytes + 10), 40);
    EXPECT_EQ(options.bytes[24], 17);
    EXPECT_EQ(options.bytes[25], 250);
    EXPECT_EQ(BigEndian::ReadI16(options.bytes + 4), 999);
    EXPECT_EQ(BigEndian::ReadI16(options.bytes + 6), 999);
}

// The flags are a big-endian word at offset 26. SetRandomizerFlags replaces only the bits the
// boxes own. kInitialised and bits it does not know, such as 0x8000, keep whatever the record
// already held.
TEST(PreferenceEdits, TheBoxesSetTheirFlagsAndKeepTheInitialisedFlagAndUnknownBits) {
    RandomizerOptions options{};
    BigEndian::Write16(options.bytes + 26, RandomizerOptions::kInitialised | 0x8000 | RandomizerOptions::kMonochromatic);
    // kMonochromatic is cleared here because the new set leaves it out.
    SetRandomizerFlags(options, RandomizerOptions::kFlipVertical | RandomizerOptions::kRealisticFrames);
    EXPECT_EQ(RandomizerFlags(options),
              RandomizerOptions::kInitialised | 0x8000 | RandomizerOptions::kFlipVertical | RandomizerOptions::kRealisticFrames);
    // The initialised flag is no box's to set.
    SetRandomizerFlags(options, RandomizerOptions::kInitialised);
    EXPECT_EQ(RandomizerFlags(options), RandomizerOptions::kInitialised | 0x8000);
    BigEndian::Write16(options.bytes + 26, 0);
    // With the word zeroed, asking for kInitialised still leaves it clear, so the box path can
    // never turn it on.
    SetRandomizerFlags(options, RandomizerOptions::kInitialised);
    EXPECT_EQ(RandomizerFlags(options), 0);
}

// A colour takes eight bytes: one big-endian 16-bit word per component, followed by a fourth word.
TEST(PreferenceEdits, ColoursReadAsThreeComponentsHeldToAByteAndWriteWithAZeroWord) {
    PreferenceSettings settings{};
    SetDefaultPreferences(settings);
    EXPECT_EQ(ReadColour(settings, PreferenceSettings::kPreviewAreaColour), (Rgb{78, 78, 78}));
    EXPECT_EQ(ReadColour(settings, PreferenceSettings::kGuideColour), (Rgb{0, 255, 255}));
    // The green word now holds 0x1234, above a byte, and it reads back clamped to 255 rather than
    // as its low byte.
    BigEndian::Write16(settings.bytes + PreferenceSettings::kGuideColour + 2, 0x1234);
    EXPECT_EQ(ReadColour(settings, PreferenceSettings::kGuideColour), (Rgb{0, 255, 255}));
    // A stray byte is planted in the fourth word so the check below shows that WriteColour zeroes
    // it.
    settings.bytes[PreferenceSettings::kGuideColour + 7] = 9;
    WriteColour(settings, PreferenceSettings::kGuideColour, Rgb{1, 2, 3});
    const uint8_t expected[8] = {0, 1, 0, 2, 0, 3, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(settings.bytes[PreferenceSettings::kGuideColour + i], expected[i]) << i;
    // Units the record cannot hold show as inches.
    for (uint8_t units : {0, 7, 255}) {
        settings.bytes[PreferenceSettings::kRulerUnits] = units;
        EXPECT_EQ(ReadRulerUnits(settings), PreferenceSettings::kInches);
    }
    settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPicas;
    EXPECT_EQ(ReadRulerUnits(settings), PreferenceSettings::kPicas);
}

// NeedsRedraw must compare every component of both colours, plus the ruler units and centring.
// Each case changes just one of these.
TEST(PreferenceEdits, ThePreviewIsDrawnAgainWhenAnyComponentOfEitherColourOrTheRulersChange) {
    const ShownSettings base{{78, 78, 78}, {0, 255, 255}, PreferenceSettings::kInches, false};
    struct Case {
        const char* what;
        void (*change)(ShownSettings&);
        bool redraw;
    };
    const Case cases[] = {
        {"nothing", [](ShownSettings&) {}, false},
        {"the guides' green only", [](ShownSettings& s) { s.guides.green = 128; }, true},
        {"the guides' blue only", [](ShownSettings& s) { s.guides.blue = 0; }, true},
        {"the guides' red only", [](ShownSettings& s) { s.guides.red = 1; }, true},
        {"the preview area's blue only", [](ShownSettings& s) { s.previewArea.blue = 79; }, true},
        {"the preview area's green only", [](ShownSettings& s) { s.previewArea.green = 0; }, true},
        {"the ruler units", [](ShownSettings& s) { s.rulerUnits = PreferenceSettings::kPicas; }, true},
        {"the rulers' centring", [](ShownSettings& s) { s.centreRulers = true; }, true},
    };
    for (const Case& c : cases) {
        // Each case copies the base afresh, so one change never leaks into the next. The unchanged
        // copy must report no redraw.
        ShownSettings after = base;
        c.change(after);
        EXPECT_EQ(NeedsRedraw(base, after), c.redraw) << c.what;
    }
}
