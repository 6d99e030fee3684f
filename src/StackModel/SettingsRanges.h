// The ranges of the stored values that decide how much work a render does: effect blurs, the
// glow's width, the shadow's offsets, the bevel's width and softness, the surface texture's blur,
// and the edges' pattern length and depth. Validation clamps a block into them and the renderer
// clamps again where it reads them, so no stored number decides how long a call runs.
//
// The upper bounds are the settings tabs' (stored units: a width of 25 % is 0.25). The lower
// bounds keep every value that already meant "nothing" (a blur of 0, a bevel or edge that is off)
// and stop there. The texture blur has no tab; it is the same Gauss pass as the effects' blur and
// gets their bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "SettingsLayout.h"

namespace SettingsRanges {

// Effects: the Blur (and the glow's Radiance) of every kind, 0 .. 99.9 pixels.
inline constexpr float kMaxEffectBlur = 99.9f;
// The glow's Width, 0 .. 25 %.
inline constexpr float kMaxGlowWidth = 0.25f;
// The shadow's offsets, -1000 .. 1000 image pixels.
inline constexpr int16_t kMaxShadowOffset = 1000;

// The bevel: width 1 .. 100 pixels (0: no bevel), softness 0 .. 25.
inline constexpr int16_t kMaxBevelWidth = 100;
inline constexpr float kMaxBevelSoftness = 25.0f;
inline constexpr float kMaxTextureBlur = kMaxEffectBlur;

// Edges: pattern length 2 .. 100 (shorter: the edge draws nothing), depth 1 .. 50 (0: nothing).
inline constexpr int16_t kMaxEdgeLength = 100;
inline constexpr int16_t kMaxEdgeDepth = 50;

// Colour spaces an effect or bevel colour may name: RGB .. HSL, which every host can convert
// (the built-in converter stands in for a host without colour services); a negative space is a
// colour the renderer takes as it is.
inline constexpr int16_t kFirstColourSpace = 0;  // RGB
inline constexpr int16_t kLastColourSpace = 5;   // HSL
inline constexpr int16_t kFallbackColourSpace = 0;

// The value within low..high; NaN (which the block's check refuses first) gives low.
template <typename T>
constexpr T Bounded(T value, T low, T high) {
    return value >= low ? std::min(value, high) : low;
}

inline float EffectBlur(float blur) { return Bounded(blur, 0.0f, kMaxEffectBlur); }
inline float GlowWidth(float width) { return Bounded(width, 0.0f, kMaxGlowWidth); }
inline int32_t ShadowOffset(int32_t offset) { return Bounded<int32_t>(offset, -kMaxShadowOffset, kMaxShadowOffset); }
inline int32_t BevelWidth(int32_t width) { return Bounded<int32_t>(width, 0, kMaxBevelWidth); }
inline float BevelSoftness(float softness) { return Bounded(softness, 0.0f, kMaxBevelSoftness); }
inline float TextureBlur(float blur) { return Bounded(blur, 0.0f, kMaxTextureBlur); }
inline int32_t EdgeLength(int32_t length) { return Bounded<int32_t>(length, 0, kMaxEdgeLength); }
inline int32_t EdgeDepth(int32_t depth) { return Bounded<int32_t>(depth, 0, kMaxEdgeDepth); }

// ---- Placement: the scales, offsets and size that put the photo or a frame on the canvas (a
// size is a layer's background size, or the photo's global scale; the effective scale of an axis
// is its scale times the size). A placement beyond these frames nothing a user could want: a
// photo shrunk to a dot, blown up to a blur or moved off the canvas, turned over by a negative
// scale, or emptied by a zero one.
struct PlacementLimits {
    double minFactor, maxFactor;        // each scale, and the size
    double minEffective, maxEffective;  // each effective scale
    double maxOffset;                   // each offset, either way (2.0 is the canvas's width or height)
};

// What the preview's handles and moves keep a placement within: no step of theirs takes it further
// out (the 0.1 keeps a handle dragged past the opposite edge from turning the frame inside out).
inline constexpr PlacementLimits kEditedPlacement{1.0 / 16, 16, 0.1, 16, 16};

// What a block from outside may hold: the edited limits widened by what the Size control adds
// without looking at the scales (a size of 0.5 to 1.5 over a scale at its limit) and then by a
// margin of two, so that every placement the dialog, its tools and random frames make reads back.
inline constexpr double kSizeControlLow = 0.5, kSizeControlHigh = 1.5;
inline constexpr double kStoredMargin = 2;
inline constexpr PlacementLimits kStoredPlacement{
    kEditedPlacement.minFactor / kStoredMargin, kEditedPlacement.maxFactor * kStoredMargin,
    kEditedPlacement.minFactor * kSizeControlLow / kStoredMargin,
    kEditedPlacement.maxFactor * kSizeControlHigh * kStoredMargin, kEditedPlacement.maxOffset * kStoredMargin};

// A border widens the frame's second placement by its width (1.0: 100 %), outwards or, on the
// inner side, inwards: the Border tab's 50 %, and half again. At 100 % an inner border would
// shrink the frame to nothing, and beyond it turn the frame over.
inline constexpr float kMaxEditedBorderWidth = 0.5f;
inline constexpr float kMaxStoredBorderWidth = kMaxEditedBorderWidth * 1.5f;

// How far a placement lies outside the limits: 0 within them, growing the further out any value
// lies (scales by their ratio to the nearest limit, offsets by their distance), infinite for a
// scale or size of 0 or below and for numbers that are not finite.
double PlacementExcess(double scaleX, double scaleY, double offsetX, double offsetY, double size,
                       const PlacementLimits& limits);
inline bool PlacementWithin(double scaleX, double scaleY, double offsetX, double offsetY, double size,
                            const PlacementLimits& limits) {
    return PlacementExcess(scaleX, scaleY, offsetX, offsetY, size, limits) == 0;
}

// A copy of an edge slot with its pattern length and depth within range, for the edge generators,
// which themselves take any size.
class BoundedEdgeSlot {
public:
    explicit BoundedEdgeSlot(RecordRef slot) {
        std::memcpy(bytes_, slot.Bytes(), EdgeLayout::kLength);
        const RecordRef copy(bytes_);
        copy.Set(EdgeLayout::kPatternLength, static_cast<int16_t>(EdgeLength(copy.Get(EdgeLayout::kPatternLength))));
        copy.Set(EdgeLayout::kPatternDepth, static_cast<int16_t>(EdgeDepth(copy.Get(EdgeLayout::kPatternDepth))));
    }
    RecordRef Record() { return RecordRef(bytes_); }

private:
    uint8_t bytes_[EdgeLayout::kLength];
};

}  // namespace SettingsRanges
