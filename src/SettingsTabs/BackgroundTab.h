// The Background tab: the current layer's background effect (blur, opacity, noise, colour and
// blend mode, as every effect tab edits them) and where the frame stands: its size, orientation,
// flips and quarter turns, for every layer linked to the current one. With the photo's row
// selected it edits the photo's own placement and size instead, and offers nothing else.
//
// The background has no Inner, Outer or On: its items are parked out of view, and the tab follows
// the layer's editable flag alone, whatever state byte a preset left in the effect.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "EffectTab.h"

class BackgroundTab : public EffectTab {
public:
    // Items of template 16200 beyond the effect's; the size is the effect's width group.
    enum Item : int16_t {
        kSize = kWidth,
        kSizeUnit = kWidthUnit,
        kOrientation = 27,  // label; edit, spinner and slider follow
        kOrientationUnit = 31,
        kFlipHorizontal = 32,
        kFlipVertical = 33,
        kRotateRight = 34,
        kRotateLeft = 35,
        kFlipHorizontalLabel = 37,
        kRotateLeftLabel = 40,
    };
    static constexpr int16_t kQuarterTurn = 90;  // degrees, clockwise

    explicit BackgroundTab(PreviewEditor& editor);
    ~BackgroundTab() override;

    void InitDialog() override;
    void DrawItem(int16_t item) override;
    // With a layer current every item while the layer can be edited; with the photo's row only
    // the placement's items and Reset. A pick the tab owns ends when its eyedropper goes.
    void EnableControls() override;
    void UpdateControls() override;
    bool HandleItem(int16_t item) override;
    // A layer's placement and background effect, or with the photo's row only the photo's
    // placement and size.
    bool ResetToDefaults() override;
    // A layer's background grows or shrinks by half; the photo only shrinks, to half its size.
    NumberRange WidthRange() const override;

    // Whether the swatch offers the colour well's "None": only a three-part frame, which brings a
    // colour image of its own, may leave its background without a colour.
    bool OffersNoColor() const { return CurrentLayerIsThreePart(); }

private:
    // The whole number of setting n that the item holds, within range, stored as `stored` makes
    // it into the field of every placement of the target; false when nothing changed, or when the
    // block holds no target (the shown placement's values then show again).
    template <typename T, typename Stored>
    bool StorePlacementNumber(int16_t n, int16_t item, NumberRange range, Field<T> field, Stored stored);
    // Applies edit to each placement the Frames menu would edit: the current layer's linked
    // group, or the photo's. False when the block holds no such placement.
    template <typename Edit>
    bool EditPlacements(Edit edit);
    // The placement the tab shows: the current layer's, or the photo's.
    std::optional<RecordRef> ShownPlacement() const;
    // Size, orientation and flips as the shown placement holds them.
    void ShowPlacement();
    ImageControl* ButtonAt(int16_t item) const;

    std::unique_ptr<ImageControl> flipHorizontal_;
    std::unique_ptr<ImageControl> flipVertical_;
    std::unique_ptr<ImageControl> rotateRight_;
    std::unique_ptr<ImageControl> rotateLeft_;
};
