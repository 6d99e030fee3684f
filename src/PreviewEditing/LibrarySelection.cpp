// What the library browser's buttons do to the stack: the chosen frames become layers, a chosen
// preset becomes the stack, and Apply ends the preview dialog.
#include <windows.h>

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

namespace {

// The columns a frame's use reads from its row.
constexpr const char* kFrameColumns[] = {"Filename", "Path", "PathType"};

}  // namespace

bool PreviewEditor::HasSelectedLayer() const {
    const LockedParameters parameters = Stack().Lock();
    if (!parameters) return false;
    const ParameterBlockView block = parameters.View();
    const int32_t selected = block.Block().Get(BlockLayout::kSelectedLayer);
    return selected >= 0 && selected < block.LayerCount();
}

BrowserAfterRequest PreviewEditor::ApplyLibrarySelection(const LibraryRequest& request) {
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
            // From the list the browser showed as the user asked, handed in the request.
            AddRandomFramesFrom(request.shownFrames ? &*request.shownFrames : nullptr, request.altHeld,
                                !request.noneIfRealistic);
            dialog_.PushUndoState();
            break;
        case LibraryAction::kFrameCancel:
        case LibraryAction::kPresetCancel:
            break;
    }
    if (request.action == LibraryAction::kApplyFrame || request.action == LibraryAction::kApplyPreset)
        dialog_.PostItemHit(PreviewIds::kApply);
    // Cancel always hides the browser; the other buttons leave it open when the user asked for that.
    const bool cancel = request.action == LibraryAction::kFrameCancel || request.action == LibraryAction::kPresetCancel;
    return cancel || Preferences().bytes[PreferenceSettings::kKeepLibraryOpen] == 0 ? BrowserAfterRequest::kHides
                                                                                     : BrowserAfterRequest::kStaysOpen;
}

void PreviewEditor::AddLibraryFrames(const LibraryRequest& request) {
    if (!request.frames || request.frameRids.empty()) return;
    const bool replaceFirst = request.action == LibraryAction::kReplaceFrame;
    bool replaced = false;
    bool added = false;
    Quorvel::MissingFrames missing;
    for (const int32_t rid : request.frameRids) {
        const Quorvel::FrameUse use{.replace = (replaceFirst && !replaced) || request.altHeld,
                                    .fillRealisticOpening = !request.noneIfRealistic};
        QVDatabaseRecord record(request.frames, "Frames");
        record.SetRid(rid);
        try {
            record.Load(std::span<const char* const>(kFrameColumns));
        } catch (...) {
            continue;  // a row that cannot be read is passed over; the others still come
        }
        const Quorvel::FrameUseResult result = filter_.LoadLibraryFrame(record, use, &missing);
        // One refusal ends the run with one alert, however many frames were chosen.
        if (result == Quorvel::FrameUseResult::kStackFull) {
            filter_.AlertStackFull();
            break;
        }
        if (result != Quorvel::FrameUseResult::kUsed) continue;
        added = true;
        replaced = replaced || use.replace;
    }
    missing.Report(filter_.Dialog());
    if (added) {
        dialog_.PushUndoState();
        RefreshAfterEdit(kLoadImages);
    }
}
