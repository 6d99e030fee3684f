/*
 * Maps the preferences dialog's items to the randomizer bounds in kBounds and converts what the
 * user types into stored units. It keeps each pair of bounds in range and in order, and moves
 * those pairs between the dialog and the options bytes, using one byte or a big-endian 16-bit
 * field as each bound says. Flag, colour and ruler values are read and written at fixed offsets;
 * colour components are capped to 0..255. ReadShown and NeedsRedraw take a snapshot of the
 * preview's settings before and after Apply and compare the two.
 */
#include "PreferenceEdits.h"

#include <algorithm>
#include <cmath>

#include "BigEndian.h"

namespace PreferenceEdits {

// kBounds is scanned in order, and a bound's lower triple is tested before its upper one. For size
// (edits 39 and 43), items 39..41 give lower, 43..45 give upper, and item 42 (its unit) gives
// null.
const RandomizerBound* BoundOfItem(int16_t item, bool& lower) {
    // Each bound's edit, spinner and popup stand at three consecutive items.
    for (const RandomizerBound& bound : kBounds) {
        if (item >= bound.lowerEdit && item < bound.lowerEdit + 3) {
            lower = true;
            return &bound;
        }
        if (item >= bound.upperEdit && item < bound.upperEdit + 3) {
            lower = false;
            return &bound;
        }
    }
    return nullptr;
}

// For blur (scale 10), 2.5 becomes 25 and 150 becomes 999. An infinity or NaN gives the minimum
// before any clamping is done.
int32_t StoredValue(const RandomizerBound& bound, double userValue) {
    const double scaled = userValue * bound.scale;
    if (!std::isfinite(scaled)) return bound.minimum;
    // std::round takes halves away from zero.
    const double rounded = std::round(std::clamp(scaled, double(bound.minimum), double(bound.maximum)));
    return static_cast<int32_t>(rounded);
}

// With current {10, 20}, a lower bound changed to 30 gives {30, 30}, and an upper bound changed to
// 5 gives {5, 5}.
BoundPair Ordered(const RandomizerBound& bound, BoundPair current, bool lowerChanged, int32_t value) {
    value = std::clamp(value, bound.minimum, bound.maximum);
    BoundPair pair = current;
    if (lowerChanged) {
        pair.lower = value;
        if (pair.upper < value) pair.upper = value;
    } else {
        pair.upper = value;
        if (pair.lower > value) pair.lower = value;
    }
    return pair;
}

BoundPair ReadBounds(const RandomizerOptions& options, const RandomizerBound& bound) {
    const uint8_t* bytes = options.bytes;
    // Byte fields read as 0..255; 16-bit fields read as signed, so orientation can hold -180.
    int32_t lower = bound.bytes ? bytes[bound.lowerOffset] : BigEndian::ReadI16(bytes + bound.lowerOffset);
    int32_t upper = bound.bytes ? bytes[bound.upperOffset] : BigEndian::ReadI16(bytes + bound.upperOffset);
    lower = std::clamp(lower, bound.minimum, bound.maximum);
    upper = std::clamp(upper, bound.minimum, bound.maximum);
    // The lower bound stands as read; an upper one below it is raised, as a change of the lower
    // bound would.
    return Ordered(bound, BoundPair{lower, upper}, true, lower);
}

void WriteBounds(RandomizerOptions& options, const RandomizerBound& bound, BoundPair pair) {
    // What is written is what ReadBounds gives back: in range and in order.
    pair = Ordered(bound, pair, true, pair.lower);
    if (bound.bytes) {
        options.bytes[bound.lowerOffset] = static_cast<uint8_t>(pair.lower);
        options.bytes[bound.upperOffset] = static_cast<uint8_t>(pair.upper);
    } else {
        BigEndian::WriteI16(options.bytes + bound.lowerOffset, static_cast<int16_t>(pair.lower));
        BigEndian::WriteI16(options.bytes + bound.upperOffset, static_cast<int16_t>(pair.upper));
    }
}

namespace {
// The big-endian flag word follows the noise bytes at 24 and 25.
constexpr int kFlagsOffset = 26;

uint16_t BoxFlags() {
    uint16_t all = 0;
    for (const FlagBox& box : kFlagBoxes) all |= box.flag;
    return all;
}
}  // namespace

uint16_t RandomizerFlags(const RandomizerOptions& options) { return BigEndian::Read16(options.bytes + kFlagsOffset); }

void SetRandomizerFlags(RandomizerOptions& options, uint16_t flags) {
    // Only the boxes' flags change: the initialised flag and any bit this version does not know
    // stay as they are.
    const uint16_t kept = RandomizerFlags(options) & static_cast<uint16_t>(~BoxFlags());
    // Bits in flags that belong to no box are dropped; bits already stored outside the boxes are
    // carried over.
    BigEndian::Write16(options.bytes + kFlagsOffset, static_cast<uint16_t>(kept | (flags & BoxFlags())));
}

void MarkInitialised(RandomizerOptions& options) {
    // This only sets the bit; every other flag stays as it is.
    BigEndian::Write16(options.bytes + kFlagsOffset, RandomizerFlags(options) | RandomizerOptions::kInitialised);
}

Rgb ReadColour(const PreferenceSettings& settings, PreferenceSettings::Offset offset) {
    const uint8_t* at = settings.bytes + offset;
    // A stored component above 255, such as 0xFFFF, reads as 255.
    const auto component = [](const uint8_t* p) { return static_cast<uint8_t>(std::min<uint16_t>(BigEndian::Read16(p), 255)); };
    return Rgb{component(at), component(at + 2), component(at + 4)};
}

void WriteColour(PreferenceSettings& settings, PreferenceSettings::Offset offset, Rgb colour) {
    uint8_t* at = settings.bytes + offset;
    BigEndian::Write16(at, colour.red);
    BigEndian::Write16(at + 2, colour.green);
    BigEndian::Write16(at + 4, colour.blue);
    // Each colour takes four words; the fourth is always written as zero.
    BigEndian::Write16(at + 6, 0);
}

uint8_t ReadRulerUnits(const PreferenceSettings& settings) {
    const uint8_t units = settings.bytes[PreferenceSettings::kRulerUnits];
    return units >= PreferenceSettings::kPixels && units <= PreferenceSettings::kPicas ? units
                                                                                       : uint8_t{PreferenceSettings::kInches};
}

ShownSettings ReadShown(const PreferenceSettings& settings) {
    // rulerUnits takes the raw byte, not ReadRulerUnits' fallback, so a change from an
    // out-of-range byte still counts.
    return ShownSettings{ReadColour(settings, PreferenceSettings::kPreviewAreaColour),
                         ReadColour(settings, PreferenceSettings::kGuideColour),
                         settings.bytes[PreferenceSettings::kRulerUnits],
                         settings.bytes[PreferenceSettings::kCentreRulers] != 0};
}

bool NeedsRedraw(const ShownSettings& before, const ShownSettings& after) {
    return before.previewArea != after.previewArea || before.guides != after.guides ||
           before.rulerUnits != after.rulerUnits || before.centreRulers != after.centreRulers;
}

}  // namespace PreferenceEdits
