// The preferences dialog as the preview dialog and the library browser run it.
#include <windows.h>

#include "File.h"
#include "Libraries.h"
#include "PSDialog.h"
#include "PreferenceSettings.h"
#include "PreviewEditor.h"
#include "PrefsDialog.h"
#include "Quorvel.h"
#include "WindowsSetAside.h"

namespace {

// The library folder as the user reads it: the open frames library's, else the folder of the
// place the preferences name for it.
std::string CurrentLibraryFolder() {
    if (!FrameLibraryFolder().empty()) return FrameLibraryFolder();
    const std::string& path = LibraryPathInUse();
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

void PreviewEditor::ShowPreferences(MorvaneDialog* over) {
    PrefsDialog dialog(PrefsContext{filter_.Call(), Preferences(), &CurrentLibraryFolder, libraryMove_},
                       over ? over : &dialog_);
    int16_t result = 0;
    {
        // Over the preview dialog they stand where its floating windows stood, which stand aside
        // meanwhile; over the browser, the browser stays up beneath them.
        const WindowsSetAside aside(over ? over : &dialog_,
                                    over ? WindowsSetAside::Aside::kSuspended : WindowsSetAside::Aside::kHidden);
        result = dialog.RunModal();
    }
    if (result == PrefsIds::kApply && dialog.RedrawNeeded() && dialog_.Window())
        ::InvalidateRect(dialog_.Window(), nullptr, FALSE);
}
