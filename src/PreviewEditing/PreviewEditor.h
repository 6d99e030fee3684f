// The filter's side of the preview dialog: what the dialog's items, keys, menu commands and on-image
// tools do to the frame stack, and the one refresh that follows every edit. It holds the dialog it
// serves, the preview filter it drives and, through it, the filter's stack model; the dialog makes
// one when its window opens and deletes it when the window closes. The settings tabs built over it
// reach the stack's edits and the palette set through it too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "DialogCompanions.h"
#include "ErrorCodes.h"
#include "FloatingPalettes.h"
#include "LibraryWindow.h"
#include "MorvaneDialog.h"
#include "PresetsShelf.h"
#include "PreviewTools.h"

class GuideSet;
class MorvaneDialog;
struct BatchJob;
class PSDialog;
class Quorvel;
class QuorvelBase;

class PreviewEditor {
public:
    // What the refresh after an edit does beyond bringing the commands, the overlay and the tabs in
    // step and redoing the preview.
    enum RefreshScope : unsigned {
        kSettingsOnly = 0,        // the edit changed settings the layers' images do not depend on
        kLoadImages = 1,          // records came, went or changed their frame: their images load
        kReloadMissing = 2 | 1,   // frames that were missing are looked for again as they load
        kDropLayerCaches = 4,     // every layer renders afresh
        kPreviewOnly = 8,         // only the picture changed: the commands, overlay and tabs stay
    };

    PreviewEditor(PSDialog& dialog, Quorvel& filter);
    ~PreviewEditor();
    PreviewEditor(const PreviewEditor&) = delete;
    PreviewEditor& operator=(const PreviewEditor&) = delete;

    PSDialog& Dialog() const { return dialog_; }
    Quorvel& Filter() const { return filter_; }
    QuorvelBase& Stack() const;
    PreviewTools& Tools() { return tools_; }
    // The tabs beside the dialog as one set for the Tab key: each tab takes its place while it lives.
    FloatingPalettes& Palettes() { return palettes_; }

    // ---- The dialog's window opens and closes

    // The window is up with its tool and stack set: takes the tabs built over this editor (null:
    // none), selects the move tool, loads the layers' images and brings the commands in step.
    void Open(std::unique_ptr<DialogCompanions> companions);
    // The window closes: the overlay is forgotten, the tabs save where they stand and go.
    void Close();

    // ---- Items, keys and the mouse

    // A tool button was chosen: every tab's pick ends.
    void ToolChosen();
    // An undo or redo put an earlier block back: every image, cache and command follows it.
    void AfterUndoOrRedo();
    // A press on the preview under the cursor the mouse last had there: the move, rotate, scale or
    // pick drag; the tabs follow the block after it.
    void PressOnPreview();
    // The cursor the tools choose for the mouse over the preview, with their overlay (0: the
    // dialog's own).
    int16_t CursorOverPreview();
    // The mouse left the preview: the overlay goes.
    void MouseLeftPreview();
    // Part of the preview was painted over the overlay. First the overlay as it was drawn is drawn
    // again, with the drawing clipped by the dialog to the painted part, where it no longer shows
    // (RestoreOverlay); then it follows the block, should that have changed since (PreviewPainted).
    void RestoreOverlay();
    void PreviewPainted();
    // Tab puts the tabs away and brings them back; the arrow keys nudge the layer under the move
    // cursor. True when the key was consumed.
    bool HandleKey(int16_t key, uint16_t modifiers);
    // A disk came: frames that were missing may be there now.
    void DiskInserted();
    // Whether the keyboard focus is in an item of one of the tabs.
    bool TabsHaveFocus() const;

    // ---- The refresh after an edit

    // After every stack edit, the dialog's own and the tabs': images as the scope asks, the
    // commands' states, the overlay and the tabs in step (unless kPreviewOnly), then the whole
    // preview composed again.
    void RefreshAfterEdit(unsigned scope = kSettingsOnly);
    // The commands' enabled states (through the dialog's command table), the overlay and the tabs
    // in step with the block; hosts without layered output get the plain result.
    void UpdateCommandStates();

    // ---- The stack's commands (each refreshes after its edit)

    void ResetAll();
    // Adds a Razezev Urude layer at the selected row and shows the Shape tab: false at 32 layers.
    // (replaceCurrent, Alt held: in the place of the selected layer's frame)
    bool AddInstantFrame(bool replaceCurrent = false);
    // Replaces the stack by random frames from the frame library, or from `shownFrames` (the
    // frames the library browser shows, by record id) when given; invertSource (Alt held) swaps
    // the "use all records" option for this call; fillRealisticOpening as the browser's "None if
    // Realistic" turned off asks.
    void AddRandomFramesFrom(const std::vector<int32_t>* shownFrames, bool invertSource,
                             bool fillRealisticOpening = false);
    // The preview's own Random (its menu command, the frame-stack tab's button): from the frames
    // the library browser shows while it is open, else from the library (LibraryCommands.cpp).
    void AddRandomFrames(bool invertSource);
    void InvertFrame();
    void DeleteFrame(bool all);
    void RotateGroup(int16_t degrees);
    void FlipGroup(bool horizontal);
    void LinkAllFrames();
    // The library browser's door, handed in by the dialog that builds the browser (none: View
    // Frame Library does nothing).
    void SetLibraryWindow(std::unique_ptr<LibraryWindow> library);
    LibraryWindow* Library() const { return library_.get(); }
    // Whether the keyboard focus is in an item of the library browser.
    bool LibraryHasFocus() const { return library_ && library_->HasFocusedItem(); }
    void ShowFrameLibrary();
    // Import Frame: frame files the user picks go into the library, shown in the browser.
    void ImportFrames();
    // Carries out what the user chose in the browser, and tells the browser whether it hides now
    // (unless the preferences keep it open); Apply Frame and Apply Preset end the dialog with Apply.
    [[nodiscard]] BrowserAfterRequest ApplyLibrarySelection(const LibraryRequest& request);
    // The presets library's door, handed in by the dialog that owns the library (none: Save Preset
    // still writes the file, and nothing lists it until the library is rebuilt).
    void SetPresetsShelf(std::unique_ptr<PresetsShelf> shelf) { presetsShelf_ = std::move(shelf); }
    // Save Preset: the New Preset dialog over the preview dialog, with the floating windows hidden
    // while it runs; on OK the stack is written as a preset at the dialog's path and put into the
    // presets library. False when nothing was saved (cancelled, or the file could not be written,
    // which the user is told).
    bool SavePreset();
    // The preferences dialog over `over` (null: over the preview dialog, its floating windows
    // hidden for the modal run); the preview dialog is drawn again when Apply changed a setting
    // it shows.
    void ShowPreferences(MorvaneDialog* over);
    // The preview's guides, which presets saved and loaded through the editor keep (none: presets
    // go without guides).
    void SetGuides(GuideSet* guides) { guides_ = guides; }
    // Batch...: the batch dialog over the job's settings, with the palettes put away, and once the
    // user confirms it the stack handed to the job (BatchRun.cpp). True when the job was marked to
    // run and the preview dialog is to end; false after a cancel, or when the stack could not be
    // handed over (then told, and nothing is marked).
    bool RunBatchDialog(BatchJob& job);
    // Where the preferences dialog's Move hands the folder the user chose for the library (none:
    // the choice is not taken).
    void SetLibraryMove(std::function<void(const std::string& folder)> move) { libraryMove_ = std::move(move); }
    // The Window menu: shows or hides a tab (the Option tab only where the host offers it).
    void ToggleTab(TabType type);
    // Frame files dropped on the dialog: 0 when one was added, 32512 when none was.
    ErrorCode AddDroppedFrames(std::span<const std::string> paths);

    // ---- When the stack's commands are enabled

    // Adding, turning and flipping: with no layer selected, or one that can be edited.
    bool FrameCommandsEnabled() const;
    // Inverting and deleting: with a layer's row selected, not the photo's.
    bool LayerRowCommandsEnabled() const;
    // Whether the block names a layer as selected (not the photo's row, not past the layers).
    bool HasSelectedLayer() const;
    // Linking all frames: with two layers or more.
    bool LinkCommandEnabled() const;

private:
    // Adds the chosen frames in order, the first replacing the selected layer's frame for Replace;
    // the first refusal of a full stack ends the run with its one alert.
    void AddLibraryFrames(const LibraryRequest& request);

    PSDialog& dialog_;
    Quorvel& filter_;
    PreviewTools tools_;
    FloatingPalettes palettes_;
    std::unique_ptr<DialogCompanions> companions_;
    std::unique_ptr<LibraryWindow> library_;
    std::unique_ptr<PresetsShelf> presetsShelf_;
    std::string lastPresetCategory_;  // the category of the last preset saved, chosen first next time
    int16_t previewCursor_ = 0;  // the cursor the tools last chose for the preview
    std::function<void(const std::string& folder)> libraryMove_;
    GuideSet* guides_ = nullptr;
};
