// The batch dialog over the job's settings, and its entry for the preview dialog's Batch...
#include "BatchDialog.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Alerts.h"
#include "BatchFolders.h"
#include "UniqueOwner.h"
#include "Utf.h"
#include "VantrelCoreFoundation.h"
#include "VantrelFileUtils.h"
#include "WindowsSetAside.h"

namespace {

using namespace BatchDialogIds;

// The size of the char buffers that resource strings and item text are read into, by LoadText and
// Text.
constexpr size_t kTextBuffer = 1024;
// The EM_LIMITTEXT limit of each naming row's edit.
constexpr size_t kNamingTextCharacters = 32;
// The EM_LIMITTEXT limit of the width, height and resolution edits. FitEdit also cuts these edits
// to this many characters.
constexpr size_t kNumberCharacters = 12;
// Stack presets are listed by this extension. It is added back onto each preset row, so a row's
// text and a stored StackPresetName can be compared as they are.
constexpr std::string_view kStackPresetExtension = "qvo";

// The stack types of the popup's fixed rows, in order; -1 for a separator.
constexpr int32_t kFixedStackRows[] = {BatchSettings::kStackCurrent, BatchSettings::kStackNone, -1,
                                       BatchSettings::kStackRandomizer, -1};
// Without the current stack, the rows of the current stack and the randomizer, and the separator
// after them, are not offered.
constexpr int32_t kFixedStackRowsWithoutCurrent[] = {BatchSettings::kStackNone, -1};

// Empty when the resource string cannot be loaded. Callers take an empty text as no text: Describe
// clears the pane, and Apply passes no caption.
std::string LoadText(int id) {
    char text[kTextBuffer] = {};
    if (!LoadResourceString(id, text, sizeof text)) return {};
    return text;
}

// The message of each folder a batch cannot run on; a source without images has one for a walk
// through its subfolders too.
struct FolderFaultText {
    // The fault that CheckBatchSource or CheckBatchDestination reported.
    BatchFolderFault fault;
    // The string ID of the fault's message. Its "%s" is replaced by the folder.
    int text;
};
// kFolderFaults + 4 is left out of the table on purpose. TextOfFolderFault picks it only for a
// source without images when subfolders are searched.
constexpr FolderFaultText kFolderFaultTexts[] = {
    {BatchFolderFault::kSourceMissing, kFolderFaults},         {BatchFolderFault::kSourceDevice, kFolderFaults + 1},
    {BatchFolderFault::kSourceFile, kFolderFaults + 2},        {BatchFolderFault::kSourceNoImages, kFolderFaults + 3},
    {BatchFolderFault::kDestinationDevice, kFolderFaults + 5}, {BatchFolderFault::kDestinationFile, kFolderFaults + 6},
};
constexpr int kNoImagesWithSubfolders = kFolderFaults + 4;

// For example, kSourceNoImages gives kFolderFaults + 4 when withSubfolders is set and
// kFolderFaults + 3 when it is not. A fault missing from the table falls back to the first
// message, kFolderFaults.
int TextOfFolderFault(BatchFolderFault fault, bool withSubfolders) {
    if (fault == BatchFolderFault::kSourceNoImages && withSubfolders) return kNoImagesWithSubfolders;
    for (const FolderFaultText& entry : kFolderFaultTexts)
        if (entry.fault == fault) return entry.text;
    return kFolderFaults;
}

// Only the first "%s" is replaced, and any "%s" inside value stays as written. A text without "%s"
// is returned unchanged, so notes without a name can pass an empty value.
std::string Formatted(int id, const std::string& value) {
    std::string text = LoadText(id);
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A value with a fraction shows three decimals; a whole one shows as a whole number. Periods both
// ways, whatever the user's locale: what is shown must parse back as it was.
std::string FormatNumber(double value) {
    char text[64] = {};
    // A fraction of at most 0.001 counts as whole. For example, 2.5 gives "2.500", 3.0004 gives
    // "3", and 2.9999 gives "3.000", because snprintf rounds the three decimals.
    if (value - std::floor(value) > 0.001) {
        std::snprintf(text, sizeof text, "%.3f", value);
    } else {
        // %.10g prints a whole value of up to ten digits with no decimals and no exponent.
        std::snprintf(text, sizeof text, "%.10g", std::floor(value));
    }
    return text;
}

bool ParseNumber(const std::string& text, double& value) {
    double parsed = 0;
    // from_chars ignores the locale and reads only a period as the decimal point. Only a leading
    // number is needed, so "12px" gives 12. Empty text, text with no leading number, and
    // infinities fail, and in those cases value keeps what it held.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end == text.data() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// Which page an item belongs to, 0..5; -1 for the items under every page.
int PageOf(int16_t item) {
    // Each page's items must have consecutive IDs for these ranges to hold. Page 4 runs up to the
    // last item of the JPEG quality view. The tabs, the buttons at the foot and the description
    // pane return -1, so they stay shown on every page.
    if (item >= kStackTitle && item <= kStackPopup) return 0;
    if (item >= kSrcTypeTitle && item <= kSrcFoldersCheckbox) return 1;
    if (item >= kDstTypeTitle && item <= kDstFoldersCheckbox) return 2;
    if (item >= kFirstNamingRow && item <= kNamingSampleText) return 3;
    if (item >= kFileGroupbox && item <= kJpegQualityView + Quality::kItems - 1) return 4;
    if (item >= kWatermarkEnableCheckbox && item <= kWatermarkPathText) return 5;
    return -1;
}

// SHBrowseForFolderW returns an item list from the shell's task allocator, and CoTaskMemFree
// releases it. OwnedItemList frees it when the owner goes out of scope.
void FreeItemList(PIDLIST_ABSOLUTE list) noexcept { CoTaskMemFree(list); }
using OwnedItemList = UniqueOwner<NullEmptyPolicy<PIDLIST_ABSOLUTE, &FreeItemList>>;

// The callback of the folder browser. Once the browser is up, it selects the start path passed as
// data; TRUE means data is a path string and not an item list. With no data, the browser opens at
// its own default.
int CALLBACK StartAtFolder(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The system's file chooser, for opening or saving; empty when cancelled. The current folder is
// left as it was.
std::string ChooseFile(HWND owner, bool save, const wchar_t* filter, const std::string& startFolder,
                       const std::string& startFile) {
    // The buffer holds 32768 UTF-16 units, the longest path Windows allows. The start file is cut
    // so that at least one null remains after it.
    std::vector<wchar_t> buffer(32768, L'\0');
    const std::wstring initial = Utf8ToUtf16(startFile);
    std::copy_n(initial.begin(), std::min(initial.size(), buffer.size() - 1), buffer.begin());
    const std::wstring folder = Utf8ToUtf16(startFolder);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    // An empty start folder is passed as null, so the chooser picks its own folder.
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    bool chosen = false;
    {
        // The aside object lives only for as long as the chooser is up.
        const WindowsSetAside aside(nullptr);
        // The comma operator adds the flags before each call. Save asks before it overwrites and
        // appends .qvq to a name typed without an extension. Open accepts only an existing file.
        chosen = save ? (dialog.Flags |= OFN_OVERWRITEPROMPT, dialog.lpstrDefExt = L"qvq", GetSaveFileNameW(&dialog))
                      : (dialog.Flags |= OFN_FILEMUSTEXIST, GetOpenFileNameW(&dialog));
    }
    if (!chosen) return {};
    // The chosen path is read up to its first null.
    return Utf16ToUtf8(buffer.data());
}

std::string FolderOf(const std::string& path) {
    // For example, "C:\\a\\b.png" gives "C:\\a". A bare name gives an empty string, which
    // ChooseFile turns into no start folder.
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

}  // namespace

// ---- The entry

int DoQuorvelBatch(BatchSettings* settings, bool currentSettingsAvailable, MorvaneDialog* owner) {
    // Returns 0 only when Apply ended the dialog. A cancel, a null settings pointer or an
    // exception all return 1.
    if (!settings) return 1;
    int answer = 1;
    try {
        BatchSettings::LoadNotes loaded;
        // The notes of this load go to the dialog, which shows them once it is visible; see Idle.
        settings->LoadLastUsed(&loaded);
        BatchDialog dialog(*settings, currentSettingsAvailable, owner, loaded);
        // RunModal's answer is compared with kApply, the value that ItemHit returns from Apply
        // once the settings pass every check.
        answer = dialog.RunModal() == kApply ? 0 : 1;
    } catch (...) {
        // One note, and the batch does not start: the runner hears a cancel.
        answer = 1;
        try {
            MorvaneDialog::Alert(nullptr, kNoteAlert, LoadText(kUnexpectedError).c_str());
        } catch (...) {
            // The note itself failed; the cancel stands.
        }
    }
    try {
        // Edits made before a cancel are kept for the next batch as well.
        settings->SaveLastUsed();
    } catch (...) {
        // Memory ran short while serialising: the last-used file stays as it was.
    }
    // The caller gets the normalised stack type. This runs after the save, so the last-used file
    // keeps the type as the dialog left it.
    settings->StackType = settings->NormalisedStackType();
    return answer;
}

// ---- The dialog

BatchDialog::BatchDialog(BatchSettings& settings, bool currentSettings, MorvaneDialog* owner,
                         BatchSettings::LoadNotes loaded)
    : PSDialog(kTemplate, DialogKind::Modal),
      settings_(settings),
      currentSettings_(currentSettings),
      loaded_(loaded),
      resizeViews_{{kFileResizeView, &settings.FileResize}, {kJpegResizeView, &settings.JpegResize}},
      qualityViews_{{kFileQualityView, &settings.FileJpegQuality}, {kJpegQualityView, &settings.JpegJpegQuality}} {
    // resizeViews_ and qualityViews_ pair each view's first item ID with the settings it edits.
    // Entry 0 is the file options and entry 1 the JPEG options, and UpdateEnabling depends on that
    // order.
    SetOwner(owner);
}

void BatchDialog::InitDialog() {
    PSDialog::InitDialog();
    DarkFaces::DrawDisabledLabelsOnce(Window());
    if (const HWND tabs = ItemWindow(kTabs)) {
        // Six tabs are made, one for each page that PageOf and ShowPage know (0..5).
        SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
        SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(kTabWidth, 20));
        for (int i = 0; i < 6; ++i) {
            std::wstring label = Utf8ToUtf16(LoadText(kTabLabels + i));
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            tab.pszText = label.data();
            SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
        }
    }

    // The frame stacks: the fixed rows, then every preset of the presets folder and its subfolders.
    stackRows_.clear();
    // The loaded rows must match the fixed table row for row. With current settings, the five rows
    // mirror kFixedStackRows. Without them, only strings 1 and 2 (none and a separator) are
    // loaded, mirroring kFixedStackRowsWithoutCurrent, so preset rows always start at the table's
    // size.
    if (currentSettings_) {
        for (int i = 0; i < 5; ++i) stackRows_.push_back(LoadText(kStackRows + i));
    } else {
        stackRows_.push_back(LoadText(kStackRows + 1));
        stackRows_.push_back(LoadText(kStackRows + 2));
    }
    std::string presetFolder;
    GetStackPresetFolderPath(presetFolder);
    std::vector<std::string> presets;
    GetFolderContentsFullPaths(presetFolder, presets, true, kStackPresetExtension);
    // The listing gives each preset without its extension; the row, like the stored name, has it.
    const size_t prefix = AppendPathStep(presetFolder, "").size();
    for (const std::string& path : presets)
        if (path.size() > prefix) stackRows_.push_back(path.substr(prefix) + "." + std::string(kStackPresetExtension));
    if (const HWND popup = ItemWindow(kStackPopup)) {
        // Redrawing is off while the popup is refilled. CB_INITSTORAGE reserves space for every
        // row, at 64 bytes each.
        SendMessageW(popup, WM_SETREDRAW, FALSE, 0);
        SendMessageW(popup, CB_RESETCONTENT, 0, 0);
        SendMessageW(popup, CB_INITSTORAGE, stackRows_.size(), 64 * stackRows_.size());
        for (const std::string& row : stackRows_)
            SendMessageW(popup, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(row).c_str()));
        SendMessageW(popup, WM_SETREDRAW, TRUE, 0);
    }

    // Each popup's row index is the value of its setting, so SetPopupRow and PopupRow pass
    // settings straight through. The counts give the rows of each popup: 2 source and 2
    // destination types, 5 naming types, 4 file types and 5 positions.
    FillPopup(kSrcTypePopup, kSourceRows, 2);
    FillPopup(kDstTypePopup, kDestinationRows, 2);
    for (int16_t row = 0; row < kNamingRows; ++row) {
        const auto base = static_cast<int16_t>(kFirstNamingRow + row * kNamingRowItems);
        FillPopup(static_cast<int16_t>(base + kNameType), kNamingTypeRows, 5);
        SendMessageW(ItemWindow(static_cast<int16_t>(base + kNameEdit)), EM_LIMITTEXT, kNamingTextCharacters, 0);
    }
    FillPopup(kFileTypePopup, kFileTypeRows, 4);
    FillPopup(kWatermarkPositionPopup, kPositionRows, 5);
    // One profile list serves both resize views. A profile's row in either popup is its index in
    // profiles_, which LoadResizeView and ResizeViewHit depend on.
    GetICCProfileList(profiles_);
    for (const ResizeView& view : resizeViews_) {
        FillPopup(static_cast<int16_t>(view.base + Resize::kWidthType), kSizeUnitRows, 4);
        FillPopup(static_cast<int16_t>(view.base + Resize::kHeightType), kSizeUnitRows, 4);
        FillPopup(static_cast<int16_t>(view.base + Resize::kResolutionType), kResolutionUnitRows, 2);
        for (int16_t edit : {Resize::kWidthEdit, Resize::kHeightEdit, Resize::kResolutionEdit})
            SendMessageW(ItemWindow(static_cast<int16_t>(view.base + edit)), EM_LIMITTEXT, kNumberCharacters, 0);
        if (const HWND popup = ItemWindow(static_cast<int16_t>(view.base + Resize::kProfilePopup))) {
            for (const std::string& profile : profiles_)
                SendMessageW(popup, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(profile).c_str()));
        }
    }
    for (const QualityView& view : qualityViews_) {
        // The slider's range matches the clamp in LoadQualityView and QualityViewHit. The edit
        // takes at most two characters.
        SendMessageW(ItemWindow(static_cast<int16_t>(view.base + Quality::kSlider)), TBM_SETRANGE, TRUE,
                     MAKELPARAM(0, BatchSettings::kMaxJpegQuality));
        SendMessageW(ItemWindow(static_cast<int16_t>(view.base + Quality::kEdit)), EM_LIMITTEXT, 2, 0);
    }

    // The controls get their values first. ShowPage(0) then runs UpdateEnabling, which hides the
    // items of every other page.
    InitializeControls();
    ShowPage(0);
    SetLayoutTabOrder();
    // The focus starts where Tab starts, on the tabs; Return still applies (Apply is the default).
    SetFocusItem(kTabs);
}

// Tab reads the dialog as it is laid out: the tabs on top, the shown page's items (whose numbers
// follow each page's layout), then the buttons at the foot from left to right: Load..., Save...,
// ?, Apply and Cancel. The pages not shown hide their items, which Tab passes over.
void BatchDialog::SetLayoutTabOrder() {
    // Every ID from kStackTitle to kWatermarkPathText is added in numeric order, so the tab order
    // is only as good as the ID numbering.
    std::vector<int16_t> order{kTabs};
    for (int16_t item = kStackTitle; item <= kWatermarkPathText; ++item) order.push_back(item);
    for (int16_t item : {kLoad, kSave, kHelp, kApply, kCancel}) order.push_back(item);
    SetTabOrder(order);
}

void BatchDialog::InitializeControls() {
    // The pane is cleared before LoadStackChoice can put the note on a vanished preset there.
    // Idle's first pass leaves that note standing.
    Describe({});
    LoadStackChoice();

    SetPopupRow(kSrcTypePopup, settings_.SourceType);
    SetItemText(kSrcPathText, settings_.SourceFolder.c_str(), false);
    SetChecked(kSrcFoldersCheckbox, settings_.SourceIncludeSubfolders);
    SetPopupRow(kDstTypePopup, settings_.DestinationType);
    SetItemText(kDstPathText, settings_.DestinationFolder.c_str(), false);
    SetChecked(kDstFoldersCheckbox, settings_.DestinationMatchSubfolders);

    LoadNamingRows();

    SetPopupRow(kFileTypePopup, settings_.FileType);
    SetChecked(kFileFlattenCheckbox, settings_.FileFlattenLeyers);
    // FileTiffLZW is stored as a number, and only 1 shows as checked.
    SetChecked(kFileLzwCheckbox, settings_.FileTiffLZW == 1);
    SetChecked(kJpegAdditionalCheckbox, settings_.JpegSaveAdditional);
    for (const ResizeView& view : resizeViews_) LoadResizeView(view);
    for (const QualityView& view : qualityViews_) LoadQualityView(view);

    SetChecked(kWatermarkEnableCheckbox, settings_.WatermarkEnabled);
    SetChecked(kWatermarkJpegOnlyCheckbox, settings_.WatermarkJpegOnly);
    SetPopupRow(kWatermarkPositionPopup, settings_.WatermarkPostion);
    SetItemText(kWatermarkPathText, settings_.WatermarkFile.c_str(), false);
    // Enabling is worked out last, from the settings that were just shown.
    UpdateEnabling();
}

// ---- Frames

int BatchDialog::StackRowOfChoice() const {
    // Rows are matched against the fixed table first, then against the preset rows that follow it.
    // For example, with current settings there are 5 fixed rows, so a preset choice is looked up
    // from row 5 by its exact text, subfolder and ".qvo" included. Any type of kStackPreset or
    // above is taken as a preset. A fixed type missing from the table, such as the current stack
    // when there are no current settings, gives -1.
    const std::span<const int32_t> fixed = currentSettings_ ? std::span<const int32_t>(kFixedStackRows)
                                                            : std::span<const int32_t>(kFixedStackRowsWithoutCurrent);
    if (settings_.StackType >= BatchSettings::kStackPreset) {
        for (size_t row = fixed.size(); row < stackRows_.size(); ++row)
            if (stackRows_[row] == settings_.StackPresetName) return static_cast<int>(row);
        return -1;
    }
    for (size_t row = 0; row < fixed.size(); ++row)
        if (fixed[row] == settings_.StackType) return static_cast<int>(row);
    return -1;
}

void BatchDialog::LoadStackChoice() {
    const std::span<const int32_t> fixed = currentSettings_ ? std::span<const int32_t>(kFixedStackRows)
                                                            : std::span<const int32_t>(kFixedStackRowsWithoutCurrent);
    int row = StackRowOfChoice();
    // Only a preset that is not found gets the note. An unknown fixed type falls back without one.
    if (row < 0 && settings_.StackType >= BatchSettings::kStackPreset) {
        // The preset went from the folder since it was chosen: the current stack takes its place,
        // and the user is told, since the batch would otherwise run with another stack unseen.
        Describe(Formatted(kPresetGone, settings_.StackPresetName));
        settings_.StackPresetName.clear();
    }
    if (row < 0) {
        // The fallback is the table's first row: the current stack with current settings, or no
        // stack without them.
        settings_.StackType = fixed[0];
        row = 0;
    } else if (settings_.StackType > BatchSettings::kStackPreset) {
        settings_.StackType = BatchSettings::kStackPreset;
    }
    SetPopupRow(kStackPopup, row);
}

void BatchDialog::StackChosen() {
    const std::span<const int32_t> fixed = currentSettings_ ? std::span<const int32_t>(kFixedStackRows)
                                                            : std::span<const int32_t>(kFixedStackRowsWithoutCurrent);
    // A row of -1 (nothing selected) leaves the settings as they were.
    const int row = PopupRow(kStackPopup);
    if (row < 0) return;
    if (static_cast<size_t>(row) < fixed.size()) {
        if (fixed[row] < 0) {
            // A separator is no choice: the row of the current one comes back.
            SetPopupRow(kStackPopup, StackRowOfChoice());
            return;
        }
        // A fixed row forgets any preset name, so StackRowOfChoice never finds a stale one.
        settings_.StackType = fixed[row];
        settings_.StackPresetName.clear();
        return;
    }
    // A preset row stores its row text, the same text that StackRowOfChoice compares later.
    if (static_cast<size_t>(row) < stackRows_.size()) {
        settings_.StackType = BatchSettings::kStackPreset;
        settings_.StackPresetName = stackRows_[row];
    }
}

// ---- Naming

void BatchDialog::LoadNamingRows() {
    // Each of the kNamingRows rows is filled. A row beyond the stored namings shows no type and
    // empty text, and UpdateEnabling hides it.
    for (int16_t row = 0; row < kNamingRows; ++row) {
        const auto base = static_cast<int16_t>(kFirstNamingRow + row * kNamingRowItems);
        const BatchSettings::BatchNaming* element = settings_.GetBatchNamingAt(static_cast<size_t>(row));
        SetPopupRow(static_cast<int16_t>(base + kNameType), element ? element->NamingType : -1);
        SetItemText(static_cast<int16_t>(base + kNameEdit), element ? element->NamingText.c_str() : "", false);
    }
    UpdateSample();
}

void BatchDialog::UpdateSample() {
    std::string sample;
    settings_.GetSampleFileName(sample);
    SetItemText(kNamingSampleText, sample.c_str(), false);
}

void BatchDialog::NamingRowHit(int16_t row, int16_t part) {
    BatchSettings::BatchNaming* element = settings_.GetBatchNamingAt(static_cast<size_t>(row));
    if (!element) return;
    const auto base = static_cast<int16_t>(kFirstNamingRow + row * kNamingRowItems);
    const auto edit = static_cast<int16_t>(base + kNameEdit);
    switch (part) {
        case kNameType: {
            const int type = PopupRow(static_cast<int16_t>(base + kNameType));
            if (type < 0 || type == element->NamingType) return;
            // SetType may change NamingText, so the edit is rewritten from the element.
            element->SetType(type);
            SetItemText(edit, element->NamingText.c_str(), false);
            UpdateEnabling();
            UpdateSample();
            return;
        }
        case kNameEdit:
            // A serial number keeps only digits, at most kMaxSerialDigits of them. FitEdit
            // rewrites the edit first, so the text read next is the fitted one.
            if (element->NamingType == BatchSettings::BatchNaming::kSerialNumber)
                FitEdit(edit, true, false, BatchSettings::kMaxSerialDigits);
            element->NamingText = Text(edit);
            UpdateSample();
            return;
        case kAddButton:
            if (settings_.CountBatchNamings() >= static_cast<size_t>(kNamingRows)) return;
            // The new naming goes after the row whose Add was pressed. Every row after it shifts
            // down, which is why all rows are reloaded below.
            settings_.InsertBatchNamingAt(static_cast<size_t>(row) + 1);
            break;
        case kDelButton:
            // At least one naming always remains.
            if (settings_.CountBatchNamings() <= 1) return;
            settings_.DeleteBatchNamingAt(static_cast<size_t>(row));
            break;
        default: return;
    }
    LoadNamingRows();
    UpdateEnabling();
}

// ---- Resize and quality views

void BatchDialog::WriteResizeEdit(const ResizeView& view, int16_t offset) {
    // Writes the width, height or resolution held in the options into its edit, in FormatNumber's
    // form.
    const BatchSettings::ResizeOptions& options = *view.options;
    double value = 0;
    if (offset == Resize::kWidthEdit) value = options.GetWidth();
    else if (offset == Resize::kHeightEdit) value = options.GetHeight();
    else value = options.GetResolution();
    SetItemText(static_cast<int16_t>(view.base + offset), FormatNumber(value).c_str(), false);
}

void BatchDialog::LoadResizeView(const ResizeView& view) {
    BatchSettings::ResizeOptions& options = *view.options;
    const auto item = [&view](int16_t offset) { return static_cast<int16_t>(view.base + offset); };
    SetChecked(item(Resize::kCheckbox), options.ResizeToFit);
    SetPopupRow(item(Resize::kWidthType), options.SizeUnit);
    // Width and height share one unit, so both popups show SizeUnit.
    SetPopupRow(item(Resize::kHeightType), options.SizeUnit);
    SetPopupRow(item(Resize::kResolutionType), options.ResolutionUnit);
    for (int16_t edit : {Resize::kWidthEdit, Resize::kHeightEdit, Resize::kResolutionEdit}) WriteResizeEdit(view, edit);
    SetChecked(item(Resize::kConvertCheckbox), options.ProfileConvert);
    SetChecked(item(Resize::kEmbedCheckbox), options.ProfileEmbed);
    const auto listed = std::find(profiles_.begin(), profiles_.end(), options.ProfileName);
    // A stored profile that is not in the current list is cleared from the settings, and the popup
    // shows no row.
    if (listed == profiles_.end()) options.ProfileName.clear();
    SetPopupRow(item(Resize::kProfilePopup), listed == profiles_.end() ? -1 : static_cast<int>(listed - profiles_.begin()));
}

// Offsets without a case, such as titles, return false. ItemHit does not use the result.
bool BatchDialog::ResizeViewHit(const ResizeView& view, int16_t offset) {
    BatchSettings::ResizeOptions& options = *view.options;
    const auto item = [&view](int16_t at) { return static_cast<int16_t>(view.base + at); };
    using Options = BatchSettings::ResizeOptions;
    switch (offset) {
        case Resize::kCheckbox:
            options.ResizeToFit = Checked(item(offset));
            UpdateEnabling();
            return true;
        case Resize::kWidthEdit:
        case Resize::kHeightEdit: {
            // A decimal point is allowed only for inches and centimetres, so pixels and
            // percentages take whole numbers.
            const bool physical = options.SizeUnit == Options::kInches || options.SizeUnit == Options::kCm;
            FitEdit(item(offset), true, physical, kNumberCharacters);
            double value = 0;
            // Text that does not parse, such as an empty edit, leaves the option as it was.
            // EditLeft puts the stored value back once the edit loses focus.
            if (!ParseNumber(Text(item(offset)), value)) return true;
            if (offset == Resize::kWidthEdit) options.SetWidth(value);
            else options.SetHeight(value);
            // The percentage is one for both sides.
            if (options.SizeUnit == Options::kPercent)
                WriteResizeEdit(view, offset == Resize::kWidthEdit ? Resize::kHeightEdit : Resize::kWidthEdit);
            return true;
        }
        case Resize::kResolutionEdit: {
            FitEdit(item(offset), true, true, kNumberCharacters);
            double value = 0;
            if (ParseNumber(Text(item(offset)), value)) options.SetResolution(value);
            return true;
        }
        case Resize::kWidthType:
        case Resize::kHeightType: {
            const int unit = PopupRow(item(offset));
            if (unit < 0 || unit == options.SizeUnit) return true;
            options.SizeUnit = unit;
            // Both size popups stay on the same unit. Both edits are rewritten because the option
            // now reports its sides in the new unit.
            SetPopupRow(item(offset == Resize::kWidthType ? Resize::kHeightType : Resize::kWidthType), unit);
            WriteResizeEdit(view, Resize::kWidthEdit);
            WriteResizeEdit(view, Resize::kHeightEdit);
            return true;
        }
        case Resize::kResolutionType: {
            const int unit = PopupRow(item(offset));
            if (unit < 0 || unit == options.ResolutionUnit) return true;
            options.ResolutionUnit = unit;
            WriteResizeEdit(view, Resize::kResolutionEdit);
            return true;
        }
        case Resize::kConvertCheckbox:
            options.ProfileConvert = Checked(item(offset));
            UpdateEnabling();
            return true;
        case Resize::kProfilePopup: {
            const int row = PopupRow(item(offset));
            // A row outside the list leaves the profile name as it was.
            if (row >= 0 && static_cast<size_t>(row) < profiles_.size()) options.ProfileName = profiles_[row];
            return true;
        }
        case Resize::kEmbedCheckbox:
            options.ProfileEmbed = Checked(item(offset));
            return true;
        default: return false;
    }
}

void BatchDialog::LoadQualityView(const QualityView& view) {
    *view.quality = std::clamp(*view.quality, 0, BatchSettings::kMaxJpegQuality);
    SendMessageW(ItemWindow(static_cast<int16_t>(view.base + Quality::kSlider)), TBM_SETPOS, TRUE, *view.quality);
    SetItemText(static_cast<int16_t>(view.base + Quality::kEdit), std::to_string(*view.quality).c_str(), false);
}

bool BatchDialog::QualityViewHit(const QualityView& view, int16_t offset) {
    const auto slider = static_cast<int16_t>(view.base + Quality::kSlider);
    const auto edit = static_cast<int16_t>(view.base + Quality::kEdit);
    if (offset == Quality::kSlider) {
        *view.quality = std::clamp(static_cast<int>(SendMessageW(ItemWindow(slider), TBM_GETPOS, 0, 0)), 0,
                                   BatchSettings::kMaxJpegQuality);
        SetItemText(edit, std::to_string(*view.quality).c_str(), false);
        return true;
    }
    if (offset == Quality::kEdit) {
        // The edit keeps at most two digits and no point. Text that does not parse leaves the
        // quality and the slider as they were.
        FitEdit(edit, true, false, 2);
        double value = 0;
        if (ParseNumber(Text(edit), value)) {
            *view.quality = static_cast<int32_t>(std::clamp(value, 0.0, double{BatchSettings::kMaxJpegQuality}));
            SendMessageW(ItemWindow(slider), TBM_SETPOS, TRUE, *view.quality);
        }
        return true;
    }
    // The title counts as handled, and any other offset is not.
    return offset == Quality::kTitle;
}

void BatchDialog::EditLeft(int16_t item) {
    // Leaving an edit shows what was stored: a clamped value, or the old one for text that did not
    // parse.
    for (const ResizeView& view : resizeViews_) {
        // The item's offset from each view's base matches one of that view's edits only when the
        // item belongs to the view.
        const int offset = item - view.base;
        if (offset == Resize::kWidthEdit || offset == Resize::kHeightEdit || offset == Resize::kResolutionEdit)
            WriteResizeEdit(view, static_cast<int16_t>(offset));
    }
    for (const QualityView& view : qualityViews_)
        if (item == view.base + Quality::kEdit) LoadQualityView(view);
}

LRESULT BatchDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    // Leaving an edit is handled before the base class handles the message. The item is the ID in
    // the low word.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) EditLeft(static_cast<int16_t>(LOWORD(wParam)));
    return PSDialog::HandleMessage(message, wParam, lParam, item);
}

// ---- Enabling and pages

void BatchDialog::UpdateEnabling() {
    // folder means the source is a folder. folders also needs a destination folder, and jpegViews
    // also needs the additional JPEG. For example, a folder source with another destination type
    // keeps the destination type popup enabled but disables the paths, naming and file options.
    const bool folder = settings_.SourceType == BatchSettings::kSourceFolder;
    const bool folders = folder && settings_.DestinationType == BatchSettings::kDestinationFolder;
    const bool jpegViews = folders && settings_.JpegSaveAdditional;
    const size_t rows = std::min(settings_.CountBatchNamings(), static_cast<size_t>(kNamingRows));

    struct State {
        bool enabled = true;
        bool shown = true;
    };
    // The table is indexed by item ID, and index 0 is not used. Every item starts enabled and
    // shown, and only the rules below change that.
    std::vector<State> states(static_cast<size_t>(kLastItem) + 1);
    const auto set = [&states](int16_t item, bool enabled) { states[static_cast<size_t>(item)].enabled = enabled; };
    for (int16_t item : {kSrcPathTitle, kSrcPathText, kSrcChooseButton, kSrcFoldersCheckbox, kDstTypeTitle, kDstTypePopup})
        set(item, folder);
    for (int16_t item : {kDstPathTitle, kDstPathText, kDstChooseButton, kDstFoldersCheckbox, kNamingSampleTitle,
                         kNamingSampleText, kFileGroupbox, kFileTypeTitle, kFileTypePopup, kFileLzwCheckbox,
                         kJpegGroupbox, kJpegAdditionalCheckbox})
        set(item, folders);
    for (int16_t row = 0; row < kNamingRows; ++row) {
        const auto base = static_cast<int16_t>(kFirstNamingRow + row * kNamingRowItems);
        const BatchSettings::BatchNaming* element = settings_.GetBatchNamingAt(static_cast<size_t>(row));
        // Naming rows beyond the stored count are hidden on every page, whatever page is shown.
        const bool present = static_cast<size_t>(row) < rows;
        for (int16_t part = 0; part < kNamingRowItems; ++part)
            states[static_cast<size_t>(base + part)].shown = present;
        set(static_cast<int16_t>(base + kNameType), folders);
        set(static_cast<int16_t>(base + kNameEdit), folders && element && element->EnableEdit());
        set(static_cast<int16_t>(base + kAddButton), folders && rows < static_cast<size_t>(kNamingRows));
        set(static_cast<int16_t>(base + kDelButton), folders && rows > 1);
    }
    set(kFileFlattenCheckbox, folders && settings_.FileType != BatchSettings::kJpeg);
    // Entry 0 enables the file views and entry 1 the JPEG views, in the order of resizeViews_ and
    // qualityViews_.
    const bool viewEnabled[2] = {folders, jpegViews};
    for (int v = 0; v < 2; ++v) {
        const ResizeView& view = resizeViews_[v];
        const BatchSettings::ResizeOptions& options = *view.options;
        for (int16_t offset = 0; offset < Resize::kItems; ++offset) {
            bool enabled = viewEnabled[v];
            // Width through resolution type need ResizeToFit, and the profile popup needs
            // ProfileConvert, on top of the view being enabled.
            if (offset >= Resize::kWidthTitle && offset <= Resize::kResolutionType) enabled = enabled && options.ResizeToFit;
            if (offset == Resize::kProfilePopup) enabled = enabled && options.ProfileConvert;
            set(static_cast<int16_t>(view.base + offset), enabled);
        }
        for (int16_t offset = 0; offset < Quality::kItems; ++offset)
            set(static_cast<int16_t>(qualityViews_[v].base + offset), viewEnabled[v]);
    }
    // The file quality view shows only for JPEG files, and the LZW box only for TIFF.
    for (int16_t offset = 0; offset < Quality::kItems; ++offset)
        states[static_cast<size_t>(kFileQualityView + offset)].shown = settings_.FileType == BatchSettings::kJpeg;
    states[kFileLzwCheckbox].shown = settings_.FileType == BatchSettings::kTiff;
    set(kWatermarkJpegOnlyCheckbox, settings_.WatermarkEnabled && settings_.JpegSaveAdditional && folders);
    for (int16_t item = kWatermarkPositionTitle; item <= kWatermarkPathText; ++item) set(item, settings_.WatermarkEnabled);

    // Hiding comes before enabling, and showing comes after it. EnableItem is called only when the
    // state changes. SW_SHOWNA shows an item without activating it. Items of other pages are
    // hidden but still get their enabled state, so they are right when their page shows.
    for (int16_t item = 1; item <= kLastItem; ++item) {
        const State& state = states[static_cast<size_t>(item)];
        const int page = PageOf(item);
        const bool shown = state.shown && (page < 0 || page == page_);
        const HWND window = ItemWindow(item);
        if (!window) continue;
        if (!shown) ShowWindow(window, SW_HIDE);
        if ((IsWindowEnabled(window) != FALSE) != state.enabled) EnableItem(item, state.enabled);
        if (shown && !IsWindowVisible(window)) ShowWindow(window, SW_SHOWNA);
    }
}

void BatchDialog::ShowPage(int page) {
    // The page is clamped to 0..5. Setting the tab's selection covers calls that do not come from
    // a tab click, such as InitDialog.
    page_ = std::clamp(page, 0, 5);
    if (const HWND tabs = ItemWindow(kTabs)) SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(page_), 0);
    UpdateEnabling();
}

// ---- Items

int16_t BatchDialog::ItemHit(int16_t item) {
    switch (item) {
        // Only kApply from a passing Apply and kCancel end the run with a value. Every other item
        // answers 0.
        case kApply: return Apply();
        case kCancel: return kCancel;
        case kLoad: LoadPreset(); return 0;
        case kSave: SavePreset(); return 0;
        case kHelp: OpenUserGuide(); return 0;
        case kTabs: {
            const auto page = static_cast<int>(SendMessageW(ItemWindow(kTabs), TCM_GETCURSEL, 0, 0));
            // A click on the tab already shown changes nothing.
            if (page >= 0 && page != page_) ShowPage(page);
            return 0;
        }
        case kStackPopup: StackChosen(); return 0;
        case kSrcTypePopup: {
            const int row = PopupRow(item);
            // Each popup stores only a valid, changed row, and enabling is redone only when it
            // matters.
            if (row >= 0 && row != settings_.SourceType) {
                settings_.SourceType = row;
                UpdateEnabling();
            }
            return 0;
        }
        case kSrcChooseButton: ChooseFolderFor(settings_.SourceFolder, kSrcPathText); return 0;
        case kSrcFoldersCheckbox: settings_.SourceIncludeSubfolders = Checked(item); return 0;
        case kDstTypePopup: {
            const int row = PopupRow(item);
            if (row >= 0 && row != settings_.DestinationType) {
                settings_.DestinationType = row;
                UpdateEnabling();
            }
            return 0;
        }
        case kDstChooseButton: ChooseFolderFor(settings_.DestinationFolder, kDstPathText); return 0;
        case kDstFoldersCheckbox: settings_.DestinationMatchSubfolders = Checked(item); return 0;
        case kFileTypePopup: {
            const int row = PopupRow(item);
            if (row >= 0 && row != settings_.FileType) {
                settings_.FileType = row;
                UpdateEnabling();
            }
            return 0;
        }
        case kFileFlattenCheckbox: settings_.FileFlattenLeyers = Checked(item); return 0;
        case kFileLzwCheckbox: settings_.FileTiffLZW = Checked(item) ? 1 : 0; return 0;
        case kJpegAdditionalCheckbox:
            settings_.JpegSaveAdditional = Checked(item);
            UpdateEnabling();
            return 0;
        case kWatermarkEnableCheckbox:
            settings_.WatermarkEnabled = Checked(item);
            UpdateEnabling();
            return 0;
        case kWatermarkJpegOnlyCheckbox: settings_.WatermarkJpegOnly = Checked(item); return 0;
        case kWatermarkPositionPopup: {
            const int row = PopupRow(item);
            if (row >= 0) settings_.WatermarkPostion = row;
            return 0;
        }
        case kWatermarkChooseButton: ChooseWatermark(); return 0;
        default: break;
    }
    if (item >= kFirstNamingRow && item < kFirstNamingRow + kNamingRows * kNamingRowItems) {
        // For example, item kFirstNamingRow + 2 * kNamingRowItems + kNameEdit goes to row 2, part
        // kNameEdit.
        const int offset = item - kFirstNamingRow;
        NamingRowHit(static_cast<int16_t>(offset / kNamingRowItems), static_cast<int16_t>(offset % kNamingRowItems));
        return 0;
    }
    for (const ResizeView& view : resizeViews_)
        if (item >= view.base && item < view.base + Resize::kItems) {
            ResizeViewHit(view, static_cast<int16_t>(item - view.base));
            return 0;
        }
    for (const QualityView& view : qualityViews_)
        if (item >= view.base && item < view.base + Quality::kItems) {
            QualityViewHit(view, static_cast<int16_t>(item - view.base));
            return 0;
        }
    return 0;
}

int16_t BatchDialog::Apply() {
    std::string message;
    // Validate's nonzero answer picks the message, at kValidationCaption plus its number. The
    // folders are checked only after every field passes.
    if (const int broken = settings_.Validate()) {
        message = LoadText(kValidationCaption + broken);
    } else if (const auto [fault, folder] = FolderFault(); fault != BatchFolderFault::kNone) {
        // The subfolder choice decides which no-images message is used. The folder at fault fills
        // the message's "%s".
        message = Formatted(TextOfFolderFault(fault, settings_.SourceIncludeSubfolders), folder);
    } else {
        return kApply;
    }
    // The caption says what the message is about, where alerts carry the product's name.
    const std::string caption = LoadText(kValidationCaption);
    // An empty caption string is passed as none, so the alert uses its default caption.
    Alert(this, kIncompleteAlert, message.c_str(), nullptr,
          AlertLook{AlertKind::Error, caption.empty() ? nullptr : caption.c_str()});
    return 0;
}

std::pair<BatchFolderFault, std::string> BatchDialog::FolderFault() const {
    // Open files come from the host, and Save & Close writes them where they were.
    if (settings_.SourceType != BatchSettings::kSourceFolder) return {BatchFolderFault::kNone, {}};
    if (const BatchFolderFault fault = CheckBatchSource(settings_.SourceFolder, settings_.SourceIncludeSubfolders);
        fault != BatchFolderFault::kNone)
        return {fault, settings_.SourceFolder};
    if (settings_.DestinationType != BatchSettings::kDestinationFolder) return {BatchFolderFault::kNone, {}};
    return {CheckBatchDestination(settings_.DestinationFolder), settings_.DestinationFolder};
}

void BatchDialog::LoadPreset() {
    std::string folder;
    GetBatchPresetFolderPath(folder);
    const std::string path = ChooseFile(Window(), false, L"*.qvq\0*.qvq\0", folder, {});
    if (path.empty()) return;
    // A file that cannot be read, is too large or holds no settings changes nothing.
    BatchSettings::LoadNotes loaded;
    // A failed load leaves the settings and the controls as they were. A good one reloads every
    // control from the settings before telling what was set aside.
    if (!settings_.LoadFrom(path, &loaded)) {
        ShowNote(kPresetNotRead, path);
        return;
    }
    InitializeControls();
    TellWhatLoadingSetAside(loaded);
}

void BatchDialog::SavePreset() {
    std::vector<uint8_t> bytes;
    // The settings are serialised before the chooser opens, so a failure asks for no file.
    if (!settings_.Save(bytes)) return;
    std::string folder;
    GetBatchPresetFolderPath(folder);
    const std::string path = ChooseFile(Window(), true, L"*.qvq\0*.qvq\0", folder, {});
    if (path.empty()) return;
    // The chosen file is replaced only once the new one is whole beside it.
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(path);
    // A path that makes no URL and a failed write both get the same note.
    if (!url || url->WriteData(bytes) != cf::FileUrl::Status::Ok) ShowNote(kPresetNotWritten, path);
}

void BatchDialog::ChooseFolderFor(std::string& field, int16_t label) {
    const std::wstring start = Utf8ToUtf16(field);
    BROWSEINFOW info{};
    info.hwndOwner = Window();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &StartAtFolder;
    // The browser gets the start path through lParam. start outlives the browser because it is
    // local to this call.
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    const OwnedItemList chosen = [&] {
        const WindowsSetAside aside(this);
        return OwnedItemList(SHBrowseForFolderW(&info));
    }();
    if (!chosen) return;
    std::vector<wchar_t> path(32768, L'\0');
    // A choice with no file-system path, or an empty one, leaves the field and the label as they
    // were.
    if (!SHGetPathFromIDListEx(chosen.Get(), path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT) || path[0] == 0)
        return;
    field = Utf16ToUtf8(path.data());
    SetItemText(label, field.c_str(), false);
}

void BatchDialog::ChooseWatermark() {
    // The chooser starts in the folder of the current watermark. It starts wherever the chooser
    // picks when no watermark is set or the path has no folder.
    const std::string path = ChooseFile(Window(), false, L"Photoshop;PNG (*.psd;*.png)\0*.psd;*.png\0",
                                        FolderOf(settings_.WatermarkFile), {});
    if (path.empty()) return;
    settings_.WatermarkFile = path;
    SetItemText(kWatermarkPathText, path.c_str(), false);
}

void BatchDialog::OpenUserGuide() {
    const std::string address = LoadText(kUserGuide);
    // No address string means the help button does nothing.
    if (address.empty()) return;
    const WindowsSetAside aside(this, WindowsSetAside::Aside::kKept);
    ShellExecuteW(Window(), L"open", Utf8ToUtf16(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void BatchDialog::TellWhatLoadingSetAside(const BatchSettings::LoadNotes& loaded) {
    // A serial number set aside shows as an empty field, which the user would otherwise learn of
    // only from Apply's "fill all fields", or from the names of the files.
    if (loaded.serialsSetAside != 0) ShowNote(kSerialSetAside, {});
}

void BatchDialog::ShowNote(int stringId, const std::string& text) {
    // Notes without a name pass empty text, and their string is shown as it is.
    Alert(this, kNoteAlert, Formatted(stringId, text).c_str());
}

// ---- Hints

void BatchDialog::Idle() {
    PSDialog::Idle();
    const HWND window = Window();
    // Nothing happens until the dialog is visible, so the notes and hints appear over the dialog
    // and not before it.
    if (!window || !IsWindowVisible(window)) return;
    // What the opening load set aside is told once the dialog shows, over its fields. The note is
    // taken first: the alert's own loop runs this again.
    if (const BatchSettings::LoadNotes loaded = std::exchange(loaded_, {}); loaded.serialsSetAside != 0) {
        TellWhatLoadingSetAside(loaded);
        return;
    }
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(window, &point);
    RECT client{};
    GetClientRect(window, &client);
    // The item is -1 outside the client area, 0 over the dialog itself or a hidden or transparent
    // child, and the control's ID otherwise.
    int16_t item = -1;
    if (PtInRect(&client, point)) {
        const HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
        item = child && child != window ? static_cast<int16_t>(GetDlgCtrlID(child)) : 0;
    }
    if (item == hovered_) return;
    // hovered_ starts at -2. The first change only records the item, so the opening note stays in
    // the pane.
    const bool first = hovered_ == -2;
    hovered_ = item;
    // What stands in the pane when the dialog opens (a note on the stored choice) stays until the
    // pointer goes to another item.
    if (first) return;
    // Each item's hint is string kHintBase plus its ID. Anything outside 1..kLastItem clears the
    // pane.
    Describe(item >= 1 && item <= kLastItem ? LoadText(kHintBase + item) : std::string());
}

void BatchDialog::Describe(const std::string& text) {
    // Idle calls this on every pass, so unchanged text is not written again.
    if (text == described_) return;
    described_ = text;
    SetItemText(kDescriptionText, text.c_str(), false);
}

// ---- Item helpers

int BatchDialog::PopupRow(int16_t item) const {
    const HWND popup = ItemWindow(item);
    // -1 when the item is missing or nothing is selected, because CB_GETCURSEL answers -1 then.
    return popup ? static_cast<int>(SendMessageW(popup, CB_GETCURSEL, 0, 0)) : -1;
}

void BatchDialog::SetPopupRow(int16_t item, int row) {
    // A row of -1 clears the selection.
    if (const HWND popup = ItemWindow(item)) SendMessageW(popup, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// The popup is emptied, then filled with count consecutive strings starting at firstString.
void BatchDialog::FillPopup(int16_t item, int firstString, int count) {
    const HWND popup = ItemWindow(item);
    if (!popup) return;
    SendMessageW(popup, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i)
        SendMessageW(popup, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(LoadText(firstString + i)).c_str()));
}

bool BatchDialog::Checked(int16_t item) { return IsDlgButtonChecked(Window(), item) == BST_CHECKED; }

void BatchDialog::SetChecked(int16_t item, bool checked) {
    CheckDlgButton(Window(), item, checked ? BST_CHECKED : BST_UNCHECKED);
}

std::string BatchDialog::Text(int16_t item) const {
    char text[kTextBuffer] = {};
    GetItemText(item, text, sizeof text);
    return text;
}

// Returns true when the edit's text changed, and rewrites the edit in that case. When digitsOnly
// is false, the text always stays as it is. With allowPoint, only the first period survives:
// "1.2.3a" becomes "1.23". The result is then cut to maxCharacters.
bool BatchDialog::FitEdit(int16_t item, bool digitsOnly, bool allowPoint, size_t maxCharacters) {
    const std::string text = Text(item);
    std::string fitted;
    bool point = false;
    for (char c : text) {
        if (digitsOnly) {
            const bool digit = c >= '0' && c <= '9';
            const bool firstPoint = allowPoint && c == '.' && !point;
            if (!digit && !firstPoint) continue;
            point = point || c == '.';
        }
        fitted.push_back(c);
    }
    if (digitsOnly && fitted.size() > maxCharacters) fitted.resize(maxCharacters);
    if (fitted == text) return false;
    // The beep and the caret at the end tell the user a character was refused, without moving
    // where they type.
    MessageBeep(MB_ICONEXCLAMATION);
    SetItemText(item, fitted.c_str(), false);
    if (const HWND edit = ItemWindow(item)) {
        const auto end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
        SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    return true;
}
