// The preferences dialog as the preview dialog and the library browser run it.
#include <windows.h>

#include <vector>

#include "File.h"
#include "Libraries.h"
#include "PSDialog.h"
#include "PreferenceSettings.h"
#include "PreviewEditor.h"
#include "PrefsDialog.h"
#include "Quorvel.h"

namespace {

// The library folder as the user reads it: the open frames library's, else the folder of the
// place the preferences name for it.
std::string CurrentLibraryFolder() {
    if (!FrameLibraryFolder().empty()) return FrameLibraryFolder();
    const std::string& path = LibraryPathSetting();
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The floating windows (the tabs, the library browser) out of sight for its life, as while the
// application is inactive: their windows hide, and what each dialog holds of its own visibility
// stays, so that each comes back as it was. Those gone meanwhile are left alone.
class FloatingWindowsHidden {
public:
    FloatingWindowsHidden() {
        for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog()) {
            const HWND window = d->Window();
            if (d->IsFloating() && d->IsVisible() && window && IsWindowVisible(window)) {
                ShowWindow(window, SW_HIDE);
                hidden_.push_back(window);
            }
        }
    }
    ~FloatingWindowsHidden() {
        for (const HWND window : hidden_)
            if (IsWindow(window)) ShowWindow(window, SW_SHOWNA);
    }
    FloatingWindowsHidden(const FloatingWindowsHidden&) = delete;
    FloatingWindowsHidden& operator=(const FloatingWindowsHidden&) = delete;

private:
    std::vector<HWND> hidden_;
};

}  // namespace

void PreviewEditor::ShowPreferences(MorvaneDialog* over) {
    PrefsDialog dialog(PrefsContext{filter_.Call(), Preferences(), &CurrentLibraryFolder, libraryMove_},
                       over ? over : &dialog_);
    int16_t result = 0;
    if (over) {
        result = dialog.RunModal();
    } else {
        // The preview dialog's palettes stand aside for the modal run.
        const FloatingWindowsSuspended suspended;
        const FloatingWindowsHidden hidden;
        result = dialog.RunModal();
    }
    if (result == PrefsIds::kApply && dialog.RedrawNeeded() && dialog_.Window())
        ::InvalidateRect(dialog_.Window(), nullptr, FALSE);
}
