// The Edge tab: the edge treatment of the current layer. A layer has four edge slots; the tab shows
// them as the four rows of a layers palette, each row with its edge-type menu, and edits the angle,
// height and width of the current slot (the layer's edge index). A row is turned on and off in its
// state column, made current by a click and moved by a drag; choosing a type for a row turns it on
// and makes it current. The palette asks the tab about every row, and the tab answers from the
// block: values the block holds out of range are shown within it and never written back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "ComboControl.h"
#include "ImageControl.h"
#include "LayersPalette.h"
#include "QuorvelTab.h"
#include "SettingsLayout.h"

class EdgeTab : public QuorvelTab {
public:
    // Items of the template. A number setting is its label n, edit n + 1, spinner n + 2 and
    // slider n + 3.
    enum Item : int16_t {
        kAngle = 1,
        kAngleUnit = 5,
        kHeight = 6,
        kWidth = 10,
        kReset = 14,
        kResetName = 15,    // the Reset button's name, out of view
        kFirstTypeMenu = 16,  // the menu of slot i is item 16 + i
        kLastTypeMenu = 19,
        kSlots = 20,
    };
    static constexpr int32_t kSlotCount = LayerLayout::kEdgeCount;
    // The one menu of every row: entry k is edge type k.
    static constexpr int16_t kTypeMenuId = 16566;
    // What an empty slot's row says.
    static constexpr int16_t kEmptySlotText = 16857;
    // The palette's state column shows this icon on a slot that is on.
    static constexpr uint16_t kSlotOnIcon = 17040;

    // The settings' ranges, in pixels and degrees.
    static constexpr int32_t kMinAngle = -180, kMaxAngle = 180;
    static constexpr int32_t kMinHeight = 1;
    static constexpr int32_t kMinWidth = 2;

    explicit EdgeTab(PreviewEditor& editor);
    ~EdgeTab() override;

    // The palette sized to its four rows, the tab ending at its foot, and the menus on its rows.
    void InitDialog() override;
    void DrawItem(int16_t item) override;
    // The menus and the palette with an editable layer; the numbers and Reset with a current slot
    // that is on, less the angle and width where its type has none.
    void EnableControls() override;
    void UpdateControls() override;
    bool HandleItem(int16_t item) override;

    // The menu of item 16..19 chose a type for its slot: the slot is on with that type and becomes
    // current. A position outside the types does nothing.
    void TypeChosen(int16_t item);
    // The palette's question or event about a row (LayersPaletteCode); rows outside the slots
    // and moves of a row onto itself are passed over.
    bool PaletteEvent(int16_t code, intptr_t argument);
    // The current slot's angle, height and width back to their defaults, its type and state kept;
    // true when anything changed.
    bool ResetCurrentSlot();

    // The slot whose row the palette shows current: the layer's edge index within the slots.
    int32_t CurrentSlot() const;
    LayersPalette& Slots() { return *slots_; }
    ComboControl& TypeMenu(int32_t slot) { return *menus_[static_cast<size_t>(slot)]; }

private:
    static bool OnPaletteEvent(DialogComponent& component, int16_t code, intptr_t argument);
    static bool OnTypeChosen(DialogComponent& component, int16_t code, intptr_t argument);

    // Slot 0..3 of the current layer (layer 0's when none is selected), or none.
    std::optional<RecordRef> Slot(int32_t slot) const;
    // The row's title: its type's entry in the menu, or the call to add one.
    void RowTitle(int32_t slot, char* text, size_t size) const;
    void TurnSlot(int32_t slot, bool on);
    void SelectSlot(int32_t slot);
    void MoveSlot(int32_t from, int32_t to);
    // Stores the number of setting n that item changed into field, when it lies in minimum..maximum.
    bool StoreNumber(int16_t n, int16_t item, Field<int16_t> field, int32_t minimum, int32_t maximum);
    // Each row's menu placed over its row's icon column, its arrow in the middle of the cell.
    void PlaceMenusOnRows();

    std::unique_ptr<LayersPalette> slots_;
    std::array<std::unique_ptr<ComboControl>, kSlotCount> menus_;
    std::unique_ptr<ImageControl> reset_;
};
