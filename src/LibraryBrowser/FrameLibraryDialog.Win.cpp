#include "FrameLibraryDialog.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "AlertIds.h"
#include "Alerts.h"
#include "AlertTexts.h"
#include "BusyScope.h"
#include "WindowsSetAside.h"
#include "Categories.h"
#include "CheckControls.h"
#include "ComboControl.h"
#include "DialogComponent.h"
#include "DrawingGuards.h"
#include "DropTarget.h"
#include "Errors.h"
#include "FrameGridCell.h"
#include "FrameGridFilter.h"
#include "FramesDatabaseHelper.h"
#include "GridCells.h"
#include "HostCall.h"
#include "ImageControl.h"
#include "ImageFile.h"
#include "LibraryWindow.h"
#include "PanelControls.h"
#include "PreferenceSettings.h"
#include "PresetsDatabaseBuilder.h"
#include "PresetsDatabaseHelper.h"
#include "PreviewEditor.h"
#include "ProgressDialog.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "TreeControl.h"
#include "Utf.h"
#include "WindowServices.h"

using namespace LibraryItems;

namespace {

// ---- strings
constexpr int kLibraryTab = 18902;
constexpr int kPresetsTab = 18903;
constexpr int kAllItemsText = 18904;
constexpr int kSearchResultsText = 18905;
constexpr int kLabelTexts[][2] = {{kBackgroundLabel, 18906}, {kShowFrameOnlyLabel, 18909}, {kThumbnailSizeLabel, 18912},
                                  {kFilterLabel, 18913},     {kSortLabel, 18914}};
constexpr int kOnText = 18910;
constexpr int kOffText = 18911;
constexpr int kUserCategoryText = 18918;
constexpr int kFramesTitle = 18919;
constexpr int kPresetsTitle = 18920;
constexpr int kRemoveFramesQuestion = 17223;
// What an import that left files out tells: the count, then one line for each reason.
constexpr int kImportedCountText = 16670;  // "%d" imported of "%d"
constexpr int kMoreFilesText = 16677;      // "%s" the first file, "%d" how many more
// What an import that found no frame file at all tells.
constexpr int kNoFramesFoundText = 16678;  // "%s" the first item picked or dropped
struct ImportFailureText {
    ImportFailure failure;
    int text;         // "%s": the files
    bool withDetail;  // whether what the system or the library said is worth the user's reading
};
constexpr ImportFailureText kImportFailureTexts[] = {
    {ImportFailure::kDiskFull, 16671, false},     {ImportFailure::kReadOnly, 16672, false},
    {ImportFailure::kFrameMemory, 16673, false},  {ImportFailure::kUnreadable, 16674, true},
    {ImportFailure::kCopyFailed, 16675, true},    {ImportFailure::kRecordsRefused, 16676, true},
};
constexpr int kRemovePresetsQuestion = 17224;

// ---- menus and alerts
constexpr int16_t kBackgroundMenu = 16902;
constexpr int16_t kSortMenu = 16903;
constexpr int16_t kBackgroundWhite = 1;
constexpr int16_t kBackgroundBlack = 2;
constexpr int16_t kNoneIfRealisticEntry = 4;
constexpr int16_t kQuestionAlert = 16012;
constexpr int16_t kDropNoteAlert = 16014;
constexpr int16_t kAlertOk = 1;
// Posted to the window by a drop: the dropped files wait for it to be imported.
constexpr UINT kImportDroppedFiles = WM_APP + 40;
// The Edit menu's selection commands beside Select All.
constexpr int16_t kInverseSelection = 18209;
constexpr int16_t kDeselect = 18210;
// The Edit menu's preferences, which the browser opens over itself.
constexpr int16_t kPreferences = 16003;

// ---- pictures (resource ids)
struct Pictures {
    int16_t normal, pressed, disabled;
};
constexpr Pictures kButtonPictures[] = {
    {16914, 16915, 0},      // Replace Frame
    {16917, 16918, 0},      // Add Frame
    {16961, 16962, 16963},  // Apply Frame
    {16981, 16982, 16983},  // Apply Preset
    {16978, 16979, 16980},  // Load Preset
    {17005, 17006, 0},      // Frame Cancel
    {17005, 17006, 0},      // Preset Cancel
};
constexpr int16_t kSearchCapPicture = 16919;
constexpr Pictures kResetPictures{17001, 17002, 0};
// The export panel's import and remove signs.
constexpr int16_t kPlusPicture = 16968;
constexpr int16_t kMinusPicture = 16971;
constexpr int16_t kLogoPicture = 17013;
constexpr int16_t kSeparatorPicture = 17009;
constexpr int16_t kComboArrow = 16930;
constexpr int16_t kComboArrowPressed = 16929;

// ---- colours
constexpr COLORREF kWindowFace = RGB(0x3F, 0x3F, 0x3F);
constexpr COLORREF kOptionFace = RGB(0x57, 0x57, 0x57);
constexpr COLORREF kPanelFace = RGB(0x2F, 0x2F, 0x2F);
constexpr COLORREF kRule = RGB(0x8E, 0x8E, 0x8E);
constexpr COLORREF kGridFace = RGB(0x00, 0x00, 0x00);

// How the items follow the window's size.

uint8_t ResizeRule(int16_t item) {
    switch (item) {
        case kFrameTree: case kFrameTreeScroll: case kPresetTree: case kPresetTreeScroll: return kItemStretchesHeight;
        case kGrid: return kItemStretchesHeight | kItemStretchesWidth;
        case kGridScroll: return kItemStretchesHeight | kItemFollowsRight;
        case kOptionPanel: case kPanelBase: return kItemFollowsBottom | kItemStretchesWidth;
        case kSizeGrip: return kItemFollowsBottom | kItemFollowsRight;
        default:
            if (item >= kFirstButton && item <= kLastButton) return kItemFollowsBottom | kItemFollowsRight;
            if (item == kExportPanel || item == kLogo || (item >= kBackgroundLabel && item <= kSort)) return kItemFollowsBottom;
            return 0;
    }
}

std::string LoadText(int id) {
    char text[512];
    return LoadResourceString(id, text, sizeof text) ? std::string(text) : std::string();
}

// A text with its "%s" and "%d" places filled, in order, by values.
std::string Filled(std::string format, std::initializer_list<std::string> values) {
    size_t at = 0;
    for (const std::string& value : values) {
        at = std::min(format.find("%s", at), format.find("%d", at));
        if (at == std::string::npos) break;
        format.replace(at, 2, value);
        at += value.size();
    }
    return format;
}

size_t ModeIndex(LibraryMode mode) { return mode == LibraryMode::Presets ? 1 : 0; }

// Every leaf name under a node, leaves whose node carries data skipped.
void CollectLeaves(const TreeNode& node, std::vector<std::string>& names) {
    if (node.children.empty()) {
        if (!node.data) names.push_back(node.name);
        return;
    }
    for (const auto& child : node.children) CollectLeaves(*child, names);
}

// Where the press that is being handled went down, in the window's client coordinates: the
// position of the message the thread took last (an item's press reaches the dialog while its
// button-down message is handled). A thread behind its input would find the pointer already
// further on, and a click on one cell would land on the next.
Point16 PressInClient(HWND window) {
    const DWORD at = GetMessagePos();
    POINT press{static_cast<int16_t>(LOWORD(at)), static_cast<int16_t>(HIWORD(at))};
    if (window) ScreenToClient(window, &press);
    return {static_cast<int16_t>(std::clamp<LONG>(press.y, -32768, 32767)),
            static_cast<int16_t>(std::clamp<LONG>(press.x, -32768, 32767))};
}

}  // namespace

// The browser's picture buttons hand the editor the action of their own number.
static_assert(static_cast<int16_t>(LibraryAction::kReplaceFrame) == kReplaceFrame &&
              static_cast<int16_t>(LibraryAction::kPresetCancel) == kPresetCancel);

// ---- construction

FrameLibraryDialog::FrameLibraryDialog(const Context& context)
    : PSDialog(kTemplate, DialogKind::Floating),
      call_(context.call),
      editor_(context.editor),
      presetsBuilder_(context.presetsBuilder),
      memory_(context.memory),
      model_(context.frames, context.presets) {
    SetOwner(&editor_.Dialog());
    // Long operations show their progress over the browser.
    model_.SetProgressFactory([this](const char* stage) -> std::unique_ptr<DatabaseProgress> {
        if (!Window()) return nullptr;
        auto progress = std::make_unique<ProgressDialog>(this);
        progress->SetStageText(stage);
        return progress;
    });
}

FrameLibraryDialog::~FrameLibraryDialog() {
    if (Window()) {
        SaveView();
        SaveWindowState();
    }
    if (dropTarget_) dropTarget_->Revoke();
    cells_.clear();
}

// ---- initialisation

void FrameLibraryDialog::InitDialog() {
    layeredOutput_ = editor_.Filter().GetLayeredOutputMode();
    PSDialog::InitDialog();

    Port().backColor = kWindowFace;
    Port().foreColor = kWindowFace;
    RECT client{};
    GetClientRect(Window(), &client);
    SetMinimumContentSize(static_cast<int16_t>(client.right), static_cast<int16_t>(client.bottom));
    SetMaximumContentSize(32767, 32767);
    for (int16_t item = 1; item <= ItemCount(); ++item)
        if (DialogItemRecord* record = ItemRecord(item)) record->flags = ResizeRule(item);
    SetSizeBox(GetItemRect(kSizeGrip));

    BuildControls();
    SubclassGrid();
    SetDefaultItem(kAddFrame);
    SetCancelItem(kFrameCancel);

    LoadWindowState();
    EnableReplace();

    if (frameTree_ && model_.Frames()) model_.Frames()->SetAlertOwner(Window());
    if (model_.Presets()) model_.Presets()->SetAlertOwner(Window());

    // Layered output composes the frames alone, over black.
    const bool black = windowState_.background == FrameBackground::Black || layeredOutput_ != 0;
    background_->SetCurrent(black ? kBackgroundBlack : kBackgroundWhite, false);
    if (windowState_.noneIfRealistic) background_->SetCurrent(kNoneIfRealisticEntry, false);

    thumbnailSize_->SetValue(static_cast<int16_t>(windowState_.thumbnailSize));
    thumbnailSize_->UpdateLayout();
    frameOnlyOn_->SetChecked(windowState_.showFrameOnly);
    frameOnlyOff_->SetChecked(!windowState_.showFrameOnly);

    // The sampler renders beside the preview dialog's own instances, under that dialog.
    sampler_ = std::make_unique<FrameGridFilter>(call_);
    if (PreviewOwner* preview = editor_.Filter().Dialog()) sampler_->LinkUnder(*preview);
    // A filled sample is a new generation: each cell composes again over it when next drawn.
    sampler_->SetSampledCallback([this] { RedrawGrid(); });
    cache_ = std::make_unique<GridRenderCache>();
    icons_.Load();
    QVDatabase* frames = model_.Database(LibraryMode::Frames);
    QVDatabase* presets = model_.Database(LibraryMode::Presets);
    const GridCellContext cellContext{*cache_, *sampler_, icons_, model_.Shown(LibraryMode::Frames),
                                      model_.Shown(LibraryMode::Presets), frames ? *frames : noLibrary_,
                                      presets ? *presets : noLibrary_, call_};
    const GridColour colour = BackgroundColour(black ? FrameBackground::Black : FrameBackground::White, DocumentMode());
    // New layers take the background the frames are shown over.
    SetDefaultBackgroundBlack(black);
    for (int32_t i = 0; i < LibraryGridLimits::kMaxCells; ++i)
        cells_.push_back(std::make_unique<FrameGridCell>(cellContext, colour, layeredOutput_, windowState_.showFrameOnly));
    EnableModeItems();

    LayOutGrid();
    if (windowState_.bounds.right > windowState_.bounds.left && windowState_.bounds.bottom > windowState_.bounds.top)
        RestoreBounds(windowState_.bounds);

    sort_->SetCurrent(static_cast<int16_t>(windowState_.sortOrder), false);
    model_.SetSort(windowState_.sortOrder);
    BuildTree(LibraryMode::Frames);
    BuildTree(LibraryMode::Presets);
    RestoreView();
    SetFocusItem(kGrid);

    dropTarget_ = std::make_unique<DropTargetHelper>(
        *this, [this](DropTargetHelper& helper, DropEvent event, Point16, uint16_t) { return DropFiles(helper, event); });
    dropTarget_->Register();
}

void FrameLibraryDialog::BuildControls() {
    tabs_ = std::make_unique<TabControl>(*this, kTabs, &ComponentChanged);
    tabs_->Init();
    tabs_->AddTab(LoadText(kLibraryTab).c_str(), true);
    tabs_->AddTab(LoadText(kPresetsTab).c_str(), false);

    searchCap_ = std::make_unique<ImageControl>(*this, kSearchCap);
    searchCap_->Init(0, kSearchCapPicture, 0, 0);
    searchCap_->SetHelperFlags(ItemHelper::kImageAtTopLeft);
    resetSearch_ = std::make_unique<ImageControl>(*this, kResetSearch);
    resetSearch_->Init(0, kResetPictures.normal, kResetPictures.pressed, 0);

    frameTree_ = std::make_unique<QVTreeCtrl>(*this, kFrameTree, kFrameTreeScroll, &ComponentChanged);
    frameTree_->Init();
    presetTree_ = std::make_unique<QVTreeCtrl>(*this, kPresetTree, kPresetTreeScroll, &ComponentChanged);
    presetTree_->Init();

    exportPanel_ = std::make_unique<ARPanel>(*this, &ComponentChanged, kExportPanel);
    exportPanel_->Init();
    exportPanel_->SetFlags(AddPanelLayout::kFirstIcon | AddPanelLayout::kSecondIcon | AddPanelLayout::kAddInstant |
                           AddPanelLayout::kAddRandom | AddPanelLayout::kItemCount);

    for (const auto& [item, text] : kLabelTexts) {
        auto label = std::make_unique<StaticTextControl>(*this, static_cast<int16_t>(item));
        label->Init();
        // A text item is painted in its fore colour before its text is written over it.
        label->SetColors(kOptionFace, kOptionFace);
        label->SetText(LoadText(text).c_str());
        labels_.push_back(std::move(label));
    }

    background_ = std::make_unique<ComboControl>(*this, kBackground, &ComponentChanged);
    background_->Init();
    background_->SetArrowImages(0, kComboArrow, kComboArrowPressed);
    background_->LoadMenu(kBackgroundMenu);
    background_->MakeEntry4Toggle();

    frameOnlyOn_ = std::make_unique<RBControl>(*this, kShowFrameOnlyOn, &ComponentChanged);
    frameOnlyOn_->SetLabel(LoadText(kOnText).c_str());
    frameOnlyOff_ = std::make_unique<RBControl>(*this, kShowFrameOnlyOff, &ComponentChanged);
    frameOnlyOff_->SetLabel(LoadText(kOffText).c_str());

    thumbnailSize_ = std::make_unique<SlideControl>(*this, kThumbnailSize, &ComponentChanged);
    thumbnailSize_->Init(false);
    thumbnailSize_->SetRange(LibraryGridLimits::kSmallestThumbnails, LibraryGridLimits::kLargestThumbnails);
    plus_ = std::make_unique<ImageControl>(*this, kPlus);
    plus_->Init(0, kPlusPicture, 0, 0);
    minus_ = std::make_unique<ImageControl>(*this, kMinus);
    minus_->Init(0, kMinusPicture, 0, 0);

    filter_ = std::make_unique<FavPanel>(*this, kFilter, &ComponentChanged);
    filter_->Init();

    sort_ = std::make_unique<ComboControl>(*this, kSort, &ComponentChanged);
    sort_->Init();
    sort_->SetArrowImages(0, kComboArrow, kComboArrowPressed);
    sort_->LoadMenu(kSortMenu);

    for (int16_t item = kFirstButton; item <= kLastButton; ++item) {
        auto& button = buttons_[static_cast<size_t>(item - kFirstButton)];
        const Pictures& pictures = kButtonPictures[item - kFirstButton];
        button = std::make_unique<ImageControl>(*this, item);
        button->Init(0, pictures.normal, pictures.pressed, pictures.disabled);
    }
    logo_ = std::make_unique<ImageControl>(*this, kLogo);
    logo_->Init(0, kLogoPicture, 0, 0);
    logo_->SetHelperFlags(ItemHelper::kImageAtTopLeft);
}

// ---- the category trees

QVTreeCtrl& FrameLibraryDialog::Tree(LibraryMode mode) const {
    return mode == LibraryMode::Presets ? *presetTree_ : *frameTree_;
}

void FrameLibraryDialog::BuildTree(LibraryMode mode) {
    QVTreeCtrl& tree = Tree(mode);
    const size_t m = ModeIndex(mode);
    selectingNode_ = true;
    // A tree built again (after an import, or once the presets are in line with their folder)
    // starts from nothing.
    if (TreeNode* old = tree.Root()) tree.DeleteItem(old);
    TreeNode* root = tree.SetRoot("_root");
    allItems_[m] = tree.AppendChild(root, "All Items", nullptr, LoadText(kAllItemsText));
    searchResults_[m] = nullptr;
    if (mode == LibraryMode::Frames) {
        // The categories as the library's category file nests them, then the category of the
        // frames no category names, at the bottom; of them the tree keeps those that hold frames.
        const std::string path = Categories::DefaultPath();
        CategoryFileFault fault;
        tree.AddCategories(model_.FrameCategoryTree(path, LoadText(kUserCategoryText), &fault));
        // Said once a browser: the tree is built again after every import.
        if (fault.kind != CategoryFileFault::Kind::kNone && !categoryFileReported_) {
            categoryFileReported_ = true;
            Alert(this, AlertIds::kNotFound, CategoryFileMessage(path, fault).c_str());
        }
    } else {
        for (const std::string& name : model_.CategoryNames(mode)) tree.AppendChild(root, name);
    }
    tree.SelectItem(allItems_[m]);
    tree.Invalidate();
    selectingNode_ = false;
}

void FrameLibraryDialog::SelectNodeQuietly(QVTreeCtrl& tree, TreeNode* node) {
    selectingNode_ = true;
    tree.SelectItem(node);
    tree.Invalidate();
    selectingNode_ = false;
}

void FrameLibraryDialog::TreeSelectionChanged(QVTreeCtrl& tree, TreeNode* node) {
    if (selectingNode_ || !node) return;
    const LibraryMode mode = &tree == presetTree_.get() ? LibraryMode::Presets : LibraryMode::Frames;
    if (mode != mode_) return;
    RunTreeSelection(mode);
}

void FrameLibraryDialog::RunTreeSelection(LibraryMode mode) {
    QVTreeCtrl& tree = Tree(mode);
    const size_t m = ModeIndex(mode);
    TreeNode* node = tree.Selection();
    if (!node) node = allItems_[m];
    if (node == searchResults_[m]) {
        // The search is run again as it stands in the mode's text.
        const std::string& text = model_.SearchText(mode);
        SetItemText(kSearch, text.c_str(), false);
        model_.Search(mode, text);
    } else if (node == allItems_[m] || node == tree.Root()) {
        ResetSearch(false);
        model_.ShowAll(mode);
    } else if (node->children.empty()) {
        ResetSearch(false);
        if (node->data) return;
        model_.ShowCategory(mode, node->name);
    } else {
        ResetSearch(false);
        std::vector<std::string> leaves;
        CollectLeaves(*node, leaves);
        model_.ShowCategories(mode, leaves);
    }
    Refresh();
}

void FrameLibraryDialog::RunSearch() {
    char text[kMaxSearchTextBytes + 1];
    GetItemText(kSearch, text, sizeof text);
    const std::string bounded = BoundSearchText(text);
    const size_t m = ModeIndex(mode_);
    QVTreeCtrl& tree = Tree(mode_);
    if (bounded.empty()) {
        ResetSearch(true);
        model_.ShowAll(mode_);
    } else {
        model_.Search(mode_, bounded);
        if (!searchResults_[m]) searchResults_[m] = tree.AppendChild(tree.Root(), "Search Results", nullptr, LoadText(kSearchResultsText));
        SelectNodeQuietly(tree, searchResults_[m]);
    }
    Refresh();
}

void FrameLibraryDialog::ResetSearch(bool selectAllItems) {
    const size_t m = ModeIndex(mode_);
    SetItemText(kSearch, "", false);
    model_.ClearSearchText(mode_);
    QVTreeCtrl& tree = Tree(mode_);
    if (searchResults_[m]) {
        selectingNode_ = true;
        tree.DeleteItem(searchResults_[m]);
        searchResults_[m] = nullptr;
        selectingNode_ = false;
    }
    if (selectAllItems) SelectNodeQuietly(tree, allItems_[m]);
    else tree.Invalidate();
}

void FrameLibraryDialog::FiltersChanged() {
    if (model_.FavoriteFilter() == (filter_->Favourite() ? 1 : 0) && model_.RatingFilter() == filter_->Rating()) return;
    model_.SetFilters(filter_->Favourite() ? 1 : 0, filter_->Rating());
    RunTreeSelection(mode_);
}

void FrameLibraryDialog::SortChanged(LibrarySortOrder sort) {
    model_.SetSort(sort);
    RunTreeSelection(mode_);
}

// ---- modes

void FrameLibraryDialog::SwitchMode(LibraryMode mode) {
    if (mode == mode_ && Window()) return;
    mode_ = mode;
    SetWindowTextW(Window(), Utf8ToUtf16(LoadText(mode == LibraryMode::Presets ? kPresetsTitle : kFramesTitle)).c_str());
    if (mode == LibraryMode::Presets && !presetsBuilt_ && presetsBuilder_ && !busyState_.Running()) {
        // The presets library is brought in line with its folder before it is shown.
        BusyScope busy(busyState_, {Window(), editor_.Dialog().Window()});
        presetsBuilder_->SetShowProgress(true);
        if (!presetsBuilder_->Progress()) {
            auto progress = std::make_unique<ProgressDialog>(this);
            progress->SetStage(ProgressIds::kCheckingPresets);
            presetsBuilder_->SetProgress(std::move(progress));
        }
        presetsBuilder_->RunToEnd();
        presetsBuilder_->SetProgress(nullptr);
        presetsBuilt_ = true;
        BuildTree(LibraryMode::Presets);
    }
    presetsBuilt_ = presetsBuilt_ || !presetsBuilder_;
    for (auto& cell : cells_) cell->SetMode(mode);
    EnableModeItems();
    RunTreeSelection(mode);
    RedrawGrid();
}

void FrameLibraryDialog::EnableModeItems() {
    const bool frames = mode_ == LibraryMode::Frames;
    for (int16_t item : {kBackgroundLabel, kBackground}) EnableItem(item, frames && layeredOutput_ == 0);
    for (int16_t item : {kShowFrameOnlyLabel, kShowFrameOnlyOn, kShowFrameOnlyOff}) EnableItem(item, frames);
    for (int16_t item : {kFrameTree, kFrameTreeScroll, kReplaceFrame, kAddFrame, kApplyFrame, kFrameCancel})
        if (HWND window = ItemWindow(item)) ShowWindow(window, frames ? SW_SHOW : SW_HIDE);
    for (int16_t item : {kPresetTree, kPresetTreeScroll, kApplyPreset, kLoadPreset, kPresetCancel})
        if (HWND window = ItemWindow(item)) ShowWindow(window, frames ? SW_HIDE : SW_SHOW);
    // Return and Escape press the mode's own buttons: Add Frame or Load Preset, and its Cancel.
    SetDefaultItem(frames ? kAddFrame : kLoadPreset);
    SetCancelItem(frames ? kFrameCancel : kPresetCancel);
    const int16_t focused = GetFocusedItem();
    if (focused > 0 && ItemWindow(focused) && !IsWindowEnabled(ItemWindow(focused))) SetFocusItem(kGrid);
    if (Window()) ::InvalidateRect(Window(), nullptr, TRUE);
}

void FrameLibraryDialog::EnableReplace() {
    const bool selected = editor_.HasSelectedLayer();
    EnableItem(kReplaceFrame, selected);
    if (!selected && GetFocusedItem() == kReplaceFrame) SetFocusItem(kAddFrame);
}

void FrameLibraryDialog::FollowOutputMode() {
    const uint8_t layered = editor_.Filter().GetLayeredOutputMode();
    if (layered != layeredOutput_) {
        layeredOutput_ = layered;
        for (auto& cell : cells_) cell->SetLayeredOutput(layered);
        MarkCellsStale();
        EnableModeItems();
        RedrawGrid();
    }
    EnableReplace();
}

void FrameLibraryDialog::ReloadPresetsGrid() {
    if (mode_ != LibraryMode::Presets) return;
    RunTreeSelection(mode_);
}

// ---- the shown records and the grid

void FrameLibraryDialog::Refresh() {
    std::vector<int32_t> shown = model_.ShownRids(mode_);
    exportPanel_->SetItemCount(model_.ShownCount(mode_));
    exportPanel_->Draw();
    // The chosen records keep their selection wherever the new set puts them: a highlight left on
    // a place would name whatever record came there, and Add would take that one. Record ids of
    // the other library name other records: a mode of its own starts afresh.
    const bool sameLibrary = gridMode_ == mode_;
    ApplyGridChanges(sameLibrary ? grid_.FollowRecords(gridRids_, shown)
                                 : grid_.Refresh(static_cast<int32_t>(shown.size())));
    gridRids_ = std::move(shown);
    gridMode_ = mode_;
}

void FrameLibraryDialog::LayOutGrid() {
    grid_.Layout(GetItemRect(kGrid), thumbnailSize_ ? thumbnailSize_->Value() : windowState_.thumbnailSize);
    FitCellsToGrid();
}

// The cells take their places, and the sampler the size of their thumbnails. A new size needs no
// stale mark: a cell reads its previews again at another size, and a sample refilled at another
// size is a new generation the cells compose over afresh.
void FrameLibraryDialog::FitCellsToGrid() {
    BindCells();
    UpdateScrollBar();
    const Rect16& filterRect = call_.record->filterRect;
    if (!cells_.empty() && sampler_) {
        // Every cell composes over one sample of the photo, of the size of a thumbnail.
        const Rect16 thumb = cells_.front()->ImageRect();
        const GridSampleZoom zoom =
            SampleZoomFor(RectWidth(thumb), RectHeight(thumb), RectWidth(filterRect), RectHeight(filterRect));
        sampler_->SetGridScale(zoom.zoomOut);
        sampler_->SetSampleSize(RectHeight(thumb), RectWidth(thumb));
    }
}

void FrameLibraryDialog::BindCells() {
    if (!call_.record) return;
    BindGridCells(cells_, grid_, model_.Shown(mode_), call_.record->filterRect, FontHeight());
}

// Binding is cheap where nothing but the marks changed: each cell keeps its record and takes its
// place, its selected mark and the scroll shift again.
void FrameLibraryDialog::ApplyGridChanges(const GridChanges& changes) {
    if (!changes.Any()) return;
    BindCells();
    if (changes.scrolledBy != 0 || changes.layout) UpdateScrollBar();
    RedrawGrid();
}

void FrameLibraryDialog::UpdateScrollBar() {
    const int64_t maximum = std::min<int64_t>(grid_.ScrollMaximum(), INT32_MAX);
    if (HWND bar = ItemWindow(kGridScroll)) {
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL};
        info.nMin = 0;
        info.nMax = static_cast<int>(maximum + grid_.PageHeight() - 1);
        info.nPage = static_cast<UINT>(std::max<int64_t>(grid_.PageHeight(), 1));
        info.nPos = static_cast<int>(std::min<int64_t>(grid_.ScrollValue(), maximum));
        if (maximum <= 0) info.nMax = 0;
        SetScrollInfo(bar, SB_CTL, &info, TRUE);
    }
}

void FrameLibraryDialog::MarkCellsStale() {
    if (cache_) cache_->MarkAllStale();
}

void FrameLibraryDialog::RedrawGrid() {
    if (!Window()) return;
    const RECT area = ToRECT(GetItemRect(kGrid));
    ::InvalidateRect(Window(), &area, FALSE);
}

void FrameLibraryDialog::DrawGrid() {
    PortDC dc(Port());
    if (!dc) return;
    const Rect16 area = GetItemRect(kGrid);
    const RECT whole = ToRECT(area);
    OwnedBrush face(CreateSolidBrush(kGridFace));
    if (face) FillRect(dc.Get(), &whole, face.Get());
    // A cell past the last record draws nothing.
    for (int32_t i = 0; i < grid_.CellsInUse() && i < static_cast<int32_t>(cells_.size()); ++i)
        if (cells_[static_cast<size_t>(i)]->Index() >= 0) cells_[static_cast<size_t>(i)]->Draw(Port(), dc.Get(), area, false);
}

std::vector<int32_t> FrameLibraryDialog::SelectedRids() const {
    return grid_.SelectedRecordIds([this](int32_t index) { return model_.ShownRid(mode_, index); });
}

void FrameLibraryDialog::ClickInGrid(Point16 point) {
    SetFocusItem(kGrid);
    const int32_t cell = grid_.CellAt(point);
    const int32_t record = grid_.RecordAt(point);
    if (cell < 0 || record < 0) return;
    const uint16_t modifiers = GetModifierKeys() & (GridModifier::kCtrl | GridModifier::kShift);
    FrameGridCell& target = *cells_[static_cast<size_t>(cell)];
    if (grid_.IsSelected(record) && modifiers == 0) {
        const IconHit hit = target.ClickIcons(POINT{point.h, point.v});
        switch (hit.kind) {
            case IconHit::Kind::Hide: HideSelected(); return;
            case IconHit::Kind::Favourite: SetFavorite(hit.favourite); return;
            case IconHit::Kind::Rating: SetRating(hit.rating); return;
            case IconHit::Kind::None: break;
        }
        if (MorvaneDialog::DoubleClicked()) {
            Choose(mode_ == LibraryMode::Presets ? LibraryAction::kLoadPreset : LibraryAction::kAddFrame);
            return;
        }
    }
    ApplyGridChanges(grid_.Click(record, modifiers));
}

void FrameLibraryDialog::ChangeThumbnailSize(int32_t size) {
    thumbnailSize_->SetValue(static_cast<int16_t>(CheckedThumbnailSize(size)));
    thumbnailSize_->UpdateLayout();
    thumbnailSize_->Draw();
    grid_.ChangeThumbnailSize(thumbnailSize_->Value());
    FitCellsToGrid();
    RedrawGrid();
}

bool FrameLibraryDialog::HandleGridKey(int16_t key, uint16_t modifiers) {
    if (modifiers & kModifierControl) {
        if (key == DialogKeyCode::kMinus) {
            ChangeThumbnailSize(std::max(thumbnailSize_->Value() - 1, LibraryGridLimits::kSmallestThumbnails));
            return true;
        }
        if (key == DialogKeyCode::kPlus) {
            ChangeThumbnailSize(std::min(thumbnailSize_->Value() + 1, LibraryGridLimits::kLargestThumbnails));
            return true;
        }
        return false;
    }
    switch (key) {
        case DialogKeyCode::kLeft: ApplyGridChanges(grid_.Arrow(GridArrow::kLeft)); return true;
        case DialogKeyCode::kRight: ApplyGridChanges(grid_.Arrow(GridArrow::kRight)); return true;
        case DialogKeyCode::kUp: ApplyGridChanges(grid_.Arrow(GridArrow::kUp)); return true;
        case DialogKeyCode::kDown: ApplyGridChanges(grid_.Arrow(GridArrow::kDown)); return true;
        case DialogKeyCode::kHome: ApplyGridChanges(grid_.ScrollKey(GridScrollKey::kHome)); return true;
        case DialogKeyCode::kEnd: ApplyGridChanges(grid_.ScrollKey(GridScrollKey::kEnd)); return true;
        case DialogKeyCode::kPageUp: ApplyGridChanges(grid_.ScrollKey(GridScrollKey::kPageUp)); return true;
        case DialogKeyCode::kPageDown: ApplyGridChanges(grid_.ScrollKey(GridScrollKey::kPageDown)); return true;
        default: return false;
    }
}

// ---- what the cells' icons ask

// The cells bound again read the marks back from the library: every selected record shows what
// was written, not only the clicked one.
void FrameLibraryDialog::SetFavorite(bool favorite) {
    model_.SetFavorite(mode_, SelectedRids(), favorite);
    BindCells();
    RedrawGrid();
}

void FrameLibraryDialog::SetRating(int32_t rating) {
    model_.SetRating(mode_, SelectedRids(), rating);
    BindCells();
    RedrawGrid();
}

void FrameLibraryDialog::HideSelected() {
    model_.HideShown(mode_, grid_.SelectedIndexes());
    Refresh();
}

// ---- actions

void FrameLibraryDialog::Choose(LibraryAction action) {
    LibraryRequest request;
    request.action = action;
    request.frames = model_.Database(LibraryMode::Frames);
    request.noneIfRealistic = windowState_.noneIfRealistic;
    // Read as the button is let go, before anything the action opens can change the keys' state.
    request.altHeld = (GetModifierKeys() & kModifierAlt) != 0;
    if (mode_ == LibraryMode::Frames) {
        request.frameRids = SelectedRids();
        request.shownFrames = ShownFrames();
    } else {
        request.presetPaths = model_.PresetPaths(SelectedRids());
    }
    if (editor_.ApplyLibrarySelection(request) == BrowserAfterRequest::kHides) HideFromUser();
}

void FrameLibraryDialog::HideFromUser() {
    if (!IsVisible()) return;
    Hide();
    // The Edit menu's selection commands are the preview dialog's again.
    editor_.Dialog().UpdateMenus();
}

std::optional<std::vector<int32_t>> FrameLibraryDialog::ShownFrames() const {
    if (mode_ != LibraryMode::Frames) return std::nullopt;
    return model_.ShownRids(LibraryMode::Frames);
}

void FrameLibraryDialog::RemoveSelected() {
    if (busyState_.Running()) return;
    const std::vector<int32_t> rids = SelectedRids();
    if (rids.empty()) return;
    const int question = mode_ == LibraryMode::Presets ? kRemovePresetsQuestion : kRemoveFramesQuestion;
    if (Alert(this, kQuestionAlert, LoadText(question).c_str()) != kAlertOk) return;
    {
        BusyScope busy(busyState_, {Window(), editor_.Dialog().Window()});
        ProgressDialog progress(this);
        progress.SetStage(ProgressIds::kDeletingRecords);
        model_.Remove(mode_, rids, &progress);
    }
    if (mode_ == LibraryMode::Frames) memory_.view = LibrarySavedView();
    RunTreeSelection(mode_);
}

void FrameLibraryDialog::ImportPickedFiles() {
    if (busyState_.Running()) return;
    ImageFile chooser;
    const uint32_t* list = mode_ == LibraryMode::Frames ? ImageTypeList::kFrameFiles : nullptr;
    ErrorCode chosen = 0;
    {
        const WindowsSetAside aside(this);
        chosen = chooser.ChooseImage(Window(), list, -1);
    }
    if (chosen != 0) return;
    ImportFiles(chooser.ChosenFiles());
}

// Frames from outside the library are copied into it, picked or dropped alike, after a note that
// says where to find them: a frame the library keeps stays when the folder it came from goes.
// Presets are always copied into their category's folder.
void FrameLibraryDialog::ImportFiles(const std::vector<FileSpec>& paths) {
    if (paths.empty() || busyState_.Running()) return;
    bool copy = true;
    if (mode_ == LibraryMode::Frames) {
        copy = model_.Frames() && model_.Frames()->ShouldCopyFile(paths.front().Text());
        if (copy && Alert(this, kDropNoteAlert) != kAlertOk) return;
    }
    const std::vector<int32_t> shownBefore = model_.ShownRids(mode_);
    ImportReport report;
    {
        BusyScope busy(busyState_, {Window(), editor_.Dialog().Window()});
        report = model_.Import(mode_, paths, copy);
    }
    AfterImport(report.imported, shownBefore);
    if (mode_ == LibraryMode::Frames && report.finished && report.imported == 0 && report.failed == 0)
        TellNoFramesFound(paths.front().Text(), paths.size());
    else TellImportFailures(report);
}

// An import that went through everything it was given and found nothing to take: a folder without
// frame files, or files of other kinds. Said, so that the user does not look for frames that never came.
void FrameLibraryDialog::TellNoFramesFound(const std::string& first, size_t given) {
    std::string name = "\"" + first.substr(FileSpec::NameOffset(first)) + "\"";
    if (given > 1) name = Filled(LoadText(kMoreFilesText), {name, std::to_string(given - 1)});
    Alert(this, AlertIds::kNotFound, Filled(LoadText(kNoFramesFoundText), {name}).c_str());
}

// One line for each reason files failed for: the first file's name, how many more, and what the
// system or the library said when that tells more than the reason.
void FrameLibraryDialog::TellImportFailures(const ImportReport& report) {
    if (report.failed <= 0) return;
    std::string message = Filled(LoadText(kImportedCountText),
                                 {std::to_string(report.imported), std::to_string(report.imported + report.failed)});
    for (const ImportFailureText& reason : kImportFailureTexts) {
        const ImportReport::Failures& failures = report.Of(reason.failure);
        if (failures.count <= 0) continue;
        std::string files = "\"" + failures.first + "\"";
        if (reason.withDetail && !failures.detail.empty()) files += " (" + failures.detail + ")";
        if (failures.count > 1) files = Filled(LoadText(kMoreFilesText), {files, std::to_string(failures.count - 1)});
        message += "\n" + Filled(LoadText(reason.text), {files});
    }
    Alert(this, AlertIds::kNotFound, message.c_str());
}

// A drop is taken in two steps: the files are noted while the drop runs, and imported once it has
// returned. The note and the import's progress are boxes, and a box opened inside a drag and drop
// would hold the program the files came from until the user answered it.
int16_t FrameLibraryDialog::DropFiles(DropTargetHelper& helper, DropEvent event) {
    if (event != DropEvent::kDrop || busyState_.Running() || !droppedFiles_.empty()) return 0;
    for (const std::string& path : helper.DroppedFiles()) {
        // A path that does not fit a file spec would be cut into another file's: it is passed over.
        if (path.size() < FileSpec::kSize) droppedFiles_.push_back(path);
    }
    if (!droppedFiles_.empty() && Window()) PostMessageW(Window(), kImportDroppedFiles, 0, 0);
    return 0;
}

void FrameLibraryDialog::ImportDroppedFiles() {
    const std::vector<std::string> dropped = std::move(droppedFiles_);
    droppedFiles_.clear();
    std::vector<FileSpec> paths;
    for (const std::string& path : dropped) paths.push_back(FileSpec::FromPath(path));
    ImportFiles(paths);
}

LRESULT FrameLibraryDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    if (message == kImportDroppedFiles) {
        item = -1;
        ImportDroppedFiles();
        return 1;
    }
    // A picture button tells a press of the mouse by a notice of its own: the command of one
    // (BN_CLICKED, as automation presses a button) is a press without the mouse, taken at once.
    const auto id = static_cast<int16_t>(LOWORD(wParam));
    const bool commanded = message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && lParam != 0 &&
                           id >= kFirstButton && id <= kLastButton;
    const LRESULT answer = PSDialog::HandleMessage(message, wParam, lParam, item);
    if (commanded) pressedWithoutMouse_ = item == id;
    return answer;
}

// The imported records the view now shows are selected, the first scrolled into view: what the
// user brought in is what Add Frame takes next.
void FrameLibraryDialog::AfterImport(int32_t added, std::span<const int32_t> shownBefore) {
    if (added <= 0) return;
    if (mode_ == LibraryMode::Frames) BuildTree(LibraryMode::Frames);
    RunTreeSelection(mode_);
    const std::vector<int32_t> shown = model_.ShownRids(mode_);
    GridChanges changes;
    bool first = true;
    for (int32_t index = 0; index < static_cast<int32_t>(shown.size()); ++index) {
        if (std::find(shownBefore.begin(), shownBefore.end(), shown[static_cast<size_t>(index)]) != shownBefore.end())
            continue;
        if (first) changes |= grid_.ScrollToShow(index);
        changes |= grid_.Click(index, first ? uint16_t{0} : GridModifier::kCtrl);
        first = false;
    }
    if (!first) ApplyGridChanges(changes);
}

void FrameLibraryDialog::SetBackground(FrameBackground background) {
    windowState_.background = background;
    const GridColour colour = BackgroundColour(background, DocumentMode());
    for (auto& cell : cells_) cell->SetBackground(colour);
    SetDefaultBackgroundBlack(background == FrameBackground::Black);
    MarkCellsStale();
    RedrawGrid();
}

void FrameLibraryDialog::SetShowFrameOnly(bool on) {
    windowState_.showFrameOnly = on;
    frameOnlyOn_->SetChecked(on);
    frameOnlyOff_->SetChecked(!on);
    frameOnlyOn_->Draw();
    frameOnlyOff_->Draw();
    for (auto& cell : cells_) cell->SetShowFrameOnly(on);
    RedrawGrid();
}

// ---- the component notices

bool FrameLibraryDialog::ComponentChanged(DialogComponent& component, int16_t code, intptr_t argument) {
    auto& dialog = static_cast<FrameLibraryDialog&>(component.Owner());
    const int16_t item = component.Item();
    switch (item) {
        case kTabs:
            if (code == TabControl::kChanged)
                dialog.SwitchMode(dialog.tabs_->Selected() == 1 ? LibraryMode::Presets : LibraryMode::Frames);
            return true;
        case kFrameTree:
        case kPresetTree:
            if (code == kTreeSelectionChanged)
                dialog.TreeSelectionChanged(static_cast<QVTreeCtrl&>(component), reinterpret_cast<TreeNode*>(argument));
            return true;
        case kExportPanel:
            switch (code) {
                case 1: dialog.ImportPickedFiles(); break;
                case 2: dialog.RemoveSelected(); break;
                case 3: dialog.Choose(LibraryAction::kAddInstant); break;
                case 4: dialog.Choose(LibraryAction::kAddRandom); break;
                default: break;
            }
            return true;
        case kBackground: {
            const int16_t entry = dialog.background_->Current();
            if (entry == kNoneIfRealisticEntry || code == kNoneIfRealisticEntry) {
                dialog.windowState_.noneIfRealistic = dialog.background_->IsChecked(kNoneIfRealisticEntry);
                dialog.MarkCellsStale();
                dialog.RedrawGrid();
            } else {
                dialog.SetBackground(entry == kBackgroundBlack ? FrameBackground::Black : FrameBackground::White);
            }
            return true;
        }
        case kShowFrameOnlyOn: dialog.SetShowFrameOnly(true); return true;
        case kShowFrameOnlyOff: dialog.SetShowFrameOnly(false); return true;
        case kThumbnailSize: dialog.ChangeThumbnailSize(dialog.thumbnailSize_->Value()); return true;
        case kFilter: dialog.FiltersChanged(); return true;
        case kSort: dialog.SortChanged(static_cast<LibrarySortOrder>(std::clamp<int16_t>(dialog.sort_->Current(), 1, 3))); return true;
        default: return false;
    }
}

// ---- the dialog's operations

int16_t FrameLibraryDialog::ItemHit(int16_t item) {
    const bool withoutMouse = pressedWithoutMouse_;
    pressedWithoutMouse_ = false;
    const Point16 mouse = PressInClient(Window());
    auto completes = [&](ImageControl& button) {
        const HWND window = ItemWindow(button.Item());
        return window && IsWindowEnabled(window) && (withoutMouse || button.Track(mouse));
    };
    switch (item) {
        case kTabs: tabs_->Track(mouse); break;
        case kSearch:
            if (MorvaneDialog::LastKeyCode() == DialogKeyCode::kReturn) RunSearch();
            break;
        case kResetSearch:
            if (completes(*resetSearch_)) {
                ResetSearch(true);
                RunTreeSelection(mode_);
            }
            break;
        case kFrameTree: frameTree_->Track(mouse); break;
        case kPresetTree: presetTree_->Track(mouse); break;
        case kFrameTreeScroll: frameTree_->SyncScroll(); break;
        case kPresetTreeScroll: presetTree_->SyncScroll(); break;
        case kExportPanel: exportPanel_->Track(mouse); break;
        case kGrid: ClickInGrid(mouse); break;
        case kGridScroll: ApplyGridChanges(grid_.ScrollTo(static_cast<int64_t>(GetItemValue(kGridScroll)))); break;
        case kBackground: background_->Track(mouse); break;
        case kShowFrameOnlyOn: if (!frameOnlyOn_->IsChecked()) frameOnlyOn_->Track(mouse); break;
        case kShowFrameOnlyOff: if (!frameOnlyOff_->IsChecked()) frameOnlyOff_->Track(mouse); break;
        case kThumbnailSize: thumbnailSize_->Track(mouse); break;
        case kFilter: filter_->Track(mouse); break;
        case kSort: sort_->Track(mouse); break;
        default:
            // The picture buttons: each asks the editor for the action of its own number.
            if (item >= kFirstButton && item <= kLastButton && completes(*buttons_[static_cast<size_t>(item - kFirstButton)]))
                Choose(static_cast<LibraryAction>(item));
            break;
    }
    return 0;
}

int16_t FrameLibraryDialog::HandleKey(int16_t key, uint16_t modifiers) {
    const int16_t handled = PSDialog::HandleKey(key, modifiers);
    if (handled >= 0) return handled;
    const int16_t focused = GetFocusedItem();
    if (focused == kSearch) return -1;
    if (focused == kFrameTree && frameTree_->HandleKey(key)) return 0;
    if (focused == kPresetTree && presetTree_->HandleKey(key)) return 0;
    return HandleGridKey(key, modifiers) ? 0 : -1;
}

void FrameLibraryDialog::PickFramesToImport() {
    if (mode_ != LibraryMode::Frames) {
        tabs_->SetSelected(0);
        tabs_->Draw();
        SwitchMode(LibraryMode::Frames);
    }
    ImportPickedFiles();
}

bool FrameLibraryDialog::IsSelectionCommand(int16_t command) {
    return command == DialogIds::kSelectAll || command == kInverseSelection || command == kDeselect;
}

// Answers 0 for a command taken, -1 for one left to the preview dialog. In the search field the
// edit commands are the field's: an Undo there takes back typing, not a stack edit.
int16_t FrameLibraryDialog::DoEditCommand(int16_t command) {
    if (GetFocusedItem() == kSearch) {
        switch (command) {
            case DialogIds::kUndo: case DialogIds::kCopy: case DialogIds::kCut: case DialogIds::kPaste:
            case DialogIds::kSelectAll: case DialogIds::kClear:
                PSDialog::DoEditCommand(command);
                return 0;
            default:
                break;
        }
    }
    switch (command) {
        case DialogIds::kSelectAll: ApplyGridChanges(grid_.SelectAll()); return 0;
        case kInverseSelection: ApplyGridChanges(grid_.InvertSelection()); return 0;
        case kDeselect: ApplyGridChanges(grid_.Deselect()); return 0;
        // The preferences open over the browser, which stays up beneath them.
        case kPreferences: editor_.ShowPreferences(this); return 0;
        default: return -1;
    }
}

// Escape presses the mode's Cancel: the browser hides.
void FrameLibraryDialog::PressCancel() {
    pressedWithoutMouse_ = true;
    ItemHit(mode_ == LibraryMode::Presets ? kPresetCancel : kFrameCancel);
}

int16_t FrameLibraryDialog::DefaultItemIfEnabled() {
    pressedWithoutMouse_ = true;
    const int16_t item = DefaultItem();
    const HWND window = item > 0 ? ItemWindow(item) : nullptr;
    return window && IsWindowEnabled(window) ? item : -1;
}

int16_t FrameLibraryDialog::Close() {
    pressedWithoutMouse_ = true;
    if (busyState_.Running()) return 0;
    Choose(mode_ == LibraryMode::Presets ? LibraryAction::kPresetCancel : LibraryAction::kFrameCancel);
    return 0;
}

void FrameLibraryDialog::EndDialog(int16_t result) {
    SaveView();
    SaveWindowState();
    if (dropTarget_) dropTarget_->Revoke();
    PSDialog::EndDialog(result);
}

void FrameLibraryDialog::Hide() {
    PSDialog::Hide();
    if (cache_) cache_->Reset();
}

void FrameLibraryDialog::MoveBy(int widthChange, int heightChange) {
    PSDialog::MoveBy(widthChange, heightChange);
    // The five option groups spread along a widened panel: a tenth of the growth for the first
    // gap, three tenths for the second, and so on.
    spreadRemainder_ += widthChange;
    const int32_t steps = spreadRemainder_ / 10;
    spreadRemainder_ -= steps * 10;
    if (steps != 0) {
        const int16_t groups[][2] = {{kBackgroundLabel, kBackground}, {kShowFrameOnlyLabel, kShowFrameOnlyOff},
                                     {kThumbnailSizeLabel, kMinus},   {kFilterLabel, kFilter},
                                     {kSortLabel, kSort}};
        for (int g = 0; g < 5; ++g)
            for (int16_t item = groups[g][0]; item <= groups[g][1]; ++item) {
                Rect16 r = GetItemRect(item);
                OffsetRect16(r, steps * (2 * g + 1), 0);
                MoveItem(item, r);
            }
        thumbnailSize_->UpdateLayout();
        filter_->UpdateLayout();
    }
    frameTree_->UpdateScroll();
    presetTree_->UpdateScroll();
    SetSizeBox(GetItemRect(kSizeGrip));
    LayOutGrid();
    if (Window()) ::InvalidateRect(Window(), nullptr, TRUE);
}

int16_t FrameLibraryDialog::DocumentMode() const { return call_.record ? call_.record->imageMode : 0; }

int16_t FrameLibraryDialog::CursorForItem(int16_t item) {
    if (item == kSizeGrip) return DialogCursor::kSizing;
    return PSDialog::CursorForItem(item);
}

void FrameLibraryDialog::DrawItem(int16_t item) {
    switch (item) {
        case kTabs: tabs_->Draw(); break;
        case kSearchCap: searchCap_->Draw(); break;
        case kResetSearch: resetSearch_->Draw(); break;
        case kFrameTree: frameTree_->Draw(); break;
        case kPresetTree: presetTree_->Draw(); break;
        case kExportPanel: exportPanel_->Draw(); break;
        case kGrid: DrawGrid(); break;
        case kBackground: background_->Draw(); break;
        case kShowFrameOnlyOn: frameOnlyOn_->Draw(); break;
        case kShowFrameOnlyOff: frameOnlyOff_->Draw(); break;
        case kThumbnailSize: thumbnailSize_->Draw(); break;
        case kPlus: plus_->Draw(); break;
        case kMinus: minus_->Draw(); break;
        case kFilter: filter_->Draw(); break;
        case kSort: sort_->Draw(); break;
        case kOptionPanel: DrawOptionPanel(); break;
        case kPanelBase: DrawPanelBase(); break;
        case kLogo: logo_->Draw(); break;
        default:
            if (item >= kFirstButton && item <= kLastButton) buttons_[static_cast<size_t>(item - kFirstButton)]->Draw();
            for (auto& label : labels_)
                if (label->Item() == item) label->Draw();
            break;
    }
}

void FrameLibraryDialog::Idle() {
    // The preview dialog's idle tick drives the scheduler, the grid's sampler among its instances.
}

void FrameLibraryDialog::DrawOptionPanel() {
    PortDC dc(Port());
    if (!dc) return;
    const Rect16 r = GetItemRect(kOptionPanel);
    RECT area = ToRECT(r);
    OwnedBrush face(CreateSolidBrush(kOptionFace));
    if (face) FillRect(dc.Get(), &area, face.Get());
    ResourceImage separator;
    if (separator.LoadPNG(0, kSeparatorPicture))
        for (int i = 1; i <= 4; ++i) {
            const int16_t x = static_cast<int16_t>(r.left + i * RectWidth(r) / 5);
            const Rect16 at{r.top, static_cast<int16_t>(x - 1), r.bottom, static_cast<int16_t>(x + 1)};
            separator.Draw(&Port(), &at);
        }
    OwnedBrush black(CreateSolidBrush(RGB(0, 0, 0)));
    OwnedBrush inner(CreateSolidBrush(kWindowFace));
    if (black) {
        FrameRect(dc.Get(), &area, black.Get());
        InflateRect(&area, -1, -1);
        FrameRect(dc.Get(), &area, black.Get());
    }
    if (inner) {
        InflateRect(&area, -2, -2);
        FrameRect(dc.Get(), &area, inner.Get());
    }
}

void FrameLibraryDialog::DrawPanelBase() {
    PortDC dc(Port());
    if (!dc) return;
    RECT area = ToRECT(GetItemRect(kPanelBase));
    OwnedBrush face(CreateSolidBrush(kPanelFace));
    if (face) FillRect(dc.Get(), &area, face.Get());
    OwnedBrush rule(CreateSolidBrush(kRule));
    area.left -= 2;
    area.right += 2;
    if (rule) FrameRect(dc.Get(), &area, rule.Get());
}

// ---- the grid's window

void FrameLibraryDialog::SubclassGrid() {
    const HWND grid = ItemWindow(kGrid);
    if (!grid) return;
    SetPropW(grid, L"QVPreviewCtrl", this);
    gridProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(grid, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameLibraryDialog::GridWindowProc)));
}

LRESULT CALLBACK FrameLibraryDialog::GridWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = static_cast<FrameLibraryDialog*>(GetPropW(window, L"QVPreviewCtrl"));
    if (!dialog) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return dialog->GridMessage(window, message, wParam, lParam);
    } catch (...) {
        // Nothing leaves a window procedure: the wheel or press that failed is simply not taken.
        return 0;
    }
}

LRESULT FrameLibraryDialog::GridMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEWHEEL:
            ApplyGridChanges(grid_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam)));
            return 0;
        case WM_VSCROLL:
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            break;
        case WM_NCDESTROY: {
            const WNDPROC previous = gridProc_;
            RemovePropW(window, L"QVPreviewCtrl");
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            return CallWindowProcW(previous, window, message, wParam, lParam);
        }
        default:
            break;
    }
    return CallWindowProcW(gridProc_, window, message, wParam, lParam);
}

// ---- the saved state

void FrameLibraryDialog::LoadWindowState() {
    Rect16 opened{};
    GetBounds(opened);
    windowState_ = LibraryWindowState::Read(Preferences(), opened);
}

void FrameLibraryDialog::SaveWindowState() {
    if (!Window()) return;
    GetBounds(windowState_.bounds);
    if (thumbnailSize_) windowState_.thumbnailSize = thumbnailSize_->Value();
    // Layered output shows Black without the user choosing it: the saved choice stays the user's.
    if (sort_) windowState_.sortOrder = static_cast<LibrarySortOrder>(std::clamp<int16_t>(sort_->Current(), 1, 3));
    windowState_.Write(Preferences());
}

void FrameLibraryDialog::RestoreView() {
    const LibrarySavedView& view = memory_.view;
    if (view.Restorable()) {
        switch (view.Kind()) {
            case LibraryViewKind::kSearch:
                SetItemText(kSearch, view.Text().c_str(), false);
                RunSearch();
                break;
            case LibraryViewKind::kCategory:
                if (TreeNode* node = frameTree_->FindNode(view.Text())) {
                    frameTree_->SelectItem(node);
                    frameTree_->Invalidate();
                    break;
                }
                [[fallthrough]];
            case LibraryViewKind::kAllItems:
                RunTreeSelection(LibraryMode::Frames);
                break;
        }
    } else {
        RunTreeSelection(LibraryMode::Frames);
    }
    if (view.FirstRecordId() != 0) {
        const int32_t index = model_.Shown(LibraryMode::Frames).IndexOfRid(view.FirstRecordId());
        if (index >= 0) ApplyGridChanges(grid_.ScrollToTopRow(index));
    }
}

void FrameLibraryDialog::SaveView() {
    if (!frameTree_) return;
    const TreeNode* node = frameTree_->Selection();
    const int32_t firstRecord = mode_ == LibraryMode::Frames && grid_.RecordOfCell(0) >= 0
                                    ? model_.ShownRid(LibraryMode::Frames, grid_.RecordOfCell(0))
                                    : 0;
    if (node && node == searchResults_[0]) {
        memory_.view = LibrarySavedView::Search(model_.SearchText(LibraryMode::Frames), firstRecord);
    } else if (node && node != allItems_[0] && node != frameTree_->Root()) {
        memory_.view = LibrarySavedView::Category(node->name, firstRecord);
    } else {
        memory_.view = LibrarySavedView::AllItems(firstRecord);
    }
}
