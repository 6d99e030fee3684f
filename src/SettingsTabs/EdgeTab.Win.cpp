#include "EdgeTab.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "Alerts.h"
#include "LayerState.h"
#include "QuorvelEdges.h"
#include "Quorvel.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "SettingsRanges.h"
#include "TabNumbers.h"
#include "WindowServices.h"

namespace {

using namespace LayersPaletteCode;

// The labels the tab sets from its string table, by item.
constexpr int16_t kLabelItems[] = {EdgeTab::kAngle, EdgeTab::kAngleUnit, EdgeTab::kHeight, EdgeTab::kWidth,
                                   EdgeTab::kResetName};

// The column of the palette where each row's menu stands (0 is the state column).
constexpr int16_t kMenuColumn = 1;
// The palette's border: its rows start this far inside the item.
constexpr int32_t kPaletteInset = 1;

// A slot's type as the renderer takes it: a type outside 1..8 draws nothing and shows as empty.
uint16_t ShownType(RecordRef slot) {
    const uint16_t type = slot.Get(EdgeLayout::kType);
    return type >= kEdgeWave && type <= EdgeLayout::kLastType ? type : 0;
}

// Whether the slot roughens the layer: on, with a type.
bool SlotActive(RecordRef slot) { return slot.Get(EdgeLayout::kOn) != 0 && ShownType(slot) != 0; }

int32_t Shown(int32_t value, int32_t minimum, int32_t maximum) { return std::clamp(value, minimum, maximum); }

// The defaults of an edge's numbers: a slot as a new layer has it.
struct DefaultSlot {
    DefaultSlot() { SettingsDefaultEdge(Record()); }
    RecordRef Record() { return RecordRef(bytes); }
    uint8_t bytes[EdgeLayout::kLength] = {};
};

bool IsSlot(int32_t slot) { return slot >= 0 && slot < EdgeTab::kSlotCount; }

// The row of an event's argument: its low 16 bits, signed.
int32_t RowOf(intptr_t argument) { return static_cast<int16_t>(argument & 0xFFFF); }
int32_t HighOf(intptr_t argument) { return static_cast<int16_t>((argument >> 16) & 0xFFFF); }

}  // namespace

EdgeTab::EdgeTab(PreviewEditor& editor) : QuorvelTab(editor, kEdgeTab) {}

EdgeTab::~EdgeTab() = default;

// ---- Building the page

void EdgeTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    SetRange(kAngle, kMinAngle, kMaxAngle, 1, true);
    SetRange(kHeight, kMinHeight, SettingsRanges::kMaxEdgeDepth, 1, true);
    SetRange(kWidth, kMinWidth, SettingsRanges::kMaxEdgeLength, 1, true);

    SetLabels(kLabelItems);

    reset_ = std::make_unique<ImageControl>(*this, kReset);
    reset_->Init(kInterfaceArtworkBase, TabArt::kReset.normal, TabArt::kReset.pressed, TabArt::kReset.disabled);

    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        auto menu = std::make_unique<ComboControl>(*this, static_cast<int16_t>(kFirstTypeMenu + slot), &EdgeTab::OnTypeChosen);
        menu->Init();
        menu->SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
        menu->LoadMenu(kTypeMenuId);
        // Only a chosen entry counts: an entry passed over on the way must not turn a slot on.
        menu->SetMenuFlags(0);
        menus_[static_cast<size_t>(slot)] = std::move(menu);
    }

    // Four rows in the item's height, with the border round them.
    const Rect16 item = GetItemRect(kSlots);
    LayersPaletteSetup setup;
    setup.rowCount = kSlotCount;
    setup.rowHeight = static_cast<uint16_t>(std::max<int32_t>((RectHeight(item) - 3) / kSlotCount, 1));
    setup.iconColumns = kMenuColumn;
    setup.stateIcon = kSlotOnIcon;
    slots_ = std::make_unique<LayersPalette>(*this, kSlots, &EdgeTab::OnPaletteEvent, setup);
    slots_->FitFourRows();
    PlaceMenusOnRows();
    UpdateControls();
}

void EdgeTab::PlaceMenusOnRows() {
    const Rect16 item = GetItemRect(kSlots);
    const int32_t row = slots_->RowHeight();
    const CxImage* arrow = TypeMenu(0).Arrow().Image();
    const int32_t arrowSide = arrow ? static_cast<int32_t>(arrow->Width()) : row / 2;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        // The cell inside its outline, and the arrow (drawn at the menu's top-left) in its middle;
        // the menu reaches to the cell's far corner.
        const int32_t top = item.top + kPaletteInset + slot * row + 1;
        const int32_t left = item.left + kPaletteInset + kMenuColumn * row + 1;
        const int32_t margin = std::max<int32_t>((row - 1 - arrowSide) / 2, 0);
        const Rect16 menu{ClampToInt16(top + margin), ClampToInt16(left + margin), ClampToInt16(top + row - 1),
                          ClampToInt16(left + row - 1)};
        MoveItem(static_cast<int16_t>(kFirstTypeMenu + slot), menu);
    }
}

// ---- The slots

std::optional<RecordRef> EdgeTab::Slot(int32_t slot) const {
    if (!IsSlot(slot)) return std::nullopt;
    const std::optional<RecordRef> layer = Stack().SelectedLayerRecord();
    if (!layer) return std::nullopt;
    return EdgeOf(*layer, slot);
}

int32_t EdgeTab::CurrentSlot() const { return Shown(Stack().GetSelectedEdgeIndex(), 0, kSlotCount - 1); }

void EdgeTab::RowTitle(int32_t slot, char* text, size_t size) const {
    if (size == 0) return;
    text[0] = '\0';
    const std::optional<RecordRef> record = Slot(slot);
    const uint16_t type = record ? ShownType(*record) : 0;
    if (type == 0) {
        LoadResourceString(kEmptySlotText, text, size);
        return;
    }
    // The entry's text as the row's menu has it; none when the menu is shorter.
    const HMENU entries = menus_[static_cast<size_t>(slot)] ? menus_[static_cast<size_t>(slot)]->Entries() : nullptr;
    if (!entries || GetMenuStringA(entries, type - 1u, text, static_cast<int>(std::min<size_t>(size, INT32_MAX)), MF_BYPOSITION) <= 0)
        text[0] = '\0';
    text[size - 1] = '\0';
}

// ---- Following the block

void EdgeTab::UpdateControls() {
    if (!slots_) {
        EnableControls();
        return;
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const std::optional<RecordRef> record = Slot(slot);
        const uint16_t type = record ? ShownType(*record) : 0;
        if (type == 0) TypeMenu(slot).ClearCurrent(true);
        else TypeMenu(slot).SetCurrent(static_cast<int16_t>(type), true);
    }
    // A layer whose edge index names no slot edits none: its numbers show the defaults.
    DefaultSlot defaults;
    const RecordRef current = Stack().SelectedLayerEdge().value_or(defaults.Record());
    SetLinkedValue(kAngle, 0, Shown(current.Get(EdgeLayout::kRotation), kMinAngle, kMaxAngle), 1, true);
    SetLinkedValue(kHeight, 0, Shown(current.Get(EdgeLayout::kPatternDepth), kMinHeight, SettingsRanges::kMaxEdgeDepth), 1, true);
    SetLinkedValue(kWidth, 0, Shown(current.Get(EdgeLayout::kPatternLength), kMinWidth, SettingsRanges::kMaxEdgeLength), 1, true);
    slots_->ShowCurrentRow(static_cast<int16_t>(CurrentSlot()));
    slots_->Draw();
    EnableControls();
}

void EdgeTab::EnableControls() {
    const bool layerEditable = Filter().CurrentLayerEditable();
    const std::optional<RecordRef> current = Stack().SelectedLayerEdge();
    const uint16_t type = current ? ShownType(*current) : 0;
    const bool editable = layerEditable && current && SlotActive(*current);
    const bool hasAngle = type != kEdgeRandom && type != kEdgeDiffuse && type != kEdgeClean;
    const bool hasWidth = type != kEdgeDiffuse && type != kEdgeClean;
    for (int16_t item = 1; item <= ItemCount(); ++item) {
        bool enabled = layerEditable;
        if (item >= kAngle && item <= kAngleUnit) enabled = editable && hasAngle;
        else if (item >= kWidth && item <= kWidth + 3) enabled = editable && hasWidth;
        else if (item < kFirstTypeMenu) enabled = editable;
        EnableItem(item, enabled);
    }
    if (slots_) slots_->SetEnabled(layerEditable);

    // A three-part frame has no clean edge: its masks are not the image the blur would soften.
    const int32_t frame = Stack().ListPosToLayer(Stack().GetSelectedListPos());
    const LayerState* state = frame >= 0 ? Stack().LayerStates().At(frame) : nullptr;
    const bool threePart = state && state->sourceKind == LayerState::kThreePart;
    for (const auto& menu : menus_)
        if (menu && menu->Entries())
            EnableMenuItem(menu->Entries(), kEdgeClean - 1u, MF_BYPOSITION | (threePart ? MF_GRAYED : MF_ENABLED));
    // The menus, Reset and the palette are drawn by the tab: a change of state shows once drawn.
    if (Window()) ::InvalidateRect(Window(), nullptr, FALSE);
}

// ---- Items

bool EdgeTab::StoreNumber(int16_t n, int16_t item, Field<int16_t> field, int32_t minimum, int32_t maximum) {
    const std::optional<RecordRef> slot = Stack().SelectedLayerEdge();
    if (!slot) return false;
    const auto value = static_cast<int32_t>(TabNumbers::RoundHalfAway(GetItemValue(item)));
    // A number outside the setting's range (a partly typed one) changes nothing until it is whole.
    if (value < minimum || value > maximum) return false;
    slot->Set(field, static_cast<int16_t>(value));
    SetLinkedValue(n, item, value, 1, true);
    return true;
}

bool EdgeTab::HandleItem(int16_t item) {
    if (!slots_) return false;
    switch (item) {
        case kAngle + 1:
        case kAngle + 2:
        case kAngle + 3:
            return StoreNumber(kAngle, item, EdgeLayout::kRotation, kMinAngle, kMaxAngle);
        case kHeight + 1:
        case kHeight + 2:
        case kHeight + 3:
            return StoreNumber(kHeight, item, EdgeLayout::kPatternDepth, kMinHeight, SettingsRanges::kMaxEdgeDepth);
        case kWidth + 1:
        case kWidth + 2:
        case kWidth + 3:
            return StoreNumber(kWidth, item, EdgeLayout::kPatternLength, kMinWidth, SettingsRanges::kMaxEdgeLength);
        case kReset: {
            const HWND window = ItemWindow(kReset);
            if (!window || !IsWindowEnabled(window) || !reset_->Track(MousePoint()) || !ResetCurrentSlot()) return false;
            UpdateControls();
            return true;
        }
        case kSlots:
            slots_->Track(MousePoint());
            return false;
        default:
            if (item >= kFirstTypeMenu && item <= kLastTypeMenu) TypeMenu(item - kFirstTypeMenu).Track(MousePoint());
            return false;
    }
}

bool EdgeTab::ResetCurrentSlot() {
    const std::optional<RecordRef> slot = Stack().SelectedLayerEdge();
    if (!slot) return false;
    DefaultSlot defaults;
    bool changed = false;
    for (const Field<int16_t> field : {EdgeLayout::kRotation, EdgeLayout::kPatternDepth, EdgeLayout::kPatternLength}) {
        const int16_t value = defaults.Record().Get(field);
        changed = changed || slot->Get(field) != value;
        slot->Set(field, value);
    }
    return changed;
}

bool EdgeTab::OnTypeChosen(DialogComponent& component, int16_t /*code*/, intptr_t /*argument*/) {
    static_cast<EdgeTab&>(component.Owner()).TypeChosen(component.Item());
    return true;
}

void EdgeTab::TypeChosen(int16_t item) {
    const int32_t slot = item - kFirstTypeMenu;
    const std::optional<RecordRef> record = Slot(slot);
    if (!record) return;
    const int16_t type = TypeMenu(slot).Current();
    if (type < kEdgeWave || type > EdgeLayout::kLastType) return;
    const bool changed = !SlotActive(*record) || record->Get(EdgeLayout::kType) != type;
    record->Set(EdgeLayout::kOn, 1);
    record->Set(EdgeLayout::kType, static_cast<uint16_t>(type));
    // The row that was given a type is the one the user works on next.
    Stack().SetSelectedEdgeIndex(slot, false);
    UpdateControls();
    NotifyChanged(changed);
}

// ---- The palette's rows

bool EdgeTab::OnPaletteEvent(DialogComponent& component, int16_t code, intptr_t argument) {
    return static_cast<EdgeTab&>(component.Owner()).PaletteEvent(code, argument);
}

bool EdgeTab::PaletteEvent(int16_t code, intptr_t argument) {
    switch (code) {
        case kTitleText:
        case kRowState:
        case kRowLocked:
        case kIconCell: {
            auto* query = reinterpret_cast<LayersPaletteQuery*>(argument);
            if (!query) return false;
            const int32_t slot = query->argument & 0xFFFF;
            const std::optional<RecordRef> record = Slot(slot);
            if (code == kTitleText) RowTitle(slot, query->title, sizeof query->title);
            // An empty slot is locked: it is given a type through its menu, not turned on.
            else if (code == kRowState) query->answer = record && SlotActive(*record) ? 1 : 0;
            else if (code == kRowLocked) query->answer = !record || ShownType(*record) == 0 ? 1 : 0;
            // The row's menu stands in its cell and draws itself.
            else query->answer = LayersPaletteIcon::kKeepCell;
            return true;
        }
        case kIconClick:
            // A click anywhere in the menu's cell opens the menu.
            if (HighOf(argument) == kMenuColumn && IsSlot(RowOf(argument)))
                TypeMenu(RowOf(argument)).Track(MousePoint());
            return true;
        case kStateOn:
        case kStateOff:
            TurnSlot(RowOf(argument), code == kStateOn);
            return true;
        case kCurrentRowChanged:
            SelectSlot(RowOf(argument));
            return true;
        case kRowMoved:
            MoveSlot(RowOf(argument), HighOf(argument));
            return true;
        default:
            return false;
    }
}

void EdgeTab::TurnSlot(int32_t slot, bool on) {
    const std::optional<RecordRef> record = Slot(slot);
    // An empty slot has nothing to turn on.
    if (!record || (on && ShownType(*record) == 0)) return;
    record->Set(EdgeLayout::kOn, on ? 1 : 0);
    if (slot == CurrentSlot()) UpdateControls();
    Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

void EdgeTab::SelectSlot(int32_t slot) {
    if (!IsSlot(slot) || slot == CurrentSlot()) return;
    Stack().SetSelectedEdgeIndex(slot, false);
    UpdateControls();
}

void EdgeTab::MoveSlot(int32_t from, int32_t to) {
    if (!IsSlot(from) || !IsSlot(to) || from == to) return;
    const std::optional<RecordRef> layer = Stack().SelectedLayerRecord();
    if (!layer) return;
    bool drawn = false;
    for (int32_t slot = std::min(from, to); slot <= std::max(from, to); ++slot) drawn = drawn || SlotActive(EdgeOf(*layer, slot));
    // The slots between shift one place towards `from`, and the moved one lands at `to`.
    uint8_t* const first = layer->At(LayerLayout::kEdges);
    const auto at = [first](int32_t slot) { return first + EdgeLayout::kLength * static_cast<uint32_t>(slot); };
    if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
    else std::rotate(at(to), at(from), at(from + 1));
    Stack().SetSelectedEdgeIndex(to, false);
    UpdateControls();
    // The slots roughen the layer in their order: a move among slots that draw nothing shows nothing.
    if (drawn) Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

// ---- Drawing

void EdgeTab::DrawItem(int16_t item) {
    switch (item) {
        case kSlots:
            if (!slots_) break;
            slots_->Draw();
            // The menus stand on the palette's rows.
            for (const auto& menu : menus_) menu->Draw();
            break;
        case kReset:
            if (reset_) reset_->Draw();
            break;
        default:
            if (item >= kFirstTypeMenu && item <= kLastTypeMenu && slots_) {
                TypeMenu(item - kFirstTypeMenu).Draw();
                break;
            }
            QuorvelTab::DrawItem(item);
            break;
    }
}
