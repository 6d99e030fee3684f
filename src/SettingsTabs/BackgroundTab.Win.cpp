#include "BackgroundTab.h"

#include <windows.h>

#include <algorithm>

#include "ColorWellDialog.h"
#include "LockedParameters.h"
#include "PlacementEdits.h"
#include "PlacementTargets.h"
#include "Quorvel.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "TabNumbers.h"
#include "WindowServices.h"

namespace {

// The pictures of the placement's buttons (offsets over the artwork base): normal, pressed, and
// for the flips, which stay pressed while the placement is flipped, disabled.
struct ButtonArt {
    int16_t item;
    int16_t normal;
    int16_t pressed;
    int16_t disabled;
    bool toggle;
};
constexpr ButtonArt kButtons[] = {
    {BackgroundTab::kFlipHorizontal, 65, 66, 84, true},
    {BackgroundTab::kFlipVertical, 67, 68, 85, true},
    {BackgroundTab::kRotateRight, 80, 81, 0, false},
    {BackgroundTab::kRotateLeft, 82, 83, 0, false},
};

// Whole degrees either way from upright.
constexpr EffectTab::NumberRange kOrientationRange{-180, 180};

// The items the photo's row offers: its size, its orientation, flips and turns, and Reset.
bool IsPlacementItem(int16_t item) {
    return (item >= BackgroundTab::kSize && item <= BackgroundTab::kSizeUnit) || item == EffectTab::kReset ||
           (item >= BackgroundTab::kOrientation && item <= BackgroundTab::kRotateLeftLabel);
}

}  // namespace

BackgroundTab::BackgroundTab(PreviewEditor& editor) : EffectTab(editor, kBackgroundTab) {}

BackgroundTab::~BackgroundTab() = default;

// ---- Building the page

void BackgroundTab::InitDialog() {
    EffectTab::InitDialog();
    ParkItems(kInner, kOn);
    SetRange(kOrientation, kOrientationRange.minimum, kOrientationRange.maximum, 1, true);

    // The labels beyond the effect's: the orientation's and its unit, and the four buttons' names.
    static_assert(kRotateLeftLabel == kFlipHorizontalLabel + 3);
    constexpr int16_t kLabels[] = {kOrientation,         kOrientationUnit,         kFlipHorizontalLabel,
                                   kFlipHorizontalLabel + 1, kFlipHorizontalLabel + 2, kRotateLeftLabel};
    SetLabels(kLabels);

    // The buttons are built apart and kept together, as the effect's controls are: a page whose
    // building ran out of memory part way has none of them, not some.
    std::unique_ptr<ImageControl> flipHorizontal, flipVertical, rotateRight, rotateLeft;
    for (const ButtonArt& art : kButtons) {
        auto button = std::make_unique<ImageControl>(*this, art.item);
        button->Init(kInterfaceArtworkBase, art.normal, art.pressed, art.disabled);
        if (art.toggle) button->SetHelperFlags(ItemHelper::kToggleButton);
        switch (art.item) {
            case kFlipHorizontal: flipHorizontal = std::move(button); break;
            case kFlipVertical: flipVertical = std::move(button); break;
            case kRotateRight: rotateRight = std::move(button); break;
            default: rotateLeft = std::move(button); break;
        }
    }
    flipHorizontal_ = std::move(flipHorizontal);
    flipVertical_ = std::move(flipVertical);
    rotateRight_ = std::move(rotateRight);
    rotateLeft_ = std::move(rotateLeft);
    UpdateControls();
}

ImageControl* BackgroundTab::ButtonAt(int16_t item) const {
    switch (item) {
        case kFlipHorizontal: return flipHorizontal_.get();
        case kFlipVertical: return flipVertical_.get();
        case kRotateRight: return rotateRight_.get();
        case kRotateLeft: return rotateLeft_.get();
        default: return nullptr;
    }
}

// ---- Following the record

EffectTab::NumberRange BackgroundTab::WidthRange() const {
    return SelectedLayer() < 0 ? NumberRange{-50, 0} : NumberRange{-50, 50};
}

std::optional<RecordRef> BackgroundTab::ShownPlacement() const {
    const int32_t layer = SelectedLayer();
    if (layer >= 0) return Stack().LayerRecord(layer);
    const LockedParameters parameters = Stack().Lock();
    if (!parameters || !HoldsBackground(parameters.View())) return std::nullopt;
    return parameters.View().Background();
}

void BackgroundTab::ShowPlacement() {
    const std::optional<RecordRef> placement = ShownPlacement();
    if (!placement || !flipHorizontal_) return;
    SetLinkedValue(kSize, 0, ShownWidth(placement->Get(kPlacementSize)), 1, true);
    SetLinkedValue(kOrientation, 0, placement->Get(LayerLayout::kAngle), 1, true);
    flipHorizontal_->SetSelected(placement->Get(LayerLayout::kFlipHorizontal) != 0);
    flipVertical_->SetSelected(placement->Get(LayerLayout::kFlipVertical) != 0);
}

void BackgroundTab::UpdateControls() {
    const NumberRange size = WidthRange();
    SetRange(kSize, size.minimum, size.maximum, 1, true);
    if (SelectedLayer() >= 0)
        EffectTab::UpdateControls();
    else
        EnableControls();
    ShowPlacement();
}

void BackgroundTab::EnableControls() {
    const bool photo = SelectedLayer() < 0;
    const bool editable = Filter().CurrentLayerEditable();
    // The eyedropper picks the colour of a layer's background: with none to edit it is not offered.
    if (photo || !editable) ReturnPickToMoveTool();
    if (photo)
        EnableItemsWhere(IsPlacementItem);
    else
        EnableItemsWhere([editable](int16_t) { return editable; });
}

// ---- Items

template <typename Edit>
bool BackgroundTab::EditPlacements(Edit edit) {
    const std::optional<PlacementTarget> target = MenuTarget(Filter());
    if (!target) return false;
    const TargetRecords records(Filter(), *target);
    for (size_t i = 0; i < records.Count(); ++i) edit(records[i]);
    return records.Count() > 0;
}

template <typename T, typename Stored>
bool BackgroundTab::StorePlacementNumber(int16_t n, int16_t item, NumberRange range, Field<T> field, Stored stored) {
    const auto whole = static_cast<int32_t>(TabNumbers::RoundHalfAway(GetItemValue(item)));
    const int32_t value = std::clamp<int32_t>(whole, static_cast<int32_t>(range.minimum), static_cast<int32_t>(range.maximum));
    const T held = stored(value);
    bool changed = false;
    const bool edited = EditPlacements([&](RecordRef placement) {
        changed = changed || placement.Get(field) != held;
        placement.Set(field, held);
    });
    if (!edited) {
        ShowPlacement();
        return false;
    }
    SetLinkedValue(n, item, value, 1, true);
    if (changed) Editor().Tools().RedrawOverlay();
    return changed;
}

bool BackgroundTab::HandleItem(int16_t item) {
    if (!flipHorizontal_) return false;
    switch (item) {
        case kSize + 1:
        case kSize + 2:
        case kSize + 3:
            return StorePlacementNumber(kSize, item, WidthRange(), kPlacementSize,
                                        [this](int32_t size) { return StoredWidth(size); });
        case kOrientation + 1:
        case kOrientation + 2:
        case kOrientation + 3:
            return StorePlacementNumber(kOrientation, item, kOrientationRange, LayerLayout::kAngle,
                                        [](int32_t angle) { return static_cast<int16_t>(angle); });
        case kSwatch: {
            const uint32_t offers = Swatch().Mode() & ~ColorWellOffer::kNone;
            Swatch().SetMode(OffersNoColor() ? offers | ColorWellOffer::kNone : offers);
            return EffectTab::HandleItem(item);
        }
        // The Frames menu's flips and turns: the editor edits the group and brings every tab in
        // step with it (these buttons too), so the item hit has only the undo step to make.
        case kFlipHorizontal:
        case kFlipVertical:
            if (ClickCompletes(*ButtonAt(item))) Editor().FlipGroup(item == kFlipHorizontal);
            return false;
        case kRotateRight:
        case kRotateLeft:
            if (ClickCompletes(*ButtonAt(item))) Editor().RotateGroup(item == kRotateRight ? kQuarterTurn : -kQuarterTurn);
            return false;
        default:
            return EffectTab::HandleItem(item);
    }
}

bool BackgroundTab::ResetToDefaults() {
    const int32_t layer = SelectedLayer();
    bool changed = false;
    if (layer < 0) {
        changed = Stack().ResetBackgroundPlacement();
    } else {
        const std::optional<RecordRef> record = Stack().LayerRecord(layer);
        changed = record && SettingsResetPlacement(*record);
        changed = EffectTab::ResetToDefaults() || changed;
    }
    if (changed) Editor().Tools().RedrawOverlay();
    return changed;
}

// ---- Drawing

void BackgroundTab::DrawItem(int16_t item) {
    if (ImageControl* button = ButtonAt(item))
        button->Draw();
    else
        EffectTab::DrawItem(item);
}
