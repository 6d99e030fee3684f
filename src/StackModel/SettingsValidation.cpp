/*
 * Checks and repairs a parameter block that came from outside, and rewrites a block in the older
 * layout into the present one. SettingsCheckBlock makes every refusing test before it writes
 * anything, so a refused block keeps its bytes. Only then does it clear the run-time prefix and
 * send the header, each layer slot (its shape or source, effects, bevel and edge slots) and each
 * path record through the sanitisers. SettingsMigrateLegacyBlock reads the older layer records
 * byte by byte and writes each one through MigrateLegacyLayer over a zeroed, default-initialised
 * layer.
 */
#include "SettingsValidation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "SettingsDefaults.h"
#include "SettingsRanges.h"
#include "StackLimits.h"

namespace {

// ---- The older layout: after the header a little-endian layer count at 20, then three layer
// records of 372 bytes from offset 24, their numbers in the machine's own (little-endian) order.
namespace Legacy {
constexpr uint32_t kLayerCount = 20;
constexpr uint32_t kLayers = 24;
constexpr uint32_t kLayerLength = 372;

// Offsets within one older layer record. In each two-element array, element 0 serves effect kind 0
// and element 1 serves kind 1, as MigrateLegacyLayer's loop indexes them.
constexpr uint32_t kEnabled = 0;
constexpr uint32_t kInvert = 1;
constexpr uint32_t kEffectSize[2] = {4, 8};
constexpr uint32_t kScaleX = 12, kScaleY = 16, kOffsetX = 20, kOffsetY = 24;
constexpr uint32_t kEffectBlur[2] = {52, 56};
constexpr uint32_t kAngle = 60;
constexpr uint32_t kFlipHorizontal = 62, kFlipVertical = 63;
constexpr uint32_t kEffectOpacity[2] = {64, 66};
constexpr uint32_t kEffectBlendMode[2] = {68, 70};
constexpr uint32_t kEffectColour[2] = {72, 86};
constexpr uint32_t kRecordId = 100;
constexpr uint32_t kPathCapacity = 104;
constexpr uint32_t kPath = 116;
constexpr uint32_t kPathLength = 256;

// The older blend modes 0..6 by their present numbers.
constexpr uint16_t kBlendModes[] = {0, 1, 3, 4, 9, 10, 11};

// Puts the low byte first whatever the machine's own order, so the older records read the same on
// every host.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// The 32 bits are taken as a float without conversion, so a NaN or infinity stored in the older
// record passes through unchanged.
float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(Read32(p)); }

// The older mode indexes kBlendModes. For example, mode 4 becomes 9, while -1 or any mode of 7 or
// more becomes kNormal.
uint16_t BlendMode(int16_t legacyMode) {
    if (legacyMode < 0 || legacyMode >= static_cast<int16_t>(std::size(kBlendModes))) return EffectLayout::kNormal;
    return kBlendModes[legacyMode];
}
}  // namespace Legacy

// The zeroing and SettingsInitLayerRecord come first, so every field the older layout lacks takes
// its default before the carried-over fields overwrite theirs.
void MigrateLegacyLayer(const uint8_t* from, RecordRef layer) {
    using namespace LayerLayout;
    std::memset(layer.Bytes(), 0, kLength);
    SettingsInitLayerRecord(layer, false);

    layer.Set(kRecordId, Legacy::Read32(from + Legacy::kRecordId));
    layer.Set(kPathCapacity, Legacy::Read16(from + Legacy::kPathCapacity));
    const uint8_t* path = from + Legacy::kPath;
    // strnlen stops after 255 bytes, so a path with no terminator in its 256 stored bytes is cut
    // short rather than read past.
    const size_t pathLength = strnlen(reinterpret_cast<const char*>(path), Legacy::kPathLength - 1);
    std::memcpy(layer.At(kSource), path, pathLength);

    layer.Set(kEnabled, from[Legacy::kEnabled]);
    layer.Set(kInvert, from[Legacy::kInvert]);
    layer.Set(kScaleX, Legacy::ReadFloat(from + Legacy::kScaleX));
    layer.Set(kScaleY, Legacy::ReadFloat(from + Legacy::kScaleY));
    layer.Set(kOffsetX, Legacy::ReadFloat(from + Legacy::kOffsetX));
    layer.Set(kOffsetY, Legacy::ReadFloat(from + Legacy::kOffsetY));
    // The angle is read unsigned and cast to int16_t, which keeps a negative angle negative.
    layer.Set(kAngle, static_cast<int16_t>(Legacy::Read16(from + Legacy::kAngle)));
    layer.Set(kFlipHorizontal, from[Legacy::kFlipHorizontal]);
    layer.Set(kFlipVertical, from[Legacy::kFlipVertical]);

    // Only the background and border effects existed.
    for (int32_t kind = 0; kind < 2; ++kind) {
        const RecordRef effect = EffectOf(layer, kind);
        float size = Legacy::ReadFloat(from + Legacy::kEffectSize[kind]);
        // The background effect is always switched on. The border's kOn follows the sign of its
        // size: -3 gives kOn 255 and size 3, and 3 gives kOn 1. A size of 0 leaves kOn as the
        // initialisation set it.
        if (kind == EffectLayout::kBackground) {
            effect.Set(EffectLayout::kOn, 1);
        } else if (size < 0.0f) {
            // A negative border size meant a border on the inner side.
            effect.Set(EffectLayout::kOn, 255);
            size = -size;
        } else if (size > 0.0f) {
            effect.Set(EffectLayout::kOn, 1);
        }
        effect.Set(EffectLayout::kSize, size);
        effect.Set(EffectLayout::kBlur, Legacy::ReadFloat(from + Legacy::kEffectBlur[kind]));
        effect.Set(EffectLayout::kOpacity, Legacy::Read16(from + Legacy::kEffectOpacity[kind]));
        effect.Set(EffectLayout::kBlendMode,
                   Legacy::BlendMode(static_cast<int16_t>(Legacy::Read16(from + Legacy::kEffectBlendMode[kind]))));
        std::memcpy(effect.At(EffectLayout::kColour), from + Legacy::kEffectColour[kind], ColourLayout::kLength);
    }
}

// ---- Checks

bool Finite(RecordRef record, Field<float> field) { return std::isfinite(record.Get(field)); }

bool PlacementFinite(RecordRef layer) {
    using namespace LayerLayout;
    return Finite(layer, kScaleX) && Finite(layer, kScaleY) && Finite(layer, kOffsetX) && Finite(layer, kOffsetY);
}

// Every float that the range checks and Bound later compare is tested here. A non-finite value
// refuses the whole block.
bool LayerFinite(RecordRef layer) {
    if (!PlacementFinite(layer)) return false;
    for (int32_t kind = 0; kind < LayerLayout::kEffectCount; ++kind) {
        const RecordRef effect = EffectOf(layer, kind);
        // The shadow keeps two offsets where the others keep their size.
        if (kind != EffectLayout::kShadow && !Finite(effect, EffectLayout::kSize)) return false;
        if (!Finite(effect, EffectLayout::kBlur)) return false;
    }
    using namespace BevelLayout;
    const RecordRef bevel = BevelOf(layer);
    return Finite(bevel, kHeight) && Finite(bevel, kSoftness) && Finite(bevel, kTextureBlur) &&
           Finite(bevel, kTextureHeight);
}

// The photo's or a layer's placement with its size, and a layer's border width, within what the
// dialog could have made of them (SettingsRanges).
bool PlacementInRange(RecordRef placement, float size) {
    using namespace LayerLayout;
    // The values are widened to double for PlacementWithin. The size is the global scale for the
    // photo, or the background effect's size for a layer.
    return SettingsRanges::PlacementWithin(placement.Get(kScaleX), placement.Get(kScaleY), placement.Get(kOffsetX),
                                           placement.Get(kOffsetY), size, SettingsRanges::kStoredPlacement);
}

bool LayerPlacementInRange(RecordRef layer) {
    // A negative border width is refused here, not flipped as the migration does. The stored upper
    // bound is 0.75.
    const float border = EffectOf(layer, EffectLayout::kBorder).Get(EffectLayout::kSize);
    return PlacementInRange(layer, EffectOf(layer, EffectLayout::kBackground).Get(EffectLayout::kSize)) &&
           border >= 0 && border <= SettingsRanges::kMaxStoredBorderWidth;
}

template <typename T>
void Clamp(RecordRef record, Field<T> field, T low, T high) {
    const T value = record.Get(field);
    if (value < low || value > high) record.Set(field, std::clamp(value, low, high));
}

// A value outside low..high is replaced by the fallback.
template <typename T>
void Restrict(RecordRef record, Field<T> field, T low, T high, T fallback) {
    // Unlike Clamp, this does not take the nearest bound. An index past its table becomes the
    // fallback: for example, a texture number above pathCount becomes 0, which is no texture.
    const T value = record.Get(field);
    if (value < low || value > high) record.Set(field, fallback);
}

// A stored file spec always ends in a terminator, whatever kind it is.
void TerminateFileSpec(RecordRef record) { record.At(LayerLayout::kSource)[LayerLayout::kSourceLength - 1] = 0; }

void SanitiseShape(RecordRef shape) {
    using namespace ShapeLayout;
    Restrict<uint16_t>(shape, kKind, kEllipse, kLastKind, kEllipse);
    Clamp<int16_t>(shape, kSides, kMinSides, kMaxSides);
    Clamp<int16_t>(shape, kAspect, kMinAspect, kMaxAspect);
}

// A colour in a space that cannot be converted everywhere is read as RGB, the space of every
// colour built here; its components stay. A negative space (a colour taken as it is) stays.
void SanitiseColour(RecordRef colour) {
    using namespace SettingsRanges;
    // Only the upper end is compared, so a space of 6 or more becomes RGB and a negative space
    // stays as it is.
    if (colour.Get(ColourLayout::kSpace) > kLastColourSpace) colour.Set(ColourLayout::kSpace, kFallbackColourSpace);
    Clamp<uint16_t>(colour, ColourLayout::kAlpha, 0, ColourLayout::kOpaque);
}

// Brings a stored number into range only when it is out of it, so an in-range block keeps its bytes.
void Bound(RecordRef record, Field<float> field, float (*bounded)(float)) {
    // The field is written only when bounding changes it. A blur of 150 becomes 99.9, while a blur
    // of 40 is left untouched and no byte is written.
    const float value = record.Get(field);
    if (bounded(value) != value) record.Set(field, bounded(value));
}
// The int16_t value is widened for the bounding function. Every bound lies within int16_t, so
// narrowing the result back cannot wrap. For example, an edge length of 300 becomes 100 and -5
// becomes 0.
void Bound(RecordRef record, Field<int16_t> field, int32_t (*bounded)(int32_t)) {
    const int16_t value = record.Get(field);
    if (bounded(value) != value) record.Set(field, static_cast<int16_t>(bounded(value)));
}

// Everything of an effect that sets how much a render works: its blur, the glow's width and the
// shadow's offsets.
void BoundEffectCost(RecordRef effect, int32_t kind) {
    using namespace EffectLayout;
    Bound(effect, kBlur, SettingsRanges::EffectBlur);
    if (kind == kGlow) Bound(effect, kSize, SettingsRanges::GlowWidth);
    // The shadow's two offset fields are bounded to -1000..1000 image pixels.
    if (kind == kShadow) {
        Bound(effect, kShadowRows, SettingsRanges::ShadowOffset);
        Bound(effect, kShadowColumns, SettingsRanges::ShadowOffset);
    }
}

void SanitiseEffect(RecordRef effect, int32_t kind) {
    using namespace EffectLayout;
    Restrict<uint16_t>(effect, kBlendMode, kNormal, kLastBlendMode, kNormal);
    Clamp<uint16_t>(effect, kOpacity, 0, kMaxOpacity);
    SanitiseColour(effect.Sub(kColour));
    Clamp<uint8_t>(effect, kNoise, 0, kMaxNoise);
    BoundEffectCost(effect, kind);
}

void SanitiseBevel(RecordRef bevel, uint16_t pathCount) {
    using namespace BevelLayout;
    const uint16_t kind = bevel.Get(kContourKind);
    const uint16_t points = bevel.Get(kPointCount);
    // A contour kind outside kFlat..kLastContour resets the bevel to the flat contour. A valid
    // kind whose point count is outside 2..kMaxPoints, or whose capacity differs, is rebuilt as
    // that kind's contour.
    if (kind < kFlat || kind > kLastContour) SettingsSetBevelContour(bevel, kFlat);
    else if (points < 2 || points > kMaxPoints || bevel.Get(kPointCapacity) != kMaxPoints)
        SettingsSetBevelContour(bevel, kind);
    // Texture numbers name path records from 1, and 0 means none, so pathCount itself is the
    // highest valid number.
    Restrict<uint16_t>(bevel, kSurfaceTexture, 0, pathCount, 0);
    uint8_t* material = bevel.At(kMaterial);
    // Only the first material byte is tested. When it falls outside kFirstMaterial..kLastMaterial,
    // all kMaterialLength bytes take kPlasticMaterial.
    if (material[0] < kFirstMaterial || material[0] > kLastMaterial)
        std::memcpy(material, kPlasticMaterial, kMaterialLength);
    SanitiseColour(bevel.Sub(kColour));
    Bound(bevel, kWidth, SettingsRanges::BevelWidth);
    Bound(bevel, kSoftness, SettingsRanges::BevelSoftness);
    Bound(bevel, kTextureBlur, SettingsRanges::TextureBlur);
}

void SanitiseEdge(RecordRef edge) {
    using namespace EdgeLayout;
    Restrict<uint16_t>(edge, kType, 0, kLastType, 0);
    Bound(edge, kPatternLength, SettingsRanges::EdgeLength);
    Bound(edge, kPatternDepth, SettingsRanges::EdgeDepth);
}

void SanitiseLayer(RecordRef layer, uint16_t pathCount) {
    using namespace LayerLayout;
    // A layer that holds a shape has its shape fields sanitised instead of having a terminator
    // written into its source bytes.
    if (HoldsShape(layer)) SanitiseShape(ShapeOf(layer));
    else TerminateFileSpec(layer);
    Restrict<uint16_t>(layer, kBackgroundTexture, 0, pathCount, 0);
    Restrict<uint8_t>(layer, kEdgeIndex, 0, kEdgeCount - 1, 0);
    for (int32_t kind = 0; kind < kEffectCount; ++kind) SanitiseEffect(EffectOf(layer, kind), kind);
    SanitiseBevel(BevelOf(layer), pathCount);
    for (int32_t slot = 0; slot < kEdgeCount; ++slot) SanitiseEdge(EdgeOf(layer, slot));
}

}  // namespace

// The size field is read big-endian and the layer count little-endian, each as its layout stores
// it. The count is returned as read, or -1 when the handle is too short or its size is not 1132.
int32_t LegacyLayerCount(const uint8_t* handleBytes, int64_t length) {
    if (length < LegacyLayout::kHandleLength) return -1;
    if (BigEndian::Read16(handleBytes + BlockLayout::kSize.offset) != LegacyLayout::kBlockSize) return -1;
    return Legacy::Read16(handleBytes + Legacy::kLayerCount);
}

void SettingsMigrateLegacyBlock(const uint8_t* legacy, const ParameterBlockView& block) {
    // The full handle length is passed, so only the size field decides the result.
    const int32_t layers = LegacyLayerCount(legacy, LegacyLayout::kHandleLength);
    // Everything from the layer count to the end of the block is zeroed. The header bytes before
    // it, which the framework wrote, are kept.
    std::memset(block.Bytes() + BlockLayout::kLayerCount.offset, 0,
                static_cast<size_t>(block.Length() - BlockLayout::kLayerCount.offset));
    block.Block().Set(BlockLayout::kLayerCount, static_cast<int16_t>(layers));
    for (int32_t i = 0; i < layers; ++i)
        MigrateLegacyLayer(legacy + Legacy::kLayers + Legacy::kLayerLength * i, block.Layer(i));
    // With no layers, the block still gets the placeholder layer that stands for an empty stack.
    if (layers == 0) SettingsInitPlaceholder(block);
    // The older layout had no photo placement: the photo sits unscaled in the middle.
    SettingsResetBackgroundPlacement(block);
}

ErrorCode SettingsCheckBlock(const ParameterBlockView& block) {
    using namespace BlockLayout;
    const RecordRef header = block.Block();
    // The length is tested before any header field is read, so reads of the count and size stay
    // within the block.
    if (block.Length() < kLayers) return Err::SettingsCorrupt;
    const int64_t size = header.Get(kSize);
    const int32_t layers = block.LayerCount();
    const int32_t paths = block.PathCount();
    if (!StackLimits::Holds(layers, paths)) return Err::SettingsCorrupt;
    // The size field must equal exactly what the layer and path counts give, and the handle must
    // hold that size plus the run-time prefix.
    if (size != ParameterBlockView::SizeFor(layers, paths) || block.Length() < size + ParameterHeader::kRunTimePrefix)
        return Err::SettingsCorrupt;
    if (!PlacementFinite(block.Background()) || !Finite(header, kGlobalScale)) return Err::SettingsCorrupt;
    // LayerSlots is used, not the layer count, so an empty stack's placeholder is tested too.
    for (int32_t i = 0; i < block.LayerSlots(); ++i)
        if (!LayerFinite(block.Layer(i))) return Err::SettingsCorrupt;
    if (!PlacementInRange(block.Background(), header.Get(kGlobalScale))) return Err::SettingsCorrupt;
    for (int32_t i = 0; i < block.LayerSlots(); ++i)
        if (!LayerPlacementInRange(block.Layer(i))) return Err::SettingsCorrupt;

    // Nothing has been written before this point, so every return above leaves the block as it
    // came.
    std::memset(block.Bytes(), 0, ParameterHeader::kRunTimePrefix);
    // With no paths, max(paths - 1, 0) gives the range 0..0, so the selection becomes 0.
    Restrict<int16_t>(header, kSelectedPath, 0, static_cast<int16_t>(std::max(paths - 1, 0)), 0);
    Restrict<uint8_t>(header, kOutputOption, 0, kOutputEachFrameToNewLayer, 0);
    // The cast to uint16_t cannot lose the path count, because StackLimits::Holds accepted it
    // above.
    for (int32_t i = 0; i < block.LayerSlots(); ++i) SanitiseLayer(block.Layer(i), static_cast<uint16_t>(paths));
    // Path records are numbered from 1, matching the texture numbers that layers store.
    for (int32_t p = 1; p <= paths; ++p) TerminateFileSpec(block.Path(p));
    return Err::None;
}
