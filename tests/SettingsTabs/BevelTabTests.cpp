// The Bevel tab over a real parameter block: what each item writes into the current layer's bevel
// record, the contour and material menus (indexes the record holds out of range shown clamped and
// never written), Reset, the controls enabled by On, the surface texture and the layer, the light
// globe dragged through the desktop's input, and the eyedropper's pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "BevelTab.h"
#include "SettingsDefaults.h"
#include "StackTestSupport.h"
#include "TabsFixture.h"

namespace {

class BevelTabs : public TabsTest {
protected:
    // One frame layer, selected, with the tabs built and showing its record.
    void SetUpLayer() {
        MakeStack(1);
        BuildTabs();
        Select(0);
        tabs_->UpdateAll();
    }
    BevelTab& Bevel() { return static_cast<BevelTab&>(Tab(kBevelTab)); }
    RecordRef BevelRecord() { return BevelOf(Layer(0)); }
    bool Enabled(int16_t item) { return IsWindowEnabled(Bevel().ItemWindow(item)) != FALSE; }
    // A click on one of the boxes: the box turns over, then tells the tab.
    void ClickBox(int16_t item, bool checkedAfter) {
        Bevel().SetItemValue(item, checkedAfter ? 1 : 0);
        Bevel().Refresh(item);
    }
    // The user sets the item (an edit's typed number, a spinner's or slider's position) and the
    // tab hears of it.
    void Enter(int16_t item, double value) {
        Bevel().MorvaneDialog::SetItemValue(item, value);
        Bevel().ItemHit(item);
    }
    // The user chooses entry k of a menu, and the tab hears of it.
    void Choose(int16_t item, int16_t entry) {
        ComboControl& menu = item == BevelTab::kContour ? Bevel().ContourMenu() : Bevel().MaterialMenu();
        menu.SetCurrent(entry, true);
        Bevel().Refresh(item);
    }
    BevelTab::Material StoredMaterial() {
        BevelTab::Material m{};
        for (size_t i = 0; i < m.size(); ++i) m[i] = BevelRecord().At(BevelLayout::kMaterial)[i];
        return m;
    }
    // The items the template keeps out of view.
    static bool Parked(int16_t item) { return item == 16 || item == 18 || item == 21 || item == 33 || item == 36; }
};

TEST_F(BevelTabs, OnTurnsTheBevelOnAndOffersEveryControlOffLeavesOnlyOn) {
    SetUpLayer();
    ASSERT_EQ(BevelRecord().Get(BevelLayout::kOn), 0);
    EXPECT_TRUE(Enabled(BevelTab::kOn));
    const int16_t offBevelItems[] = {BevelTab::kContour,    BevelTab::kWidth + 1, BevelTab::kMaterial, BevelTab::kSwatch,
                                     BevelTab::kEyedropper, BevelTab::kGlobe,     BevelTab::kAngle + 1, BevelTab::kReset};
    for (int16_t item : offBevelItems) EXPECT_FALSE(Enabled(item)) << item;

    const int undoBefore = preview_->undoSteps;
    ClickBox(BevelTab::kOn, true);
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kOn), 0xFF) << "on is the effect state -1";
    for (int16_t item = 1; item <= BevelTab::kLastRule; ++item) EXPECT_EQ(Enabled(item), !Parked(item)) << item;
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);

    ClickBox(BevelTab::kOn, false);
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kOn), 0);
    EXPECT_TRUE(Enabled(BevelTab::kOn));
    EXPECT_FALSE(Enabled(BevelTab::kHeight + 1));
    EXPECT_FALSE(Enabled(BevelTab::kGlobe));
}

TEST_F(BevelTabs, EachNumberIsStoredFromItsEditSpinnerOrSliderInItsOwnScale) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    const auto angle = [&] { return double(BevelRecord().Get(BevelLayout::kAngle)); };
    const auto altitude = [&] { return double(BevelRecord().Get(BevelLayout::kAltitude)); };
    const auto width = [&] { return double(BevelRecord().Get(BevelLayout::kWidth)); };
    const auto height = [&] { return double(BevelRecord().Get(BevelLayout::kHeight)); };
    const auto softness = [&] { return double(BevelRecord().Get(BevelLayout::kSoftness)); };
    const struct {
        int16_t item;
        double entered;
        std::function<double()> stored;
        double expected;
    } cases[] = {
        {BevelTab::kWidth + 1, 12, width, 12},
        {BevelTab::kWidth + 3, 100, width, 100},
        {BevelTab::kWidth + 1, 400, width, 100},      // past the range: its end
        {BevelTab::kHeight + 2, -50, height, -50},
        {BevelTab::kHeight + 1, 12.5, height, 13},    // whole percent, half away from zero
        {BevelTab::kSoftness + 2, 7, softness, 0.7},  // the spinner steps softness by a tenth
        {BevelTab::kSoftness + 3, 127, softness, 12.7},
        {BevelTab::kSoftness + 1, 5.25, softness, 5.3},
        {BevelTab::kAngle + 1, 30, angle, 30},
        {BevelTab::kAngle + 2, -120, angle, -120},    // the slider beside the edit
        {BevelTab::kAltitude + 1, 60, altitude, 60},
        {BevelTab::kAltitude + 2, 10, altitude, 10},
    };
    for (const auto& c : cases) {
        const int undoBefore = preview_->undoSteps;
        Enter(c.item, c.entered);
        EXPECT_NEAR(c.stored(), c.expected, 1e-5) << "item " << c.item << " set to " << c.entered;
        EXPECT_EQ(preview_->undoSteps, undoBefore + 1) << "item " << c.item;
    }
    // The other items of a setting follow the one that changed, and the globe the light's.
    EXPECT_NEAR(Bevel().MorvaneDialog::GetItemValue(BevelTab::kSoftness + 2), 53, 1e-9);
    EXPECT_NEAR(Bevel().MorvaneDialog::GetItemValue(BevelTab::kSoftness + 3), 53, 1e-9);
    EXPECT_NEAR(Bevel().MorvaneDialog::GetItemValue(BevelTab::kAngle + 1), -120, 1e-9);
    EXPECT_NEAR(Bevel().MorvaneDialog::GetItemValue(BevelTab::kAltitude + 1), 10, 1e-9);
    EXPECT_EQ(Bevel().LightGlobe().Angle(), -120);
    EXPECT_EQ(Bevel().LightGlobe().Elevation(), 10);
}

TEST_F(BevelTabs, WithoutAWidthHeightAndSoftnessAreStoredButRedoNothing) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    BevelRecord().Set(BevelLayout::kWidth, int16_t{0});
    tabs_->UpdateAll();
    // Shown as the least width the tab offers; the record keeps its 0.
    EXPECT_NEAR(Bevel().MorvaneDialog::GetItemValue(BevelTab::kWidth + 1), 1, 1e-9);
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kWidth), 0);

    Bevel().MorvaneDialog::SetItemValue(BevelTab::kHeight + 1, 50);
    EXPECT_FALSE(Bevel().HandleItem(BevelTab::kHeight + 1));
    EXPECT_NEAR(BevelRecord().Get(BevelLayout::kHeight), 50, 1e-6);
    Bevel().MorvaneDialog::SetItemValue(BevelTab::kSoftness + 1, 3.5);
    EXPECT_FALSE(Bevel().HandleItem(BevelTab::kSoftness + 1));
    EXPECT_NEAR(BevelRecord().Get(BevelLayout::kSoftness), 3.5, 1e-6);
    // A width makes them count again.
    Bevel().MorvaneDialog::SetItemValue(BevelTab::kWidth + 1, 8);
    EXPECT_TRUE(Bevel().HandleItem(BevelTab::kWidth + 1));
    Bevel().MorvaneDialog::SetItemValue(BevelTab::kHeight + 1, 70);
    EXPECT_TRUE(Bevel().HandleItem(BevelTab::kHeight + 1));
}

TEST_F(BevelTabs, TheMenusWriteTheChosenContourAndMaterial) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    int undoBefore = preview_->undoSteps;
    Choose(BevelTab::kMaterial, 1);
    EXPECT_EQ(StoredMaterial(), (BevelTab::Material{1, 90, 45, 100})) << "Chrome";
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
    Choose(BevelTab::kMaterial, 6);
    EXPECT_EQ(StoredMaterial(), (BevelTab::Material{6, 0, 15, 30})) << "Matte";

    // A contour writes its kind and its curve, as the renderer reads them.
    uint8_t expected[BevelLayout::kLength];
    std::memcpy(expected, BevelRecord().Bytes(), BevelLayout::kLength);
    SettingsSetBevelContour(RecordRef(expected), 5);
    undoBefore = preview_->undoSteps;
    Choose(BevelTab::kContour, 5);
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kContourKind), 5) << "Half Pipe";
    EXPECT_EQ(std::memcmp(expected, BevelRecord().Bytes(), BevelLayout::kLength), 0);
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1);
}

TEST_F(BevelTabs, IndexesOutOfRangeAreShownClampedNeverWrittenBackAndAChoiceOutsideTheMenusWritesNothing) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    const struct {
        uint16_t contour;
        uint8_t material;
        int16_t shownContour;
        int16_t shownMaterial;
    } cases[] = {{0, 0, 1, 1}, {11, 7, 10, 6}, {0xFFFF, 0xFF, 10, 6}};
    for (const auto& c : cases) {
        BevelRecord().Set(BevelLayout::kContourKind, c.contour);
        BevelRecord().At(BevelLayout::kMaterial)[0] = c.material;
        tabs_->UpdateAll();
        EXPECT_EQ(Bevel().ContourMenu().Current(), c.shownContour) << c.contour;
        EXPECT_EQ(Bevel().MaterialMenu().Current(), c.shownMaterial) << int(c.material);
        EXPECT_EQ(BevelRecord().Get(BevelLayout::kContourKind), c.contour);
        EXPECT_EQ(BevelRecord().At(BevelLayout::kMaterial)[0], c.material);
    }

    // A menu whose entries were loaded afresh has none chosen: hearing of it writes nothing.
    BevelRecord().Set(BevelLayout::kContourKind, uint16_t{3});
    BevelRecord().At(BevelLayout::kMaterial)[0] = 2;
    uint8_t before[BevelLayout::kLength];
    std::memcpy(before, BevelRecord().Bytes(), BevelLayout::kLength);
    for (int16_t item : {BevelTab::kContour, BevelTab::kMaterial}) {
        ComboControl& menu = item == BevelTab::kContour ? Bevel().ContourMenu() : Bevel().MaterialMenu();
        menu.LoadMenu(item == BevelTab::kContour ? BevelTab::kContourMenuId : BevelTab::kMaterialMenuId);
        ASSERT_EQ(menu.Current(), 0);
        Bevel().Refresh(item);
        EXPECT_EQ(std::memcmp(before, BevelRecord().Bytes(), BevelLayout::kLength), 0) << item;
    }
}

TEST_F(BevelTabs, ResetRestoresTheDefaultsKeepingTheSurfaceTextureAndOn) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    BevelRecord().Set(BevelLayout::kSurfaceTexture, uint16_t{1});
    BevelRecord().Set(BevelLayout::kTextureBlur, 3.0f);
    Choose(BevelTab::kContour, 9);
    Choose(BevelTab::kMaterial, 2);
    Enter(BevelTab::kWidth + 1, 40);
    Enter(BevelTab::kAngle + 1, 120);
    ClickBox(BevelTab::kHighlightBackground, false);
    ClickBox(BevelTab::kBevelOuter, true);
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kOptions), BevelLayout::kBevelOuter);

    ASSERT_TRUE(Bevel().ResetToDefaults());
    const RecordRef bevel = BevelRecord();
    EXPECT_EQ(bevel.Get(BevelLayout::kContourKind), BevelLayout::kRound);
    EXPECT_EQ(bevel.Get(BevelLayout::kWidth), 10);
    EXPECT_NEAR(bevel.Get(BevelLayout::kHeight), 100, 1e-6);
    EXPECT_NEAR(bevel.Get(BevelLayout::kSoftness), 2, 1e-6);
    EXPECT_EQ(StoredMaterial(), (BevelTab::Material{4, 40, 15, 40})) << "Plastic";
    EXPECT_EQ(bevel.Get(BevelLayout::kAltitude), 45);
    EXPECT_EQ(bevel.Get(BevelLayout::kAngle), -45);
    EXPECT_EQ(ColorRecord::Load(bevel.At(BevelLayout::kColour)).components[1], 255) << "white";
    EXPECT_EQ(bevel.Get(BevelLayout::kOptions), BevelLayout::kHighlightBackground);
    EXPECT_EQ(bevel.Get(BevelLayout::kOn), 0xFF);
    EXPECT_EQ(bevel.Get(BevelLayout::kSurfaceTexture), 1);
    EXPECT_NEAR(bevel.Get(BevelLayout::kTextureBlur), 3, 1e-6);
    EXPECT_FALSE(Bevel().ResetToDefaults()) << "a second Reset changes nothing";
}

TEST_F(BevelTabs, BevelOuterIsOfferedOnlyWhereTheBevelCanFillOutwards) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    const struct {
        const char* layer;
        uint32_t sourceKind;
        uint8_t invert;
        uint8_t polarity;
        bool offered;
    } cases[] = {
        {"a plain frame", LayerState::kSingleImage, 0, 0, true},
        {"a three-part frame", LayerState::kThreePart, 0, 0, false},
        {"an inverted frame", LayerState::kSingleImage, 1, 0, false},
        {"a frame whose picture is inverted", LayerState::kSingleImage, 0, LayerState::kInvertedPolarity, false},
        {"an inverted frame whose picture is inverted", LayerState::kSingleImage, 1, LayerState::kInvertedPolarity, true},
    };
    for (const auto& c : cases) {
        LayerState& state = *state_.layerStates.At(0);
        state.sourceKind = c.sourceKind;
        state.imagePolarity = c.polarity;
        Layer(0).Set(LayerLayout::kInvert, c.invert);
        tabs_->UpdateAll();
        EXPECT_EQ(Enabled(BevelTab::kBevelOuter), c.offered) << c.layer;
        EXPECT_TRUE(Enabled(BevelTab::kHighlightBackground)) << c.layer;
    }
}

TEST_F(BevelTabs, ABevelThatIsOffButHasASurfaceTextureOffersItsSurfaceControls) {
    MakeStack(1);
    ASSERT_EQ(filter_.ResizeStackStorage(1, true), 0);  // one path record for the texture
    BuildTabs();
    Select(0);
    BevelRecord().Set(BevelLayout::kSurfaceTexture, uint16_t{1});
    ASSERT_EQ(filter_.Stack().SurfaceTextureIndex(0), 1);
    tabs_->UpdateAll();
    ASSERT_EQ(BevelRecord().Get(BevelLayout::kOn), 0);
    for (int16_t item = 1; item <= BevelTab::kLastRule; ++item) {
        const bool surface = item >= BevelTab::kMaterial && item <= BevelTab::kAltitudeUnit;
        EXPECT_EQ(Enabled(item), !Parked(item) && (surface || item == BevelTab::kOn)) << item;
    }
    // Its eyedropper may own the pick; the texture gone, it lets go.
    Bevel().TakePick(PickKind::kEyedropper);
    tabs_->UpdateAll();
    EXPECT_TRUE(Bevel().OwnsPick());
    BevelRecord().Set(BevelLayout::kSurfaceTexture, uint16_t{0});
    tabs_->UpdateAll();
    EXPECT_FALSE(Bevel().OwnsPick());
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);
}

TEST_F(BevelTabs, TheEyedropperClickedOwnsThePickAndThePickedColourIsTheHighlightsAsAChange) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    tabs_->ShowTab(kBevelTab);
    BringForward(Bevel().Window());
    PumpPending();
    Click(Bevel().Window(), CentreOf(Bevel().GetItemRect(BevelTab::kEyedropper)));
    ASSERT_TRUE(Bevel().OwnsPick());
    EXPECT_EQ(preview_->tool, QuorvelTab::kNoTool);

    ColorRecord picked;
    picked.space = kSpaceRGB;
    picked.components[0] = 10;
    picked.components[1] = 200;
    picked.components[2] = 30;
    // True: the preview's pick refreshes the overlay, the preview and the commands after it.
    EXPECT_TRUE(editor_->Tools().PickTarget()->TakePickedColor(picked));
    const ColorRecord stored = ColorRecord::Load(BevelRecord().At(BevelLayout::kColour));
    EXPECT_EQ(stored.components[0], 10);
    EXPECT_EQ(stored.components[1], 200);
    EXPECT_EQ(stored.components[2], 30);
    EXPECT_EQ(Bevel().Swatch().Color().components[1], 200);

    // The button pressed again gives the pick back; turning the bevel off ends it too.
    Click(Bevel().Window(), CentreOf(Bevel().GetItemRect(BevelTab::kEyedropper)));
    EXPECT_FALSE(Bevel().OwnsPick());
    Bevel().TakePick(PickKind::kEyedropper);
    ClickBox(BevelTab::kOn, false);
    EXPECT_FALSE(Bevel().OwnsPick());
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);
}

TEST_F(BevelTabs, ItemsOutOfViewAreHiddenDisabledAndOutOfTheTabOrderWhenEverythingElseIsOffered) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    for (int16_t item : {16, 18, 21, 33, 36}) {
        const HWND window = Bevel().ItemWindow(item);
        ASSERT_NE(window, nullptr) << item;
        EXPECT_FALSE(IsWindowVisible(window)) << item;
        EXPECT_FALSE(IsWindowEnabled(window)) << item;
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP, 0) << item;
    }
}

TEST_F(BevelTabs, TheLabelsAreTheStringTablesTextsAsTheyAreWritten) {
    SetUpLayer();
    const struct {
        int16_t item;
        const wchar_t* text;
    } labels[] = {{BevelTab::kWidth, L"Width:"},         {BevelTab::kSoftness, L"Softness:"},
                  {BevelTab::kAngleUnit, L"\u00B0"},      {BevelTab::kAltitude, L"Altitude:"},
                  {BevelTab::kShapeHeading, L"Shape Selector:"}};
    for (const auto& label : labels) {
        wchar_t shown[64] = {};
        GetWindowTextW(Bevel().ItemWindow(label.item), shown, 64);
        EXPECT_STREQ(shown, label.text) << label.item;
    }
    // Read back as UTF-8, as it was set.
    char text[16] = {};
    Bevel().GetItemText(BevelTab::kAltitudeUnit, text, sizeof text);
    EXPECT_STREQ(text, "\xC2\xB0");
}

// ---- The light globe dragged through the desktop's input

// The preview dialog, front of the dialogs, whose idle tick a tracking loop runs between its
// steps: the test looks at the tab there, while the drag goes on.
class WatchedPreview : public TestPreview {
public:
    void Idle() override {
        if (watch) watch();
    }
    std::function<void()> watch;
};

class BevelGlobe : public BevelTabs {
protected:
    void SetUp() override {
        TabsTest::SetUp();
        // The editor stands on the preview: both are made again over one that can be watched.
        editor_.reset();
        if (preview_->IsOpen()) preview_->EndDialog(0);
        auto watched = std::make_unique<WatchedPreview>();
        watched_ = watched.get();
        preview_ = std::move(watched);
        ASSERT_TRUE(preview_->CreateModeless());
        editor_ = std::make_unique<PreviewEditor>(*preview_, filter_);
    }
    WatchedPreview* watched_ = nullptr;
};

// What the tab showed at one tick of the drag.
struct LightSeen {
    double angleEdit, angleSlider, altitudeEdit, altitudeSlider;
    int storedAngle, storedAltitude, globeAngle, globeElevation;
    int undoSteps;
};

TEST_F(BevelGlobe, ADragMovesAngleAndAltitudeAtEachStepAndIsOneUndoStep) {
    SetUpLayer();
    ClickBox(BevelTab::kOn, true);
    tabs_->ShowTab(kBevelTab);
    preview_->BringToFront();
    ASSERT_EQ(MorvaneDialog::FrontDialog(), preview_.get());
    BevelTab& tab = Bevel();
    ASSERT_TRUE(Enabled(BevelTab::kGlobe));

    std::vector<LightSeen> seen;
    std::atomic<int> ticks{0};
    watched_->watch = [&] {
        // The ticks of the drag's loop only: the dialog's own timer ticks before and after it.
        if (MorvaneDialog::TrackingDepth() < 1) return;
        ++ticks;
        const RecordRef bevel = BevelRecord();
        seen.push_back(LightSeen{tab.MorvaneDialog::GetItemValue(BevelTab::kAngle + 1),
                                 tab.MorvaneDialog::GetItemValue(BevelTab::kAngle + 2),
                                 tab.MorvaneDialog::GetItemValue(BevelTab::kAltitude + 1),
                                 tab.MorvaneDialog::GetItemValue(BevelTab::kAltitude + 2), bevel.Get(BevelLayout::kAngle),
                                 bevel.Get(BevelLayout::kAltitude), tab.LightGlobe().Angle(), tab.LightGlobe().Elevation(),
                                 preview_->undoSteps});
    };
    const int undoBefore = preview_->undoSteps;
    // From the centre to halfway to the right rim, on to the rim, then up far beyond the rim.
    const Globe::Layout layout = Globe::LayoutOf(tab.GetItemRect(BevelTab::kGlobe));
    const POINT centre{layout.centre.h, layout.centre.v};
    const POINT halfway{centre.x + layout.radius / 2, centre.y};
    const POINT rim{centre.x + layout.radius, centre.y};
    const POINT above{centre.x, centre.y - layout.radius - 12};
    // Each place of the press is held until the drag's loop has looked at it twice, however slow
    // the machine: the loop sees every place the hand goes.
    const auto seenHere = [&ticks] {
        const int from = ticks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ticks.load() < from + 2 && std::chrono::steady_clock::now() < deadline) Sleep(5);
    };
    const auto heldAt = [&](Gesture gesture) {
        gesture.then = seenHere;
        return gesture;
    };
    Play(tab.Window(), {Move(centre), heldAt(Down(centre)), heldAt(Move(halfway)), heldAt(Move(rim)),
                        heldAt(Move(above)), Up(above)});
    watched_->watch = nullptr;

    EXPECT_EQ(BevelRecord().Get(BevelLayout::kAngle), 0) << "straight up";
    EXPECT_EQ(BevelRecord().Get(BevelLayout::kAltitude), 0) << "beyond the rim";
    EXPECT_EQ(preview_->undoSteps, undoBefore + 1) << "the drag is one undo step";

    // At every tick of the drag the edits, the sliders, the record and the globe agree, no undo
    // step was made yet, and the light passed through the places the pointer went.
    ASSERT_FALSE(seen.empty());
    std::set<std::pair<int, int>> directions;
    for (const LightSeen& s : seen) {
        EXPECT_EQ(s.angleEdit, s.storedAngle);
        EXPECT_EQ(s.angleSlider, s.storedAngle);
        EXPECT_EQ(s.altitudeEdit, s.storedAltitude);
        EXPECT_EQ(s.altitudeSlider, s.storedAltitude);
        EXPECT_EQ(s.globeAngle, s.storedAngle);
        EXPECT_EQ(s.globeElevation, s.storedAltitude);
        EXPECT_EQ(s.undoSteps, undoBefore);
        directions.emplace(s.storedAngle, s.storedAltitude);
    }
    EXPECT_TRUE(directions.count({-45, 90})) << "the press at the centre keeps the angle";
    EXPECT_TRUE(directions.count({90, 0})) << "the right rim";
    const bool halfwaySeen = std::any_of(directions.begin(), directions.end(), [](const std::pair<int, int>& d) {
        return d.first == 90 && d.second > 30 && d.second < 60;
    });
    EXPECT_TRUE(halfwaySeen) << "halfway to the right rim";
}

}  // namespace
