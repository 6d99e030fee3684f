// The arithmetic of the preferences dialog, apart from its windows: the randomizer's pairs of
// bounds (where each lives in the record, its range and scale, the order a change keeps), the two
// colours as red, green and blue, and what makes the preview draw itself again. The dialog only
// moves these values between its items and the record.
#pragma once

#include <array>
#include <cstdint>

#include "PreferenceSettings.h"

namespace PreferenceEdits {

// One randomizer setting: a lower and an upper bound, stored big-endian (16-bit, or one byte
// each), shown in user units in an edit with a spinner and a popup that hold the value times the
// scale. Values travel here as stored whole numbers (tenths for a scale of 10).
struct RandomizerBound {
    int16_t lowerEdit;   // the lower bound's edit; its spinner and popup follow it
    int16_t upperEdit;
    int32_t minimum;     // stored units
    int32_t maximum;
    int32_t scale;       // stored units per user unit
    uint8_t lowerOffset; // within RandomizerOptions
    uint8_t upperOffset;
    bool bytes;          // one byte each, not 16 bits
};

inline constexpr int kBoundCount = 7;
// Colour, blur (tenths), size, opacity, noise, orientation and number of frames, in the dialog's
// order.
inline constexpr std::array<RandomizerBound, kBoundCount> kBounds{{
    {25, 28, 0, 255, 1, 0, 2, false},
    {32, 35, 0, 999, 10, 4, 6, false},
    {39, 43, -50, 50, 1, 8, 10, false},
    {48, 52, 0, 100, 1, 12, 14, false},
    {57, 60, 0, 250, 1, 24, 25, true},
    {64, 68, -180, 180, 1, 16, 18, false},
    {73, 76, 1, 6, 1, 20, 22, false},
}};

// The bound whose edit, spinner or popup the item is, and whether it is the lower one; null for
// any other item.
const RandomizerBound* BoundOfItem(int16_t item, bool& lower);

struct BoundPair {
    int32_t lower = 0;
    int32_t upper = 0;
    bool operator==(const BoundPair&) const = default;
};

// A value in user units as stored: times the scale, rounded to the nearest whole number with
// halves away from zero, and held to the range (a non-finite value gives the minimum).
int32_t StoredValue(const RandomizerBound& bound, double userValue);

// The pair after one side took `value` (stored units): a lower bound above the upper raises the
// upper to it, an upper bound below the lower lowers the lower one.
BoundPair Ordered(const RandomizerBound& bound, BoundPair current, bool lowerChanged, int32_t value);

// The pair as the record holds it, each value held to the range and the two put in order: a
// record from elsewhere may hold anything.
BoundPair ReadBounds(const RandomizerOptions& options, const RandomizerBound& bound);
void WriteBounds(RandomizerOptions& options, const RandomizerBound& bound, BoundPair pair);

// The randomizer flags that the dialog's check boxes show, each with its box.
struct FlagBox {
    int16_t item;
    uint16_t flag;
};
inline constexpr std::array<FlagBox, 6> kFlagBoxes{{
    {79, RandomizerOptions::kMonochromatic},
    {80, RandomizerOptions::kFlipHorizontal},
    {81, RandomizerOptions::kFlipVertical},
    {82, RandomizerOptions::kRealisticFrames},
    {83, RandomizerOptions::kUseAllRecords},
    {84, RandomizerOptions::kRandomBlendModes},
}};
uint16_t RandomizerFlags(const RandomizerOptions& options);
void SetRandomizerFlags(RandomizerOptions& options, uint16_t flags);
// Sets the flag that says the bounds were set, by the defaults or by the user.
void MarkInitialised(RandomizerOptions& options);

// A colour of the record: red, green and blue, each 0..255.
struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};
// The colour at offset: its three 16-bit components, each held to 0..255.
Rgb ReadColour(const PreferenceSettings& settings, PreferenceSettings::Offset offset);
// Red, green, blue and a zero word.
void WriteColour(PreferenceSettings& settings, PreferenceSettings::Offset offset, Rgb colour);
// Ruler units outside 1..6 show as the default, inches.
uint8_t ReadRulerUnits(const PreferenceSettings& settings);

// What the preview shows of the preferences: its area's colour, the guides' colour and the rulers.
struct ShownSettings {
    Rgb previewArea;
    Rgb guides;
    uint8_t rulerUnits = 0;
    bool centreRulers = false;
};
ShownSettings ReadShown(const PreferenceSettings& settings);
// Whether the preview must be drawn again: any component of either colour, the ruler units or the
// centring differs.
bool NeedsRedraw(const ShownSettings& before, const ShownSettings& after);

}  // namespace PreferenceEdits
