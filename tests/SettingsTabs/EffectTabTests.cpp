// The Border and Glow tabs over a real parameter block: what each item writes into the current
// layer's effect record, the Inner / Outer / On choice (reversed for a three-part frame's glow),
// Reset, the controls enabled by the effect's state, and the eyedropper's pick.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectTab.h"
#include "TabNumbers.h"
#include "TabsFixture.h"

namespace {

class EffectTabs : public TabsTest {
protected:
    // One frame layer, selected, with the tabs built and showing its record.
    void SetUpLayer() {
        MakeStack(1);
        BuildTabs();
        Select(0);
        tabs_->UpdateAll();
    }
    EffectTab& Border() { return static_cast<EffectTab&>(Tab(kBorderTab)); }
    EffectTab& Glow() { return static_cast<EffectTab&>(Tab(kGlowTab)); }
    RecordRef BorderRecord() { return EffectOf(Layer(0), EffectLayout::kBorder); }
    RecordRef GlowRecord() { return EffectOf(Layer(0), EffectLayout::kGlow); }
    bool Enabled(EffectTab& tab, int16_t item) { return IsWindowEnabled(tab.ItemWindow(item)) != FALSE; }
    // A click on one of the boxes: the box turns over, then tells the tab.
    void ClickBox(EffectTab& tab, int16_t item, bool checkedAfter) {
        tab.SetItemValue(item, checkedAfter ? 1 : 0);
        tab.Refresh(item);
    }
    // The user sets the item (an edit's typed number, a spinner's or slider's position) and the
    // tab hears of it.
    void Enter(EffectTab& tab, int16_t item, double value) {
        tab.MorvaneDialog::SetItemValue(item, value);
        tab.ItemHit(item);
    }
};

TEST_F(EffectTabs, OnTurnsTheEffectOnInsideAndOffersEveryControlOffLeavesOnlyOn) {
    SetUpLayer();
    ASSERT_EQ(BorderRecord().Get(EffectLayout::kOn), 0);
    EXPECT_TRUE(Enabled(Border(), EffectTab::kOn));
    EXPECT_FALSE(Enabled(Border(), EffectTab::kWidth + 1));
    EXPECT_FALSE(Enabled(Border(), EffectTab::kSwatch));

    const int undoBefore = preview_->undoSteps;
    ClickBox(Border(), EffectTab::kOn, true);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst) << "Inner";
    for (int16_t item = 1; item <= EffectTab::kReset; ++item) EXPECT_TRUE(Enabled(Border(), item)) << item;
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    ClickBox(Border(), EffectTab::kOuter, true);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceSecond) << "Outer";

    ClickBox(Border(), EffectTab::kOn, false);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceOff);
    EXPECT_TRUE(Enabled(Border(), EffectTab::kOn));
    EXPECT_FALSE(Enabled(Border(), EffectTab::kBlur + 1));
    EXPECT_FALSE(Enabled(Border(), EffectTab::kInner));
}

TEST_F(EffectTabs, EachNumberIsStoredFromItsEditSpinnerOrSliderInItsOwnScale) {
    SetUpLayer();
    ClickBox(Border(), EffectTab::kOn, true);
    const struct {
        int16_t item;
        double entered;
        double stored;
    } cases[] = {
        {EffectTab::kBlur + 2, 1, 0.1},        // the spinner steps blur by a tenth
        {EffectTab::kBlur + 3, 127, 12.7},     // the slider holds tenths too
        {EffectTab::kBlur + 1, 5.25, 5.3},     // one decimal kept, half away from zero
        {EffectTab::kOpacity + 1, 55, 55},
        {EffectTab::kOpacity + 3, 40, 40},
        {EffectTab::kNoise + 2, 7, 7},
        {EffectTab::kWidth + 1, 12, 0.12},     // percent of the frame
        {EffectTab::kWidth + 3, 50, 0.5},
    };
    for (const auto& c : cases) {
        const int undoBefore = preview_->undoSteps;
        Enter(Border(), c.item, c.entered);
        const RecordRef border = BorderRecord();
        double stored = 0;
        switch (c.item) {
            case EffectTab::kBlur + 1: case EffectTab::kBlur + 2: case EffectTab::kBlur + 3:
                stored = border.Get(EffectLayout::kBlur);
                break;
            case EffectTab::kOpacity + 1: case EffectTab::kOpacity + 3:
                stored = border.Get(EffectLayout::kOpacity);
                break;
            case EffectTab::kNoise + 2:
                stored = border.Get(EffectLayout::kNoise);
                break;
            default:
                stored = border.Get(EffectLayout::kSize);
                break;
        }
        EXPECT_NEAR(stored, c.stored, 1e-5) << "item " << c.item << " set to " << c.entered;
        EXPECT_EQ(preview_->undoSteps, undoBefore + 1) << "item " << c.item;
    }
    // The other items of the setting follow the one that changed.
    EXPECT_NEAR(Border().MorvaneDialog::GetItemValue(EffectTab::kWidth + 2), 50, 1e-9);
    EXPECT_NEAR(Border().MorvaneDialog::GetItemValue(EffectTab::kWidth + 1), 50, 1e-9);

    // The glow's width stops at 25 %.
    Select(0);
    ClickBox(Glow(), EffectTab::kOn, true);
    Enter(Glow(), EffectTab::kWidth + 3, 40);
    EXPECT_NEAR(GlowRecord().Get(EffectLayout::kSize), 0.25, 1e-6);
}

TEST_F(EffectTabs, ResetRestoresTheDefaultsKeepsTheChoiceAndASecondResetChangesNothing) {
    SetUpLayer();
    ClickBox(Border(), EffectTab::kOn, true);
    Enter(Border(), EffectTab::kWidth + 1, 30);
    Enter(Border(), EffectTab::kOpacity + 1, 20);
    ASSERT_TRUE(Border().ResetToDefaults());
    EXPECT_NEAR(BorderRecord().Get(EffectLayout::kSize), 0.05, 1e-6);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOpacity), 100);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);
    EXPECT_FALSE(Border().ResetToDefaults());

    // With the photo's row selected there is no border to reset, and layer 0's stays as it is.
    Enter(Border(), EffectTab::kWidth + 1, 30);
    Select(-1);
    EXPECT_FALSE(Border().ResetToDefaults());
    EXPECT_NEAR(BorderRecord().Get(EffectLayout::kSize), 0.30, 1e-6);
}

TEST_F(EffectTabs, TheGlowOfAThreePartFrameTradesInnerForOuterAndALayerWithoutStateDoesNot) {
    SetUpLayer();
    state_.layerStates.At(0)->sourceKind = LayerState::kThreePart;
    tabs_->UpdateAll();
    ClickBox(Glow(), EffectTab::kOn, true);
    EXPECT_EQ(GlowRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceSecond) << "Inner stores the outer side";
    ClickBox(Glow(), EffectTab::kOuter, true);
    EXPECT_EQ(GlowRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);
    // Shown as the user chose it.
    tabs_->UpdateAll();
    EXPECT_EQ(Glow().GetItemValue(EffectTab::kOuter), 0) << "Outer reads checked (inverted)";

    // The border is not reversed.
    ClickBox(Border(), EffectTab::kOn, true);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);

    // A layer the stack holds but whose state the table lacks reads as not three-part.
    state_.layerStates.Release();
    ClickBox(Glow(), EffectTab::kInner, true);
    EXPECT_EQ(GlowRecord().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);
}

TEST_F(EffectTabs, ASeparatorsBlendModeShowsAsNormalAndStaysStored) {
    SetUpLayer();
    BorderRecord().Set(EffectLayout::kBlendMode, uint16_t{8});
    tabs_->UpdateAll();
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kBlendMode), 8);
    // Hearing of the menu (as a user's choice of the shown entry, Normal) writes that choice.
    Border().Refresh(EffectTab::kBlendMenu);
    EXPECT_EQ(BorderRecord().Get(EffectLayout::kBlendMode), EffectLayout::kNormal);
}

TEST_F(EffectTabs, TheEyedropperOwnsThePickUntilTheTabHidesAndItsColourGoesIntoTheRecord) {
    SetUpLayer();
    ClickBox(Border(), EffectTab::kOn, true);
    tabs_->ShowTab(kBorderTab);
    Border().TakePick(PickKind::kEyedropper);
    ASSERT_TRUE(Border().OwnsPick());
    ColorRecord picked;
    picked.space = kSpaceRGB;
    picked.components[0] = 10;
    picked.components[1] = 200;
    picked.components[2] = 30;
    EXPECT_TRUE(editor_->Tools().PickTarget()->TakePickedColor(picked));
    EXPECT_EQ(ColorRecord::Load(BorderRecord().At(EffectLayout::kColour)).components[1], 200);

    // Turning the effect off ends the pick; so does hiding the tab.
    ClickBox(Border(), EffectTab::kOn, false);
    EXPECT_FALSE(Border().OwnsPick());
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);
    ClickBox(Border(), EffectTab::kOn, true);
    Border().TakePick(PickKind::kEyedropper);
    Border().Hide();
    EXPECT_FALSE(Border().OwnsPick());
}

}  // namespace
