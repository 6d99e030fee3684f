// The library browser: a floating window beside the preview dialog that shows the frames library
// or the presets library as a category tree and a grid of thumbnails, each frame drawn over the
// user's own photo. The user searches, filters, sorts, rates and marks favourites, hides and
// removes records, imports files by the export panel or by dropping them, and hands what was
// chosen to the editor (LibraryRequest), which adds it to the stack. The browser never changes
// the parameter block itself.
//
// What is shown and queried is the LibraryModel's; the grid's geometry, scrolling and selection
// are the LibraryGrid's; the cells compose and draw themselves over the grid sampler's sample.
// The dialog ties them to its items and keeps them in step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include "LibraryGrid.h"
#include "LibraryModel.h"
#include "LibraryWindow.h"
#include "LibraryWindowState.h"
#include "BusyScope.h"
#include "FrameGridCell.h"
#include "QVDatabase.h"
#include "PSDialog.h"

class ARPanel;
class ComboControl;
class DropTargetHelper;
class FavPanel;
class FrameGridFilter;
class ImageControl;
class PresetsDatabaseBuilder;
class PreviewEditor;
class QVTreeCtrl;
class RBControl;
class SlideControl;
class StaticTextControl;
class TabControl;
struct HostCall;
struct TreeNode;
class DialogComponent;
enum class DropEvent : int16_t;

namespace LibraryItems {
inline constexpr int16_t kTemplate = 16901;
inline constexpr int16_t kTabs = 1;
inline constexpr int16_t kSearchCap = 2;
inline constexpr int16_t kSearch = 3;
inline constexpr int16_t kResetSearch = 4;
inline constexpr int16_t kFrameTree = 5;
inline constexpr int16_t kFrameTreeScroll = 6;
inline constexpr int16_t kPresetTree = 7;
inline constexpr int16_t kPresetTreeScroll = 8;
inline constexpr int16_t kExportPanel = 9;
inline constexpr int16_t kGrid = 10;
inline constexpr int16_t kGridScroll = 11;
inline constexpr int16_t kBackgroundLabel = 12;
inline constexpr int16_t kBackground = 13;
inline constexpr int16_t kShowFrameOnlyLabel = 15;
inline constexpr int16_t kShowFrameOnlyOn = 16;
inline constexpr int16_t kShowFrameOnlyOff = 17;
inline constexpr int16_t kThumbnailSizeLabel = 18;
inline constexpr int16_t kPlus = 19;
inline constexpr int16_t kThumbnailSize = 20;
inline constexpr int16_t kMinus = 21;
inline constexpr int16_t kFilterLabel = 22;
inline constexpr int16_t kFilter = 23;
inline constexpr int16_t kSortLabel = 24;
inline constexpr int16_t kSort = 25;
inline constexpr int16_t kOptionPanel = 26;
inline constexpr int16_t kReplaceFrame = 27;
inline constexpr int16_t kAddFrame = 28;
inline constexpr int16_t kApplyFrame = 29;
inline constexpr int16_t kApplyPreset = 30;
inline constexpr int16_t kLoadPreset = 31;
inline constexpr int16_t kFrameCancel = 32;
inline constexpr int16_t kPresetCancel = 33;
inline constexpr int16_t kLogo = 34;
inline constexpr int16_t kPanelBase = 36;
inline constexpr int16_t kSizeGrip = 37;
inline constexpr int16_t kFirstButton = kReplaceFrame;
inline constexpr int16_t kLastButton = kPresetCancel;
}  // namespace LibraryItems

// What the browser remembers of itself between openings in one process: how the frame tree was
// last seen, so that a browser opened again shows the same records. The browser's maker keeps it.
struct LibraryMemory {
    LibrarySavedView view;
};

class FrameLibraryDialog final : public PSDialog {
public:
    struct Context {
        HostCall& call;
        PreviewEditor& editor;
        QVDatabase* frames = nullptr;
        QVDatabase* presets = nullptr;
        // The preview dialog's presets rebuild, run to its end when the presets are first shown.
        PresetsDatabaseBuilder* presetsBuilder = nullptr;
        LibraryMemory& memory;
    };

    explicit FrameLibraryDialog(const Context& context);
    ~FrameLibraryDialog() override;

    uint32_t GetKind() const override { return 'fLdl'; }
    void InitDialog() override;
    void EndDialog(int16_t result) override;
    void Hide() override;
    int16_t ItemHit(int16_t item) override;
    int16_t HandleKey(int16_t key, uint16_t modifiers) override;
    int16_t DoEditCommand(int16_t command) override;
    void PressCancel() override;
    int16_t DefaultItemIfEnabled() override;
    int16_t Close() override;
    void MoveBy(int widthChange, int heightChange) override;
    int16_t CursorForItem(int16_t item) override;
    void DrawItem(int16_t item) override;
    void Idle() override;

    // ---- Called by the editor's door
    // The block's output mode or selected layer may have changed.
    void FollowOutputMode();
    // A preset was saved: the presets grid shows the library anew.
    void ReloadPresetsGrid();
    // Import Frame: frames mode, and the picker of frame files to import.
    void PickFramesToImport();
    // Select All, Inverse Selection and Deselect.
    static bool IsSelectionCommand(int16_t command);
    // The frames the grid shows, in its order; none in presets mode.
    std::optional<std::vector<int32_t>> ShownFrames() const;

    // ---- What the cells' icons ask, for every selected record
    void SetFavorite(bool favorite);
    void SetRating(int32_t rating);
    void HideSelected();
    // Hides the browser as the user's choice asks (the editor's answer to its request).
    void HideFromUser();

    // ---- For tests and the ui steps
    LibraryMode Mode() const { return mode_; }
    const LibraryModel& Model() const { return model_; }
    const LibraryGrid& Grid() const { return grid_; }

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) override;

private:
    // ---- building
    void BuildControls();
    void BuildTree(LibraryMode mode);
    void SubclassGrid();
    void LoadWindowState();
    void SaveWindowState();
    void RestoreView();
    void SaveView();

    // ---- modes, trees and queries
    void SwitchMode(LibraryMode mode);
    QVTreeCtrl& Tree(LibraryMode mode) const;
    void TreeSelectionChanged(QVTreeCtrl& tree, TreeNode* node);
    void RunTreeSelection(LibraryMode mode);
    void RunSearch();
    void ResetSearch(bool selectAllItems);
    void SelectNodeQuietly(QVTreeCtrl& tree, TreeNode* node);
    void FiltersChanged();
    void SortChanged(LibrarySortOrder sort);
    // The shown set is new (copied from the helper unless only trimmed): the records chosen before
    // stay chosen where the set still shows them, else the first record is; the cells show their
    // records.
    void Refresh();

    // ---- the grid
    void LayOutGrid();
    void FitCellsToGrid();
    void BindCells();
    void ApplyGridChanges(const GridChanges& changes);
    void UpdateScrollBar();
    void RedrawGrid();
    void DrawGrid();
    void ClickInGrid(Point16 point);
    bool HandleGridKey(int16_t key, uint16_t modifiers);
    void ChangeThumbnailSize(int32_t size);
    void MarkCellsStale();
    std::vector<int32_t> SelectedRids() const;

    // ---- actions
    void Choose(LibraryAction action);
    void RemoveSelected();
    void ImportPickedFiles();
    void ImportFiles(const std::vector<FileSpec>& paths);
    void TellImportFailures(const ImportReport& report);
    // Tells an import that found no frame file in the given items (the first's name, how many).
    void TellNoFramesFound(const std::string& first, size_t given);
    int16_t DropFiles(DropTargetHelper& helper, DropEvent event);
    void ImportDroppedFiles();
    void AfterImport(int32_t added, std::span<const int32_t> shownBefore);
    void SetBackground(FrameBackground background);
    int16_t DocumentMode() const;
    void SetShowFrameOnly(bool on);
    void EnableModeItems();
    void EnableReplace();

    // ---- drawing
    void DrawOptionPanel();
    void DrawPanelBase();

    static bool ComponentChanged(DialogComponent& component, int16_t code, intptr_t argument);
    static LRESULT CALLBACK GridWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT GridMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HostCall& call_;
    PreviewEditor& editor_;
    PresetsDatabaseBuilder* presetsBuilder_;
    LibraryMemory& memory_;
    LibraryModel model_;
    LibraryGrid grid_;
    LibraryMode mode_ = LibraryMode::Frames;
    // The records the grid shows, by index, and the library they come from: what the selection
    // names until the next query.
    std::vector<int32_t> gridRids_;
    LibraryMode gridMode_ = LibraryMode::Frames;
    LibraryWindowState windowState_;

    std::unique_ptr<TabControl> tabs_;
    std::unique_ptr<ImageControl> searchCap_;
    std::unique_ptr<ImageControl> resetSearch_;
    std::unique_ptr<QVTreeCtrl> frameTree_;
    std::unique_ptr<QVTreeCtrl> presetTree_;
    std::unique_ptr<ARPanel> exportPanel_;
    std::unique_ptr<ComboControl> background_;
    std::unique_ptr<RBControl> frameOnlyOn_;
    std::unique_ptr<RBControl> frameOnlyOff_;
    std::unique_ptr<SlideControl> thumbnailSize_;
    std::unique_ptr<ImageControl> plus_;
    std::unique_ptr<ImageControl> minus_;
    std::unique_ptr<FavPanel> filter_;
    std::unique_ptr<ComboControl> sort_;
    std::vector<std::unique_ptr<StaticTextControl>> labels_;
    std::array<std::unique_ptr<ImageControl>, LibraryItems::kLastButton - LibraryItems::kFirstButton + 1> buttons_;
    std::unique_ptr<ImageControl> logo_;

    std::unique_ptr<FrameGridFilter> sampler_;
    std::unique_ptr<GridRenderCache> cache_;
    GridCellIcons icons_;
    // What the cells of a mode whose library is not open are bound to: no records.
    QVDatabase noLibrary_;
    std::vector<std::unique_ptr<FrameGridCell>> cells_;
    std::unique_ptr<DropTargetHelper> dropTarget_;

    // The "All Items" and "Search Results" nodes of each tree (Search Results only after a search).
    std::array<TreeNode*, 2> allItems_{};
    std::array<TreeNode*, 2> searchResults_{};
    // Set while the browser selects a node itself: the tree's notice runs no query then.
    bool selectingNode_ = false;
    // Set once the user was told that the category file was taken for a damaged one.
    bool categoryFileReported_ = false;
    // Set when a button was pressed without the mouse (Return, Escape, the button's command): its
    // action runs at once, with no press to follow.
    bool pressedWithoutMouse_ = false;
    // The filter's layered-output mode (0: the output is not layered).
    uint8_t layeredOutput_ = 0;
    // The presets library has been brought in line with its folder once.
    bool presetsBuilt_ = false;
    // A long operation (removal, import, rebuild) runs: a second one is refused, and neither this
    // window nor the preview dialog takes input meanwhile.
    BusyState busyState_;
    // The growth of the window's width not yet spread over the option groups (below 10 pixels).
    int32_t spreadRemainder_ = 0;
    WNDPROC gridProc_ = nullptr;
    // Files dropped on the window, waiting to be imported once the drop has returned.
    std::vector<std::string> droppedFiles_;
};
