// Save Preset: the editor's side of the New Preset dialog.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "WindowsSetAside.h"
#include "PSDialog.h"
#include "PresetDialog.h"
#include "PreviewEditor.h"
#include "Quorvel.h"

namespace {

// The categories a preset may be saved in: the library's, without the one whose preset every
// close of the preview dialog rewrites (compared without case, as the file system names folders),
// and without a folder whose name no folder made through the system could have (a device name such
// as CON or AUX.txt, one ending in a space or a dot): a preset saved there would not be found
// under that name, and offering it, first in the list, would have the user blame their own name.
std::vector<std::string> SavableCategories(std::vector<std::string> categories) {
    const auto isLastUsed = [](const std::string& name) {
        return name.size() == Quorvel::kLastUsedCategory.size() &&
               std::equal(name.begin(), name.end(), Quorvel::kLastUsedCategory.begin(), [](char a, char b) {
                   const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                   return lower(a) == lower(b);
               });
    };
    std::erase_if(categories,
                  [&](const std::string& name) { return isLastUsed(name) || !Quorvel::IsUsableCategoryName(name); });
    return categories;
}

}  // namespace

bool PreviewEditor::SavePreset() {
    std::string presetsFolder;
    if (Quorvel::PresetsFolderPlace(presetsFolder) != Err::None) {
        // No place for presets can be worked out (no application-data folder): say so rather than
        // offer a dialog whose OK could never succeed.
        ShowPresetAlert(&dialog_, PresetDialogIds::kFolderNotMade, presetsFolder);
        return false;
    }
    std::vector<std::string> categories;
    if (presetsShelf_) categories = SavableCategories(presetsShelf_->PresetCategories());

    // The file is written at the dialog's OK, which stays up while the name is asked about again or
    // the write fails: the user keeps what they typed.
    Quorvel::PresetPictureFate picture = Quorvel::PresetPictureFate::kNoneAsked;
    const auto write = [this, &picture](const PresetDialog::Choices& choices, bool replace) {
        const Quorvel::PresetTexts texts{choices.category, choices.creator, choices.description};
        ErrorCode answer = Err::Unexplained;
        try {
            answer = filter_.WritePresetFile(choices.path, texts, presetsShelf_ ? presetsShelf_->PresetPicture() : nullptr,
                                             guides_, &picture,
                                             replace ? Quorvel::PresetFileWrite::kReplacing : Quorvel::PresetFileWrite::kAsNew);
        } catch (...) {
            // Memory ran out on the way: no file was written, which the dialog tells.
        }
        if (answer == Err::None) return PresetDialog::Written::kSaved;
        return answer == Quorvel::kPresetNameTaken ? PresetDialog::Written::kNameTaken : PresetDialog::Written::kFailed;
    };
    PresetDialog presetDialog(&dialog_, presetsFolder, std::move(categories), lastPresetCategory_, write);
    int16_t answer = 0;
    {
        // The dialog stands where the floating windows stood: they stand aside meanwhile.
        const WindowsSetAside aside(&dialog_, WindowsSetAside::Aside::kHidden);
        answer = presetDialog.RunModal();
    }
    if (answer != PresetDialogIds::kOk) return false;

    const PresetDialog::Choices& choices = presetDialog.Result();
    lastPresetCategory_ = choices.category;
    if (presetsShelf_) presetsShelf_->AddSavedPreset(choices.path);
    if (library_) library_->ResetView();
    // Saved without its picture, the preset shows no thumbnail in the library: the user is told why,
    // as a write that failed is told.
    if (picture == Quorvel::PresetPictureFate::kNotStored)
        ShowPresetAlert(&dialog_, PresetDialogIds::kSavedWithoutPicture, choices.path);
    if (picture == Quorvel::PresetPictureFate::kNotMade)
        ShowPresetAlert(&dialog_, PresetDialogIds::kSavedWithoutRenderedPicture, choices.path);
    return true;
}
