// The Background tab over a real parameter block: the size of a layer's background and of the
// photo, the orientation, the Frames menu's quarter turns as the tab shows them, the current
// layer's linked group edited together, what the photo's row offers, Reset, the Inner, Outer and
// On items it never shows, the colour well's None, and a click on its buttons through the
// desktop's input ("background-tab.png", and "background-tab-photo.png" with the photo's row).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "BackgroundTab.h"
#include "PlacementEdits.h"
#include "PlacementTargets.h"
#include "QuorvelHostCore/UiScript.h"
#include "StackTestSupport.h"
#include "TabsFixture.h"
#include "WindowShot.h"

namespace {

class Background : public TabsTest {
protected:
    // The cast assumes the tab registered under kBackgroundTab is a BackgroundTab.
    BackgroundTab& Page() { return static_cast<BackgroundTab&>(Tab(kBackgroundTab)); }
    // A value put into an item and the item hit, as the dialog hits it after the user changed it;
    // the tab's answer is whether the block changed.
    bool Enter(int16_t item, double value) {
        Page().SetItemValue(item, value);
        // The result is false when the value entered equals what the block already holds, as the
        // last check of the first test relies on.
        return Page().HandleItem(item);
    }
    bool Enabled(int16_t item) { return IsWindowEnabled(Page().ItemWindow(item)) != FALSE; }
    // A layer's own background effect record, as opposed to the photo's record that Photo returns.
    RecordRef BackgroundOf(int layer) { return EffectOf(Layer(layer), EffectLayout::kBackground); }
    // The photo's placement sits in a record read with the layer layout's keys (angle, flips,
    // horizontal scale), while its size is the block's global scale.
    RecordRef Photo() { return View().Background(); }
    float PhotoSize() { return View().Block().Get(BlockLayout::kGlobalScale); }
    // Layers `first` to `last` linked to each other.
    void Link(int first, int last) {
        // Each neighbouring pair gets both flags: the next flag on the earlier layer, the previous
        // flag on the later one. Link(0, 1) links layers 0 and 1 only, and first equal to last
        // links nothing.
        for (int i = first; i < last; ++i) {
            Layer(i).Set(LayerLayout::kLinkedNext, uint8_t{1});
            Layer(i + 1).Set(LayerLayout::kLinkedPrevious, uint8_t{1});
        }
    }
    // The tabs handed to the editor as the preview dialog hands them: its refresh after an edit
    // then reaches them.
    void OpenEditorWithTabs() {
        editor_->Open(CreateSettingsTabs(*editor_));
        // Lets the queued window messages run, so the tabs' windows exist and show the open layer
        // before the test reads them.
        PumpPending();
    }
};

// Items of a setting are numbered from its base: +1 is the edit, +2 the spinner, +3 the slider.
constexpr int16_t kSizeEdit = BackgroundTab::kSize + 1, kSizeSpinner = BackgroundTab::kSize + 2,
                  kSizeSlider = BackgroundTab::kSize + 3;
constexpr int16_t kAngleEdit = BackgroundTab::kOrientation + 1, kAngleSlider = BackgroundTab::kOrientation + 3;

// The entered value is a percent offset from full size, stored as 1 + entered / 100. For example,
// -50 stores 0.5 and the spinner's -25 stores 0.75.
TEST_F(Background, ALayersSizeIsStoredFromHalfToOneAndAHalfWhicheverItemSetsIt) {
    MakeStack(1);
    Select(0);
    BuildTabs();
    struct Case {
        int16_t item;
        double entered;
        float stored;
    };
    const Case cases[] = {
        {kSizeEdit, -50, 0.5f}, {kSizeEdit, 0, 1.0f},       {kSizeEdit, 50, 1.5f},
        {kSizeSpinner, -25, 0.75f}, {kSizeSlider, 20, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.item) + " at " + std::to_string(c.entered));
        Enter(c.item, c.entered);
        EXPECT_FLOAT_EQ(BackgroundOf(0).Get(EffectLayout::kSize), c.stored);
        // Whichever item took the value, all three items of the size setting show it afterwards.
        for (int16_t item : {kSizeEdit, kSizeSpinner, kSizeSlider}) EXPECT_EQ(Page().GetItemValue(item), c.entered) << item;
    }
    EXPECT_FLOAT_EQ(PhotoSize(), 1.0f) << "the photo keeps its size";
    // The last case already left the size at 1.2 through the slider, so 20 in the edit is no
    // change.
    EXPECT_FALSE(Enter(kSizeEdit, 20)) << "the same size again changes nothing";
}

TEST_F(Background, ThePhotosRowOffersOnlyItsPlacementAndItsSizeOnlyShrinks) {
    MakeStack(1);
    Select(0);
    BuildTabs();
    // The eyedropper is taken first so the test can see it dropped when the current row moves to
    // the photo.
    Page().TakePick(PickKind::kEyedropper);
    ASSERT_TRUE(Page().OwnsPick());

    // -1 makes the photo's row current.
    Select(-1);
    tabs_->UpdateAll();
    const int16_t offered[] = {kSizeEdit, kSizeSpinner, kSizeSlider, EffectTab::kReset, kAngleEdit, kAngleSlider,
                               BackgroundTab::kFlipHorizontal, BackgroundTab::kFlipVertical,
                               BackgroundTab::kRotateRight, BackgroundTab::kRotateLeft};
    // These items are disabled on the photo's row and must come back enabled once a layer is
    // current again, which the last loop of this test checks.
    const int16_t withheld[] = {2, 3, 4, 6, 7, 8, 11, 12, 13, EffectTab::kSwatch, EffectTab::kEyedropper,
                                EffectTab::kBlendMenu};
    for (int16_t item : offered) EXPECT_TRUE(Enabled(item)) << item;
    for (int16_t item : withheld) EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_FALSE(Page().OwnsPick()) << "the eyedropper went with the layer";
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);
    // Shots are taken only when a shot folder is set. The pump before the shot lets the windows
    // repaint.
    if (!ShotFolder().empty()) {
        PumpPending();
        std::string error;
        EXPECT_TRUE(qvhost::ShootProcessWindows(ShotFolder() + "/background-tab-photo.png", error)) << error;
    }

    // Down to half the photo's size, and no further up than its own.
    EXPECT_TRUE(Enter(kSizeEdit, -50));
    EXPECT_FLOAT_EQ(PhotoSize(), 0.5f);
    // Entering 30 would grow the photo past its own size, so the stored size stops at 1.0 and the
    // edit is set back to 0.
    Enter(kSizeSpinner, 30);
    EXPECT_FLOAT_EQ(PhotoSize(), 1.0f);
    EXPECT_EQ(Page().GetItemValue(kSizeEdit), 0);
    // A slider maximum of 0 is what keeps the photo from growing.
    EXPECT_EQ(SendMessageW(Page().ItemWindow(kSizeSlider), TBM_GETRANGEMAX, 0, 0), 0);
    EXPECT_FLOAT_EQ(BackgroundOf(0).Get(EffectLayout::kSize), 1.0f) << "no layer's background changed";

    // The orientation turns the photo.
    EXPECT_TRUE(Enter(kAngleEdit, -30));
    EXPECT_EQ(Photo().Get(LayerLayout::kAngle), -30);
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), 0);

    // With the layer current again, its background grows as well as shrinks.
    Select(0);
    tabs_->UpdateAll();
    // A layer's slider reaches 50, that is a stored size of 1.5.
    EXPECT_EQ(SendMessageW(Page().ItemWindow(kSizeSlider), TBM_GETRANGEMAX, 0, 0), 50);
    for (int16_t item : withheld) EXPECT_TRUE(Enabled(item)) << item;
}

TEST_F(Background, AQuarterTurnWrapsThroughTheHalfTurnAndTheTabShowsTheNewAngle) {
    MakeStack(1);
    Select(0);
    OpenEditorWithTabs();
    struct Case {
        int16_t from;
        int16_t turn;
        int16_t to;
    };
    // The angle stays within -180 to 180, and 180 itself is kept. For example, 135 + 90 = 225
    // wraps to -135, and -180 - 90 = -270 wraps to 90.
    const Case cases[] = {{135, 90, -135}, {-135, -90, 135}, {90, 90, 180}, {-180, -90, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " turned by " + std::to_string(c.turn));
        Layer(0).Set(LayerLayout::kAngle, c.from);
        editor_->RotateGroup(c.turn);
        EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), c.to);
        EXPECT_EQ(Page().GetItemValue(kAngleEdit), c.to);
        EXPECT_EQ(Page().GetItemValue(kAngleSlider), c.to);
    }
}

TEST_F(Background, TheCurrentLayersLinkedGroupChangesTogetherAndAnUnlinkedLayerAlone) {
    MakeStack(3);
    // Only layers 0 and 1 are linked, so layer 2 is the unlinked one.
    Link(0, 1);
    BuildTabs();
    struct Case {
        int selected;
        std::vector<bool> changes;
    };
    const Case cases[] = {{1, {true, true, false}}, {0, {true, true, false}}, {2, {false, false, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("layer " + std::to_string(c.selected) + " current");
        // Each case starts from angle 0 and size 1.0, so an earlier case's edits cannot pass for
        // this one's.
        for (int i = 0; i < 3; ++i) {
            Layer(i).Set(LayerLayout::kAngle, int16_t{0});
            BackgroundOf(i).Set(EffectLayout::kSize, 1.0f);
        }
        Select(c.selected);
        tabs_->UpdateAll();
        // 20 stores 1.2. Then 45 plus the group's quarter turn of 90 gives the 135 expected for
        // each changed layer.
        EXPECT_TRUE(Enter(kSizeEdit, 20));
        EXPECT_TRUE(Enter(kAngleEdit, 45));
        editor_->RotateGroup(90);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(BackgroundOf(i).Get(EffectLayout::kSize), c.changes[i] ? 1.2f : 1.0f) << i;
            EXPECT_EQ(Layer(i).Get(LayerLayout::kAngle), c.changes[i] ? 135 : 0) << i;
        }
        // Group edits never reach the photo.
        EXPECT_EQ(Photo().Get(LayerLayout::kAngle), 0);
        EXPECT_FLOAT_EQ(PhotoSize(), 1.0f);
    }
}

TEST_F(Background, TheChoiceNeverShowsAndABackgroundStoredAsOffLeavesTheTabEnabled) {
    MakeStack(1);
    Select(0);
    BuildTabs();
    ASSERT_TRUE(IsWindowVisible(Page().Window()));
    ASSERT_TRUE(IsWindowVisible(Page().ItemWindow(EffectTab::kBlendMenu)));
    // A preset may store the background as off: the byte stays, and the tab offers everything.
    BackgroundOf(0).Set(EffectLayout::kOn, uint8_t{0});
    tabs_->UpdateAll();
    for (int16_t item : {EffectTab::kInner, EffectTab::kOuter, EffectTab::kOn}) {
        EXPECT_FALSE(IsWindowVisible(Page().ItemWindow(item))) << item;
        EXPECT_FALSE(Enabled(item)) << item;
        // A hidden item's hit reports no change.
        EXPECT_FALSE(Page().HandleItem(item)) << item;
    }
    for (int16_t item : std::initializer_list<int16_t>{2, 6, 11, kSizeEdit, EffectTab::kSwatch, EffectTab::kEyedropper, EffectTab::kBlendMenu,
                         EffectTab::kReset, kAngleEdit, BackgroundTab::kFlipHorizontal, BackgroundTab::kRotateLeft})
        EXPECT_TRUE(Enabled(item)) << item;
    // Item 6 writes the background's opacity, and the On byte stays 0.
    EXPECT_TRUE(Enter(6, 40));
    EXPECT_EQ(BackgroundOf(0).Get(EffectLayout::kOpacity), 40);
    EXPECT_EQ(BackgroundOf(0).Get(EffectLayout::kOn), 0);

    // The layer's editable flag alone decides.
    Layer(0).Set(LayerLayout::kEnabled, uint8_t{0});
    tabs_->UpdateAll();
    for (int16_t item : std::initializer_list<int16_t>{2, kSizeEdit, kAngleEdit, BackgroundTab::kFlipHorizontal, EffectTab::kReset})
        EXPECT_FALSE(Enabled(item)) << item;
}

TEST_F(Background, ResetWithThePhotosRowResetsOnlyThePhotosPlacementAndSize) {
    MakeStack(1);
    // No Select call here, so the photo's row is the one current for the first Reset.
    BuildTabs();
    Photo().Set(LayerLayout::kAngle, int16_t{45});
    Photo().Set(LayerLayout::kFlipHorizontal, uint8_t{1});
    Photo().Set(LayerLayout::kScaleX, 0.8f);
    View().Block().Set(BlockLayout::kGlobalScale, 0.6f);
    Layer(0).Set(LayerLayout::kAngle, int16_t{30});
    BackgroundOf(0).Set(EffectLayout::kSize, 1.3f);
    BackgroundOf(0).Set(EffectLayout::kOpacity, uint16_t{40});
    BackgroundOf(0).Set(EffectLayout::kOn, uint8_t{0});
    tabs_->UpdateAll();
    // A global scale of 0.6 shows as (0.6 - 1) * 100 = -40.
    EXPECT_EQ(Page().GetItemValue(kSizeEdit), -40);
    EXPECT_EQ(Page().GetItemValue(kAngleEdit), 45);

    // This Reset restores the photo's angle, flip, horizontal scale and global scale, and leaves
    // the layer's placement and background as they were.
    EXPECT_TRUE(Page().ResetToDefaults());
    EXPECT_EQ(Photo().Get(LayerLayout::kAngle), 0);
    EXPECT_EQ(Photo().Get(LayerLayout::kFlipHorizontal), 0);
    EXPECT_FLOAT_EQ(Photo().Get(LayerLayout::kScaleX), 1.0f);
    EXPECT_FLOAT_EQ(PhotoSize(), 1.0f);
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), 30);
    EXPECT_FLOAT_EQ(BackgroundOf(0).Get(EffectLayout::kSize), 1.3f);
    EXPECT_EQ(BackgroundOf(0).Get(EffectLayout::kOpacity), 40);
    EXPECT_FALSE(Page().ResetToDefaults()) << "nothing left to reset";

    // With the layer current, its placement and background, the stored state kept.
    Select(0);
    // With the layer current, Reset restores its angle, background size and opacity, and still
    // leaves its On byte at 0.
    EXPECT_TRUE(Page().ResetToDefaults());
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), 0);
    EXPECT_FLOAT_EQ(BackgroundOf(0).Get(EffectLayout::kSize), 1.0f);
    EXPECT_EQ(BackgroundOf(0).Get(EffectLayout::kOpacity), 100);
    EXPECT_EQ(BackgroundOf(0).Get(EffectLayout::kOn), 0);
}

TEST_F(Background, AChangeTheBlockCannotTakeReportsNoChangeAndWritesNothing) {
    MakeStack(1);
    BuildTabs();
    // A block cut short inside the photo's placement: nothing holds the size or the angle.
    const int64_t length = BlockLayout::kGlobalScale.offset;
    Handle cut = NewHandle(length);
    ASSERT_NE(cut, nullptr);
    // The prefix is copied into the new handle. The old handle is then disposed and the record
    // owns the shorter one from here on.
    std::memcpy(*cut, *record_.parameters, static_cast<size_t>(length));
    DisposeHandle(record_.parameters);
    record_.parameters = cut;
    // A snapshot of the cut block, to show that the refused edits wrote nothing into it.
    const std::vector<uint8_t> before(*cut, *cut + length);
    ASSERT_FALSE(HoldsBackground(View()));
    EXPECT_FALSE(Enter(kSizeEdit, -30));
    EXPECT_FALSE(Enter(kAngleEdit, 30));
    // Both refused edits must leave every byte untouched.
    EXPECT_EQ(std::vector<uint8_t>(*cut, *cut + length), before);
}

TEST_F(Background, TheSwatchOffersNoneOnlyForAThreePartFrame) {
    MakeStack(2);
    // Only layer 1 is a three-part frame. Layer 0 keeps the plain kind from the stack, and -1 is
    // the photo.
    state_.layerStates.At(1)->sourceKind = LayerState::kThreePart;
    BuildTabs();
    const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {1, true}};
    for (const auto& [selected, offered] : cases) {
        Select(selected);
        EXPECT_EQ(Page().OffersNoColor(), offered) << selected;
    }
}

TEST_F(Background, AClickOnTheButtonsTurnsAndFlipsTheFrameAndTheTabFollows) {
    MakeStack(1);
    Select(0);
    OpenEditorWithTabs();
    Layer(0).Set(LayerLayout::kAngle, int16_t{135});
    // Command states are refreshed after the angle is set directly, so that the tab shows 135
    // before the first click.
    editor_->UpdateCommandStates();
    ASSERT_TRUE(IsWindowVisible(Page().Window()));
    const HWND window = Page().Window();
    // Each click goes through the desktop's input at the centre of the item's rectangle in the
    // tab's window.
    const auto click = [&](int16_t item) { Click(window, CentreOf(Page().GetItemRect(item))); };

    int undoSteps = preview_->undoSteps;
    click(BackgroundTab::kRotateRight);
    // 135 + 90 = 225 wraps to -135.
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), -135);
    EXPECT_EQ(Page().GetItemValue(kAngleEdit), -135);
    // Each click that changes the layer adds exactly one undo step.
    EXPECT_EQ(preview_->undoSteps, ++undoSteps);

    click(BackgroundTab::kFlipHorizontal);
    EXPECT_EQ(Layer(0).Get(LayerLayout::kFlipHorizontal), 1);
    // The horizontal flip negates the angle here: -135 becomes 135.
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), 135);
    EXPECT_EQ(Page().GetItemValue(kAngleEdit), 135);
    EXPECT_EQ(preview_->undoSteps, ++undoSteps);

    if (!ShotFolder().empty()) {
        std::string error;
        EXPECT_TRUE(qvhost::ShootProcessWindows(ShotFolder() + "/background-tab.png", error)) << error;
    }

    // Reset clears both the flip and the angle, and the edit follows back to 0.
    click(EffectTab::kReset);
    EXPECT_EQ(Layer(0).Get(LayerLayout::kFlipHorizontal), 0);
    EXPECT_EQ(Layer(0).Get(LayerLayout::kAngle), 0);
    EXPECT_EQ(Page().GetItemValue(kAngleEdit), 0);
}

}  // namespace
