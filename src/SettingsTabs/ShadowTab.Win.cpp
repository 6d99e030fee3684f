#include "ShadowTab.h"

#include <windows.h>

#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "ResourceImage.h"
#include "SettingsRanges.h"
#include "TabNumbers.h"

namespace {

// The Manual Offset button's artwork (offsets over the artwork base), the shadow's alone.
constexpr TabArt::ButtonPictures kManualOffsetArt{43, 44, 45};

constexpr int16_t kLabelItems[] = {ShadowTab::kHorizontal, ShadowTab::kVertical, ShadowTab::kManualOffsetLabel,
                                   ShadowTab::kOffsetHeading};

constexpr int32_t kMaxOffset = SettingsRanges::kMaxShadowOffset;

// An offset within its range; a value that is no number gives the least.
int16_t BoundedOffset(double offset) {
    return static_cast<int16_t>(SettingsRanges::Bounded<double>(offset, -kMaxOffset, kMaxOffset));
}

// An offset dragged `moved` preview units from where it started, each unit `scale` image pixels.
// A far drag at a strong reduction passes 32 bits before the bound brings it back.
int16_t DraggedOffset(int32_t start, int64_t moved, int32_t scale) {
    return BoundedOffset(static_cast<double>(int64_t{start} + moved * scale));
}

}  // namespace

ShadowTab::ShadowTab(PreviewEditor& editor) : EffectTab(editor, kShadowTab) {}

ShadowTab::~ShadowTab() = default;

void ShadowTab::InitDialog() {
    EffectTab::InitDialog();
    // The offsets take the place of the size: its items stay out of view and out of reach, or
    // what is typed there would land on the offsets as a width.
    ParkItems(kWidth, kWidthUnit);
    SetEditRange(kHorizontal, -kMaxOffset, kMaxOffset, 1, true);
    SetEditRange(kVertical, -kMaxOffset, kMaxOffset, 1, true);
    SetLabels(kLabelItems);
    manualOffset_ = std::make_unique<ImageControl>(*this, kManualOffset);
    manualOffset_->Init(kInterfaceArtworkBase, kManualOffsetArt.normal, kManualOffsetArt.pressed,
                        kManualOffsetArt.disabled);
    manualOffset_->SetHelperFlags(ItemHelper::kToggleButton);
    UpdateControls();
}

void ShadowTab::UpdateControls() {
    // While the effect's part of the page is being built the size group is not parked yet: the
    // page shows the record once it is whole.
    if (!manualOffset_) return;
    EffectTab::UpdateControls();
    if (const std::optional<RecordRef> effect = Effect())
        ShowOffsets(effect->Get(EffectLayout::kShadowRows), effect->Get(EffectLayout::kShadowColumns));
}

void ShadowTab::ShowOffsets(int32_t rows, int32_t columns) {
    SetPairedValue(kHorizontal, 0, columns, 1, true);
    SetPairedValue(kVertical, 0, rows, 1, true);
}

void ShadowTab::SetPickMode(PickKind kind) {
    EffectTab::SetPickMode(kind);
    if (manualOffset_) manualOffset_->SetSelected(kind == PickKind::kShadowOffset);
}

// ---- Items

bool ShadowTab::HandleItem(int16_t item) {
    if (!manualOffset_) return false;
    switch (item) {
        case kHorizontal + 1:
        case kHorizontal + 2: return SetOffset(kHorizontal, EffectLayout::kShadowColumns, item);
        case kVertical + 1:
        case kVertical + 2: return SetOffset(kVertical, EffectLayout::kShadowRows, item);
        case kManualOffset:
            ClickPickButton(*manualOffset_, PickKind::kShadowOffset);
            return false;
        default: return EffectTab::HandleItem(item);
    }
}

bool ShadowTab::SetOffset(int16_t n, Field<int16_t> field, int16_t item) {
    const std::optional<RecordRef> effect = Effect();
    if (!effect) return false;
    const int16_t offset = BoundedOffset(TabNumbers::RoundHalfAway(GetItemValue(item)));
    effect->Set(field, offset);
    SetPairedValue(n, item, offset, 1, true);
    // The arrow keys step the edit while the mouse may rest on the preview, over the shadow's
    // outline.
    Editor().Tools().RedrawOverlay();
    return true;
}

bool ShadowTab::DragShadowOffset(PreviewTools& tools) {
    const std::optional<RecordRef> start = Effect();
    if (!start) return false;
    const int32_t fromRows = start->Get(EffectLayout::kShadowRows);
    const int32_t fromColumns = start->Get(EffectLayout::kShadowColumns);
    const int32_t scale = tools.Geometry().outFactor;
    // The movements add up to the way from the press to the mouse.
    int64_t movedV = 0, movedH = 0;
    // Each step is shown as the tools show it; the preview dialog makes the drag one undo step
    // after the press, so the step makes none.
    return tools.RunDrag(true, [&](Point16, Point16 delta) {
        movedV += delta.v;
        movedH += delta.h;
        const std::optional<RecordRef> effect = Effect();
        if (!effect) return false;
        const int16_t rows = DraggedOffset(fromRows, movedV, scale);
        const int16_t columns = DraggedOffset(fromColumns, movedH, scale);
        if (rows == effect->Get(EffectLayout::kShadowRows) && columns == effect->Get(EffectLayout::kShadowColumns))
            return false;
        effect->Set(EffectLayout::kShadowRows, rows);
        effect->Set(EffectLayout::kShadowColumns, columns);
        ShowOffsets(rows, columns);
        return true;
    });
}

// ---- Drawing

void ShadowTab::DrawItem(int16_t item) {
    switch (item) {
        case kManualOffset:
            if (manualOffset_) manualOffset_->Draw();
            break;
        case kHeadingRule:
        case kHeadingRuleRight:
        case kFootRule: {
            PortColorState rule(Port(), ControlLook::kFrame, ControlLook::kFrame);
            PaintRect(Port(), GetItemRect(item));
            break;
        }
        default: EffectTab::DrawItem(item); break;
    }
}
