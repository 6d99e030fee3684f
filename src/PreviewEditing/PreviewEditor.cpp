/*
 * Links the preview dialog to the Quorvel filter's stack. It passes mouse and key events to its
 * tools and carries out the stack commands. After an edit it calls RefreshAfterEdit, whose scope
 * bits choose what is reloaded and refreshed before the preview is redone. The settings tabs
 * (companions) and the library browser are optional: each use checks for them. Open hands in the
 * tabs, sets up the update region and loads the layer images. Close drops the browser before the
 * tabs.
 */
#include "PreviewEditor.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "AlertIds.h"
#include "LockedParameters.h"
#include "HostServices.h"
#include "LayerState.h"
#include "Libraries.h"
#include "MorvaneDialog.h"
#include "PSDialog.h"
#include "PreviewIds.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "RandomFrames.h"
#include "RenderSession.h"
#include "WindowsSetAside.h"

namespace {

// The reload question's first button, "Yes".
constexpr int16_t kReloadAnswer = 1;

}  // namespace

// The tools work on the same dialog and filter as the editor.
PreviewEditor::PreviewEditor(PSDialog& dialog, Quorvel& filter)
    : dialog_(dialog), filter_(filter), tools_(dialog, filter) {}

PreviewEditor::~PreviewEditor() = default;

QuorvelBase& PreviewEditor::Stack() const { return filter_.Stack(); }

// ---- The window opens and closes

void PreviewEditor::Open(std::unique_ptr<DialogCompanions> companions) {
    companions_ = std::move(companions);
    // Opening starts on the Move tool with no pick in progress.
    dialog_.SetTool(PreviewIds::kMove);
    tools_.EndPick();
    // The update region is made only when the session has none, and then covers the whole filter
    // rectangle.
    if (!Session().updateRegion) {
        const Rect16& r = filter_.Record().filterRect;
        Session().updateRegion = OwnedRgn(CreateRectRgn(r.left, r.top, r.right, r.bottom));
    }
    filter_.LoadLayerImages();
    UpdateCommandStates();
}

void PreviewEditor::Close() {
    tools_.ForgetOverlay();
    // The browser saves its view and goes before the tabs: it adds to the stack through this editor.
    library_.reset();
    if (companions_) {
        companions_->SavePlacement();
        companions_.reset();
    }
}

// ---- Items, keys and the mouse

void PreviewEditor::ToolChosen() { tools_.EndPick(); }

void PreviewEditor::AfterUndoOrRedo() { RefreshAfterEdit(kReloadMissing | kDropLayerCaches); }

void PreviewEditor::PressOnPreview() {
    // The tabs are refreshed only when TrackDrag reports that it changed something.
    if (tools_.TrackDrag(previewCursor_) && companions_) companions_->UpdateAll();
}

int16_t PreviewEditor::CursorOverPreview() {
    Point16 mouse = dialog_.MousePoint();
    dialog_.PreviewToImage(mouse);
    // The chosen cursor is kept so that presses and arrow nudges act as the cursor the user sees.
    previewCursor_ = tools_.ChooseCursor(mouse);
    return previewCursor_;
}

void PreviewEditor::MouseLeftPreview() {
    tools_.EraseOverlay();
    // Zero records that the mouse is no longer over the preview, for later presses and nudges.
    previewCursor_ = 0;
}

void PreviewEditor::RestoreOverlay() { tools_.RestoreOverlay(); }

void PreviewEditor::PreviewPainted() { tools_.RedrawOverlay(); }

bool PreviewEditor::HandleKey(int16_t key, uint16_t /*modifiers*/) {
    if (key == DialogKeyCode::kTab) {
        // When focus is in a settings tab, Tab is left to it. Otherwise Tab toggles the palettes
        // and the key is taken.
        if (TabsHaveFocus()) return false;
        palettes_.TogglePalettes();
        GiveActivation(dialog_);
        return true;
    }
    // Arrow keys nudge with the cursor last chosen over the preview.
    if (key >= DialogKeyCode::kLeft && key <= DialogKeyCode::kDown) return tools_.Nudge(previewCursor_, key);
    return false;
}

void PreviewEditor::DiskInserted() {
    LayerStateTable& states = filter_.LayerStates();
    // Only frames whose load was tried and failed can be on the disk that came.
    const auto triedAndFailed = [](const LayerState* state) { return state && state->loadFailed && state->loadTried; };
    int32_t missing = 0;
    for (int32_t i = 0; i < states.Count(); ++i) missing += triedAndFailed(states.At(i)) ? 1 : 0;
    if (missing == 0) return;
    // Only the first button, "Yes", reloads.
    if (MorvaneDialog::Alert(&dialog_, AlertIds::kReloadFrames) != kReloadAnswer) return;
    // Cleared, the frames that failed are tried again as the images load.
    for (int32_t i = 0; i < states.Count(); ++i)
        if (LayerState* state = states.At(i); state && state->loadFailed) state->loadTried = false;
    RefreshAfterEdit(kLoadImages);
}

bool PreviewEditor::TabsHaveFocus() const { return companions_ && companions_->HasFocusedItem(); }

// ---- The refresh after an edit

void PreviewEditor::RefreshAfterEdit(unsigned scope) {
    // The whole kReloadMissing mask must be set in `scope`.
    if ((scope & kReloadMissing) == kReloadMissing) Quorvel::RequestReloadOfMissingFrames();
    if (scope & kLoadImages) filter_.LoadLayerImages();
    // kPreviewOnly skips the menu, tab and browser refresh; the preview itself is redone on every
    // call.
    if (!(scope & kPreviewOnly)) UpdateCommandStates();
    if (scope & kDropLayerCaches) Stack().InvalidateLayerCache(-1);
    filter_.RedoPreview();
}

void PreviewEditor::UpdateCommandStates() {
    // The output choices are fitted first, so that the tabs show them as the run will take them.
    filter_.FitOutputChoicesToHost();
    dialog_.UpdateMenus();
    tools_.RedrawOverlay();
    if (companions_) companions_->UpdateAll();
    if (library_) library_->SyncPreviewMode();
}

// ---- The stack's commands

void PreviewEditor::ResetAll() {
    // Defaults are restored, both positions are reset to 0, and then images are reloaded and layer
    // caches dropped.
    filter_.SetDefaultParameters(0);
    Stack().SetTargetLayerPos(0);
    Stack().SetSelectedListPos(0);
    RefreshAfterEdit(kLoadImages | kDropLayerCaches);
}

bool PreviewEditor::AddInstantFrame(bool replaceCurrent) {
    if (!filter_.AddInstantFrame(replaceCurrent)) return false;
    // A new instant frame brings up the Shape tab.
    if (companions_) companions_->ShowTab(kShapeTab);
    RefreshAfterEdit(kLoadImages);
    return true;
}

void PreviewEditor::AddRandomFramesFrom(const std::vector<int32_t>* shownFrames, bool invertSource,
                                        bool fillRealisticOpening) {
    // Random first deletes every frame, then draws with a clock-seeded generator, so repeated
    // calls give different stacks.
    filter_.Edits().DeleteFrame(true);
    RandomDraws draws = RandomDraws::SeededFromClock();
    Quorvel::RandomFrameContext context{FramesLibrary(), draws, shownFrames, fillRealisticOpening};
    filter_.AddRandomFrame(invertSource, context);
    RefreshAfterEdit(kLoadImages);
}

void PreviewEditor::InvertFrame() {
    if (filter_.InvertCurrentFrame()) RefreshAfterEdit();
}

void PreviewEditor::DeleteFrame(bool all) {
    // Even when nothing was deleted, the command states are brought up to date.
    if (filter_.Edits().DeleteFrame(all)) RefreshAfterEdit();
    else UpdateCommandStates();
}

void PreviewEditor::RotateGroup(int16_t degrees) {
    filter_.RotateCurrentGroup(degrees);
    tools_.RedrawOverlay();
    RefreshAfterEdit();
}

void PreviewEditor::FlipGroup(bool horizontal) {
    filter_.FlipCurrentGroup(horizontal);
    tools_.RedrawOverlay();
    RefreshAfterEdit();
}

void PreviewEditor::LinkAllFrames() {
    Stack().LinkAllLayers();
    // Linking refreshes only the tabs; the preview is not redone.
    if (companions_) companions_->UpdateAll();
}

void PreviewEditor::ToggleTab(TabType type) {
    // The Option tab toggles only when the host is Photoshop.
    if (companions_ && (type != kOptionTab || IsPhotoshopHost())) companions_->ToggleTab(type);
}

ErrorCode PreviewEditor::AddDroppedFrames(std::span<const std::string> paths) {
    const ErrorCode result = filter_.AddDroppedFrames(paths);
    // Only a successful drop pushes an undo state and reloads images; the error code is returned
    // either way.
    if (result == Err::None) {
        dialog_.PushUndoState();
        RefreshAfterEdit(kLoadImages);
    }
    return result;
}

// ---- When the stack's commands are enabled

bool PreviewEditor::FrameCommandsEnabled() const {
    const LockedParameters parameters = filter_.Stack().Lock();
    const int32_t layers = parameters ? parameters.View().LayerCount() : 0;
    const int32_t selected = parameters ? parameters.View().Block().Get(BlockLayout::kSelectedLayer) : -1;
    // With no lock, the layer count is 0 and the selection -1. A selection outside 0 to count-1
    // (for example 3 of 3 layers) leaves the frame commands enabled.
    const bool layerSelected = selected >= 0 && selected < layers;
    return !layerSelected || filter_.CurrentLayerEditable();
}

bool PreviewEditor::LayerRowCommandsEnabled() const {
    // Enabled only while the selected list position differs from the target layer's.
    return Stack().GetSelectedListPos() != Stack().TargetLayerPos();
}

bool PreviewEditor::LinkCommandEnabled() const {
    const LockedParameters parameters = filter_.Stack().Lock();
    // Needs at least two layers; with no lock it is disabled.
    return parameters && parameters.View().LayerCount() >= 2;
}
