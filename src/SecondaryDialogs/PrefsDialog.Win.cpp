#include "PrefsDialog.h"

#include <windows.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Alerts.h"
#include "CheckControls.h"
#include "ColorConversion.h"
#include "ColorPopup.h"
#include "ColorWellDialog.h"
#include "ComboControl.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "DrawingPort.h"
#include "HostCall.h"
#include "PreferenceSettings.h"
#include "ResourceImage.h"
#include "ToolkitState.h"
#include "UniqueOwner.h"
#include "Utf.h"
#include "WindowServices.h"
#include "WindowsSetAside.h"

namespace {

using namespace PrefsIds;
using PreferenceEdits::BoundPair;
using PreferenceEdits::RandomizerBound;
using PreferenceEdits::Rgb;

// The swatches offer the host's colours and its picker beside the well's own.
constexpr uint32_t kSwatchOffers = ColorWellOffer::kForeground | ColorWellOffer::kBackground | ColorWellOffer::kHostPicker;

// The check boxes: the preferences', then the randomizer's.
constexpr int16_t kPreferenceBoxes[] = {kAutomaticRotation, kBackgroundProcessing, kStartWithLastStack, kCentreRulers,
                                        kKeepLibraryOpen};

// The texts the dialog reads from its strings besides the bounds' rows (BoundRowTexts).
constexpr int16_t kLabelItems[] = {kPreviewAreaLabel, kGuideLabel, kRulerUnitsLabel, kLibraryLabel, kMoveLibrary,
                                   kRandomizerLabel, kLowerLabel, kUpperLabel};

// A bound's row: its label before the lower triple and, in a row that shows a unit, the unit after
// each triple (the upper triple then starts four items after the lower).
std::vector<int16_t> BoundRowTexts(const RandomizerBound& bound) {
    std::vector<int16_t> items{static_cast<int16_t>(bound.lowerEdit - 1)};
    if (bound.upperEdit - bound.lowerEdit == 4) {
        items.push_back(static_cast<int16_t>(bound.lowerEdit + 3));
        items.push_back(static_cast<int16_t>(bound.upperEdit + 3));
    }
    return items;
}

void FreeItemList(PIDLIST_ABSOLUTE list) noexcept { CoTaskMemFree(list); }
using OwnedItemList = UniqueOwner<NullEmptyPolicy<PIDLIST_ABSOLUTE, &FreeItemList>>;

// The folder browser starts at the folder the library is in.
int CALLBACK StartAtFolder(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The folder the user chose in the system's folder browser, owned by `owner`; empty when the
// browse was cancelled or the choice is no folder of the file system (a printer, the network).
std::string ChooseFolder(HWND owner, const std::string& title, const std::string& start) {
    const std::wstring wideTitle = Utf8ToUtf16(title);
    const std::wstring wideStart = Utf8ToUtf16(start);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = wideTitle.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &StartAtFolder;
    info.lParam = wideStart.empty() ? 0 : reinterpret_cast<LPARAM>(wideStart.c_str());
    const OwnedItemList chosen = [&] {
        const WindowsSetAside aside(nullptr);
        return OwnedItemList(SHBrowseForFolderW(&info));
    }();
    if (!chosen) return {};
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.Get(), path) || path[0] == 0) return {};
    return Utf16ToUtf8(path);
}

// Whether two folders name the same place: the system's names ignore case, and a closing
// separator changes nothing.
bool SameFolder(std::string a, std::string b) {
    const auto trim = [](std::string& s) {
        while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
    };
    trim(a);
    trim(b);
    return CompareStringOrdinal(Utf8ToUtf16(a).c_str(), -1, Utf8ToUtf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

Rgb Clamped(int32_t red, int32_t green, int32_t blue) {
    const auto c = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    return Rgb{c(red), c(green), c(blue)};
}

ColorRecord RecordOf(Rgb colour) {
    ColorRecord record;
    record.space = kSpaceRGB;
    record.components[0] = colour.red;
    record.components[1] = colour.green;
    record.components[2] = colour.blue;
    return record;
}

// The swatch's colour as red, green and blue: a grey gives its one value to all three, another
// space is converted (through the host's services where it offers them); a colour that cannot be
// read as RGB leaves `fallback`.
Rgb RgbOf(const ColorRecord& colour, const HostCall& call, Rgb fallback) {
    if (colour.space == kSpaceRGB) return Clamped(colour.components[0], colour.components[1], colour.components[2]);
    if (colour.space == kSpaceGray) return Clamped(colour.components[0], colour.components[0], colour.components[0]);
    if (colour.space < 0) return fallback;
    try {
        ColorRecord converted = colour;
        ConvertColorRecord(converted, kSpaceRGB, ColourContext::Of(call.record));
        return Clamped(converted.components[0], converted.components[1], converted.components[2]);
    } catch (...) {
        return fallback;
    }
}

}  // namespace

PrefsDialog::PrefsDialog(PrefsContext context, MorvaneDialog* owner)
    : PSDialog(kTemplate, DialogKind::Modal), context_(std::move(context)) {
    SetOwner(owner);
}

PrefsDialog::~PrefsDialog() = default;

void PrefsDialog::InitDialog() {
    PSDialog::InitDialog();
    // The popup sliders open in the popup of the dialog that offers them: the preview dialog's
    // when it runs, else one of this dialog's own.
    if (!Toolkit::SliderPopup()) sliderPopup_ = std::make_unique<Toolkit::SliderPopupOwner>();

    DrawingPort& port = Port();
    port.backColor = ControlLook::kBackground;
    port.foreColor = ControlLook::kBackground;
    UpdatePenAndBrushes(port);

    char text[256];
    const auto setLabel = [&](int16_t item) {
        if (LoadResourceString(kStringBase + item, text, sizeof text)) SetItemText(item, text, false);
    };
    for (int16_t item : kLabelItems) setLabel(item);

    for (const RandomizerBound& bound : PreferenceEdits::kBounds) {
        for (int16_t item : BoundRowTexts(bound)) setLabel(item);
        const double low = double(bound.minimum) / bound.scale, high = double(bound.maximum) / bound.scale;
        const char* format = bound.scale == 10 ? "%.1f" : "%d";
        for (int16_t edit : {bound.lowerEdit, bound.upperEdit}) {
            SetItemNumber(edit, format, low, high);
            SetItemRange(static_cast<int16_t>(edit + 1), bound.minimum, bound.maximum);
            SetItemRange(static_cast<int16_t>(edit + 2), bound.minimum, bound.maximum);
        }
    }

    const auto makeBox = [&](int16_t item) {
        boxes_[item] = std::make_unique<CBControl>(*this, item);
        if (LoadResourceString(kStringBase + item, text, sizeof text)) boxes_[item]->SetLabel(text);
    };
    for (int16_t item : kPreferenceBoxes) makeBox(item);
    for (const PreferenceEdits::FlagBox& box : PreferenceEdits::kFlagBoxes) makeBox(box.item);

    previewArea_ = std::make_unique<ColorPopup>(context_.call, *this, kPreviewAreaColour, kSwatchOffers, ColorRecord{});
    guides_ = std::make_unique<ColorPopup>(context_.call, *this, kGuideColour, kSwatchOffers, ColorRecord{});
    rulerUnits_ = std::make_unique<ComboControl>(*this, kRulerUnits);
    rulerUnits_->Init();
    rulerUnits_->SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
    rulerUnits_->LoadMenu(kRulerUnitsMenu);

    LoadValues();
    SetLayoutTabOrder();
}

// Tab reads the dialog as it is laid out: the preferences' check boxes down the left, the colours,
// units and rulers down the right, Move, then the randomizer from Reset through each row's two
// bounds to its check boxes, and Apply and Cancel last. (The items' numbers keep the order of the
// preference record, which the layout does not follow.)
void PrefsDialog::SetLayoutTabOrder() {
    std::vector<int16_t> order{kAutomaticRotation, kBackgroundProcessing, kStartWithLastStack, kKeepLibraryOpen,
                               kPreviewAreaColour, kGuideColour,          kRulerUnits,          kCentreRulers,
                               kMoveLibrary,       kResetRandomizer};
    for (const RandomizerBound& bound : PreferenceEdits::kBounds) {
        order.push_back(bound.lowerEdit);
        order.push_back(bound.upperEdit);
    }
    for (const PreferenceEdits::FlagBox& box : PreferenceEdits::kFlagBoxes) order.push_back(box.item);
    order.push_back(kApply);
    order.push_back(kCancel);
    SetTabOrder(order);
}

// ---- Loading

void PrefsDialog::LoadValues() {
    PreferenceSettings& settings = context_.settings;
    // A randomizer never set (its flag word 0) draws from the defaults when frames are added at
    // random: those are what it stands for, and what the user is shown.
    RandomizerOptions shown = *settings.Randomizer();
    if (PreferenceEdits::RandomizerFlags(shown) == 0) SetDefaultRandomizerOptions(shown);
    LoadRandomizer(shown);
    SetChecked(kAutomaticRotation, !settings.HasFlag(PreferenceSettings::kAutomaticRotationOff));
    SetChecked(kBackgroundProcessing, settings.bytes[PreferenceSettings::kBackgroundProcessingOff] == 0);
    SetChecked(kStartWithLastStack, settings.bytes[PreferenceSettings::kStartWithLastStack] != 0);
    SetChecked(kCentreRulers, settings.bytes[PreferenceSettings::kCentreRulers] != 0);
    SetChecked(kKeepLibraryOpen, settings.bytes[PreferenceSettings::kKeepLibraryOpen] != 0);
    rulerUnits_->SetCurrent(PreferenceEdits::ReadRulerUnits(settings), true);
    previewArea_->SetColor(RecordOf(PreferenceEdits::ReadColour(settings, PreferenceSettings::kPreviewAreaColour)));
    guides_->SetColor(RecordOf(PreferenceEdits::ReadColour(settings, PreferenceSettings::kGuideColour)));
    ShowLibraryFolder();
}

void PrefsDialog::LoadRandomizer(const RandomizerOptions& options) {
    for (const RandomizerBound& bound : PreferenceEdits::kBounds) ShowBound(bound, PreferenceEdits::ReadBounds(options, bound));
    const uint16_t flags = PreferenceEdits::RandomizerFlags(options);
    for (const PreferenceEdits::FlagBox& box : PreferenceEdits::kFlagBoxes) SetChecked(box.item, (flags & box.flag) != 0);
    typedEdit_ = 0;
}

void PrefsDialog::ShowBound(const RandomizerBound& bound, BoundPair pair) {
    for (auto [edit, value] : {std::pair<int16_t, int32_t>{bound.lowerEdit, pair.lower}, {bound.upperEdit, pair.upper}}) {
        SetItemValue(edit, double(value) / bound.scale);
        SetItemValue(static_cast<int16_t>(edit + 1), value);
        SetItemValue(static_cast<int16_t>(edit + 2), value);
    }
}

BoundPair PrefsDialog::ShownBound(const RandomizerBound& bound) {
    return BoundPair{PreferenceEdits::StoredValue(bound, GetItemValue(bound.lowerEdit)),
                     PreferenceEdits::StoredValue(bound, GetItemValue(bound.upperEdit))};
}

void PrefsDialog::ShowLibraryFolder() {
    const std::string folder = context_.libraryFolder ? context_.libraryFolder() : std::string();
    SetItemText(kLibraryFolder, folder.c_str(), false);
    if (const HWND window = ItemWindow(kLibraryFolder)) ::InvalidateRect(window, nullptr, TRUE);
}

// ---- Items

int16_t PrefsDialog::ItemHit(int16_t item) {
    bool lower = false;
    if (const RandomizerBound* bound = PreferenceEdits::BoundOfItem(item, lower)) {
        BoundChanged(*bound, lower, item);
        return 0;
    }
    switch (item) {
        case kApply:
            if (!SettleTypedNumber()) return 0;
            Apply();
            return kApply;
        case kCancel:
            return kCancel;
        case kPreviewAreaColour:
            previewArea_->Track(MousePoint());
            return 0;
        case kGuideColour:
            guides_->Track(MousePoint());
            return 0;
        case kRulerUnits:
            rulerUnits_->Track(MousePoint());
            return 0;
        case kMoveLibrary:
            MoveLibrary();
            return 0;
        case kResetRandomizer: {
            // The controls only: the record takes the defaults on Apply.
            RandomizerOptions defaults{};
            SetDefaultRandomizerOptions(defaults);
            LoadRandomizer(defaults);
            return 0;
        }
        default:
            if (CBControl* box = Box(item)) {
                const HWND window = ItemWindow(item);
                if (!window || !IsWindowEnabled(window)) return 0;
                // While the button is down, the box changes where it comes up (BoxReleased). A
                // click whose button is up already by the time its press is handled (the thread
                // was busy) changes it now: it went down on the box, and its release may be
                // overtaken by what comes after it.
                if (MouseButtonHeld()) {
                    pressedBox_ = item;
                } else {
                    pressedBox_ = 0;
                    box->SetChecked(!box->IsChecked());
                }
            }
            return 0;
    }
}

int16_t PrefsDialog::HandleKey(int16_t key, uint16_t modifiers) {
    // Space on the item Tab reached does what a click does: a check box turns, as a system one
    // does; a swatch opens its colour well, the units their menu.
    if (key == DialogKeyCode::kSpace && !(modifiers & (kModifierControl | kModifierAlt))) {
        const int16_t focused = GetFocusedItem();
        if (CBControl* box = Box(focused)) {
            box->Press();
            return 0;
        }
        if (focused == kRulerUnits && rulerUnits_) {
            rulerUnits_->Open();
            return 0;
        }
        if (focused == kPreviewAreaColour || focused == kGuideColour) return focused;
    }
    return PSDialog::HandleKey(key, modifiers);
}

void PrefsDialog::BoundChanged(const RandomizerBound& bound, bool lower, int16_t item) {
    const int16_t edit = lower ? bound.lowerEdit : bound.upperEdit;
    const int32_t value = item == edit ? PreferenceEdits::StoredValue(bound, GetItemValue(edit))
                                       : PreferenceEdits::StoredValue(bound, GetItemValue(item) / bound.scale);
    // A number being typed is not yet the bound: "0.5" passes through 0 on its way, which must not
    // push the other bound (nor may the edit be written while the user types in it). Its own
    // spinner and popup follow; the pair is put in order when the number is entered or its edit
    // is left.
    const bool typing = item == edit && GetFocusedItem() == item && LastKeyCode() != DialogKeyCode::kReturn;
    if (typing) {
        SetItemValue(static_cast<int16_t>(edit + 1), value);
        SetItemValue(static_cast<int16_t>(edit + 2), value);
        typedEdit_ = edit;
        return;
    }
    if (typedEdit_ == edit) typedEdit_ = 0;
    ShowBound(bound, PreferenceEdits::Ordered(bound, ShownBound(bound), lower, value));
}

bool PrefsDialog::SettleTypedNumber() {
    bool lower = false;
    // The focused edit's text is checked once more: a number the framework refused while it was
    // typed (out of range, say) keeps the dialog open with its alert rather than be lost behind
    // the last number it took. An edit left empty shows its number again.
    const int16_t focused = GetFocusedItem();
    if (focused > 0 && PreferenceEdits::BoundOfItem(focused, lower)) {
        char text[kItemTextMax + 1] = {};
        GetItemText(focused, text, sizeof text);
        if (text[0] == 0) {
            SetItemValue(focused, GetItemValue(focused));
        } else if (EnterEditItem(focused) == 0) {
            return false;
        }
    }
    if (typedEdit_ > 0) {
        const int16_t edit = typedEdit_;
        typedEdit_ = 0;
        if (const RandomizerBound* bound = PreferenceEdits::BoundOfItem(edit, lower)) {
            const int32_t value = PreferenceEdits::StoredValue(*bound, GetItemValue(edit));
            ShowBound(*bound, PreferenceEdits::Ordered(*bound, ShownBound(*bound), lower, value));
        }
    }
    return true;
}

void PrefsDialog::BoxReleased(HWND itemWindow, LPARAM point) {
    const int16_t item = itemWindow ? static_cast<int16_t>(GetDlgCtrlID(itemWindow)) : 0;
    const int16_t pressed = std::exchange(pressedBox_, 0);
    CBControl* box = Box(item);
    if (!box || item != pressed || ItemWindow(item) != itemWindow) return;
    // The release's own place, which its message carries: where the pointer is by the time the
    // message is handled may lie elsewhere already.
    RECT client{};
    GetClientRect(itemWindow, &client);
    const POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
    if (PtInRect(&client, at)) box->SetChecked(!box->IsChecked());
}

LRESULT PrefsDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    const LRESULT handled = PSDialog::HandleMessage(message, wParam, lParam, item);
    if (message == DialogIds::kItemMouseUp) BoxReleased(reinterpret_cast<HWND>(lParam), static_cast<LPARAM>(wParam));
    // A number typed and left without Return stands as typed: the pair is put in order now.
    if (typedEdit_ > 0 && Window() && GetFocusedItem() != typedEdit_) SettleTypedNumber();
    return handled;
}

// ---- Applying

void PrefsDialog::Apply() {
    PreferenceSettings& settings = context_.settings;
    RandomizerOptions& options = *settings.Randomizer();
    for (const RandomizerBound& bound : PreferenceEdits::kBounds) PreferenceEdits::WriteBounds(options, bound, ShownBound(bound));
    uint16_t flags = 0;
    for (const PreferenceEdits::FlagBox& box : PreferenceEdits::kFlagBoxes)
        if (Checked(box.item)) flags |= box.flag;
    PreferenceEdits::SetRandomizerFlags(options, flags);
    // The bounds are the user's now: a flag word left 0 (every box clear) would have the next
    // random frame put the defaults in their place.
    PreferenceEdits::MarkInitialised(options);

    settings.bytes[PreferenceSettings::kBackgroundProcessingOff] = Checked(kBackgroundProcessing) ? 0 : 1;
    settings.bytes[PreferenceSettings::kStartWithLastStack] = Checked(kStartWithLastStack) ? 1 : 0;
    // The other bits of the flags byte (warnings, hot help, the welcome page) are not this
    // dialog's.
    settings.SetFlag(PreferenceSettings::kAutomaticRotationOff, !Checked(kAutomaticRotation));
    settings.bytes[PreferenceSettings::kKeepLibraryOpen] = Checked(kKeepLibraryOpen) ? 1 : 0;

    // What the preview shows is compared before it is stored, every component of both colours.
    const PreferenceEdits::ShownSettings before = PreferenceEdits::ReadShown(settings);
    const int16_t units = rulerUnits_->Current();
    if (units >= PreferenceSettings::kPixels && units <= PreferenceSettings::kPicas)
        settings.bytes[PreferenceSettings::kRulerUnits] = static_cast<uint8_t>(units);
    settings.bytes[PreferenceSettings::kCentreRulers] = Checked(kCentreRulers) ? 1 : 0;
    PreferenceEdits::WriteColour(settings, PreferenceSettings::kPreviewAreaColour,
                                 RgbOf(previewArea_->Color(), context_.call, before.previewArea));
    PreferenceEdits::WriteColour(settings, PreferenceSettings::kGuideColour,
                                 RgbOf(guides_->Color(), context_.call, before.guides));
    redrawNeeded_ = PreferenceEdits::NeedsRedraw(before, PreferenceEdits::ReadShown(settings));
}

// ---- The library

void PrefsDialog::MoveLibrary() {
    char title[256] = "Choose New Library Location";
    LoadResourceString(kChooseFolderTitle, title, sizeof title);
    const std::string current = context_.libraryFolder ? context_.libraryFolder() : std::string();
    std::string chosen;
    {
        // No tick runs underneath the system's window.
        const ModalNestingScope nesting(this);
        chosen = ChooseFolder(Window(), title, current);
    }
    if (chosen.empty() || SameFolder(chosen, current)) return;
    if (context_.moveLibrary) context_.moveLibrary(chosen);
    ShowLibraryFolder();
}

// ---- Drawing

void PrefsDialog::DrawItem(int16_t item) {
    if (item == kFirstRule || item == kSecondRule) {
        const Rect16 rect = GetItemRect(item);
        DrawingPort& port = Port();
        PortColorState colours(port, ControlLook::kBackground, ControlLook::kSeparator);
        const int16_t middle = static_cast<int16_t>((rect.top + rect.bottom) / 2);
        PaintRect(port, Rect16{middle, rect.left, static_cast<int16_t>(middle + 1), rect.right});
        return;
    }
    if (CBControl* box = Box(item)) return box->Draw();   // with its own focus round its label
    if (item == kPreviewAreaColour && previewArea_) previewArea_->Draw();
    else if (item == kGuideColour && guides_) guides_->Draw();
    else if (item == kRulerUnits && rulerUnits_) rulerUnits_->Draw();
    else return;
    // A swatch or the units reached by Tab show the focus: a swatch a dotted frame inside its
    // edge, the units their text lit, as a system list shows its chosen entry.
    if (GetFocusedItem() != item) return;
    PortDC dc(Port());
    if (!dc) return;
    RECT area = ToRECT(GetItemRect(item));
    if (item == kRulerUnits) {
        const CxImage* arrow = rulerUnits_->Arrow().Image();
        area.right -= arrow ? static_cast<LONG>(arrow->Width()) + 1 : 0;
        InvertRect(dc.Get(), &area);
        return;
    }
    InflateRect(&area, -2, -2);
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkColor(dc.Get(), RGB(255, 255, 255));
    DrawFocusRect(dc.Get(), &area);
}

// ---- Helpers

CBControl* PrefsDialog::Box(int16_t item) const {
    return item > 0 && item <= kLastItem ? boxes_[item].get() : nullptr;
}

bool PrefsDialog::Checked(int16_t item) const {
    const CBControl* box = Box(item);
    return box && box->IsChecked();
}

void PrefsDialog::SetChecked(int16_t item, bool checked) {
    if (CBControl* box = Box(item)) box->SetChecked(checked);
}

