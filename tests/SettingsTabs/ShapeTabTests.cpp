// The Razezev Urude tab over a real parameter block: a shape added by the frame stack's button shows
// in the tab's well, the kind menu shows each kind's own settings and redoes the well and the
// stack's row, Concaved counts only with rounded corners, Reset keeps the kind, and nothing the tab
// does reaches a layer whose record names a frame file, whatever its run-time state or the tab's
// controls still say.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "FrameStackTab.h"
#include "SettingsDefaults.h"
#include "ShapeTab.h"
#include "StackTestSupport.h"
#include "TabsFixture.h"

namespace {

using Items = std::vector<int16_t>;

Rect16 Inside(const Rect16& r, int by) {
    return Rect16{int16_t(r.top + by), int16_t(r.left + by), int16_t(r.bottom - by), int16_t(r.right - by)};
}

class ShapeTabs : public TabsTest {
protected:
    ShapeTab& Shape() { return static_cast<ShapeTab&>(Tab(kShapeTab)); }
    FrameStackTab& FrameStack() { return static_cast<FrameStackTab&>(Tab(kFrameStackTab)); }

    // One frame layer and, above it, a shape added by the frame stack's Add Instant, selected.
    // Answers the shape's layer.
    int AddShape() {
        MakeStack(1);
        Select(0);
        BuildTabs();
        Tab(kBackgroundTab).Hide();
        EXPECT_TRUE(FrameStack().RunButton(FrameStackTab::kAddInstant));
        tabs_->UpdateAll();
        for (int i = 0; i < LayerCount(); ++i)
            if (HoldsShape(Layer(i))) return i;
        ADD_FAILURE() << "no shape layer";
        return 0;
    }
    RecordRef ShapeRecord(int layer) { return ShapeOf(Layer(layer)); }
    LayerState& State(int layer) { return *state_.layerStates.At(layer); }
    bool Shows(int16_t item) { return IsWindowVisible(Shape().ItemWindow(item)) != FALSE; }
    bool Enabled(int16_t item) { return IsWindowEnabled(Shape().ItemWindow(item)) != FALSE; }
    // The user sets the item (an edit's typed number, a slider's position) and the tab hears of it.
    void Enter(int16_t item, double value) {
        Shape().MorvaneDialog::SetItemValue(item, value);
        Shape().ItemHit(item);
    }
    // A choice in the kind menu or a click on a box: the control changes, then tells the tab.
    void Choose(int16_t item, double value) {
        Shape().SetItemValue(item, value);
        Shape().Changed(item);
    }
    // Both tabs drawn in front, as the screen shows them.
    void DrawTabs() {
        for (QuorvelTab* tab : {static_cast<QuorvelTab*>(&FrameStack()), static_cast<QuorvelTab*>(&Shape())}) {
            tab->Show(kShowInFront);
            SetWindowPos(tab->Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            InvalidateRect(tab->Window(), nullptr, TRUE);
            UpdateWindow(tab->Window());
        }
        PumpPending();
    }
    // Bright pixels inside the well and inside the layer's row thumbnail, as the screen shows them.
    int BrightInWell() {
        return CountBright(OnScreen(Shape().Window()), Inside(Shape().GetItemRect(ShapeTab::kWell), 2), 0xE0);
    }
    int BrightInRow(int layer) {
        FrameStackQuery query;
        int16_t row = 0;
        for (; row <= LayerCount(); ++row) {
            query.parameter = FrameStackParameter(row, 0);
            FrameStack().StackChanged(FrameStackCode::kLayerOfRow, query);
            if (query.answer == layer) break;
        }
        return CountBright(OnScreen(FrameStack().Window()), FrameStack().List().ThumbnailRect(row), 0xE0);
    }
    int WhiteInMask(int layer) {
        LayerState& state = State(layer);
        const LockedBuffer mask(state.imageBuffers[0]);
        int white = 0;
        for (int64_t i = 0; i < int64_t{state.imageBounds.bottom} * state.imageBounds.right; ++i)
            white += mask.As<uint8_t>()[i] == 255;
        return white;
    }
    std::vector<uint8_t> Source(int layer) {
        const uint8_t* at = Layer(layer).At(LayerLayout::kSource);
        return std::vector<uint8_t>(at, at + LayerLayout::kSourceLength);
    }
};

TEST_F(ShapeTabs, AddInstantShowsTheTabWithAnEllipseThatItsWellShows) {
    const int layer = AddShape();
    ASSERT_EQ(Selected(), layer);
    EXPECT_TRUE(tabs_->IsTabShown(kShapeTab));
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kKindMenu), ShapeLayout::kEllipse);
    for (int16_t item : Items{ShapeTab::kKindMenu, ShapeTab::kConstrain, ShapeTab::kReset, ShapeTab::kAspect + 1}) {
        EXPECT_TRUE(Shows(item)) << item;
        EXPECT_TRUE(Enabled(item)) << item;
    }
    for (int16_t item : Items{ShapeTab::kCorner + 1, ShapeTab::kConcave, ShapeTab::kSides + 1})
        EXPECT_FALSE(Shows(item)) << item;
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kConstrain), 1);

    // The preview is drawn at the size of the well, inside its frame.
    const Rect16 well = Shape().GetItemRect(ShapeTab::kWell);
    EXPECT_EQ(State(layer).imageBounds.bottom, well.bottom - well.top - 4);
    EXPECT_EQ(State(layer).imageBounds.right, well.right - well.left - 4);

    // The ellipse fills the middle of the well in white; the well's corners lie outside it.
    DrawTabs();
    const ClientPicture screen = OnScreen(Shape().Window());
    const POINT centre = CentreOf(well);
    const Rect16 middle{int16_t(centre.y - 3), int16_t(centre.x - 3), int16_t(centre.y + 3), int16_t(centre.x + 3)};
    EXPECT_EQ(CountBright(screen, middle, 0xE0), 36);
    EXPECT_LT(GetRValue(screen.At(well.left + 4, well.top + 4)), 0x80);
    EXPECT_LT(GetRValue(screen.At(well.right - 5, well.bottom - 5)), 0x80);
    EXPECT_EQ(screen.At(well.left + 1, (well.top + well.bottom) / 2), ControlLook::kFrame) << "the well's frame";
}

TEST_F(ShapeTabs, StarHidesConcavedShowsSidesAndInsetAndRedrawsTheWellAndTheStacksRow) {
    const int layer = AddShape();
    Choose(ShapeTab::kKindMenu, ShapeLayout::kRectangle);
    Enter(ShapeTab::kCorner + 1, 12);
    EXPECT_TRUE(Shows(ShapeTab::kConcave));
    EXPECT_FALSE(Shows(ShapeTab::kInset + 1));
    DrawTabs();
    const int wellBefore = BrightInWell(), rowBefore = BrightInRow(layer);
    ASSERT_GT(wellBefore, 1000);
    ASSERT_GT(rowBefore, 50);

    const int undoBefore = preview_->undoSteps;
    Choose(ShapeTab::kKindMenu, ShapeLayout::kStar);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kKind), ShapeLayout::kStar);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kCorner), 12) << "the corner radius stays";
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
    EXPECT_FALSE(Shows(ShapeTab::kConcave));
    for (int16_t item : Items{ShapeTab::kSides, ShapeTab::kSides + 1, ShapeTab::kSides + 2, ShapeTab::kInset,
                              ShapeTab::kInset + 1, ShapeTab::kInset + 2, ShapeTab::kCorner + 1})
        EXPECT_TRUE(Shows(item) && Enabled(item)) << item;
    EXPECT_FALSE(Shows(ShapeTab::kInset + 3)) << "units stay out of view";
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kSides + 1), 5);
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kInset + 1), 39);

    // A five-pointed star covers far less than the rectangle, in the well and in the row alike.
    DrawTabs();
    EXPECT_LT(BrightInWell(), wellBefore * 3 / 4);
    EXPECT_LT(BrightInRow(layer), rowBefore * 3 / 4);
}

TEST_F(ShapeTabs, ConcavedWithoutCornersIsOnlyStoredAndWithCornersTurnsThemInwards) {
    const int layer = AddShape();
    Choose(ShapeTab::kKindMenu, ShapeLayout::kRectangle);
    const std::array<uint8_t, ShapeLayout::kLength> built = State(layer).shapeRecord;
    const int undoBefore = preview_->undoSteps;

    Choose(ShapeTab::kConcave, 1);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kFlags), ShapeLayout::kConcave) << "the flag waits for corners";
    EXPECT_EQ(preview_->undoSteps, undoBefore) << "no undo step";
    EXPECT_EQ(State(layer).shapeRecord, built) << "nothing rendered again";

    // With rounded corners the flag counts: a concave corner takes more than a rounded one.
    Enter(ShapeTab::kCorner + 1, 20);
    const int concave = WhiteInMask(layer);
    Choose(ShapeTab::kConcave, 0);
    const int rounded = WhiteInMask(layer);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kFlags), 0);
    EXPECT_LT(concave, rounded - 100);
    const int undoRounded = preview_->undoSteps;
    Choose(ShapeTab::kConcave, 1);
    EXPECT_EQ(WhiteInMask(layer), concave);
    EXPECT_EQ(preview_->undoSteps, undoRounded + 1);
}

TEST_F(ShapeTabs, ResetRestoresEverySettingButTheKind) {
    const int layer = AddShape();
    Choose(ShapeTab::kKindMenu, ShapeLayout::kStar);
    Enter(ShapeTab::kSides + 1, 8);
    Enter(ShapeTab::kInset + 2, 60);  // the slider
    Enter(ShapeTab::kCorner + 1, 30);
    Choose(ShapeTab::kConstrain, 0);
    const RecordRef shape = ShapeRecord(layer);
    ASSERT_EQ(shape.Get(ShapeLayout::kSides), 8);
    ASSERT_EQ(shape.Get(ShapeLayout::kInset), 60);
    ASSERT_EQ(shape.Get(ShapeLayout::kOption), 0);

    ASSERT_TRUE(Shape().ResetShape());
    EXPECT_EQ(shape.Get(ShapeLayout::kKind), ShapeLayout::kStar);
    EXPECT_EQ(shape.Get(ShapeLayout::kSides), 5);
    EXPECT_EQ(shape.Get(ShapeLayout::kInset), 39);
    EXPECT_EQ(shape.Get(ShapeLayout::kCorner), 0);
    EXPECT_EQ(shape.Get(ShapeLayout::kOption), 1);
    EXPECT_EQ(shape.Get(ShapeLayout::kHeadWidth), 50);
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kSides + 1), 5);
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kInset + 2), 39);
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kConstrain), 1);
    EXPECT_EQ(State(layer).shapeRecord[ShapeLayout::kSides.offset + 1], 5) << "the preview follows";
    EXPECT_FALSE(Shape().ResetShape()) << "nothing left to reset";
}

TEST_F(ShapeTabs, NumbersAreHeldToTheirRangesAndOutOfRangeRecordsShowHeldWithoutBeingWritten) {
    const int layer = AddShape();
    const struct {
        uint16_t kind;
        int16_t item;
        double entered;
        Field<int16_t> field;
        int16_t stored;
    } cases[] = {
        {ShapeLayout::kPolygon, ShapeTab::kSides + 1, 40, ShapeLayout::kSides, 20},
        {ShapeLayout::kPolygon, ShapeTab::kSides + 1, 1, ShapeLayout::kSides, 3},
        {ShapeLayout::kArrow, ShapeTab::kHeadWidth + 1, 0, ShapeLayout::kHeadWidth, 1},
        {ShapeLayout::kArrow, ShapeTab::kBaseWidth + 2, 250, ShapeLayout::kBaseWidth, 100},
        {ShapeLayout::kArrow, ShapeTab::kCorner + 1, 33.5, ShapeLayout::kCorner, 34},
        {ShapeLayout::kEllipse, ShapeTab::kAspect + 1, -120, ShapeLayout::kAspect, -99},
        // Another kind's setting is not offered: the star's inset stays as it is under an ellipse.
        {ShapeLayout::kEllipse, ShapeTab::kInset + 1, 80, ShapeLayout::kInset, 39},
    };
    for (const auto& c : cases) {
        Choose(ShapeTab::kKindMenu, c.kind);
        Enter(c.item, c.entered);
        EXPECT_EQ(ShapeRecord(layer).Get(c.field), c.stored) << "item " << c.item << " set to " << c.entered;
    }

    // A block from elsewhere: a kind past the menu and sides past their range.
    ShapeRecord(layer).Set(ShapeLayout::kKind, 9);
    ShapeRecord(layer).Set(ShapeLayout::kSides, 50);
    tabs_->UpdateAll();
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kKindMenu), ShapeLayout::kHeart);
    EXPECT_TRUE(Shows(ShapeTab::kBrokenHeart));
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kSides + 1), 20);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kKind), 9);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kSides), 50);
    // A kind outside the menu chosen does nothing, nor does the kind the menu already shows.
    for (const double kind : {0.0, 7.0, -3.0, 6.0}) {
        Choose(ShapeTab::kKindMenu, kind);
        EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kKind), 9) << kind;
    }
    Choose(ShapeTab::kKindMenu, ShapeLayout::kPolygon);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kKind), ShapeLayout::kPolygon);
}

TEST_F(ShapeTabs, OnAFrameFileLayerEveryControlIsDisabledAndNoWriterReachesItsPath) {
    MakeStack(1);
    Select(0);
    BuildTabs();
    tabs_->UpdateAll();
    for (int16_t item = ShapeTab::kKindMenu; item <= ShapeTab::kLastItem; ++item) EXPECT_FALSE(Enabled(item)) << item;
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kKindMenu), ShapeLayout::kEllipse) << "the defaults show";
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kAspect + 1), 0);

    const std::vector<uint8_t> path = Source(0);
    const int undoBefore = preview_->undoSteps;
    for (int16_t n : {ShapeTab::kCorner, ShapeTab::kSides, ShapeTab::kAspect, ShapeTab::kInset, ShapeTab::kHeadWidth,
                      ShapeTab::kBaseWidth})
        for (int16_t item : Items{int16_t(n + 1), int16_t(n + 2)}) {
            Enter(item, 7);
            EXPECT_EQ(Source(0), path) << "item " << item;
        }
    for (int16_t item : {ShapeTab::kConstrain, ShapeTab::kConcave, ShapeTab::kBrokenHeart}) {
        Choose(item, Shape().GetItemValue(item) ? 0 : 1);
        EXPECT_EQ(Source(0), path) << "item " << item;
    }
    Choose(ShapeTab::kKindMenu, ShapeLayout::kStar);
    EXPECT_FALSE(Shape().ResetShape());
    EXPECT_EQ(Source(0), path);
    EXPECT_EQ(preview_->undoSteps - undoBefore, 12) << "the number items' hits, each changing nothing";
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kKindMenu), ShapeLayout::kEllipse) << "the controls show the defaults again";
}

TEST_F(ShapeTabs, SpaceOnAFocusedBoxWritesOnlyWhileTheRecordSaysShape) {
    const int layer = AddShape();
    DrawTabs();
    SetFocus(Shape().ItemWindow(ShapeTab::kConstrain));
    ASSERT_EQ(Shape().GetFocusedItem(), ShapeTab::kConstrain);
    const int undoBefore = preview_->undoSteps;
    EXPECT_EQ(Shape().HandleKey(DialogKeyCode::kSpace, 0), 0);
    EXPECT_EQ(ShapeRecord(layer).Get(ShapeLayout::kOption), 0);
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    // An undo puts a frame file in the layer's place; the tab has not heard yet, and its box still
    // has the focus. The key leaves the path as it is.
    const FileSpec frame = FileSpec::FromPath("C:\\Frames\\Gold Leaf.jpg");
    std::memcpy(Layer(layer).At(LayerLayout::kSource), frame.bytes, LayerLayout::kSourceLength);
    const std::vector<uint8_t> path = Source(layer);
    EXPECT_EQ(Shape().HandleKey(DialogKeyCode::kSpace, 0), 0) << "the box's key still";
    EXPECT_EQ(Source(layer), path);
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    // Once the tab hears of it, the box is disabled and gives the focus up.
    tabs_->UpdateAll();
    EXPECT_FALSE(Enabled(ShapeTab::kConstrain));
    EXPECT_NE(Shape().GetFocusedItem(), ShapeTab::kConstrain);
    Shape().HandleKey(DialogKeyCode::kSpace, 0);
    EXPECT_EQ(Source(layer), path);
}

TEST_F(ShapeTabs, TheRecordDecidesWhatTheLayerIsAndAStaleStateDrawsNothing) {
    const int layer = AddShape();
    DrawTabs();
    ASSERT_GT(BrightInWell(), 1000);

    // The record names a frame file while the state still holds the shape's picture.
    const FileSpec frame = FileSpec::FromPath("C:\\Frames\\Gold Leaf.jpg");
    std::memcpy(Layer(layer).At(LayerLayout::kSource), frame.bytes, LayerLayout::kSourceLength);
    tabs_->UpdateAll();
    EXPECT_FALSE(Enabled(ShapeTab::kKindMenu));
    DrawTabs();
    EXPECT_EQ(BrightInWell(), 0);
    EXPECT_EQ(BrightInRow(layer), 0);

    // Back to a shape the state was not built from (a star): the controls are the shape's, and
    // nothing is drawn until its preview is built again.
    uint8_t star[ShapeLayout::kLength] = {};
    SettingsDefaultShape(RecordRef(star), ShapeLayout::kStar);
    std::memset(Layer(layer).At(LayerLayout::kSource), 0, LayerLayout::kSourceLength);
    std::memcpy(Layer(layer).At(LayerLayout::kSource), star, sizeof star);
    tabs_->UpdateAll();
    EXPECT_TRUE(Enabled(ShapeTab::kKindMenu));
    EXPECT_EQ(Shape().GetItemValue(ShapeTab::kKindMenu), ShapeLayout::kStar);
    DrawTabs();
    EXPECT_EQ(BrightInWell(), 0);
    filter_.LoadLayerImages();
    tabs_->UpdateAll();
    DrawTabs();
    EXPECT_GT(BrightInWell(), 200);
}

}  // namespace
