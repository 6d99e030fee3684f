// The Razezev Urude tab as a user works it beside the preview dialog: Add Instant shows the tab,
// its kind menu turns the ellipse into a star, and Space on its focused Constrain Proportion box
// turns the box over; Apply writes what the preview showed, and the stored block holds what the
// tab set.
#include <gtest/gtest.h>

#include <string>

#include "DialogRuns.h"
#include "SettingsLayout.h"

using namespace previewdialog;

namespace {

// The shape tab put away (the defaults show it), then a shape added: Add Instant shows the tab
// again, or the steps that act on it find no window of that name and the run fails.
const std::string kShapeAdded = "menu 18506; menu 18301; in \"Razezev Urude\"";

// The shape of the run's only layer, as Apply stored it.
struct StoredShape {
    std::vector<uint8_t> bytes;
    RecordRef Shape() {
        const ParameterBlockView view(bytes.data(), static_cast<int64_t>(bytes.size()));
        return ShapeOf(view.Layer(0));
    }
};

StoredShape ShapeOfRun(const DialogRun& run) {
    EXPECT_EQ(run.startAnswer, kApplied) << run.error;
    EXPECT_TRUE(run.alerts.empty());
    StoredShape stored{run.parameters};
    const ParameterBlockView view(stored.bytes.data(), static_cast<int64_t>(stored.bytes.size()));
    EXPECT_EQ(view.LayerCount(), 1);
    EXPECT_TRUE(view.HoldsLayer(0) && HoldsShape(view.Layer(0)));
    return stored;
}

TEST(ShapeTabDialog, AddInstantShowsTheTabWhoseKindMenuMakesTheEllipseAStar) {
    const std::string shot = ShotPath("shape-tab-star.png");
    const DialogRun ellipse = RunFromDefaults(kShapeAdded + "; out; press 1");
    const DialogRun star = RunFromDefaults(kShapeAdded + "; hit 2; pick Star; shot " + shot + "; out; press 1");
    StoredShape ellipseShape = ShapeOfRun(ellipse), starShape = ShapeOfRun(star);
    EXPECT_EQ(ellipseShape.Shape().Get(ShapeLayout::kKind), ShapeLayout::kEllipse);
    EXPECT_EQ(starShape.Shape().Get(ShapeLayout::kKind), ShapeLayout::kStar);
    EXPECT_EQ(starShape.Shape().Get(ShapeLayout::kSides), 5);
    // The star's background leaves much more of the photo than the ellipse's did.
    EXPECT_GT(ChangedPixels(ellipse.Output(), star.Output()), 5000);
}

TEST(ShapeTabDialog, SpaceOnTheFocusedConstrainBoxTurnsItOverAndIsOneUndoStep) {
    // From the ellipse's aspect edit the Tab key goes to the kind menu, then to the box.
    const std::string toTheBox = kShapeAdded + "; hit 13; key Tab; key Tab; key Space";
    const DialogRun turned = RunFromDefaults(toTheBox + "; out; press 1");
    const DialogRun undone = RunFromDefaults(toTheBox + "; out; menu 18201; press 1");
    EXPECT_EQ(ShapeOfRun(turned).Shape().Get(ShapeLayout::kOption), 0);
    EXPECT_EQ(ShapeOfRun(undone).Shape().Get(ShapeLayout::kOption), 1);
}

}  // namespace
