// The New Preset dialog and the new-category dialog.
#include "PresetDialog.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "AlertIds.h"
#include "Alerts.h"
#include "FileNames.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

// Room for the longest string of the dialog's table.
constexpr size_t kStringBuffer = 512;

std::string LoadText(int id) {
    char text[kStringBuffer] = {};
    if (!LoadResourceString(id, text, sizeof text)) return {};
    return text;
}

// An edit's whole text as UTF-8: the limits count characters, which may take up to four bytes
// each, more than the dialog's item text holds.
std::string EditText(const MorvaneDialog& dialog, int16_t item) {
    const HWND edit = dialog.ItemWindow(item);
    if (!edit) return {};
    std::wstring wide(static_cast<size_t>(std::max(GetWindowTextLengthW(edit), 0)) + 1, L'\0');
    wide.resize(static_cast<size_t>(std::max(GetWindowTextW(edit, wide.data(), static_cast<int>(wide.size())), 0)));
    return Utf16ToUtf8(wide);
}

// folder\name: the backslash only where the folder does not end in one already.
std::string JoinFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\') path.push_back('\\');
    path.append(name);
    return path;
}

bool EqualsWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Compared as the file system compares names, so that "frames" finds the folder "Frames".
    const std::wstring wideA = Utf8ToUtf16(a), wideB = Utf8ToUtf16(b);
    return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

void Beep() { MessageBeep(MB_ICONEXCLAMATION); }

// Keeps an edit's text to its rule as it changes, typed or pasted: what was taken out beeps, and
// the caret goes to the end of what is left.
void FitEditText(MorvaneDialog& dialog, int16_t item, size_t maxCharacters, bool nameCharacters) {
    const FittedText fitted = FitTypedText(EditText(dialog, item), maxCharacters, nameCharacters);
    if (!fitted.changed) return;
    Beep();
    dialog.SetItemText(item, fitted.text.c_str(), false);
    if (const HWND edit = dialog.ItemWindow(item)) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
        SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
}

}  // namespace

int NameFaultText(NameFault fault) {
    switch (fault) {
        case NameFault::kNone: return 0;
        case NameFault::kEmpty: return PresetDialogIds::kNoName;
        case NameFault::kCharacter: return PresetDialogIds::kInvalidName;
        case NameFault::kEndsInSpaceOrDot: return PresetDialogIds::kNameEndsInSpaceOrDot;
        case NameFault::kDeviceName: return PresetDialogIds::kReservedName;
    }
    return PresetDialogIds::kInvalidName;
}

void ShowPresetAlert(MorvaneDialog* dialog, int stringId, std::string_view text) {
    const std::string format = LoadText(stringId);
    std::string message = format;
    if (const size_t at = format.find("%s"); at != std::string::npos)
        message = format.substr(0, at) + std::string(text) + format.substr(at + 2);
    MorvaneDialog::Alert(dialog, AlertIds::kPresetNote, message.c_str());
}

// ---- The new category's name

NewCategoryDialog::NewCategoryDialog(MorvaneDialog* owner) : PSDialog(NewCategoryIds::kTemplate, DialogKind::Modal) {
    SetOwner(owner);
}

void NewCategoryDialog::InitDialog() {
    PSDialog::InitDialog();
    using namespace NewCategoryIds;
    SetItemText(kName, "", true);
    EnableItem(kOk, false);
}

int16_t NewCategoryDialog::ItemHit(int16_t item) {
    using namespace NewCategoryIds;
    if (item == kCancel) return kCancel;
    if (item == kName) {
        FitEditText(*this, kName, PresetDialogIds::kCategoryCharacters, true);
        // Spaces alone name nothing: the name starts at its first other character.
        EnableItem(kOk, !WithoutLeadingSpaces(EditText(*this, kName)).empty());
        return 0;
    }
    if (item != kOk) return 0;
    const std::string name(WithoutLeadingSpaces(EditText(*this, kName)));
    if (name.empty()) return 0;
    // Dots only, a dot or space at the end, or a device name: the folder would not be the one
    // named, or would lie outside the presets folder.
    if (const int fault = NameFaultText(FileNameFault(name))) {
        ShowPresetAlert(this, fault);
        SetFocusItem(kName);
        return 0;
    }
    name_ = name;
    return kOk;
}

// ---- The New Preset dialog

PresetDialog::PresetDialog(MorvaneDialog* owner, std::string presetsFolder, std::vector<std::string> categories,
                           std::string_view preferredCategory, Writer writer)
    : PSDialog(PresetDialogIds::kTemplate, DialogKind::Modal),
      presetsFolder_(std::move(presetsFolder)),
      categories_(std::move(categories)),
      preferredCategory_(preferredCategory),
      writer_(std::move(writer)) {
    SetOwner(owner);
}

void PresetDialog::InitDialog() {
    PSDialog::InitDialog();
    using namespace PresetDialogIds;
    for (const auto& [item, text] : {std::pair{kNameLabel, kNameLabelText}, std::pair{kCategoryLabel, kCategoryLabelText},
                                     std::pair{kCreatorLabel, kCreatorLabelText},
                                     std::pair{kDescriptionLabel, kDescriptionLabelText}})
        SetItemText(item, LoadText(text).c_str(), false);

    // The categories before the popup's separator, New Category... after it.
    if (const HWND popup = ItemWindow(kCategory)) {
        for (size_t i = 0; i < categories_.size(); ++i)
            SendMessageA(popup, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(categories_[i].c_str()));
        const std::string newCategory = LoadText(kNewCategoryEntry);
        SendMessageA(popup, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(newCategory.c_str()));
    }
    const int16_t preferred = RowOf(preferredCategory_);
    ChooseRow(preferred > 0 ? preferred : categories_.empty() ? 0 : 1);

    SetItemText(kName, LoadText(kDefaultName).c_str(), true);
}

int16_t PresetDialog::RowOf(std::string_view category) const {
    for (size_t i = 0; i < categories_.size(); ++i)
        if (EqualsWithoutCase(categories_[i], category)) return static_cast<int16_t>(i + 1);
    return 0;
}

void PresetDialog::ChooseRow(int16_t row) {
    chosenRow_ = row;
    SetItemValue(PresetDialogIds::kCategory, row);
}

int16_t PresetDialog::ItemHit(int16_t item) {
    using namespace PresetDialogIds;
    switch (item) {
        case kOk: return Accept();
        case kCancel: return kCancel;
        case kName: FitEditText(*this, kName, kNameCharacters, true); return 0;
        case kCreator: FitEditText(*this, kCreator, kCreatorCharacters, false); return 0;
        case kDescription: FitEditText(*this, kDescription, kDescriptionCharacters, false); return 0;
        case kCategory: CategoryChosen(); return 0;
        default: return 0;
    }
}

int16_t PresetDialog::HandleKey(int16_t key, uint16_t modifiers) {
    using namespace PresetDialogIds;
    const bool down = key == DialogKeyCode::kDown || key == DialogKeyCode::kRight || key == DialogKeyCode::kPageDown;
    if (GetFocusedItem() != kCategory || (!down && key != DialogKeyCode::kEnd))
        return PSDialog::HandleKey(key, modifiers);
    // A key would otherwise step onto New Category..., the popup's last entry, and open the dialog
    // the user never asked for: the keys stop at the last category (with none, they stay).
    const auto last = static_cast<int16_t>(categories_.size());
    if (last == 0) return 0;
    const int16_t row = key == DialogKeyCode::kEnd ? last : static_cast<int16_t>(std::min<int>(chosenRow_ + 1, last));
    if (row != chosenRow_) ChooseRow(std::max<int16_t>(row, 1));
    return 0;
}

void PresetDialog::EndDialog(int16_t result) {
    if (result != PresetDialogIds::kOk) {
        // The last made first: a folder made inside another would keep it from going. Only an empty
        // folder goes; one that something was put in meanwhile stays with it.
        for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder)
            RemoveDirectoryW(Utf8ToUtf16(*folder).c_str());
        madeFolders_.clear();
    }
    PSDialog::EndDialog(result);
}

void PresetDialog::CategoryChosen() {
    const int16_t row = GetItemRounded(PresetDialogIds::kCategory);
    if (row == NewCategoryRow()) {
        AddCategory();
        return;
    }
    if (row >= 1 && row <= static_cast<int16_t>(categories_.size())) chosenRow_ = row;
    else ChooseRow(chosenRow_);
}

void PresetDialog::AddCategory() {
    // The row chosen before the popup opened comes back whatever goes wrong.
    const int16_t previous = chosenRow_;
    NewCategoryDialog dialog(this);
    if (dialog.RunModal() != NewCategoryIds::kOk || dialog.Name().empty()) {
        ChooseRow(previous);
        return;
    }
    const std::string& name = dialog.Name();
    if (const int16_t listed = RowOf(name)) {
        ChooseRow(listed);
        return;
    }
    const std::string folder = JoinFolder(presetsFolder_, name);
    bool made = false;
    if (!MakeFolder(presetsFolder_) || !MakeFolder(folder, &made)) {
        ChooseRow(previous);
        return;
    }
    if (made) madeFolders_.push_back(folder);
    categories_.push_back(name);
    const int16_t row = static_cast<int16_t>(categories_.size());
    if (const HWND popup = ItemWindow(PresetDialogIds::kCategory))
        SendMessageA(popup, CB_INSERTSTRING, static_cast<WPARAM>(row - 1), reinterpret_cast<LPARAM>(name.c_str()));
    ChooseRow(row);
}

bool PresetDialog::MakeFolder(const std::string& folder, bool* made) {
    if (made) *made = false;
    const bool there = !folder.empty() && (GetFileKind(folder) & FileKind::kFolder);
    if (there) return true;
    if (!folder.empty()) VantrelFileUtils::CreateFolder(folder);
    if (!folder.empty() && (GetFileKind(folder) & FileKind::kFolder)) {
        if (made) *made = true;
        return true;
    }
    ShowPresetAlert(this, PresetDialogIds::kFolderNotMade, folder);
    return false;
}

std::string PresetDialog::ItemString(int16_t item, size_t maxCharacters) const {
    return std::string(Utf8CharacterPrefix(EditText(*this, item), maxCharacters));
}

int16_t PresetDialog::Accept() {
    using namespace PresetDialogIds;
    // Leading spaces are no part of the name; a name of spaces alone is no name.
    const std::string name(WithoutLeadingSpaces(ItemString(kName, kNameCharacters)));
    if (name.empty()) {
        ShowPresetAlert(this, kNoName);
        SetFocusItem(kName);
        return 0;
    }
    if (const int fault = NameFaultText(FileNameFault(name))) {
        ShowPresetAlert(this, fault);
        SetItemText(kName, nullptr, true);
        return 0;
    }
    // A row outside the list (the separator, New Category...) is no category: the preset would
    // otherwise land in the presets folder's root, where no category lists it.
    if (chosenRow_ < 1 || chosenRow_ > static_cast<int16_t>(categories_.size())) {
        ShowPresetAlert(this, kNoCategory);
        return 0;
    }
    // The folder the user chose, by its own name: one made outside the dialog may be longer than a
    // name typed here can be, and cut short it would name another folder, made anew.
    const std::string& category = categories_[static_cast<size_t>(chosenRow_ - 1)];
    if (!IsUsableFileName(category)) {
        // The fault is the category's, not the name's the user typed: say which.
        ShowPresetAlert(this, kUnusableCategory, category);
        return 0;
    }
    if (!MakeFolder(presetsFolder_)) return 0;
    const std::string categoryFolder = JoinFolder(presetsFolder_, category);
    if (!MakeFolder(categoryFolder)) return 0;
    std::string path = JoinFolder(categoryFolder, name);
    path.append(kPresetExtension);
    if (GetFileKind(path) & FileKind::kFolder) {
        // A folder of that name cannot be replaced by a preset: the name is taken, not wrong.
        ShowPresetAlert(this, kFolderOfName, name + std::string(kPresetExtension));
        return 0;
    }
    const bool taken = GetFileKind(path) != 0;
    if (taken && !ReplaceAgreed()) return 0;
    choices_ = {name, category, ItemString(kCreator, kCreatorCharacters),
                ItemString(kDescription, kDescriptionCharacters), std::move(path)};
    Written written = writer_ ? writer_(choices_, taken) : Written::kFailed;
    // Another took the name since it was looked at (a second host saving the same name): it is its
    // preset now, replaced only as any preset of that name is.
    if (written == Written::kNameTaken) {
        if (!ReplaceAgreed()) return 0;
        written = writer_(choices_, true);
    }
    if (written != Written::kSaved) {
        // The dialog stays with what the user gave, to try again or cancel.
        ShowPresetAlert(this, kPresetNotSaved, choices_.path);
        return 0;
    }
    return kOk;
}

bool PresetDialog::ReplaceAgreed() {
    return MorvaneDialog::Alert(this, AlertIds::kPresetQuestion, LoadText(PresetDialogIds::kReplaceQuestion).c_str()) == 1;
}
