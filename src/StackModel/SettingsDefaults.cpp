/*
 * Builds the default contents of the stored records and the resets that return records to them.
 * Default writers overwrite a record or part of one outright. Each reset reads the fields it must
 * keep, runs the matching default writer over a scratch copy through ReplaceIfDifferent, and puts
 * the kept fields back. It writes the stored bytes only when the result differs, and answers
 * whether it did. The layer initialiser chains the head, effect, bevel and edge writers, and one
 * process-wide flag picks the background effect's colour for every default built after it is set.
 */
#include "SettingsDefaults.h"

#include <array>
#include <cstring>

namespace {

// Read only when a background effect's defaults are written, so a change reaches new or reset
// layers, never ones already stored.
bool gBackgroundBlack = false;

// Builds a record of `length` bytes into a scratch copy and copies it over the stored one only
// when the two differ; answers whether it did.
template <uint32_t length, typename Build>
bool ReplaceIfDifferent(RecordRef stored, Build build) {
    // The scratch starts as a copy of the stored bytes, so anything the builder leaves unwritten
    // compares equal; resetting a record already at its defaults answers false and writes nothing.
    std::array<uint8_t, length> scratch;
    std::memcpy(scratch.data(), stored.Bytes(), length);
    build(RecordRef(scratch.data()));
    if (std::memcmp(scratch.data(), stored.Bytes(), length) == 0) return false;
    std::memcpy(stored.Bytes(), scratch.data(), length);
    return true;
}

struct Rgb {
    uint16_t red, green, blue;
};

void SetColour(RecordRef colour, Rgb rgb) {
    using namespace ColourLayout;
    colour.Set(kTag, -1);
    colour.Set(kSpace, 0);
    colour.Set(Component(0), rgb.red);
    colour.Set(Component(1), rgb.green);
    colour.Set(Component(2), rgb.blue);
    colour.Set(Component(3), 0);
    colour.Set(kAlpha, kOpaque);
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// The built-in contours: x values carry the corner bit (0x4000) where the curve bends sharply.
struct ContourPoint {
    uint16_t x, y;
};
struct Contour {
    uint16_t kind;
    uint16_t count;
    ContourPoint points[BevelLayout::kMaxPoints];
};
// Searched by kind in ContourOf; kind 1 has no entry here and so falls to kLineContour.
constexpr Contour kContours[] = {
    {2, 6, {{16384, 0}, {573, 3359}, {1393, 6389}, {3277, 9830}, {6553, 13106}, {16383, 16383}}},
    {3, 4, {{16384, 0}, {4915, 442}, {11468, 5619}, {32767, 16383}}},
    {4, 7, {{16384, 0}, {2457, 5382}, {5734, 7970}, {24576, 8192}, {10649, 13573}, {13926, 16162}, {32767, 16383}}},
    {5, 5, {{16384, 0}, {1638, 3277}, {8192, 8192}, {14745, 3277}, {32767, 0}}},
    {6, 3, {{16384, 0}, {24576, 8192}, {32767, 0}}},
    {7, 2, {{0, 0}, {16383, 16383}}},
    {8, 4, {{16384, 11468}, {4915, 4915}, {11468, 11468}, {32767, 4915}}},
    {9, 5, {{16384, 4915}, {3277, 11468}, {8192, 4915}, {13106, 11468}, {32767, 4915}}},
    {10, 7, {{16384, 13106}, {3277, 11468}, {4915, 4915}, {8192, 11468}, {11468, 4915}, {13106, 11468}, {32767, 13106}}},
};
constexpr Contour kLineContour{BevelLayout::kFlat, 2, {{16384, 0}, {32767, 16383}}};

const Contour& ContourOf(uint16_t kind) {
    for (const Contour& contour : kContours)
        if (contour.kind == kind) return contour;
    // An unknown kind gets the line's points, while SettingsSetBevelContour still stores the kind
    // it was given.
    return kLineContour;
}

// Everything of the placement block but the flags that other operations own.
void WritePlacementDefaults(RecordRef layer) {
    using namespace LayerLayout;
    layer.Set(kAngle, 0);
    layer.Set(kFlipHorizontal, 0);
    layer.Set(kFlipVertical, 0);
    layer.Set(kScaleX, 1.0f);
    layer.Set(kScaleY, 1.0f);
    layer.Set(kOffsetX, 0.0f);
    layer.Set(kOffsetY, 0.0f);
}

// Settings bytes +1032..+1059 zeroed, enabled, scales 1.0.
void WriteHeadSettingsDefaults(RecordRef layer) {
    using namespace LayerLayout;
    // Zeroes the 28 bytes +1032..+1059, clearing invert, links, angle, flips and offsets; the
    // scales are then written as 1.0 because zeroed bytes would read as a scale of 0.
    std::memset(layer.At(kSettings), 0, kHeadLength - kSettings);
    layer.Set(kEnabled, 1);
    layer.Set(kScaleX, 1.0f);
    layer.Set(kScaleY, 1.0f);
}

}  // namespace

void SettingsDefaultShape(RecordRef shape, uint16_t kind) {
    using namespace ShapeLayout;
    // The -1 marker is what HoldsShape tests to treat the layer's source as a shape.
    shape.Set(kMarker, -1);
    shape.Set(kKind, kind);
    shape.Set(kOption, 1);
    shape.Set(kFlags, 0);
    shape.Set(kCorner, 0);
    shape.Set(kSides, 5);
    shape.Set(kInset, 39);
    shape.Set(kAspect, 0);
    shape.Set(kHeadWidth, 50);
    shape.Set(kBaseWidth, 50);
}

void SetDefaultBackgroundBlack(bool black) { gBackgroundBlack = black; }
bool DefaultBackgroundBlack() { return gBackgroundBlack; }

bool SettingsResetShape(RecordRef shape) {
    const uint16_t kind = shape.Get(ShapeLayout::kKind);
    return ReplaceIfDifferent<ShapeLayout::kLength>(shape, [kind](RecordRef s) { SettingsDefaultShape(s, kind); });
}

RecordRef SettingsDefaultLayerHead(RecordRef layer) {
    // The source is zeroed before the shape goes into its first 20 bytes; the other order would
    // wipe the shape.
    std::memset(layer.At(LayerLayout::kSource), 0, LayerLayout::kSourceLength);
    SettingsDefaultShape(ShapeOf(layer), ShapeLayout::kEllipse);
    WriteHeadSettingsDefaults(layer);
    return layer;
}

bool SettingsResetPlacement(RecordRef layer) {
    using namespace LayerLayout;
    const bool atDefaults = layer.Get(kAngle) == 0 && layer.Get(kFlipHorizontal) == 0 &&
                            layer.Get(kFlipVertical) == 0 && layer.Get(kScaleX) == 1.0f &&
                            layer.Get(kScaleY) == 1.0f && layer.Get(kOffsetX) == 0.0f &&
                            layer.Get(kOffsetY) == 0.0f;
    // Writes nothing when every placement field already holds its default, so the answer matches
    // whether any byte changed.
    if (atDefaults) return false;
    WritePlacementDefaults(layer);
    return true;
}

void SettingsRotateAngle(RecordRef layer, int32_t delta) {
    int32_t angle = layer.Get(LayerLayout::kAngle) + delta;
    // Folds once: 170 + 30 = 200 becomes -160, and -170 - 20 = -190 becomes 170; the result is
    // stored in 16 bits.
    if (angle > 180) angle -= 360;
    else if (angle < -180) angle += 360;
    layer.Set(LayerLayout::kAngle, static_cast<int16_t>(angle));
}

void SettingsDefaultEffect(RecordRef effect, int32_t kind) {
    using namespace EffectLayout;
    // Zeroing all 28 bytes first leaves noise, blur and every unset value at 0; a kind outside
    // 0..3 gets only the opacity and blend mode, with an all-zero colour.
    std::memset(effect.Bytes(), 0, kLength);
    effect.Set(kOpacity, kMaxOpacity);
    effect.Set(kBlendMode, kNormal);
    const RecordRef colour = effect.Sub(kColour);
    switch (kind) {
        case kBackground:
            effect.Set(kSize, 1.0f);
            SetColour(colour, gBackgroundBlack ? kBlack : kWhite);
            // Only the background kind starts on; the others keep the zeroed on byte.
            effect.Set(kOn, 1);
            break;
        case kBorder:
            effect.Set(kSize, 0.05f);
            SetColour(colour, {255, 255, 0});
            break;
        case kGlow:
            effect.Set(kBlur, 5.0f);
            SetColour(colour, {255, 0, 0});
            break;
        case kShadow:
            // The shadow's two offsets occupy the size value's bytes, so this kind writes no size.
            effect.Set(kShadowRows, 10);
            effect.Set(kShadowColumns, 10);
            effect.Set(kBlur, 5.0f);
            SetColour(colour, kBlack);
            break;
        default:
            break;
    }
}

void SettingsSetNoColour(RecordRef colour) {
    using namespace ColourLayout;
    colour.Set(kTag, int16_t{-1});
    colour.Set(kSpace, int16_t{-1});
    for (int i = 0; i < 4; ++i) colour.Set(Component(i), uint16_t{0});
    colour.Set(kAlpha, uint16_t{0});
}

bool SettingsResetEffectRecord(RecordRef effect, int32_t kind) {
    // The on byte is read first and written back into the scratch copy, so the reset keeps it and
    // it never counts as a change.
    const uint8_t on = effect.Get(EffectLayout::kOn);
    return ReplaceIfDifferent<EffectLayout::kLength>(effect, [kind, on](RecordRef e) {
        SettingsDefaultEffect(e, kind);
        e.Set(EffectLayout::kOn, on);
    });
}

void SettingsSetBevelContour(RecordRef bevel, uint16_t kind) {
    using namespace BevelLayout;
    bevel.Set(kContourKind, kind);
    bevel.Set(kReserved, 0);
    bevel.Set(kPointCapacity, kMaxPoints);
    // All eight point slots are cleared so a shorter contour leaves none of the previous points
    // behind: kRound writes six pairs at +8..+31, and +32..+39 stay zero.
    std::memset(bevel.At(kPoints), 0, kMaxPoints * 4);
    const Contour& contour = ContourOf(kind);
    bevel.Set(kPointCount, contour.count);
    for (uint16_t i = 0; i < contour.count; ++i) {
        bevel.Set(Field<uint16_t>{kPoints + 4u * i}, contour.points[i].x);
        bevel.Set(Field<uint16_t>{kPoints + 4u * i + 2}, contour.points[i].y);
    }
}

void SettingsDefaultBevel(RecordRef bevel) {
    using namespace BevelLayout;
    // Zeroing all 84 bytes first leaves every field not written below at 0.
    std::memset(bevel.Bytes(), 0, kLength);
    bevel.Set(kOn, 0);
    bevel.Set(kOptions, 1);
    SettingsSetBevelContour(bevel, kRound);
    bevel.Set(kSurfaceTexture, 0);
    bevel.Set(kWidth, 10);
    bevel.Set(kHeight, 100.0f);
    bevel.Set(kSoftness, 2.0f);
    bevel.Set(kTextureBlur, 1.0f);
    bevel.Set(kTextureHeight, 5.0f);
    std::memcpy(bevel.At(kMaterial), kPlasticMaterial, kMaterialLength);
    bevel.Set(kAltitude, 45);
    bevel.Set(kAngle, -45);
    SetColour(bevel.Sub(kColour), kWhite);
}

bool SettingsResetBevel(RecordRef bevel) {
    using namespace BevelLayout;
    // The four kept values are read before the build and restored after the defaults, so only the
    // other bevel fields can make the reset answer true.
    const uint16_t texture = bevel.Get(kSurfaceTexture);
    const float textureBlur = bevel.Get(kTextureBlur);
    const float textureHeight = bevel.Get(kTextureHeight);
    const uint8_t on = bevel.Get(kOn);
    return ReplaceIfDifferent<kLength>(bevel, [&](RecordRef b) {
        SettingsDefaultBevel(b);
        b.Set(kSurfaceTexture, texture);
        b.Set(kTextureBlur, textureBlur);
        b.Set(kTextureHeight, textureHeight);
        b.Set(kOn, on);
    });
}

void SettingsDefaultEdge(RecordRef edge) {
    using namespace EdgeLayout;
    std::memset(edge.Bytes(), 0, kLength);
    edge.Set(kPatternLength, 20);
    edge.Set(kPatternDepth, 10);
    edge.Set(kRotation, 135);
}

void SettingsInitLayerRecord(RecordRef layer, bool keepEdges) {
    using namespace LayerLayout;
    if (!keepEdges) {
        // Without keepEdges everything from +1032 to the record's end (272 bytes) is cleared and
        // each edge slot rebuilt; with it, only the edges at +1256..+1303 stay as they were, since
        // head, effects and bevel are rewritten either way.
        std::memset(layer.At(kSettings), 0, kLength - kSettings);
        for (int32_t slot = 0; slot < kEdgeCount; ++slot) SettingsDefaultEdge(EdgeOf(layer, slot));
    }
    WriteHeadSettingsDefaults(layer);
    for (int32_t kind = 0; kind < kEffectCount; ++kind) SettingsDefaultEffect(EffectOf(layer, kind), kind);
    SettingsDefaultBevel(BevelOf(layer));
    // The record id at +0 and the source are not touched; only the path capacity at +4 is
    // rewritten.
    layer.Set(kPathCapacity, kSourceCapacity);
}

void SettingsInitPlaceholder(const ParameterBlockView& block) {
    SettingsInitLayerRecord(block.Layer(0), false);
    // Disabled after the init, because the head defaults turn enabled on.
    block.Layer(0).Set(LayerLayout::kEnabled, 0);
}

bool SettingsResetBackgroundPlacement(const ParameterBlockView& block) {
    const bool placementChanged = SettingsResetPlacement(block.Background());
    // The global scale lies inside the background record as its first effect's first value; it is
    // compared before the unconditional write so the answer reports whether it changed.
    const bool scaleChanged = block.Block().Get(BlockLayout::kGlobalScale) != 1.0f;
    block.Block().Set(BlockLayout::kGlobalScale, 1.0f);
    return placementChanged || scaleChanged;
}
