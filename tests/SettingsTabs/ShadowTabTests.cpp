// The Shadow tab over a layer's shadow: its size group out of reach of the Tab key and of the item
// handler, the offsets by number (rows down, columns across) and by a drag on the preview at the
// preview's reduction and within their bounds, the eyedropper and Manual Offset buttons that trade
// the preview's pick, Reset, and Inner and Outer the other way round for a three-part frame.
// A picture of the tab ("shadow-tab.png") shows its rules, wells, labels and button.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "PlacementEdits.h"
#include "QuorvelHostCore/UiScript.h"
#include "ShadowTab.h"
#include "StackTestSupport.h"
#include "TabNumbers.h"
#include "TabsFixture.h"
#include "ToolkitState.h"
#include "WindowShot.h"

namespace {

Point16 P(int v, int h) { return Point16{static_cast<int16_t>(v), static_cast<int16_t>(h)}; }

class Shadow : public TabsTest {
protected:
    ShadowTab& Tab() { return static_cast<ShadowTab&>(TabsTest::Tab(kShadowTab)); }
    RecordRef Effect() { return EffectOf(Layer(0), EffectLayout::kShadow); }
    int Rows() { return Effect().Get(EffectLayout::kShadowRows); }
    int Columns() { return Effect().Get(EffectLayout::kShadowColumns); }
    void SetOffsets(int rows, int columns) {
        Effect().Set(EffectLayout::kShadowRows, static_cast<int16_t>(rows));
        Effect().Set(EffectLayout::kShadowColumns, static_cast<int16_t>(columns));
    }

    // One layer, selected, with its shadow on the outside; the Shadow page shown in front.
    void ShowShadow() {
        MakeStack(1);
        Select(0);
        Effect().Set(EffectLayout::kOn, TabNumbers::kChoiceSecond);
        BuildTabs();
        tabs_->ShowTab(kShadowTab);
        tabs_->UpdateAll();
        BringForward(Tab().Window());
        PumpPending();
    }
    void ClickItem(int16_t item) { Click(Tab().Window(), CentreOf(Tab().GetItemRect(item))); }

    // As the preview dialog takes a press on its preview: the preview's item holds the mouse
    // while the editor runs the drag and the dialog asks for the press's undo step; the release
    // comes after.
    void PressOnPreview() {
        {
            const Toolkit::TrackingScope held;
            editor_->PressOnPreview();
            preview_->PushUndoStateAfterPress();
            stepsBeforeRelease = preview_->undoSteps;
        }
        SendMessageW(preview_->Window(), WM_NULL, 0, 0);
    }
    int stepsBeforeRelease = 0;
    // A drag of the shadow from `press` through `points` at the preview's reduction `out`.
    void DragShadow(int32_t out, Point16 press, std::vector<Point16> points) {
        preview_->zoomOut = out;
        preview_->ScriptPress(press, std::move(points));
        ASSERT_EQ(editor_->CursorOverPreview(), PreviewCursor::kShadowOffset);
        PressOnPreview();
    }
};

TEST_F(Shadow, TheSizeGroupIsOutOfReachAndATabWalkLeavesTheOffsetsAsTheyWere) {
    ShowShadow();
    SetOffsets(-7, 23);
    tabs_->UpdateAll();
    std::array<uint8_t, 4> offsets{};
    std::memcpy(offsets.data(), Effect().Bytes(), offsets.size());
    const auto offsetsKept = [&] { return std::memcmp(offsets.data(), Effect().Bytes(), offsets.size()) == 0; };

    for (int16_t item = EffectTab::kWidth; item <= EffectTab::kWidthUnit; ++item) {
        const HWND window = Tab().ItemWindow(item);
        ASSERT_NE(window, nullptr) << item;
        EXPECT_FALSE(IsWindowVisible(window)) << item;
        EXPECT_FALSE(IsWindowEnabled(window)) << item;
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP, 0) << item;
    }

    // Round the tab's stops as the Tab key goes, each edit on the way taking what it shows.
    std::vector<int> stops;
    const HWND first = GetNextDlgTabItem(Tab().Window(), nullptr, FALSE);
    ASSERT_NE(first, nullptr);
    HWND stop = first;
    do {
        const auto item = static_cast<int16_t>(GetDlgCtrlID(stop));
        stops.push_back(item);
        if (ItemKind::IsEditable(Tab().ItemRecord(item)->kind)) Tab().ItemHit(item);
        stop = GetNextDlgTabItem(Tab().Window(), stop, FALSE);
    } while (stop && stop != first && stops.size() < 64);
    for (int item : stops) EXPECT_TRUE(item < EffectTab::kWidth || item > EffectTab::kWidthUnit) << item;
    for (int item : {EffectTab::kBlur + 1, ShadowTab::kHorizontal + 1, ShadowTab::kVertical + 1, ShadowTab::kManualOffset + 0})
        EXPECT_NE(std::find(stops.begin(), stops.end(), item), stops.end()) << item;
    EXPECT_TRUE(offsetsKept());
    EXPECT_EQ(Rows(), -7);
    EXPECT_EQ(Columns(), 23);

    // A width put into the size group's items by any road does not reach the record.
    for (int16_t item = EffectTab::kWidth + 1; item <= EffectTab::kWidth + 3; ++item) {
        Tab().SetItemValue(item, 42);
        Tab().ItemHit(item);
    }
    EXPECT_TRUE(offsetsKept());
}

TEST_F(Shadow, TheHorizontalOffsetIsTheColumnsAndTheVerticalTheRows) {
    ShowShadow();
    struct Case {
        int16_t item;
        double value;
        int rows, columns;
        int16_t partner;  // the edit's slider, or the slider's edit
    };
    const Case cases[] = {
        {ShadowTab::kHorizontal + 1, 25, 10, 25, ShadowTab::kHorizontal + 2},
        {ShadowTab::kVertical + 2, -40, -40, 25, ShadowTab::kVertical + 1},
        {ShadowTab::kVertical + 1, 12.5, 13, 25, ShadowTab::kVertical + 2},      // half away from zero
        {ShadowTab::kHorizontal + 1, -5000, 13, -1000, ShadowTab::kHorizontal + 2},  // within the bounds
    };
    for (const Case& c : cases) {
        const int undoBefore = preview_->undoSteps;
        Tab().SetItemValue(c.item, c.value);
        Tab().ItemHit(c.item);
        EXPECT_EQ(Rows(), c.rows) << c.item << " " << c.value;
        EXPECT_EQ(Columns(), c.columns) << c.item << " " << c.value;
        const bool horizontal = c.item < ShadowTab::kVertical;
        EXPECT_EQ(Tab().GetItemValue(c.partner), horizontal ? c.columns : c.rows) << c.item;
        EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
    }
    // The page shows the record's offsets, each in its place.
    SetOffsets(3, -4);
    tabs_->UpdateAll();
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kHorizontal + 1), -4);
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kHorizontal + 2), -4);
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kVertical + 1), 3);
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kVertical + 2), 3);
}

TEST_F(Shadow, DraggingMovesTheOffsetsByThePreviewsReductionWithinTheirBounds) {
    ShowShadow();
    struct Case {
        const char* name;
        int32_t out;
        int rows, columns;  // before
        Point16 press;
        std::vector<Point16> points;
        int rowsAfter, columnsAfter;
    };
    const Case cases[] = {
        {"30 units right at 2", 2, 10, 10, P(50, 50), {P(50, 60), P(50, 80), P(50, 80)}, 10, 70},
        {"7 units down at 3", 3, 10, 10, P(50, 50), {P(57, 50), P(57, 50)}, 31, 10},
        {"up and left, and back", 1, 10, 10, P(50, 50), {P(40, 30), P(45, 55), P(45, 55)}, 5, 15},
        {"past both bounds", 1, 990, -990, P(50, 50), {P(150, -50), P(150, -50)}, 1000, -1000},
        {"a drag that passes 32 bits", 70000, 0, 0, P(0, 0), {P(-32000, 32000), P(-32000, 32000)}, -1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOffsets(c.rows, c.columns);
        tabs_->UpdateAll();
        Tab().TakePick(PickKind::kShadowOffset);
        DragShadow(c.out, c.press, c.points);
        EXPECT_EQ(Rows(), c.rowsAfter);
        EXPECT_EQ(Columns(), c.columnsAfter);
        // The tab follows the drag.
        EXPECT_EQ(Tab().GetItemValue(ShadowTab::kHorizontal + 1), c.columnsAfter);
        EXPECT_EQ(Tab().GetItemValue(ShadowTab::kVertical + 1), c.rowsAfter);
        EXPECT_EQ(Tab().GetItemValue(ShadowTab::kHorizontal + 2), c.columnsAfter);
        EXPECT_EQ(Tab().GetItemValue(ShadowTab::kVertical + 2), c.rowsAfter);
    }
}

TEST_F(Shadow, ADragIsOneUndoStepAndTheShadowsOutlineFollowsIt) {
    ShowShadow();
    Tab().TakePick(PickKind::kShadowOffset);
    const int undoBefore = preview_->undoSteps;
    preview_->overlayLines.clear();
    // Five steps of the mouse, four of them changes, at half size: one step, at the release.
    DragShadow(2, P(50, 50), {P(50, 55), P(50, 60), P(52, 70), P(52, 80), P(52, 80)});
    EXPECT_EQ(Rows(), 14);
    EXPECT_EQ(Columns(), 70);
    EXPECT_EQ(stepsBeforeRelease, undoBefore);
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
    SendMessageW(Tab().Window(), WM_NULL, 0, 0);
    PumpPending();
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    // The outline was drawn for the cursor and drawn again at every change (erased, then drawn):
    // the last one lies where the shadow falls now, 7 and 35 units off the frame's top-left
    // corner (an offset of 14 and 70 image pixels at half size).
    EXPECT_EQ(preview_->overlayLines.size(), 4u + 4 * 8u);
    ASSERT_FALSE(preview_->overlayLines.empty());
    const Point16 corner = preview_->overlayLines.back().first;
    EXPECT_EQ(corner.v, 7);
    EXPECT_EQ(corner.h, 35);
}

TEST_F(Shadow, TheEyedropperAndManualOffsetTradeThePickAndHidingTheTabEndsIt) {
    ShowShadow();
    PreviewTools& tools = editor_->Tools();
    struct Click {
        int16_t item;
        PickKind pick;
        bool eyedropper, manualOffset;  // pressed
    };
    const Click clicks[] = {
        {ShadowTab::kManualOffset, PickKind::kShadowOffset, false, true},
        {EffectTab::kEyedropper, PickKind::kEyedropper, true, false},
        {ShadowTab::kManualOffset, PickKind::kShadowOffset, false, true},
        {ShadowTab::kManualOffset, PickKind::kNone, false, false},  // pressed again: given back
        {EffectTab::kEyedropper, PickKind::kEyedropper, true, false},
        {ShadowTab::kManualOffset, PickKind::kShadowOffset, false, true},
    };
    for (const Click& c : clicks) {
        ClickItem(c.item);
        EXPECT_EQ(tools.Pick(), c.pick) << c.item;
        EXPECT_EQ(Tab().OwnsPick(), c.pick != PickKind::kNone) << c.item;
        EXPECT_EQ(Tab().EyedropperButton().IsSelected(), c.eyedropper) << c.item;
        EXPECT_EQ(Tab().ManualOffsetButton().IsSelected(), c.manualOffset) << c.item;
    }
    EXPECT_EQ(preview_->tool, QuorvelTab::kNoTool);

    Tab().Hide();
    EXPECT_EQ(tools.Pick(), PickKind::kNone);
    EXPECT_FALSE(Tab().ManualOffsetButton().IsSelected());
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);
}

TEST_F(Shadow, ResetBringsBackTheDefaultsAndKeepsTheSide) {
    ShowShadow();
    const RecordRef effect = Effect();
    SetOffsets(50, -30);
    effect.Set(EffectLayout::kBlur, 12.3f);
    effect.Set(EffectLayout::kOpacity, uint16_t{40});
    effect.Set(EffectLayout::kBlendMode, uint16_t{5});
    effect.Set(EffectLayout::kNoise, uint8_t{7});
    effect.Sub(EffectLayout::kColour).Set(ColourLayout::Component(0), uint16_t{200});
    effect.Set(EffectLayout::kOn, TabNumbers::kChoiceFirst);
    tabs_->UpdateAll();
    const int undoBefore = preview_->undoSteps;

    ClickItem(EffectTab::kReset);
    EXPECT_EQ(Rows(), 10);
    EXPECT_EQ(Columns(), 10);
    EXPECT_EQ(effect.Get(EffectLayout::kBlur), 5.0f);
    EXPECT_EQ(effect.Get(EffectLayout::kOpacity), 100);
    EXPECT_EQ(effect.Get(EffectLayout::kBlendMode), EffectLayout::kNormal);
    EXPECT_EQ(effect.Get(EffectLayout::kNoise), 0);
    const RecordRef colour = effect.Sub(EffectLayout::kColour);
    EXPECT_EQ(colour.Get(ColourLayout::kSpace), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(colour.Get(ColourLayout::Component(i)), 0) << "black";
    EXPECT_EQ(effect.Get(EffectLayout::kOn), TabNumbers::kChoiceFirst) << "still inside";
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kHorizontal + 1), 10);
    EXPECT_EQ(Tab().GetItemValue(ShadowTab::kVertical + 1), 10);
    EXPECT_EQ(Tab().GetItemValue(EffectTab::kBlur + 1), 5.0);
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
}

TEST_F(Shadow, APictureOfThePageWithItsRulesWellsAndButton) {
    ShowShadow();
    InvalidateRect(Tab().Window(), nullptr, TRUE);
    UpdateWindow(Tab().Window());
    PumpPending();
    if (!ShotFolder().empty()) {
        std::string error;
        EXPECT_TRUE(qvhost::ShootProcessWindows(ShotFolder() + "/shadow-tab.png", error)) << error;
    }
    const ClientPicture screen = OnScreen(Tab().Window());
    for (int16_t rule : {ShadowTab::kHeadingRule, ShadowTab::kHeadingRuleRight, ShadowTab::kFootRule}) {
        const Rect16 r = Tab().GetItemRect(rule);
        EXPECT_EQ(screen.At((r.left + r.right) / 2, r.top), ControlLook::kFrame) << rule;
    }
    // The offsets' edits are wells on the page, their numbers written on them.
    for (int16_t edit : {ShadowTab::kHorizontal + 1, ShadowTab::kVertical + 1}) {
        const Rect16 r = Tab().GetItemRect(edit);
        EXPECT_EQ(screen.At(r.right - 3, r.bottom - 2), ControlLook::kSurface) << edit;
        EXPECT_GT(CountBright(screen, r, 0xA0), 10) << edit;
    }
    // The labels from the tab's strings, and the Manual Offset button's picture.
    for (int16_t item : {ShadowTab::kHorizontal, ShadowTab::kVertical, ShadowTab::kOffsetHeading,
                         ShadowTab::kManualOffsetLabel, ShadowTab::kManualOffset})
        EXPECT_GT(CountBright(screen, Tab().GetItemRect(item), 0xA0), 10) << item;
}

TEST_F(Shadow, InnerAndOuterTradePlacesOnlyForAThreePartFrame) {
    struct Case {
        const char* name;
        bool withState;
        uint32_t kind;
        uint8_t innerStores;  // what a click on Inner stores
    };
    const Case cases[] = {
        {"a single image", true, LayerState::kSingleImage, TabNumbers::kChoiceFirst},
        {"a three-part frame", true, LayerState::kThreePart, TabNumbers::kChoiceSecond},
        {"a layer whose images never loaded", false, LayerState::kThreePart, TabNumbers::kChoiceFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowShadow();
        state_.layerStates.At(0)->sourceKind = c.kind;
        if (!c.withState) state_.layerStates.Release();
        Tab().Refresh(EffectTab::kInner);
        EXPECT_EQ(Effect().Get(EffectLayout::kOn), c.innerStores);
        Tab().Refresh(EffectTab::kOuter);
        EXPECT_EQ(Effect().Get(EffectLayout::kOn), c.innerStores == TabNumbers::kChoiceFirst ? TabNumbers::kChoiceSecond
                                                                                            : TabNumbers::kChoiceFirst);
        tabs_.reset();
        PumpPending();
    }
}

}  // namespace
