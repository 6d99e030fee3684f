#include "PreferenceSettings.h"

#include <cstring>

#include "BigEndian.h"

namespace {

PreferenceSettings MakeDefaults() {
    PreferenceSettings settings;
    SetDefaultPreferences(settings);
    return settings;
}

void WriteColour(uint8_t* at, uint16_t red, uint16_t green, uint16_t blue) {
    BigEndian::Write16(at, red);
    BigEndian::Write16(at + 2, green);
    BigEndian::Write16(at + 4, blue);
    BigEndian::Write16(at + 6, 0);
}

// Lower and upper bounds of the randomizer, in field order: colour, blur, size, opacity,
// orientation, number of frames.
constexpr int16_t kRandomizerBounds[][2] = {{0, 255}, {0, 0}, {-10, 0}, {25, 100}, {0, 0}, {3, 5}};
constexpr uint16_t kRandomizerFlags = RandomizerOptions::kFlipHorizontal | RandomizerOptions::kFlipVertical |
                                      RandomizerOptions::kUseAllRecords | RandomizerOptions::kRandomBlendModes;

// The fields of more than one byte, each taken whole when any byte of it changed: the header's size
// and signature, the two colours, the dialog's bounds, the three machine-order words, the nine tab
// placements, the library window's state and the randomizer's twelve bounds. Every other byte is a
// field of its own.
struct FieldSpan {
    int offset;
    int size;
};
constexpr int kTabPlacementSize = 12;
constexpr int kTabPlacements = 9;
constexpr int kLibraryWindowStateSize = 19;
constexpr int kRandomizerBoundFields = 12;
constexpr FieldSpan kWideFields[] = {
    {PreferenceSettings::kSizeField, 2},
    {PreferenceSettings::kSignatureField, 4},
    {PreferenceSettings::kPreviewAreaColour, 8},
    {PreferenceSettings::kGuideColour, 8},
    {PreferenceSettings::kDialogBounds, 8},
    {PreferenceSettings::kLayeredOutput, 4},
    {PreferenceSettings::kApplyToNewLayer, 4},
    {PreferenceSettings::kReservedOption, 4},
    {PreferenceSettings::kLibraryWindowState, kLibraryWindowStateSize},
};
// The bytes whose bits are settings of their own: the flags and the randomizer's flag word.
constexpr int kFlagBytes[] = {PreferenceSettings::kFlags, PreferenceSettings::kRandomizer + 26,
                              PreferenceSettings::kRandomizer + 27};

void TakeSpanIfChanged(const PreferenceSettings& before, const PreferenceSettings& now, PreferenceSettings& into,
                       int offset, int size) {
    if (std::memcmp(before.bytes + offset, now.bytes + offset, static_cast<size_t>(size)) != 0)
        std::memcpy(into.bytes + offset, now.bytes + offset, static_cast<size_t>(size));
}

}  // namespace

uint32_t PreferenceSettings::MachineWord(Offset offset) const {
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

void PreferenceSettings::SetMachineWord(Offset offset, uint32_t value) {
    std::memcpy(bytes + offset, &value, sizeof value);
}

PreferenceSettings& Preferences() {
    static PreferenceSettings settings = MakeDefaults();
    return settings;
}

void SetDefaultPreferences(PreferenceSettings& settings) {
    std::memset(settings.bytes, 0, sizeof settings.bytes);
    BigEndian::Write16(settings.bytes + PreferenceSettings::kSizeField, PreferenceSettings::kSize);
    BigEndian::Write32(settings.bytes + PreferenceSettings::kSignatureField, PreferenceSettings::kSignature);
    WriteColour(settings.bytes + PreferenceSettings::kPreviewAreaColour, 78, 78, 78);
    WriteColour(settings.bytes + PreferenceSettings::kGuideColour, 0, 255, 255);
    settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kInches;
    settings.SetMachineWord(PreferenceSettings::kApplyToNewLayer, 2);
    settings.SetMachineWord(PreferenceSettings::kReservedOption, 1);
}

void SetDefaultRandomizerOptions(RandomizerOptions& options) {
    std::memset(options.bytes, 0, sizeof options.bytes);
    int offset = 0;
    for (const auto& bounds : kRandomizerBounds) {
        BigEndian::Write16(options.bytes + offset, static_cast<uint16_t>(bounds[0]));
        BigEndian::Write16(options.bytes + offset + 2, static_cast<uint16_t>(bounds[1]));
        offset += 4;
    }
    options.bytes[24] = 0;  // noise, lower and upper
    options.bytes[25] = 0;
    BigEndian::Write16(options.bytes + 26, kRandomizerFlags);
}

void TakeChangedFields(const PreferenceSettings& before, const PreferenceSettings& now, PreferenceSettings& into) {
    // Which bytes belong to a wider field or a flag byte; the rest are taken one by one.
    bool covered[PreferenceSettings::kSize] = {};
    const auto takeWhole = [&](int offset, int size) {
        TakeSpanIfChanged(before, now, into, offset, size);
        for (int i = 0; i < size; ++i) covered[offset + i] = true;
    };
    for (const FieldSpan& field : kWideFields) takeWhole(field.offset, field.size);
    for (int tab = 0; tab < kTabPlacements; ++tab)
        takeWhole(PreferenceSettings::kTabPlacements + tab * kTabPlacementSize, kTabPlacementSize);
    for (int bound = 0; bound < kRandomizerBoundFields; ++bound) takeWhole(PreferenceSettings::kRandomizer + bound * 2, 2);
    for (const int offset : kFlagBytes) {
        const uint8_t changed = static_cast<uint8_t>(before.bytes[offset] ^ now.bytes[offset]);
        into.bytes[offset] = static_cast<uint8_t>((into.bytes[offset] & ~changed) | (now.bytes[offset] & changed));
        covered[offset] = true;
    }
    for (int offset = 0; offset < PreferenceSettings::kSize; ++offset)
        if (!covered[offset] && before.bytes[offset] != now.bytes[offset]) into.bytes[offset] = now.bytes[offset];
}
