// The Bevel tab as a user works it beside the preview dialog: On, a material from its menu, the
// eyedropper and a drag on the light globe; Apply writes what the preview showed, and the stored
// block holds what the tab set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColorConversion.h"
#include "DialogRuns.h"
#include "SettingsLayout.h"

using namespace previewdialog;

namespace {

// A generated frame with the Bevel tab shown.
const std::string kBevelShown = "menu 18301; menu 18508; in Bevel";
// Its bevel turned on.
const std::string kBevelOn = kBevelShown + "; hit 34";
// A drag on the light globe from its centre out past its left rim: the light comes from the left
// (-90 degrees), level with the frame (altitude 0). The globe's item (116, 92, 72 x 72 dialog
// units) lies at 174..282 x 154..262 of the tab's client area, under its bar.
const std::string kGlobeDrag = "drag 228 208 100 208";

// The bevel of the run's only layer, as Apply stored it.
struct StoredBevel {
    std::vector<uint8_t> bytes;
    RecordRef Bevel() {
        const ParameterBlockView view(bytes.data(), static_cast<int64_t>(bytes.size()));
        return BevelOf(view.Layer(0));
    }
};

StoredBevel StoredBevelOf(const DialogRun& run) {
    StoredBevel bevel{run.parameters};
    const ParameterBlockView view(bevel.bytes.data(), static_cast<int64_t>(bevel.bytes.size()));
    EXPECT_TRUE(view.HoldsLayer(0));
    EXPECT_EQ(view.LayerCount(), 1);
    return bevel;
}

TEST(BevelTabDialog, OnShowsTheBevelChromeChangesItsLookTheEyedropperPicksAndAGlobeDragIsOneUndoStep) {
    const DialogRun plain = RunFromDefaults(kBevelShown + "; out; press 1");
    const DialogRun on = RunFromDefaults(kBevelOn + "; out; press 1");
    // The material menu opens under the click with Plastic current.
    const DialogRun chrome = RunFromDefaults(kBevelOn + "; hit 17; pick Chrome; out; press 1");
    // The eyedropper takes the photo's colour for the highlight, and the globe turns the light.
    const DialogRun turned =
        RunFromDefaults(kBevelOn + "; hit 20; out; click 300 250; in Bevel; " + kGlobeDrag + "; out; press 1");
    const DialogRun undone = RunFromDefaults(kBevelOn + "; " + kGlobeDrag + "; out; menu 18201; press 1");
    for (const DialogRun* run : {&plain, &on, &chrome, &turned, &undone}) {
        EXPECT_EQ(run->startAnswer, kApplied) << run->error;
        EXPECT_TRUE(run->alerts.empty());
    }

    StoredBevel plainBevel = StoredBevelOf(plain), onBevel = StoredBevelOf(on), chromeBevel = StoredBevelOf(chrome),
                turnedBevel = StoredBevelOf(turned), undoneBevel = StoredBevelOf(undone);
    EXPECT_EQ(plainBevel.Bevel().Get(BevelLayout::kOn), 0);
    EXPECT_EQ(onBevel.Bevel().Get(BevelLayout::kOn), 0xFF);
    // The bevel shades the frame in the image Apply wrote; Chrome shades it otherwise, and so do
    // the picked highlight and the turned light.
    EXPECT_GT(ChangedPixels(plain.Output(), on.Output()), 1000);
    EXPECT_GT(ChangedPixels(on.Output(), chrome.Output()), 1000);
    EXPECT_GT(ChangedPixels(on.Output(), turned.Output()), 1000);
    const uint8_t* material = chromeBevel.Bevel().At(BevelLayout::kMaterial);
    EXPECT_EQ(std::vector<uint8_t>(material, material + BevelLayout::kMaterialLength), (std::vector<uint8_t>{1, 90, 45, 100}));

    const ColorRecord colour = ColorRecord::Load(turnedBevel.Bevel().At(BevelLayout::kColour));
    EXPECT_EQ(colour.space, kSpaceRGB);
    // The gradient photo's samples lie in 40..199: the white highlight was replaced.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(colour.components[c], 40) << c;
        EXPECT_LT(colour.components[c], 200) << c;
    }
    EXPECT_EQ(turnedBevel.Bevel().Get(BevelLayout::kAltitude), 0);
    EXPECT_GE(turnedBevel.Bevel().Get(BevelLayout::kAngle), -100);
    EXPECT_LE(turnedBevel.Bevel().Get(BevelLayout::kAngle), -80);

    // One undo took the whole drag back, and nothing before it.
    EXPECT_EQ(undoneBevel.Bevel().Get(BevelLayout::kAltitude), 45);
    EXPECT_EQ(undoneBevel.Bevel().Get(BevelLayout::kAngle), -45);
    EXPECT_EQ(undoneBevel.Bevel().Get(BevelLayout::kOn), 0xFF);
    EXPECT_EQ(ChangedPixels(on.Output(), undone.Output()), 0);
}

}  // namespace
