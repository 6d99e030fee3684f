// What the library browser's buttons do to the stack: the chosen frames become layers, a chosen
// preset becomes the stack, and Apply ends the preview dialog.
#include <windows.h>

#include "LayerState.h"
#include "LibraryWindow.h"
#include "LockedParameters.h"
#include "MorvaneDialog.h"
#include "PSDialog.h"
#include "PreferenceSettings.h"
#include "PreviewEditor.h"
#include "PreviewIds.h"
#include "QVDatabaseRecord.h"
#include "Quorvel.h"
#include "QuorvelBase.h"
#include "SettingsLayout.h"
#include "StackEdits.h"
#include "StackLimits.h"

namespace {

// The columns a frame's use reads from its row.
constexpr const char* kFrameColumns[] = {"Filename", "Path", "PathType"};

// The background effect of the selected layer takes no colour.
void ClearBackgroundColour(QuorvelBase& stack) {
    const std::optional<RecordRef> background = stack.SelectedLayerEffect(EffectLayout::kBackground);
    if (!background) return;
    const RecordRef colour = background->Sub(EffectLayout::kColour);
    colour.Set(ColourLayout::kTag, int16_t{-1});
    colour.Set(ColourLayout::kSpace, int16_t{-1});
    for (int i = 0; i < 4; ++i) colour.Set(ColourLayout::Component(i), uint16_t{0});
    colour.Set(ColourLayout::kAlpha, uint16_t{0});
}

bool StackIsFull(QuorvelBase& stack) {
    const LockedParameters parameters = stack.Lock();
    return parameters && StackLimits::AtLayerLimit(parameters.View().LayerCount());
}

}  // namespace

bool PreviewEditor::HasSelectedLayer() const {
    const LockedParameters parameters = Stack().Lock();
    if (!parameters) return false;
    const ParameterBlockView block = parameters.View();
    const int32_t selected = block.Block().Get(BlockLayout::kSelectedLayer);
    return selected >= 0 && selected < block.LayerCount();
}

void PreviewEditor::SetLibraryWindow(std::unique_ptr<LibraryWindow> library) { library_ = std::move(library); }

void PreviewEditor::ShowFrameLibrary() {
    if (library_) library_->Show();
}

void PreviewEditor::ImportFrames() {
    if (library_) library_->ImportFrames();
}

void PreviewEditor::ApplyLibrarySelection(const LibraryRequest& request) {
    switch (request.action) {
        case LibraryAction::kApplyFrame:
            filter_.Edits().DeleteFrame(true);
            [[fallthrough]];
        case LibraryAction::kReplaceFrame:
        case LibraryAction::kAddFrame:
            AddLibraryFrames(request);
            break;
        case LibraryAction::kApplyPreset:
        case LibraryAction::kLoadPreset:
            // The first chosen preset that loads; one that does not leaves the stack as it was.
            for (const std::string& path : request.presetPaths) {
                if (filter_.LoadPresetFile(path, false, guides_) != 0) continue;
                dialog_.PushUndoState();
                RefreshAfterEdit(kLoadImages | kDropLayerCaches);
                break;
            }
            break;
        case LibraryAction::kAddInstant:
            if (AddInstantFrame(request.altHeld)) dialog_.PushUndoState();
            break;
        case LibraryAction::kAddRandom:
            AddRandomFrames(request.altHeld);
            dialog_.PushUndoState();
            break;
        case LibraryAction::kFrameCancel:
        case LibraryAction::kPresetCancel:
            break;
    }
    // Cancel always hides the browser; the other buttons leave it open when the user asked for that.
    const bool cancel = request.action == LibraryAction::kFrameCancel || request.action == LibraryAction::kPresetCancel;
    if (library_ && (cancel || Preferences().bytes[PreferenceSettings::kKeepLibraryOpen] == 0)) library_->Hide();
    if (request.action == LibraryAction::kApplyFrame || request.action == LibraryAction::kApplyPreset)
        dialog_.PostItemHit(PreviewIds::kApply);
}

void PreviewEditor::AddLibraryFrames(const LibraryRequest& request) {
    if (!request.frames || request.frameRids.empty()) return;
    const bool replaceFirst = request.action == LibraryAction::kReplaceFrame;
    bool replaced = false;
    bool added = false;
    Quorvel::MissingFrames missing;
    for (const int32_t rid : request.frameRids) {
        const bool replace = (replaceFirst && !replaced) || request.altHeld;
        // One refusal ends the run with one alert, however many frames were chosen.
        if (!replace && StackIsFull(Stack())) {
            StackEdits::AlertStackFull();
            break;
        }
        QVDatabaseRecord record(request.frames, "Frames");
        record.SetRid(rid);
        try {
            record.Load(std::span<const char* const>(kFrameColumns));
        } catch (...) {
            continue;  // a row that cannot be read is passed over; the others still come
        }
        if (filter_.LoadLibraryFrame(record, replace, &missing)) {
            added = true;
            replaced = replaced || replace;
            const LayerState* loaded = filter_.LayerStates().At(Stack().CurrentLayerIndex());
            if (request.noneIfRealistic && loaded && loaded->sourceKind == LayerState::kThreePart)
                ClearBackgroundColour(Stack());
        }
    }
    missing.Report(filter_.Dialog());
    if (added) {
        dialog_.PushUndoState();
        RefreshAfterEdit(kLoadImages);
    }
}
