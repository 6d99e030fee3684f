// The effect tabs as a user works them beside the preview dialog: the steps show a tab from the
// Window menu, click its items, type into its edits and pick on the preview; Apply writes what
// the preview showed, and the stored block holds what the tab set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ColorConversion.h"
#include "DialogRuns.h"
#include "EffectTab.h"
#include "SettingsLayout.h"
#include "TabNumbers.h"

using namespace previewdialog;

namespace {

// A generated frame, the Border tab shown, its border turned on: the start of every run here.
const std::string kBorderOn = "menu 18301; menu 18503; in Border; hit 25";

// The border of the run's only layer, as Apply stored it.
struct StoredBorder {
    std::vector<uint8_t> bytes;
    RecordRef Effect() {
        const ParameterBlockView view(bytes.data(), static_cast<int64_t>(bytes.size()));
        return EffectOf(view.Layer(0), EffectLayout::kBorder);
    }
};

StoredBorder BorderOf(const DialogRun& run) {
    StoredBorder border{run.parameters};
    const ParameterBlockView view(border.bytes.data(), static_cast<int64_t>(border.bytes.size()));
    EXPECT_TRUE(view.HoldsLayer(0));
    EXPECT_EQ(view.LayerCount(), 1);
    return border;
}

TEST(EffectTabsDialog, BorderOnDrawsAnInnerBorderAndAWidthTypedWithReturnWidensItUntilUndone) {
    const std::string shot = ShotPath("border-tab.png");
    const DialogRun narrow = RunFromDefaults(kBorderOn + "; out; press 1");
    const DialogRun wide = RunFromDefaults(kBorderOn + "; hit 11; key Tab; key 1; key 2; key Return; shot " + shot +
                                     "; out; press 1");
    const DialogRun undone =
        RunFromDefaults(kBorderOn + "; hit 11; key Tab; key 1; key 2; key Return; out; menu 18201; press 1");
    for (const DialogRun* run : {&narrow, &wide, &undone}) {
        EXPECT_EQ(run->startAnswer, kApplied) << run->error;
        EXPECT_TRUE(run->alerts.empty());
    }

    StoredBorder narrowBorder = BorderOf(narrow), wideBorder = BorderOf(wide), undoneBorder = BorderOf(undone);
    EXPECT_EQ(narrowBorder.Effect().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst) << "On chooses Inner";
    EXPECT_NEAR(narrowBorder.Effect().Get(EffectLayout::kSize), 0.05, 1e-6);
    EXPECT_NEAR(wideBorder.Effect().Get(EffectLayout::kSize), 0.12, 1e-6);
    EXPECT_NEAR(undoneBorder.Effect().Get(EffectLayout::kSize), 0.05, 1e-6) << "one undo step took the width back";
    EXPECT_EQ(undoneBorder.Effect().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);

    // The border is yellow in the image Apply wrote, and wider for 12 %.
    const int narrowYellow = CountSamples(narrow.Output(), 255, 255, 0);
    const int wideYellow = CountSamples(wide.Output(), 255, 255, 0);
    EXPECT_GT(narrowYellow, 1000);
    EXPECT_GT(wideYellow, narrowYellow * 2);
    EXPECT_EQ(CountSamples(undone.Output(), 255, 255, 0), narrowYellow);

    // The preview showed it too, beside the tab.
    const qvhost::RasterImage picture = ReadShot(shot);
    EXPECT_GT(CountColour(picture, RGB(255, 255, 0)), 1000);
}

TEST(EffectTabsDialog, TheBlendMenuAndTheEyedropperChangeTheBorderThePreviewAndApplyShow) {
    // The blend menu opens under the click.
    const DialogRun multiplied = RunFromDefaults(kBorderOn + "; hit 22; pick Multiply; out; press 1");
    EXPECT_EQ(multiplied.startAnswer, kApplied) << multiplied.error;
    EXPECT_EQ(BorderOf(multiplied).Effect().Get(EffectLayout::kBlendMode), 3);
    // Multiplied into the photo, the yellow border darkens where the photo is dark.
    const DialogRun normal = RunFromDefaults(kBorderOn + "; out; press 1");
    EXPECT_GT(ChangedPixels(multiplied.Output(), normal.Output()), 500);
    EXPECT_LT(CountSamples(multiplied.Output(), 255, 255, 0), CountSamples(normal.Output(), 255, 255, 0));

    // The eyedropper stays down while it owns the pick; a click on the preview takes the photo's
    // colour there for the border.
    const std::string pressed = ShotPath("border-eyedropper.png");
    const DialogRun picked =
        RunFromDefaults(kBorderOn + "; hit 21; shot " + pressed + "; out; click 300 250; press 1");
    EXPECT_EQ(picked.startAnswer, kApplied) << picked.error;
    const ColorRecord colour = ColorRecord::Load(BorderOf(picked).Effect().At(EffectLayout::kColour));
    EXPECT_EQ(colour.space, kSpaceRGB);
    // The gradient photo's samples lie in 40..199: no yellow there.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(colour.components[c], 40) << c;
        EXPECT_LT(colour.components[c], 200) << c;
    }
    EXPECT_EQ(CountSamples(picked.Output(), 255, 255, 0), 0);

    // The pick is an undo step of its own: one undo gives the border its colour back and leaves
    // it on.
    const DialogRun undone = RunFromDefaults(kBorderOn + "; hit 21; out; click 300 250; menu 18201; press 1");
    EXPECT_EQ(undone.startAnswer, kApplied) << undone.error;
    StoredBorder undoneBorder = BorderOf(undone), onBorder = BorderOf(normal);
    EXPECT_EQ(undoneBorder.Effect().Get(EffectLayout::kOn), TabNumbers::kChoiceFirst);
    EXPECT_EQ(0, std::memcmp(undoneBorder.Effect().At(EffectLayout::kColour), onBorder.Effect().At(EffectLayout::kColour),
                             ColourLayout::kLength));
}

}  // namespace
