#include "PreviewCommands.h"

#include <windows.h>
#include <shellapi.h>

#include <array>

#include "HostServices.h"
#include "MorvaneDialog.h"
#include "PhotoshopDialog.h"
#include "PreferenceSettings.h"
#include "PresetDialog.h"
#include "PreviewEditor.h"
#include "Quorvel.h"
#include "WindowServices.h"
#include "WindowsSetAside.h"

namespace {

using namespace PreviewIds;

constexpr int16_t kCompositeTextBase = 17000;

bool AltHeld() { return (GetModifierKeys() & kModifierAlt) != 0; }

// The tab of each Window menu command, 18501 to 18509, in the menu's order.
constexpr TabType kTabOfWindowCommand[] = {kFrameStackTab, kBackgroundTab, kBorderTab, kGlowTab, kShadowTab,
                                           kShapeTab,      kEdgeTab,       kBevelTab,  kOptionTab};
static_assert(std::size(kTabOfWindowCommand) == kLastTabCommand - kFirstTabCommand + 1);

// What the rows share: the commands that are always enabled, and the stack commands' tests,
// asked of the editor.
bool Always(const PhotoshopDialog&) { return true; }
bool LibraryShown(const PhotoshopDialog& d) {
    return d.Editor() && d.Editor()->Library() && d.Editor()->Library()->IsShown();
}
template <bool (PreviewEditor::*test)() const>
bool EditorSays(const PhotoshopDialog& dialog) {
    const PreviewEditor* editor = dialog.Editor();
    return editor && (editor->*test)();
}
bool FrameEditable(const PhotoshopDialog& dialog) { return EditorSays<&PreviewEditor::FrameCommandsEnabled>(dialog); }
bool LayerRowSelected(const PhotoshopDialog& dialog) { return EditorSays<&PreviewEditor::LayerRowCommandsEnabled>(dialog); }
bool LinkableFrames(const PhotoshopDialog& dialog) { return EditorSays<&PreviewEditor::LinkCommandEnabled>(dialog); }

int16_t ToggleTab(PhotoshopDialog& dialog, int16_t command) {
    dialog.Editor()->ToggleTab(kTabOfWindowCommand[command - kFirstTabCommand]);
    return 0;
}

int16_t OpenPage(PhotoshopDialog& dialog, int16_t command) {
    const wchar_t* page = command == kHelp ? L"https://www.vantrel.com/quorvel/help" : L"https://www.vantrel.com/quorvel/tutorials";
    const WindowsSetAside aside(&dialog, WindowsSetAside::Aside::kKept);
    ShellExecuteW(dialog.Window(), L"open", page, nullptr, nullptr, SW_SHOWNORMAL);
    return 0;
}

}  // namespace

std::span<const PreviewCommand> PreviewCommands::Table() {
    using D = PhotoshopDialog;
    using C = const PhotoshopDialog;
    static constexpr auto checkForUpdate = [](D& d, int16_t) {
        if (d.services_.updateCheck) {
            const WindowsSetAside aside(&d);
            d.services_.updateCheck(d.filter_ ? d.filter_->Call().parentWindow : nullptr, d.Window());
        }
        return int16_t{0};
    };
    static const PreviewCommand kTable[] = {
        // ---- The dialog's own: undo, the view, help and closing.
        {DialogIds::kUndo, [](D& d, int16_t) { d.Undo(); return int16_t{0}; }, [](C& d) { return d.CanUndo(); }, false},
        {DialogIds::kRedo, [](D& d, int16_t) { d.Redo(); return int16_t{0}; }, [](C& d) { return d.CanRedo(); }, false},
        {kCancelClose, [](D& d, int16_t) { d.closing_ = true; return kCancel; }, nullptr, false},
        {kApplyCommand,
         [](D& d, int16_t) {
             d.closing_ = true;
             d.CommitPendingEdit();
             return kApply;
         },
         nullptr, false},
        {kZoomIn, [](D& d, int16_t) { d.ZoomStep(true, std::nullopt); return int16_t{0}; }, [](C& d) { return d.zoom_.CanZoomIn(); },
         false},
        {kZoomOut, [](D& d, int16_t) { d.ZoomStep(false, std::nullopt); return int16_t{0}; },
         [](C& d) { return d.zoom_.CanZoomOut(); }, false},
        {kFitOnPreview, [](D& d, int16_t) { d.ZoomToFit(std::nullopt, true); return int16_t{0}; }, nullptr, false},
        {kActualPixels, [](D& d, int16_t) { d.SetZoom({1, 1}, std::nullopt); return int16_t{0}; },
         [](C& d) { return !d.zoom_.IsActualPixels(); }, false},
        // The composite view needs the document's layers from the host's channel ports: without
        // them the command is greyed, and a stray command of it changes nothing.
        {kCompositeView,
         [](D& d, int16_t) {
             if (!d.canViewComposite_) return int16_t{0};
             uint8_t& composite = Preferences().bytes[PreferenceSettings::kViewCompositeLayer];
             composite = composite ? 0 : 1;
             d.SetToggleText(kCompositeView, kCompositeTextBase, composite != 0);
             d.RestartPreviews();
             return int16_t{0};
         },
         [](C& d) { return d.canViewComposite_; }, false},
        {kShowRulers, [](D& d, int16_t) { d.SetRulersShown(!d.RulersShown()); return int16_t{0}; }, nullptr, false},
        {kShowGuides, [](D& d, int16_t) { d.SetGuidesShown(!d.GuidesShown()); return int16_t{0}; }, nullptr, false},
        {kClearGuides, [](D& d, int16_t) { d.ClearGuides(); return int16_t{0}; }, [](C& d) { return !d.Guides().Empty(); },
         false},
        {kAbout,
         [](D& d, int16_t) {
             if (d.services_.about) {
                 const WindowsSetAside aside(&d);
                 d.services_.about(d.filter_ ? d.filter_->Call().parentWindow : nullptr);
             }
             return int16_t{0};
         },
         Always, false},
        {kWelcome,
         [](D& d, int16_t) {
             if (d.services_.welcome) {
                 PreferenceSettings& preferences = Preferences();
                 uint8_t show = preferences.HasFlag(PreferenceSettings::kWelcomePageOff) ? 0 : 1;
                 {
                     const WindowsSetAside aside(&d);
                     d.services_.welcome(&show);
                 }
                 preferences.SetFlag(PreferenceSettings::kWelcomePageOff, show == 0);
             }
             return int16_t{0};
         },
         nullptr, false},
        {kHelp, &OpenPage, nullptr, false},
        {kTutorials, &OpenPage, nullptr, false},
        {kHotHelp,
         [](D& d, int16_t) {
             if (!d.toolTips_) return int16_t{0};
             const bool on = d.SetHotHelp(-1);
             Preferences().SetFlag(PreferenceSettings::kHotHelpOff, !on);
             return int16_t{0};
         },
         nullptr, false},
        {kUpdateCheck, checkForUpdate, nullptr, false},
        {kUpdateCheckShort, checkForUpdate, nullptr, false},

        // ---- The library window's selection commands: the dialog hands them to the window while
        // it is shown, and greys them while it is not.
        {DialogIds::kSelectAll, nullptr, &LibraryShown, false},
        {kInverseSelection, nullptr, &LibraryShown, false},
        {kDeselect, nullptr, &LibraryShown, false},

        // ---- The preferences, over the preview dialog: no stack edit, so no undo step.
        {kPreferences,
         [](D& d, int16_t) {
             if (d.Editor()) d.Editor()->ShowPreferences(nullptr);
             return int16_t{0};
         },
         Always, false},

        // ---- The stack's commands, run by the editor. Batch... hands the stack to the outside
        // batch runner's job once the user confirms its settings, and the dialog ends with 2.
        {kBatch,
         [](D& d, int16_t) {
             if (!d.batchJob_ || !d.Editor()->RunBatchDialog(*d.batchJob_)) return int16_t{0};
             d.closing_ = true;
             return kCancel;
         },
         [](C& d) { return d.batchJob_ != nullptr; }, true},
        {kImportFrame, [](D& d, int16_t) { d.Editor()->ImportFrames(); return int16_t{0}; }, nullptr, true},
        {kSavePreset, [](D& d, int16_t) { d.Editor()->SavePreset(); return int16_t{0}; }, nullptr, true},
        // The folder opens in a window of the shell's, which the user comes back from; one that
        // cannot be made or shown is told, with the folder, for the user to go there by hand.
        {kOpenPresetFolder,
         [](D& d, int16_t) {
             std::string folder;
             ErrorCode error = Err::None;
             {
                 const WindowsSetAside aside(&d, WindowsSetAside::Aside::kKept);
                 error = Quorvel::OpenPresetFolder(folder);
             }
             if (error != Err::None)
                 ShowPresetAlert(&d, error == Err::FolderNotFound ? PresetDialogIds::kFolderNotMade : PresetDialogIds::kFolderNotShown,
                                 folder);
             return int16_t{0};
         },
         nullptr, true},
        {kResetAll, [](D& d, int16_t) { d.Editor()->ResetAll(); return int16_t{0}; }, Always, true},
        {kAddInstantFrame, [](D& d, int16_t) { d.Editor()->AddInstantFrame(AltHeld()); return int16_t{0}; }, &FrameEditable, true},
        {kAddRandomFrame, [](D& d, int16_t) { d.Editor()->AddRandomFrames(AltHeld()); return int16_t{0}; }, &FrameEditable, true},
        {kInvertFrame, [](D& d, int16_t) { d.Editor()->InvertFrame(); return int16_t{0}; }, &LayerRowSelected, true},
        {kDeleteFrame, [](D& d, int16_t) { d.Editor()->DeleteFrame(AltHeld()); return int16_t{0}; }, &LayerRowSelected, true},
        {kRotateClockwise, [](D& d, int16_t) { d.Editor()->RotateGroup(90); return int16_t{0}; }, &FrameEditable, true},
        {kRotateCounterClockwise, [](D& d, int16_t) { d.Editor()->RotateGroup(-90); return int16_t{0}; }, &FrameEditable, true},
        {kFlipHorizontal, [](D& d, int16_t) { d.Editor()->FlipGroup(true); return int16_t{0}; }, &FrameEditable, true},
        {kFlipVertical, [](D& d, int16_t) { d.Editor()->FlipGroup(false); return int16_t{0}; }, &FrameEditable, true},
        {kLinkAllFrames, [](D& d, int16_t) { d.Editor()->LinkAllFrames(); return int16_t{0}; }, &LinkableFrames, true},
        {kViewFrameLibrary, [](D& d, int16_t) { d.Editor()->ShowFrameLibrary(); return int16_t{0}; }, nullptr, true},
        // Sent once by the dialog as it starts: showing the library changes nothing to undo.
        {kShowLibraryAtStart,
         [](D& d, int16_t) {
             if (d.Editor()) d.Editor()->ShowFrameLibrary();
             return int16_t{0};
         },
         nullptr, false},

        // ---- The Window menu's tabs (the Option tab only for the hosts that take layered output).
        {kFirstTabCommand + 0, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 1, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 2, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 3, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 4, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 5, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 6, &ToggleTab, nullptr, true},
        {kFirstTabCommand + 7, &ToggleTab, nullptr, true},
        {kOptionTabCommand, &ToggleTab, [](C&) { return IsPhotoshopHost(); }, true},
    };
    static_assert(kFirstTabCommand + 8 == kOptionTabCommand);
    return kTable;
}

const PreviewCommand* PreviewCommands::Find(int16_t command) {
    for (const PreviewCommand& row : Table())
        if (row.id == command) return &row;
    return nullptr;
}
