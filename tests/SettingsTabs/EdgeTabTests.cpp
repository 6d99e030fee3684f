// The Edge tab over a real parameter block: a type chosen in a row's menu turns the row on and makes
// it current, each type offers its own numbers, Reset, the rows dragged with the mouse (one undo
// step, the twin block's edge index in step), and bytes out of range in the block shown within
// range and never written back, with rows outside the slots passed over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "EdgeTab.h"
#include "QuorvelEdges.h"
#include "StackTestSupport.h"
#include "TabsFixture.h"

namespace {

using namespace LayersPaletteCode;

constexpr const char* kEmptyRow = "<--Click To Add Edges";

class EdgeTabs : public TabsTest {
protected:
    // One frame layer, selected, with the tabs built and showing its record.
    void SetUpLayer() {
        MakeStack(1);
        BuildTabs();
        Select(0);
        tabs_->UpdateAll();
    }
    EdgeTab& Edge() { return static_cast<EdgeTab&>(Tab(kEdgeTab)); }
    RecordRef SlotOf(int i) { return EdgeOf(Layer(0), i); }
    int EdgeIndex() { return Layer(0).Get(LayerLayout::kEdgeIndex); }
    // The user picks entry `type` of the row's menu.
    void Choose(int slot, int16_t type) { ASSERT_TRUE(Edge().TypeMenu(slot).Select(type)); }
    // The user sets the item (a typed number, a spinner's or slider's position) and the tab hears.
    void Enter(int16_t item, double value) {
        Edge().MorvaneDialog::SetItemValue(item, value);
        Edge().ItemHit(item);
    }
    double Shown(int16_t item) { return Edge().MorvaneDialog::GetItemValue(item); }
    bool Enabled(int16_t item) { return IsWindowEnabled(Edge().ItemWindow(item)) != FALSE; }
    // Each slot's type, slot 0 first.
    std::vector<int> Types() {
        std::vector<int> types;
        for (int i = 0; i < EdgeTab::kSlotCount; ++i) types.push_back(SlotOf(i).Get(EdgeLayout::kType));
        return types;
    }
    std::vector<uint8_t> LayerBytes() {
        const uint8_t* bytes = Layer(0).Bytes();
        return std::vector<uint8_t>(bytes, bytes + LayerLayout::kLength);
    }
};

TEST_F(EdgeTabs, WaveChosenForAnEmptyRowTurnsItOnMakesItCurrentAndShowsItsNumbers) {
    SetUpLayer();
    SlotOf(2).Set(EdgeLayout::kPatternLength, int16_t{33});
    EXPECT_EQ(Edge().Slots().Title(2), kEmptyRow);
    EXPECT_NE(Edge().Slots().Ask(kRowLocked, 2), 0u) << "an empty row is given a type, not turned on";
    EXPECT_FALSE(Enabled(EdgeTab::kWidth + 1)) << "no slot is on";

    ForgetRecompose();
    const int undoBefore = preview_->undoSteps;
    Choose(2, kEdgeWave);
    EXPECT_EQ(SlotOf(2).Get(EdgeLayout::kOn), 1);
    EXPECT_EQ(SlotOf(2).Get(EdgeLayout::kType), kEdgeWave);
    EXPECT_EQ(EdgeIndex(), 2);
    EXPECT_EQ(Edge().Slots().CurrentRow(), 2);
    EXPECT_TRUE(Edge().Slots().RowState(2));
    EXPECT_EQ(Edge().Slots().Title(2), "Wave");
    EXPECT_EQ(Shown(EdgeTab::kWidth + 1), 33);
    EXPECT_EQ(Shown(EdgeTab::kHeight + 1), 10);
    EXPECT_EQ(Shown(EdgeTab::kAngle + 1), 135);
    EXPECT_EQ(Shown(EdgeTab::kAngle + 3), 135) << "the slider too";
    EXPECT_TRUE(Enabled(EdgeTab::kWidth + 1));
    EXPECT_TRUE(Recomposed());
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    // A menu position that names no type changes nothing.
    Edge().TypeMenu(1).ClearCurrent(false);
    Edge().TypeChosen(EdgeTab::kFirstTypeMenu + 1);
    EXPECT_EQ(Types(), (std::vector<int>{0, 0, kEdgeWave, 0}));
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kOn), 0);
    EXPECT_EQ(EdgeIndex(), 2);
}

TEST_F(EdgeTabs, EachTypeOffersItsNumbersASlotOffOffersNoneAndAThreePartFrameHasNoCleanEdge) {
    SetUpLayer();
    const struct {
        uint16_t type;
        bool angle, width;
    } cases[] = {
        {kEdgeWave, true, true},      {kEdgeBrushStrokes, true, true}, {kEdgeRandom, false, true},
        {kEdgeDiffuse, false, false}, {kEdgeClean, false, false},
    };
    for (const auto& c : cases) {
        Choose(0, static_cast<int16_t>(c.type));
        for (int16_t item = EdgeTab::kAngle + 1; item <= EdgeTab::kAngle + 3; ++item)
            EXPECT_EQ(Enabled(item), c.angle) << "type " << c.type << " item " << item;
        for (int16_t item = EdgeTab::kWidth + 1; item <= EdgeTab::kWidth + 3; ++item)
            EXPECT_EQ(Enabled(item), c.width) << "type " << c.type << " item " << item;
        EXPECT_TRUE(Enabled(EdgeTab::kHeight + 1)) << c.type;
        EXPECT_TRUE(Enabled(EdgeTab::kReset)) << c.type;
    }

    // Turned off in its state column: the numbers rest, the menus and rows stay.
    Edge().Slots().SetRowState(0, false);
    EXPECT_EQ(SlotOf(0).Get(EdgeLayout::kOn), 0);
    EXPECT_FALSE(Enabled(EdgeTab::kHeight + 1));
    EXPECT_FALSE(Enabled(EdgeTab::kReset));
    EXPECT_TRUE(Enabled(EdgeTab::kFirstTypeMenu));
    EXPECT_TRUE(Enabled(EdgeTab::kSlots));

    const auto cleanGreyed = [this](int slot) {
        return (GetMenuState(Edge().TypeMenu(slot).Entries(), kEdgeClean - 1, MF_BYPOSITION) & MF_GRAYED) != 0;
    };
    for (int slot = 0; slot < EdgeTab::kSlotCount; ++slot) EXPECT_FALSE(cleanGreyed(slot)) << slot;
    state_.layerStates.At(0)->sourceKind = LayerState::kThreePart;
    tabs_->UpdateAll();
    for (int slot = 0; slot < EdgeTab::kSlotCount; ++slot) EXPECT_TRUE(cleanGreyed(slot)) << slot;

    // Without an editable layer nothing is offered.
    Select(-1);
    tabs_->UpdateAll();
    for (int16_t item : {EdgeTab::kFirstTypeMenu, EdgeTab::kLastTypeMenu, EdgeTab::kSlots, EdgeTab::kReset})
        EXPECT_FALSE(Enabled(item)) << item;
}

TEST_F(EdgeTabs, NumbersGoIntoTheCurrentSlotAndResetBringsBackItsDefaultsOnce) {
    SetUpLayer();
    Choose(1, kEdgeTriangle);
    const struct {
        int16_t item;
        double entered;
        Field<int16_t> field;
        int stored;
    } cases[] = {
        {EdgeTab::kAngle + 1, -45, EdgeLayout::kRotation, -45},  // signed degrees
        {EdgeTab::kAngle + 3, 90, EdgeLayout::kRotation, 90},
        {EdgeTab::kHeight + 2, 25, EdgeLayout::kPatternDepth, 25},
        {EdgeTab::kWidth + 1, 64, EdgeLayout::kPatternLength, 64},
        {EdgeTab::kWidth + 3, 2, EdgeLayout::kPatternLength, 2},
    };
    for (const auto& c : cases) {
        const int undoBefore = preview_->undoSteps;
        Enter(c.item, c.entered);
        EXPECT_EQ(SlotOf(1).Get(c.field), c.stored) << "item " << c.item;
        EXPECT_EQ(preview_->undoSteps, undoBefore + 1) << "item " << c.item;
    }
    EXPECT_EQ(Shown(EdgeTab::kWidth + 2), 2) << "the spinner follows the slider";
    EXPECT_EQ(SlotOf(0).Get(EdgeLayout::kPatternLength), 20) << "the other slots keep theirs";

    ASSERT_TRUE(Edge().ResetCurrentSlot());
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kRotation), 135);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kPatternDepth), 10);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kPatternLength), 20);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kType), kEdgeTriangle);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kOn), 1);
    EXPECT_FALSE(Edge().ResetCurrentSlot()) << "a slot at its defaults reports no change";
}

TEST_F(EdgeTabs, RowZeroDraggedToRowThreeMovesRowsOneToThreeUpInOneUndoStepThatRestoresThem) {
    SetUpLayer();
    const int16_t types[] = {kEdgeWave, kEdgeTriangle, kEdgeSawTeeth, kEdgeRandom};
    for (int slot = 0; slot < EdgeTab::kSlotCount; ++slot) {
        Choose(slot, types[slot]);
        SlotOf(slot).Set(EdgeLayout::kPatternLength, static_cast<int16_t>(21 + slot));
    }
    Edge().Slots().SetCurrentRow(0);
    ASSERT_EQ(EdgeIndex(), 0);
    const int64_t length = GetHandleSize(record_.parameters);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(*record_.parameters),
                                      reinterpret_cast<uint8_t*>(*record_.parameters) + length);
    // The twin block of the other preview follows the edge index, as it follows the selection.
    Handle twin = NewHandle(length);
    ASSERT_NE(twin, nullptr);
    std::memcpy(*twin, *record_.parameters, static_cast<size_t>(length));
    filter_.Stack().LinkTwinBlock(twin);

    Edge().Show(kShowInFront);
    BringForward(Edge().Window());
    PumpPending();
    ForgetRecompose();
    const int undoBefore = preview_->undoSteps;
    LayersPalette& rows = Edge().Slots();
    const auto titleMiddle = [&rows](int16_t row) {
        const Rect16 r = rows.RowRect(row);
        return POINT{r.right - 30, (r.top + r.bottom) / 2};
    };
    const POINT from = titleMiddle(0), to = titleMiddle(3);
    Play(Edge().Window(), {Move(from), Down(from), Move(POINT{from.x, from.y + 6}), Move(titleMiddle(1)),
                           Move(titleMiddle(2)), Move(to), Up(to)});

    EXPECT_EQ(Types(), (std::vector<int>{kEdgeTriangle, kEdgeSawTeeth, kEdgeRandom, kEdgeWave}));
    EXPECT_EQ(SlotOf(3).Get(EdgeLayout::kPatternLength), 21) << "the slot moves whole";
    EXPECT_EQ(EdgeIndex(), 3) << "the moved slot stays current";
    EXPECT_EQ(ParameterBlockView(reinterpret_cast<uint8_t*>(*twin), length).Layer(0).Get(LayerLayout::kEdgeIndex), 3);
    EXPECT_EQ(rows.CurrentRow(), 3);
    EXPECT_EQ(rows.Title(0), "Triangle");
    EXPECT_TRUE(Recomposed()) << "the slots roughen the layer in their order";
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1) << "the drag is one step";

    // Undo puts the block of the step before back; the tab shows it as it was.
    std::memcpy(*record_.parameters, before.data(), before.size());
    tabs_->UpdateAll();
    EXPECT_EQ(Types(), (std::vector<int>{kEdgeWave, kEdgeTriangle, kEdgeSawTeeth, kEdgeRandom}));
    EXPECT_EQ(rows.CurrentRow(), 0);
    EXPECT_EQ(rows.Title(3), "Random");
    DisposeHandle(twin);
}

TEST_F(EdgeTabs, BytesOutOfRangeShowWithinRangeAreNeverWrittenBackAndRowsOutsideTheSlotsArePassedOver) {
    SetUpLayer();
    Choose(1, kEdgeWave);
    Layer(0).Set(LayerLayout::kEdgeIndex, uint8_t{7});
    SlotOf(2).Set(EdgeLayout::kOn, uint8_t{1});
    SlotOf(2).Set(EdgeLayout::kType, uint16_t{12});
    SlotOf(1).Set(EdgeLayout::kRotation, int16_t{500});
    SlotOf(1).Set(EdgeLayout::kPatternLength, int16_t{-4});
    tabs_->UpdateAll();
    const std::vector<uint8_t> stored = LayerBytes();

    // An edge index past the slots: the last row shows current, and no slot is edited.
    EXPECT_EQ(Edge().Slots().CurrentRow(), 3);
    EXPECT_EQ(Shown(EdgeTab::kWidth + 1), 20) << "the defaults";
    EXPECT_FALSE(Enabled(EdgeTab::kWidth + 1));
    Enter(EdgeTab::kWidth + 1, 50);
    EXPECT_FALSE(Edge().ResetCurrentSlot());
    // A type the renderer does not know shows as an empty row, which stays locked.
    EXPECT_EQ(Edge().Slots().Title(2), kEmptyRow);
    EXPECT_FALSE(Edge().Slots().RowState(2));
    EXPECT_NE(Edge().Slots().Ask(kRowLocked, 2), 0u);
    EXPECT_EQ(LayerBytes(), stored);

    // Rows outside the slots, a move of a row onto itself and an empty row turned on do nothing.
    for (const auto& [code, argument] : std::vector<std::pair<int16_t, intptr_t>>{
             {kStateOn, 7}, {kStateOff, -1}, {kCurrentRowChanged, 4}, {kRowMoved, (3 << 16) | 3},
             {kRowMoved, (9 << 16) | 0}, {kRowMoved, (1 << 16) | 0xFFFF}, {kStateOn, 0}, {kStateOn, 2}})
        Edge().PaletteEvent(code, argument);
    tabs_->UpdateAll();
    EXPECT_EQ(LayerBytes(), stored);

    // Slot 1 made current shows its numbers within their ranges, and keeps them as stored.
    Edge().PaletteEvent(kCurrentRowChanged, 1);
    EXPECT_EQ(EdgeIndex(), 1);
    EXPECT_EQ(Shown(EdgeTab::kAngle + 1), 180);
    EXPECT_EQ(Shown(EdgeTab::kWidth + 1), 2);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kRotation), 500);
    EXPECT_EQ(SlotOf(1).Get(EdgeLayout::kPatternLength), -4);

    // A row's title stays inside the palette's buffer.
    LayersPaletteQuery query;
    query.argument = 1;
    std::memset(query.title, 'x', sizeof query.title);
    ASSERT_TRUE(Edge().PaletteEvent(kTitleText, reinterpret_cast<intptr_t>(&query)));
    EXPECT_STREQ(query.title, "Wave");
}

}  // namespace
