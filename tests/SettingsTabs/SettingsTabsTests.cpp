// The nine tabs beside the preview dialog: the default groups and places, the placement written
// into the preference record and read back (the Option tab's kept through a run under a host that
// does not show it), the Window menu's Show and Hide texts, the Tab key, the preview's pick, and an
// undo step for every change made outside a tracking loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <vector>

#include "EffectTab.h"
#include "FloatingPalettes.h"
#include "HostServices.h"
#include "TabPlacement.h"
#include "QuorvelHostCore/UiScript.h"
#include "TabsFixture.h"
#include "WindowShot.h"

namespace {

Point16 ClientOrigin(const MorvaneDialog& tab) {
    POINT origin{0, 0};
    ClientToScreen(tab.Window(), &origin);
    return Point16{static_cast<int16_t>(origin.y), static_cast<int16_t>(origin.x)};
}

RECT WindowRect(const MorvaneDialog& tab) {
    RECT r{};
    GetWindowRect(tab.Window(), &r);
    return r;
}

TEST(TabPlacementEntry, TwelveBigEndianBytesAndRowsToTheNearestRow) {
    const TabPlacement p{.type = 3, .shown = true, .nextTemplate = 16400, .top = 120, .left = -300, .rows = 2};
    uint8_t entry[TabPlacement::kLength];
    std::memset(entry, 0xAA, sizeof entry);
    p.Write(entry);
    const uint8_t expected[TabPlacement::kLength] = {3, 1, 0x40, 0x10, 0, 120, 0xFE, 0xD4, 0, 2, 0, 0};
    EXPECT_EQ(std::memcmp(entry, expected, sizeof entry), 0);
    EXPECT_EQ(TabPlacement::Read(entry), p);

    EXPECT_EQ(PlacementRows(300, 200, 50), 2);
    EXPECT_EQ(PlacementRows(224, 200, 50), 0);
    EXPECT_EQ(PlacementRows(225, 200, 50), 1);
    EXPECT_EQ(PlacementRows(100, 200, 50), 0) << "below the least height";
    EXPECT_EQ(PlacementRows(300, 200, 0), 0) << "no rows";
}

OSErr16 AnswerVersion(uint32_t /*signature*/, uint32_t /*key*/, int32_t /*index*/, intptr_t* simple, Handle* /*complex*/) {
    if (simple) *simple = 0x000D0000;
    return 0;
}

class Tabs : public TabsTest {
protected:
    void TearDown() override {
        SetHost(0);
        TabsTest::TearDown();
    }
    // The host's signature as the call records it: '8BIM' takes new layers and shows the Option
    // tab, 0 (the test host's own) does not.
    void SetHost(uint32_t signature) {
        record_.propertyProcs = &properties_;
        record_.hostSig = signature;
        ASSERT_EQ(RecordHostInfo(&record_), 0);
        record_.propertyProcs = nullptr;
    }
    // The tabs closed as the dialog closes them, and opened again under another host.
    void ReopenUnder(uint32_t signature) {
        tabs_->SavePlacement();
        tabs_.reset();
        PumpPending();
        SetHost(signature);
        BuildTabs();
    }
    PropertyProcs properties_{1, 1, &AnswerVersion, nullptr};

    // The types of a tab's group, from its first page.
    std::vector<TabType> GroupOf(TabType type) {
        std::vector<TabType> group;
        for (const FloatingTab* t = Tab(type).GroupHead(); t && group.size() < 9; t = t->NextInGroup())
            group.push_back(static_cast<const QuorvelTab*>(t)->Type());
        return group;
    }
    std::vector<TabType> Shown() {
        std::vector<TabType> shown;
        for (int t = 0; t < kTabTypeCount; ++t)
            if (tabs_->IsTabShown(static_cast<TabType>(t))) shown.push_back(static_cast<TabType>(t));
        return shown;
    }
};

TEST_F(Tabs, TheDefaultLayoutGroupsTheTabsAndShowsEachGroupsFirstPage) {
    BuildTabs();
    // The test host is no host with layered output: the Option tab stays out of every group.
    EXPECT_EQ(GroupOf(kFrameStackTab), (std::vector<TabType>{kFrameStackTab}));
    EXPECT_EQ(GroupOf(kOptionTab), (std::vector<TabType>{kOptionTab}));
    EXPECT_EQ(GroupOf(kEdgeTab), (std::vector<TabType>{kShapeTab, kEdgeTab, kBevelTab}));
    EXPECT_EQ(GroupOf(kGlowTab), (std::vector<TabType>{kBackgroundTab, kBorderTab, kGlowTab, kShadowTab}));
    EXPECT_EQ(Shown(), (std::vector<TabType>{kFrameStackTab, kShapeTab, kBackgroundTab}));
    EXPECT_TRUE(IsWindowVisible(Tab(kFrameStackTab).Window()));
    EXPECT_FALSE(IsWindowVisible(Tab(kEdgeTab).Window()));
    EXPECT_EQ(Tab(kFrameStackTab).Label(), "Frame Stack");
    EXPECT_EQ(Tab(kShapeTab).Label(), "Razezev Urude");
    EXPECT_EQ(Tab(kOptionTab).Label(), "Options");

    // Frame stack at the work area's left, the shape group at its right, the effects under it.
    const Rect16 work = GetMonitorWorkRect();
    const RECT stack = WindowRect(Tab(kFrameStackTab)), shape = WindowRect(Tab(kShapeTab));
    EXPECT_EQ(stack.left, work.left + 2);
    EXPECT_GT(stack.top, work.top + 2);
    EXPECT_EQ(shape.right, work.right - 2);
    EXPECT_EQ(shape.top, stack.top);
    LONG lowest = 0;
    for (TabType t : {kShapeTab, kEdgeTab, kBevelTab}) lowest = std::max(lowest, WindowRect(Tab(t)).bottom);
    const RECT background = WindowRect(Tab(kBackgroundTab));
    EXPECT_EQ(background.top, lowest + 2);
    EXPECT_EQ(background.right, work.right - 2);
    // Pages of a group stand at one place.
    const Point16 head = ClientOrigin(Tab(kBackgroundTab)), page = ClientOrigin(Tab(kShadowTab));
    EXPECT_EQ(head.v, page.v);
    EXPECT_EQ(head.h, page.h);

    if (!ShotFolder().empty()) {
        std::string error;
        EXPECT_TRUE(qvhost::ShootProcessWindows(ShotFolder() + "/settings-tabs.png", error)) << error;
    }
}

// A template that gave two controls one number would leave the second out of the tab's items:
// never enabled, disabled or labelled with them.
TEST_F(Tabs, EachItemOfEveryTabIsOneWindow) {
    BuildTabs();
    for (int t = 0; t < kTabTypeCount; ++t) {
        const QuorvelTab& tab = Tab(static_cast<TabType>(t));
        std::vector<int> ids;
        for (HWND child = GetWindow(tab.Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            ids.push_back(GetDlgCtrlID(child));
        std::sort(ids.begin(), ids.end());
        const auto twice = std::adjacent_find(ids.begin(), ids.end());
        EXPECT_TRUE(twice == ids.end()) << "tab " << t << ": item " << *twice << " twice";
        EXPECT_EQ(static_cast<int>(ids.size()), tab.ItemCount()) << "tab " << t;
    }
}

TEST_F(Tabs, ThePlacementComesBackAsItWasWrittenWhateverTheOrderOfItsEntries) {
    BuildTabs();
    // The user's own arrangement: the Border tab torn off to a place of its own and shown, the
    // Bevel tab moved into the frame stack's group and shown there.
    Tab(kBorderTab).LeaveGroup();
    Tab(kBorderTab).MoveTo(Point16{300, 420});
    Tab(kBorderTab).Show(kShowInFront);
    Tab(kFrameStackTab).AddToGroup(Tab(kBevelTab));
    Tab(kBevelTab).Show(kShowInFront);
    Tab(kShapeTab).MoveTo(Point16{200, 180});
    PumpPending();
    const auto groups = [&] {
        std::vector<std::vector<TabType>> all;
        for (int t = 0; t < kTabTypeCount; ++t) all.push_back(GroupOf(static_cast<TabType>(t)));
        return all;
    };
    // Every tab but the Option tab, which the test host does not offer and nobody places.
    const auto origins = [&] {
        std::vector<std::pair<int, int>> all;
        for (int t = 0; t < kTabTypeCount; ++t) {
            if (t == kOptionTab) continue;
            const Point16 p = ClientOrigin(Tab(static_cast<TabType>(t)));
            all.emplace_back(p.v, p.h);
        }
        return all;
    };
    const auto groupsBefore = groups();
    const auto originsBefore = origins();
    const auto shownBefore = Shown();
    ASSERT_EQ(shownBefore, (std::vector<TabType>{kShapeTab, kBevelTab, kBackgroundTab, kBorderTab}));
    EXPECT_EQ(GroupOf(kBevelTab), (std::vector<TabType>{kFrameStackTab, kBevelTab}));

    tabs_->SavePlacement();
    const TabPlacements written = ReadTabPlacements(Preferences());
    std::vector<int> types;
    for (const TabPlacement& p : written) types.push_back(p.type);
    std::sort(types.begin(), types.end());
    // The Option tab, which this host never placed and no host placed before, has no entry: it
    // gets no place it never had.
    EXPECT_EQ(types, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, TabPlacement::kNoType}));
    const auto entryOf = [&](TabType t) {
        return *std::find_if(written.begin(), written.end(), [t](const TabPlacement& p) { return p.type == t; });
    };
    EXPECT_EQ(entryOf(kFrameStackTab).nextTemplate, 16400);
    EXPECT_EQ(entryOf(kBevelTab).nextTemplate, 0);
    EXPECT_EQ(entryOf(kShapeTab).nextTemplate, 16550);
    EXPECT_EQ(entryOf(kBorderTab).top, 300);
    EXPECT_EQ(entryOf(kBorderTab).left, 420);
    EXPECT_TRUE(entryOf(kBorderTab).shown);
    EXPECT_FALSE(entryOf(kFrameStackTab).shown) << "the Bevel page took its place";

    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "entries reversed" : "entries as written");
        TabPlacements entries = written;
        if (reversed) std::reverse(entries.begin(), entries.end());
        WriteTabPlacements(Preferences(), entries);
        tabs_.reset();
        PumpPending();
        BuildTabs();
        EXPECT_EQ(groups(), groupsBefore);
        EXPECT_EQ(origins(), originsBefore);
        EXPECT_EQ(Shown(), shownBefore);
    }
}

TEST_F(Tabs, EntriesWithoutAPlaceAreIgnoredAndWithNoneTheDefaultLayoutComes) {
    BuildTabs();
    Tab(kGlowTab).LeaveGroup();
    Tab(kGlowTab).MoveTo(Point16{250, 333});
    tabs_->SavePlacement();
    TabPlacements entries = ReadTabPlacements(Preferences());
    for (TabPlacement& p : entries) {
        if (p.type == kGlowTab) {
            p.shown = true;
        } else if (p.type == kShadowTab) {
            p.top = 0;  // no place: this entry is not used
            p.shown = true;
        } else {
            p.type = 40;  // no tab of that type
        }
    }
    WriteTabPlacements(Preferences(), entries);
    tabs_.reset();
    BuildTabs();
    EXPECT_EQ(ClientOrigin(Tab(kGlowTab)).v, 250);
    EXPECT_EQ(ClientOrigin(Tab(kGlowTab)).h, 333);
    EXPECT_EQ(Shown(), (std::vector<TabType>{kGlowTab}));

    for (TabPlacement& p : entries) p.top = 0;
    WriteTabPlacements(Preferences(), entries);
    tabs_.reset();
    BuildTabs();
    EXPECT_EQ(Shown(), (std::vector<TabType>{kFrameStackTab, kShapeTab, kBackgroundTab}));
    EXPECT_EQ(GroupOf(kShadowTab).size(), 4u);
}

TEST_F(Tabs, TheWindowMenuSaysShowOrHideAsThePagesChange) {
    BuildTabs();
    // From the start every page says what its item does: the group heads shown, the others not.
    const std::pair<int16_t, const char*> atStart[] = {
        {18501, "Hide Frame Stack"}, {18502, "Hide Background"}, {18503, "Show Border"},
        {18504, "Show Glow"},        {18505, "Show Shadow"},     {18506, "Hide Razezev Urude"},
        {18507, "Show Edge"},        {18508, "Show Bevel"},
    };
    for (const auto& [command, text] : atStart) EXPECT_EQ(MenuText(command), text) << command;

    tabs_->ToggleTab(kBorderTab);
    EXPECT_TRUE(tabs_->IsTabShown(kBorderTab));
    EXPECT_FALSE(tabs_->IsTabShown(kBackgroundTab));
    EXPECT_EQ(MenuText(18503), "Hide Border");
    EXPECT_EQ(MenuText(18502), "Show Background") << "the page it replaced";

    tabs_->ToggleTab(kBorderTab);
    EXPECT_FALSE(tabs_->IsTabShown(kBorderTab));
    EXPECT_EQ(MenuText(18503), "Show Border");
    tabs_->ToggleTab(kFrameStackTab);
    EXPECT_EQ(MenuText(18501), "Show Frame Stack");

    // The test host offers no layered output: the Option tab's item keeps its text.
    SetMenuItemText(preview_->Port(), 18509, "Options (none)");
    tabs_->ShowTab(kOptionTab);
    Tab(kOptionTab).Hide();
    EXPECT_EQ(MenuText(18509), "Options (none)");
}

TEST_F(Tabs, TheTabKeyPutsTheShownTabsAwayAndTheyCountAsShownWhenSaved) {
    BuildTabs();
    editor_->Palettes().TogglePalettes();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(MenuText(18501), "Show Frame Stack");
    tabs_->SavePlacement();
    int shownEntries = 0;
    for (const TabPlacement& p : ReadTabPlacements(Preferences())) shownEntries += p.shown;
    EXPECT_EQ(shownEntries, 3);

    // Another page of a put-away group shown by the menu: the group's first page no longer counts.
    tabs_->ShowTab(kBorderTab);
    tabs_->SavePlacement();
    for (const TabPlacement& p : ReadTabPlacements(Preferences())) {
        if (p.type == kBackgroundTab) {
            EXPECT_FALSE(p.shown);
        }
    }

    editor_->Palettes().TogglePalettes();
    EXPECT_EQ(Shown(), (std::vector<TabType>{kFrameStackTab, kShapeTab, kBackgroundTab}));
}

TEST_F(Tabs, APickOwnedByATabEndsWhenItHidesOrAnotherTakesIt) {
    BuildTabs();
    PreviewTools& tools = editor_->Tools();
    tabs_->ShowTab(kShadowTab);
    Tab(kShadowTab).TakePick(PickKind::kShadowOffset);
    EXPECT_EQ(preview_->tool, QuorvelTab::kNoTool);
    EXPECT_EQ(tools.PickTarget(), &Tab(kShadowTab).AsPickTarget());
    EXPECT_EQ(tools.Pick(), PickKind::kShadowOffset);

    Tab(kShadowTab).Hide();
    EXPECT_EQ(tools.PickTarget(), nullptr);
    EXPECT_EQ(tools.Pick(), PickKind::kNone);
    EXPECT_EQ(preview_->tool, QuorvelTab::kMoveTool);

    // The tools serve the one owner: a second tab that takes the pick ends the first's.
    Tab(kGlowTab).TakePick(PickKind::kEyedropper);
    Tab(kBorderTab).TakePick(PickKind::kEyedropper);
    EXPECT_FALSE(Tab(kGlowTab).OwnsPick());
    EXPECT_TRUE(Tab(kBorderTab).OwnsPick());
    // Choosing a tool ends it.
    editor_->ToolChosen();
    EXPECT_EQ(tools.PickTarget(), nullptr);
    EXPECT_FALSE(Tab(kBorderTab).OwnsPick());
}

TEST_F(Tabs, AChangeRefreshesThePreviewAndMakesAnUndoStepOutsideATrackingLoop) {
    BuildTabs();
    const int before = preview_->undoSteps;
    Tab(kBorderTab).NotifyChanged(false);
    EXPECT_EQ(preview_->undoSteps, before + 1) << "a step is offered even when nothing changed";
    Tab(kBorderTab).ItemHit(1);
    EXPECT_EQ(preview_->undoSteps, before + 2);
}

TEST_F(Tabs, WithNoEditableLayerTheSettingsAreDisabledButTheStackIsNot) {
    MakeStack(2);
    BuildTabs();
    Select(0);
    tabs_->UpdateAll();
    // The border is off: its On box is the one control offered.
    EXPECT_TRUE(IsWindowEnabled(Tab(kBorderTab).ItemWindow(EffectTab::kOn)));
    Layer(0).Set(LayerLayout::kEnabled, 0);
    tabs_->UpdateAll();
    EXPECT_FALSE(IsWindowEnabled(Tab(kBorderTab).ItemWindow(EffectTab::kOn)));
    // (The scroll bar, item 2, is the list's: it is off while every row shows.)
    for (int16_t item : {1, 3, 4, 5, 6, 7, 8}) EXPECT_TRUE(IsWindowEnabled(Tab(kFrameStackTab).ItemWindow(item))) << item;
}

// A run under a host that shows no Option tab leaves it where a host that shows it had it: in the
// frame stack's group, at the place the group has now, behind the page the group shows. When the
// Options page was the group's shown page, the frame stack shows in its place meanwhile.
TEST_F(Tabs, ARunWithoutTheOptionTabKeepsItInTheFrameStacksGroupForTheNextHostThatShowsIt) {
    for (const bool optionsShown : {false, true}) {
        SCOPED_TRACE(optionsShown ? "the Options page shown" : "the Frame Stack page shown");
        SetHost('8BIM');
        BuildTabs();
        ASSERT_EQ(GroupOf(kOptionTab), (std::vector<TabType>{kFrameStackTab, kOptionTab}));
        if (optionsShown) tabs_->ShowTab(kOptionTab);

        ReopenUnder(0);
        EXPECT_EQ(GroupOf(kFrameStackTab), (std::vector<TabType>{kFrameStackTab}));
        EXPECT_TRUE(tabs_->IsTabShown(kFrameStackTab)) << "the group shows a page it can";
        Tab(kFrameStackTab).MoveTo(Point16{180, 240});
        PumpPending();

        ReopenUnder('8BIM');
        EXPECT_EQ(GroupOf(kFrameStackTab), (std::vector<TabType>{kFrameStackTab, kOptionTab}));
        EXPECT_EQ(Shown(), (std::vector<TabType>{kFrameStackTab, kShapeTab, kBackgroundTab}));
        const Point16 options = ClientOrigin(Tab(kOptionTab));
        EXPECT_EQ(options.v, 180);
        EXPECT_EQ(options.h, 240);
        tabs_.reset();
        PumpPending();
        SetDefaultPreferences(Preferences());
    }
}

// Under a host that shows the Option tab, a placement that gives it no place of its own puts it in
// the frame stack's group: no entry for it, or an entry that keeps it hidden and alone (as a run
// that could not show it once wrote). A place the user gave it, shown on its own, is kept.
TEST_F(Tabs, TheOptionTabWithoutAPlaceOfItsOwnJoinsTheFrameStacksGroup) {
    SetHost('8BIM');
    BuildTabs();
    tabs_->SavePlacement();
    const TabPlacements laidOut = ReadTabPlacements(Preferences());
    tabs_.reset();
    PumpPending();
    const struct {
        const char* what;
        bool entry;
        bool shown;
        std::vector<TabType> frameStackGroup;
    } cases[] = {
        {"no entry", false, false, {kFrameStackTab, kOptionTab}},
        {"hidden and alone", true, false, {kFrameStackTab, kOptionTab}},
        {"shown on its own", true, true, {kFrameStackTab}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TabPlacements entries = laidOut;
        for (TabPlacement& p : entries) {
            if (p.nextTemplate == 16780) p.nextTemplate = 0;
            if (p.type != kOptionTab) continue;
            if (!c.entry) {
                p = TabPlacement{};
                continue;
            }
            p.nextTemplate = 0;
            p.top = 400;
            p.left = 500;
            p.shown = c.shown;
        }
        WriteTabPlacements(Preferences(), entries);
        BuildTabs();
        EXPECT_EQ(GroupOf(kFrameStackTab), c.frameStackGroup);
        EXPECT_EQ(tabs_->IsTabShown(kOptionTab), c.shown);
        if (c.shown) {
            EXPECT_EQ(ClientOrigin(Tab(kOptionTab)).v, 400);
            EXPECT_EQ(ClientOrigin(Tab(kOptionTab)).h, 500);
        }
        tabs_.reset();
        PumpPending();
    }
}

// What a run that did not place a tab writes for it: the stored entry, fitted to the entries the
// run wrote for the others.
TEST(TabPlacementEntry, ATabTheRunDidNotPlaceKeepsItsStoredPlaceAndGroup) {
    constexpr uint8_t kOptions = 1;
    constexpr uint16_t kOptionsTemplate = 16780, kBevelTemplate = 16400;
    const TabPlacement stack{.type = 0, .shown = true, .nextTemplate = 0, .top = 50, .left = 60};
    const struct {
        const char* what;
        TabPlacements stored;
        TabPlacement expected;
        uint16_t stackNext;  // the frame stack's next page afterwards
    } cases[] = {
        {"followed the frame stack: follows it at its new place, hidden",
         {TabPlacement{.type = 0, .nextTemplate = kOptionsTemplate, .top = 10, .left = 20},
          TabPlacement{.type = kOptions, .shown = true, .nextTemplate = kBevelTemplate, .top = 10, .left = 20, .rows = 3}},
         TabPlacement{.type = kOptions, .shown = false, .nextTemplate = 0, .top = 50, .left = 60, .rows = 3},
         kOptionsTemplate},
        {"alone and shown: its own place, shown",
         {TabPlacement{.type = kOptions, .shown = true, .top = 300, .left = 400}},
         TabPlacement{.type = kOptions, .shown = true, .top = 300, .left = 400},
         0},
        {"led a group: its own place, alone and hidden",
         {TabPlacement{.type = kOptions, .shown = true, .nextTemplate = kBevelTemplate, .top = 300, .left = 400}},
         TabPlacement{.type = kOptions, .shown = false, .top = 300, .left = 400},
         0},
        {"no place: nothing", {TabPlacement{.type = kOptions, .shown = true, .top = 0, .left = 400}}, TabPlacement{}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TabPlacements written{};
        written[0] = stack;
        KeepUnplacedTab(c.stored, written, kOptions, kOptionsTemplate);
        EXPECT_EQ(written[1], c.expected);
        EXPECT_EQ(written[0].nextTemplate, c.stackNext);
        EXPECT_EQ(written[0].top, stack.top);
    }
    // No room left among the entries written: nothing is kept, nothing is overwritten.
    TabPlacements full{};
    for (int i = 0; i < TabPlacement::kCount; ++i) full[i] = TabPlacement{.type = static_cast<uint8_t>(i == 1 ? 0 : i), .top = 5};
    const TabPlacements before = full;
    KeepUnplacedTab(cases[1].stored, full, kOptions, kOptionsTemplate);
    EXPECT_EQ(full, before);
}

}  // namespace
