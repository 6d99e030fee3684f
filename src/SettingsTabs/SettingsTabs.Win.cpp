#include "SettingsTabs.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <new>

#include "BackgroundTab.h"
#include "BevelTab.h"
#include "EdgeTab.h"
#include "EffectTab.h"
#include "Errors.h"
#include "FrameStackTab.h"
#include "HostServices.h"
#include "OptionTab.h"
#include "PSDialog.h"
#include "PreferenceSettings.h"
#include "ShadowTab.h"
#include "ShapeTab.h"
#include "TabPlacement.h"

namespace {

// The default groups start at these types; every other tab joins the tab before it.
constexpr std::array<TabType, 3> kDefaultGroupHeads{kFrameStackTab, kShapeTab, kBackgroundTab};
// The default places keep this far inside the work area, and the first row of tabs this much
// lower, under the preview dialog's menu bar.
constexpr int kScreenMargin = 2;
constexpr int kMenuBarRoom = 23;

RECT WindowRect(const MorvaneDialog& tab) {
    RECT r{};
    GetWindowRect(tab.Window(), &r);
    return r;
}

Point16 ClientOrigin(const MorvaneDialog& tab) {
    POINT origin{0, 0};
    ClientToScreen(tab.Window(), &origin);
    return Point16{ClampToInt16(origin.y), ClampToInt16(origin.x)};
}

// Moves the tab's window by (dx, dy).
void MoveTabBy(MorvaneDialog& tab, int dx, int dy) {
    const Point16 origin = ClientOrigin(tab);
    tab.MoveTo(Point16{ClampToInt16(origin.v + dy), ClampToInt16(origin.h + dx)});
}

std::unique_ptr<QuorvelTab> MakeTab(PreviewEditor& editor, TabType type) {
    switch (type) {
        case kFrameStackTab: return std::make_unique<FrameStackTab>(editor);
        case kBackgroundTab: return std::make_unique<BackgroundTab>(editor);
        case kShapeTab: return std::make_unique<ShapeTab>(editor);
        // The Glow tab is the Border tab's page over the glow's record.
        case kBorderTab:
        case kGlowTab: return std::make_unique<EffectTab>(editor, type);
        case kOptionTab: return std::make_unique<OptionTab>(editor);
        case kEdgeTab: return std::make_unique<EdgeTab>(editor);
        case kBevelTab: return std::make_unique<BevelTab>(editor);
        case kShadowTab: return std::make_unique<ShadowTab>(editor);
        case kTabTypeCount: break;
    }
    return nullptr;
}

class TabCompanions final : public DialogCompanions {
public:
    TabCompanions(PreviewEditor& editor, const Rect16& keepClear) {
        try {
            for (int type = 0; type < kTabTypeCount; ++type) {
                const auto t = static_cast<TabType>(type);
                tabs_[type] = MakeTab(editor, t);
            }
        } catch (const std::bad_alloc&) {
            THROW_IF_ERROR(Err::MemoryFull);
        }
        // Every item of the Window menu says what it does from the start: Show, until its tab
        // shows below.
        for (auto& tab : tabs_) tab->UpdateWindowMenuText(false);
        for (auto& tab : tabs_) tab->CreateModeless();
        if (!RestorePlacement()) LayOutDefault(keepClear);
    }

    ~TabCompanions() override {
        // Hidden first, so that no page of a group is shown in place of another as the group
        // comes apart.
        for (auto& tab : tabs_)
            if (tab) tab->FloatingTab::Hide();
        for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) it->reset();
    }

    void UpdateAll() override {
        for (auto& tab : tabs_) tab->UpdateControls();
    }
    void ToggleTab(TabType type) override {
        if (QuorvelTab* tab = At(type)) tab->ToggleShown();
    }
    void ShowTab(TabType type) override {
        if (QuorvelTab* tab = At(type)) tab->Show(kShowInFront);
    }
    bool IsTabShown(TabType type) const override {
        const QuorvelTab* tab = At(type);
        return tab && tab->ActiveTab() == tab && tab->IsVisible();
    }
    bool HasFocusedItem() const override {
        const HWND focus = GetFocus();
        const HWND parent = focus ? GetParent(focus) : nullptr;
        if (!parent) return false;
        return std::any_of(tabs_.begin(), tabs_.end(),
                           [parent](const auto& tab) { return tab->Window() == parent && tab->GetFocusedItem() > 0; });
    }
    void SavePlacement() override {
        TabPlacements placements{};
        size_t count = 0;
        // In the order of the dialog list, as the tabs stand on the screen.
        for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d && count < placements.size(); d = d->NextDialog()) {
            const auto found =
                std::find_if(tabs_.begin(), tabs_.end(), [d](const auto& tab) { return tab.get() == d; });
            if (found != tabs_.end() && (*found)->Window() && Offered((*found)->Type()))
                placements[count++] = PlacementOf(**found);
        }
        // A tab this host does not offer was never placed: it keeps the place and group a host
        // that offers it left it in.
        for (int type = 0; type < kTabTypeCount; ++type) {
            const auto t = static_cast<TabType>(type);
            if (!Offered(t))
                KeepUnplacedTab(ReadTabPlacements(Preferences()), placements, static_cast<uint8_t>(type),
                                static_cast<uint16_t>(tabs_[type]->TemplateId()));
        }
        WriteTabPlacements(Preferences(), placements);
    }

private:
    QuorvelTab* At(TabType type) const {
        return type >= 0 && type < kTabTypeCount ? tabs_[static_cast<size_t>(type)].get() : nullptr;
    }
    // Other hosts offer no layered output: the Option tab is neither placed nor shown for them.
    static bool Offered(TabType type) { return type != kOptionTab || IsPhotoshopHost(); }
    TabPlacement PlacementOf(const QuorvelTab& tab) const;
    bool RestorePlacement();
    void LayOutDefault(const Rect16& keepClear);
    // How far left the group of `head` must move so that none of its pages covers `keepClear`
    // (0 when none does).
    int ShiftOff(const QuorvelTab& head, const Rect16& keepClear) const;

    std::array<std::unique_ptr<QuorvelTab>, kTabTypeCount> tabs_;
};

TabPlacement TabCompanions::PlacementOf(const QuorvelTab& tab) const {
    TabPlacement p;
    p.type = TabTypeOfTemplate(tab.TemplateId());
    const bool shown = tab.ActiveTab() == &tab && tab.IsVisible();
    // A tab the Tab key put away counts as shown, unless the user showed another page of its
    // group since.
    p.shown = shown || (tab.HiddenByPaletteToggle() && tab.GroupHead()->ActiveTab() == nullptr);
    p.nextTemplate = tab.NextInGroup() ? static_cast<uint16_t>(tab.NextInGroup()->TemplateId()) : 0;
    const Point16 origin = ClientOrigin(tab);
    p.top = origin.v;
    p.left = origin.h;
    RECT client{};
    GetClientRect(tab.Window(), &client);
    p.rows = PlacementRows(client.bottom - client.top, tab.MinimumHeight(), tab.RowHeight());
    return p;
}

bool TabCompanions::RestorePlacement() {
    const TabPlacements entries = ReadTabPlacements(Preferences());
    // The entry each tab takes; of two entries for one tab the earlier one counts.
    std::array<const TabPlacement*, kTabTypeCount> entryOf{};
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->type >= kTabTypeCount || it->top == 0 || !Offered(static_cast<TabType>(it->type))) continue;
        entryOf[it->type] = &*it;
    }
    // The Option tab stands in the frame stack's group unless the user gave it a place of its own:
    // an entry that keeps it hidden and alone is the mark of a run that could not show it.
    QuorvelTab& options = *tabs_[kOptionTab];
    const auto optionsTemplate = static_cast<uint16_t>(options.TemplateId());
    if (entryOf[kOptionTab] && IsStrayPlacement(entries, *entryOf[kOptionTab], optionsTemplate))
        entryOf[kOptionTab] = nullptr;
    if (std::none_of(entryOf.begin(), entryOf.end(), [](const TabPlacement* e) { return e != nullptr; })) return false;

    // The next page each placed tab names, when that is another tab that may be shown.
    std::array<QuorvelTab*, kTabTypeCount> next{};
    std::array<bool, kTabTypeCount> named{};
    for (int type = 0; type < kTabTypeCount; ++type) {
        const TabPlacement* entry = entryOf[type];
        if (!entry) continue;
        tabs_[type]->MoveTo(Point16{entry->top, entry->left});
        const uint8_t nextType = TabTypeOfTemplate(static_cast<int16_t>(entry->nextTemplate));
        if (entry->nextTemplate == 0 || nextType >= kTabTypeCount || nextType == type ||
            !Offered(static_cast<TabType>(nextType)))
            continue;
        next[type] = tabs_[nextType].get();
        named[nextType] = true;
    }
    // Each group is rebuilt from its first page along the chain of next pages, so that the order
    // of the entries does not matter; a chain that runs in a circle has no first page and leaves
    // its tabs alone.
    for (int type = 0; type < kTabTypeCount; ++type) {
        if (!entryOf[type] || named[type] || !next[type]) continue;
        QuorvelTab& head = *tabs_[type];
        int steps = 0;
        for (int page = type; next[page] && steps < kTabTypeCount; ++steps) {
            QuorvelTab& joining = *next[page];
            if (joining.GroupHead() == head.GroupHead()) break;
            head.AddToGroup(joining);
            page = joining.Type();
        }
    }
    if (Offered(kOptionTab) && !entryOf[kOptionTab] && !options.HasCompany()) tabs_[kFrameStackTab]->AddToGroup(options);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->type < kTabTypeCount && entryOf[it->type] == &*it && it->shown) tabs_[it->type]->Show(kShowInFront);
    // A page this host does not offer was its group's shown page: the page it followed shows in its
    // place, else the page after it, so that the group does not stay out of sight.
    for (const TabPlacement& entry : entries) {
        if (entry.type >= kTabTypeCount || entry.top == 0 || !entry.shown || Offered(static_cast<TabType>(entry.type)))
            continue;
        const auto own = static_cast<uint16_t>(tabs_[entry.type]->TemplateId());
        const auto before = std::find_if(entries.begin(), entries.end(), [&](const TabPlacement& p) {
            return p.type < kTabTypeCount && entryOf[p.type] == &p && p.nextTemplate == own;
        });
        const uint8_t standIn =
            before != entries.end() ? before->type : TabTypeOfTemplate(static_cast<int16_t>(entry.nextTemplate));
        if (standIn < kTabTypeCount && entryOf[standIn]) tabs_[standIn]->Show(kShowInFront);
    }
    return true;
}

int TabCompanions::ShiftOff(const QuorvelTab& head, const Rect16& keepClear) const {
    if (IsEmptyRect(keepClear)) return 0;
    // The pages of a group share their place but not their size: the widest and tallest counts.
    RECT group = WindowRect(head);
    for (const FloatingTab* page = head.NextInGroup(); page; page = page->NextInGroup()) {
        RECT r{};
        GetWindowRect(page->Window(), &r);
        UnionRect(&group, &group, &r);
    }
    const RECT clear{keepClear.left, keepClear.top, keepClear.right, keepClear.bottom};
    RECT overlap{};
    if (!IntersectRect(&overlap, &group, &clear)) return 0;
    return std::min<int>(0, (clear.left - kScreenMargin) - group.right);
}

void TabCompanions::LayOutDefault(const Rect16& keepClear) {
    for (int type = 1; type < kTabTypeCount; ++type) {
        const auto t = static_cast<TabType>(type);
        if (std::find(kDefaultGroupHeads.begin(), kDefaultGroupHeads.end(), t) != kDefaultGroupHeads.end()) continue;
        if (!Offered(t)) continue;
        int before = type - 1;
        while (before > 0 && !Offered(static_cast<TabType>(before))) --before;
        tabs_[before]->AddToGroup(*tabs_[type]);
    }

    const Rect16 work = GetMonitorWorkRect();
    // The frame stack at the work area's top left, below the preview dialog's menu bar.
    QuorvelTab& stack = *tabs_[kFrameStackTab];
    const RECT stackWindow = WindowRect(stack);
    const int captionRoom = ClientOrigin(stack).v - stackWindow.top;
    const int firstRowTop = work.top + kScreenMargin + captionRoom + kMenuBarRoom;
    MoveTabBy(stack, work.left + kScreenMargin - stackWindow.left, firstRowTop - stackWindow.top);

    // The shape group at the top right, level with it.
    QuorvelTab& shape = *tabs_[kShapeTab];
    const RECT shapeWindow = WindowRect(shape);
    MoveTabBy(shape, (work.right - kScreenMargin) - shapeWindow.right, firstRowTop - shapeWindow.top);

    // The effect group under the shape group's tallest page.
    LONG lowest = WindowRect(shape).bottom;
    for (TabType t : {kEdgeTab, kBevelTab}) lowest = std::max(lowest, WindowRect(*tabs_[t]).bottom);
    QuorvelTab& background = *tabs_[kBackgroundTab];
    const RECT backgroundWindow = WindowRect(background);
    MoveTabBy(background, (work.right - kScreenMargin) - backgroundWindow.right,
              (lowest + kScreenMargin) - backgroundWindow.top);

    // The right-hand groups stand at the screen's edge, unless the dialog's buttons are there (a
    // dialog as wide as the screen): then, one above the other still, beside them.
    const int shift = std::min(ShiftOff(shape, keepClear), ShiftOff(background, keepClear));
    if (shift < 0) {
        MoveTabBy(shape, shift, 0);
        MoveTabBy(background, shift, 0);
    }

    for (TabType head : kDefaultGroupHeads) tabs_[head]->Show(kShowInFront);
}

}  // namespace

std::unique_ptr<DialogCompanions> CreateSettingsTabs(PreviewEditor& editor, const Rect16& keepClear) {
    try {
        return std::make_unique<TabCompanions>(editor, keepClear);
    } catch (const std::bad_alloc&) {
        THROW_IF_ERROR(Err::MemoryFull);
    }
    return nullptr;
}
