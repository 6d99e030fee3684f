#include "QuorvelTab.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Alerts.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "Errors.h"
#include "HostServices.h"
#include "ImageControl.h"
#include "LayerState.h"
#include "LockedParameters.h"
#include "PlacementTargets.h"
#include "PSDialog.h"
#include "PreviewIds.h"
#include "Quorvel.h"
#include "QuorvelShapes.h"
#include "TabNumbers.h"
#include "TabPlacement.h"
#include "Utf.h"
#include "WindowServices.h"

namespace {

// Every live tab, in the order they were made: a tab finds the others beside its preview dialog
// here, as tabs, rather than among the dialog framework's dialogs.
std::vector<QuorvelTab*>& LiveTabs() {
    static std::vector<QuorvelTab*> tabs;
    return tabs;
}

// The Window menu's item of a tab type.
int16_t MenuTextId(int16_t command, bool shown) {
    return static_cast<int16_t>(TabIds::kFirstMenuText + 2 * (command - PreviewIds::kFirstTabCommand) + (shown ? 1 : 0));
}

Rect16 Inset(const Rect16& r, int by) {
    return Rect16{ClampToInt16(r.top + by), ClampToInt16(r.left + by), ClampToInt16(r.bottom - by),
                  ClampToInt16(r.right - by)};
}

// The header of a loaded frame's picture, as the thumbnail drawing reads it.
void WriteThumbnailHeader(const ImageInfo& info, uint8_t (&header)[kThumbnailHeaderLength]) {
    ThumbnailHeader fields;
    fields.imageMode = static_cast<int16_t>(info.mode);
    fields.planes = info.planes;
    fields.pixelStep = info.bytesPerPixel;
    fields.rowBytes = info.bytesPerRow;
    fields.bounds = info.bounds;
    fields.Write(header);
}

}  // namespace

uint8_t TabTypeOfTemplate(int16_t templateId) {
    for (size_t type = 0; type < TabIds::kBindings.size(); ++type)
        if (TabIds::kBindings[type].templateId == templateId) return static_cast<uint8_t>(type);
    return TabPlacement::kNoType;
}

void SetWindowMenuText(PSDialog& preview, int16_t command, bool shown) {
    if (command < PreviewIds::kFirstTabCommand || command > PreviewIds::kLastTabCommand) return;
    char text[256];
    if (!LoadResourceString(MenuTextId(command, shown), text, sizeof text)) return;
    // A preview dialog without a Window menu keeps no texts to follow.
    (void)SetMenuItemText(preview.Port(), static_cast<uint16_t>(command), text);
}

namespace {

// The tab as the Tab key sees it: shown and hidden with its group's other pages; a hide of the key
// is remembered, so that the key shows again what it hid.
class TabAsPalette final : public FloatingPalette {
public:
    TabAsPalette(QuorvelTab& tab, bool& hiddenByToggle) : tab_(tab), hiddenByToggle_(hiddenByToggle) {}

    bool IsShown() const override { return tab_.IsVisible(); }
    void Show() override { tab_.Show(nullptr); }
    void Hide() override {
        tab_.Hide();
        hiddenByToggle_ = true;
    }

private:
    QuorvelTab& tab_;
    bool& hiddenByToggle_;
};

// The tab as the preview's tools see it while it owns their pick: what a pick hands the tab, and
// nothing else of it.
class TabAsPickTarget final : public PreviewPickTarget {
public:
    explicit TabAsPickTarget(QuorvelTab& tab) : tab_(tab) {}

    bool TakePickedColor(const ColorRecord& color) override { return tab_.SetPickedColor(color); }
    bool TrackShadowOffset(PreviewTools& tools) override { return tab_.DragShadowOffset(tools); }
    void PickEnded() override { tab_.SetPickMode(PickKind::kNone); }

private:
    QuorvelTab& tab_;
};

}  // namespace

QuorvelTab::QuorvelTab(PreviewEditor& editor, TabType type, int16_t templateId)
    : FloatingTab(templateId > 0 ? templateId : TabIds::kBindings.at(static_cast<size_t>(type)).templateId),
      editor_(editor),
      type_(type),
      paletteSide_(std::make_unique<TabAsPalette>(*this, hiddenByToggle_)),
      pickSide_(std::make_unique<TabAsPickTarget>(*this)) {
    SetOwner(&editor.Dialog());
    editor_.Palettes().Register(type_, paletteSide_.get());
    LiveTabs().push_back(this);
}

QuorvelBase& QuorvelTab::Stack() const { return Filter().Stack(); }

QuorvelTab::~QuorvelTab() {
    std::vector<QuorvelTab*>& tabs = LiveTabs();
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    editor_.Palettes().Register(type_, nullptr);
    editor_.Tools().ForgetPickTarget(*pickSide_);
}

int16_t QuorvelTab::ControlBase() const {
    return type_ >= kOptionTab && type_ <= kShadowTab ? TabIds::kBindings[type_].stringBase : TemplateId();
}

void QuorvelTab::InitDialog() {
    if (const HWND window = Window()) {
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
        if ((style & WS_CAPTION) == WS_CAPTION) {
            // The same client area inside a plain border.
            RECT outer{};
            GetClientRect(window, &outer);
            const DWORD plain = (style & ~(WS_CAPTION | WS_SYSMENU)) | WS_BORDER;
            SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(plain));
            AdjustWindowRectEx(&outer, plain, FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
            SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
    FloatingTab::InitDialog();
    // The bar shows the label; the window keeps it as its name too, with no caption to show it,
    // so that accessibility tools and scripts find the palette by its name.
    if (const HWND window = Window()) SetWindowTextW(window, Utf8ToUtf16(Label()).c_str());
}

// ---- Showing and hiding

void QuorvelTab::Show(MorvaneDialog* behind) {
    hiddenByToggle_ = false;
    FloatingTab* const previous = ActiveTab();
    if (Window() && previous == this) return;
    FloatingTab::Show(behind);
    // The page this one replaced is no longer shown: its menu item offers to show it again.
    if (previous && previous != this)
        for (QuorvelTab* replaced : LiveTabs())
            if (replaced == previous) replaced->UpdateWindowMenuText(false);
    UpdateWindowMenuText(true);
}

void QuorvelTab::Hide() {
    FloatingTab::Hide();
    ReturnPickToMoveTool();
    UpdateWindowMenuText(false);
}

void QuorvelTab::UpdateWindowMenuText(bool shown) {
    // Other hosts have no layered output, and no Option tab to offer.
    if (type_ == kOptionTab && !IsPhotoshopHost()) return;
    SetWindowMenuText(Preview(), TabIds::kBindings[type_].menuCommand, shown);
}

// ---- Items

int16_t QuorvelTab::ItemHit(int16_t item) {
    // A number being typed changes the preview at every key; it becomes one undo step when it is
    // entered with Return or its edit is left, not one step a key.
    const uint8_t kind = ItemRecord(item) ? ItemRecord(item)->kind : 0;
    const bool typing = ItemKind::IsEditable(kind) && GetFocusedItem() == item &&
                        MorvaneDialog::LastKeyCode() != DialogKeyCode::kReturn && MorvaneDialog::LastKeyCode() != 0;
    const bool changed = HandleItem(item);
    if (typing) {
        if (changed) editor_.RefreshAfterEdit(PreviewEditor::kPreviewOnly);
        typedEdit_ = changed ? item : typedEdit_;
        return 0;
    }
    typedEdit_ = 0;
    NotifyChanged(changed);
    return 0;
}

void QuorvelTab::NotifyChanged(bool changed) {
    if (changed) editor_.RefreshAfterEdit(PreviewEditor::kPreviewOnly);
    // A spinner or slider drag refreshes the preview at every step; its undo step is made once
    // the drag ends (the first message the tab handles after it).
    if (MorvaneDialog::TrackingDepth() < 1)
        Preview().PushUndoState();
    else
        undoPending_ = true;
}

int16_t QuorvelTab::CursorForItem(int16_t item) {
    // The preview's overlay belongs to the mouse over the preview: a cursor elsewhere settles it
    // to none.
    editor_.MouseLeftPreview();
    return FloatingTab::CursorForItem(item);
}

void QuorvelTab::Idle() { Preview().Idle(); }

void QuorvelTab::EnableControls() {
    const bool editable = Filter().CurrentLayerEditable();
    for (int16_t item = 1; item <= ItemCount(); ++item) EnableItem(item, editable);
}

bool QuorvelTab::SetChoiceGroup(uint8_t& state, int16_t onItem, int16_t hitItem, bool setFirst) {
    state = TabNumbers::ChoiceState(state, onItem, hitItem, GetItemValue(onItem) != 0);
    if (setFirst) SetItemValue(static_cast<int16_t>(onItem - 2), state == TabNumbers::kChoiceFirst ? 1 : 0);
    SetItemValue(static_cast<int16_t>(onItem - 1), state == TabNumbers::kChoiceSecond ? 1 : 0);
    SetItemValue(onItem, state != TabNumbers::kChoiceOff ? 1 : 0);
    EnableControls();
    return true;
}

void QuorvelTab::SetRange(int16_t n, double minimum, double maximum, int32_t scale, bool withSlider) {
    SetEditRange(n, minimum, maximum, scale, true);
    if (withSlider) SetItemRange(static_cast<int16_t>(n + 3), minimum * scale, maximum * scale);
}

void QuorvelTab::SetEditRange(int16_t n, double minimum, double maximum, int32_t scale, bool withSpinner) {
    const auto edit = static_cast<int16_t>(n + 1);
    if (const char* format = TabNumbers::FormatForScale(scale))
        SetItemNumber(edit, format, minimum, maximum);
    else
        SetItemRange(edit, minimum, maximum);
    if (withSpinner) SetItemRange(static_cast<int16_t>(n + 2), minimum * scale, maximum * scale);
}

double QuorvelTab::SetLinkedValue(int16_t n, int16_t changedItem, double value, int32_t scale, bool withSlider) {
    const TabNumbers::SettingUpdate update = TabNumbers::LinkedValue(n, changedItem, value, scale, withSlider);
    for (int i = 0; i < update.count; ++i) SetItemValue(update.writes[i].item, update.writes[i].value);
    return update.value;
}

double QuorvelTab::SetPairedValue(int16_t n, int16_t changedItem, double value, int32_t scale, bool withControl) {
    const TabNumbers::SettingUpdate update = TabNumbers::PairedValue(n, changedItem, value, scale, withControl);
    for (int i = 0; i < update.count; ++i) SetItemValue(update.writes[i].item, update.writes[i].value);
    return update.value;
}

// ---- The controls the tab draws

bool QuorvelTab::ReportControlChange(DialogComponent& component, int16_t /*code*/, intptr_t /*argument*/) {
    static_cast<QuorvelTab&>(component.Owner()).ControlChanged(component.Item());
    return true;
}

bool QuorvelTab::ReportColorChange(DialogComponent& component, int16_t code, intptr_t argument) {
    if (code != 0 && argument != 0)
        static_cast<QuorvelTab&>(component.Owner()).ColorChosen(*reinterpret_cast<const ColorRecord*>(argument));
    return true;
}

// ---- The preview's pick

void QuorvelTab::TakePick(PickKind kind) {
    Preview().SetTool(kNoTool);
    editor_.Tools().SetPick(*pickSide_, kind);
    // A tab that held another pick of its own hears no end of it: its buttons change here.
    SetPickMode(kind);
}

void QuorvelTab::EndPick() {
    if (OwnsPick()) editor_.Tools().EndPick();
}

bool QuorvelTab::OwnsPick() const { return editor_.Tools().PickTarget() == pickSide_.get(); }

void QuorvelTab::ReturnPickToMoveTool() {
    if (!OwnsPick()) return;
    EndPick();
    Preview().SetTool(kMoveTool);
}

void QuorvelTab::ClickPickButton(ImageControl& button, PickKind kind) {
    if (!ClickCompletes(button)) return;
    if (button.IsSelected())
        TakePick(kind);
    else
        EndPick();
}

QuorvelTab* QuorvelTab::FindTab(const PSDialog& preview, TabType type) {
    for (QuorvelTab* tab : LiveTabs())
        if (&tab->Preview() == &preview && tab->type_ == type) return tab;
    return nullptr;
}

// ---- Faces and thumbnails


LRESULT QuorvelTab::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    if (const std::optional<LRESULT> colours = faces_.Answer(message, wParam)) return *colours;
    const LRESULT handled = FloatingTab::HandleMessage(message, wParam, lParam, item);
    // A press on an item holds the mouse until its release reaches the tab: a change made
    // meanwhile becomes one undo step here.
    if (undoPending_ && MorvaneDialog::TrackingDepth() < 1) {
        undoPending_ = false;
        Preview().PushUndoState();
    }
    // An edit left with a number typed but not entered: the number stands, as the preview shows
    // it, and is the undo step; the controls show it as the block holds it.
    if (typedEdit_ > 0 && GetFocusedItem() != typedEdit_) {
        typedEdit_ = 0;
        UpdateControls();
        Preview().PushUndoState();
    }
    return handled;
}

int32_t QuorvelTab::SelectedLayer() const {
    const LockedParameters parameters = Stack().Lock();
    if (!parameters || !LayerSelected(parameters.View())) return -1;
    return parameters.View().Block().Get(BlockLayout::kSelectedLayer);
}

bool QuorvelTab::CurrentLayerIsThreePart() const {
    const int32_t layer = SelectedLayer();
    if (layer < 0) return false;
    const LayerState* state = Stack().LayerStates().At(layer);
    return state && state->sourceKind == LayerState::kThreePart;
}

bool QuorvelTab::ClickCompletes(ImageControl& button) {
    const HWND window = ItemWindow(button.Item());
    return window && IsWindowEnabled(window) && button.Track(MousePoint());
}

void QuorvelTab::ParkItems(int16_t first, int16_t last) {
    for (int16_t item = first; item <= last; ++item) {
        if (!IsParked(item)) parked_.push_back(item);
        const HWND window = ItemWindow(item);
        if (!window) continue;
        ShowWindow(window, SW_HIDE);
        EnableItem(item, false);
        SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
}

bool QuorvelTab::IsParked(int16_t item) const {
    return std::find(parked_.begin(), parked_.end(), item) != parked_.end();
}

void QuorvelTab::SetPageColors() {
    DrawingPort& port = Port();
    port.backColor = TabColors::kPage;
    port.foreColor = TabColors::kPage;
    UpdatePenAndBrushes(port);
}

void QuorvelTab::SetLabels(std::span<const int16_t> items) {
    const int16_t base = ControlBase();
    char text[256];
    for (int16_t item : items)
        if (LoadResourceString(base + item, text, sizeof text)) SetItemText(item, text, false);
}

void QuorvelTab::FrameThumbnailCell(const Rect16& rect) {
    DrawingPort& port = Port();
    PortColorState colours(port, port.backColor, port.foreColor);
    FrameRect(port, Inset(rect, 1));
    PortColorState inside(port, port.backColor, port.backColor);
    PaintRect(port, Inset(rect, 2));
}

void QuorvelTab::DrawCentredMessage(int16_t stringId, const Rect16& rect) {
    char text[256];
    if (!LoadResourceString(stringId, text, sizeof text)) return;
    // The texts break their lines with a carriage return alone.
    std::wstring wide = Utf8ToUtf16(text);
    for (wchar_t& c : wide)
        if (c == L'\r') c = L'\n';
    PortDC dc(Port());
    if (!dc) return;
    const HFONT font = Port().font ? Port().font.Get()
                                   : reinterpret_cast<HFONT>(SendMessageW(Window(), WM_GETFONT, 0, 0));
    if (font) SelectObject(dc.Get(), font);
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkMode(dc.Get(), TRANSPARENT);
    constexpr UINT kFormat = DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX;
    RECT measured = ToRECT(rect);
    DrawTextW(dc.Get(), wide.c_str(), static_cast<int>(wide.size()), &measured, kFormat | DT_CALCRECT);
    RECT target = ToRECT(rect);
    const int spare = (target.bottom - target.top) - (measured.bottom - measured.top);
    if (spare > 0) target.top += spare / 2;
    DrawTextW(dc.Get(), wide.c_str(), static_cast<int>(wide.size()), &target, kFormat);
}

void QuorvelTab::DrawLayerThumbnail(int32_t layer, const Rect16& rect) {
    FrameThumbnailCell(rect);
    LayerStateTable& states = Stack().LayerStates();
    if (layer < 0 || layer >= states.Count()) return;
    LayerState* const state = states.At(layer);
    const std::optional<RecordRef> record = Stack().LayerRecord(layer);
    if (!state || !record) return;
    // The record says what the layer is; a state made for another source (the block came back
    // from an undo or a preset and its images have not loaded yet) has nothing of it to show.
    if (!StateShowsSource(*state, *record)) return;
    const bool shape = HoldsShape(*record);
    const bool inverted = record->Get(LayerLayout::kInvert) != 0;
    // A three-part frame shows its colour image; a single image its coverage.
    const bool threePart = state->sourceKind == LayerState::kThreePart;
    BufferRecord& pixels = state->imageBuffers[threePart ? LayerState::kColourImage : LayerState::kFrameImage];
    const ImageInfo& info = threePart ? state->partInfo[0] : state->frameInfo;
    const Rect16 inside = Inset(rect, 2);
    bool drawn = false;
    if (pixels.size > 0) {
        uint8_t header[kThumbnailHeaderLength] = {};
        WriteThumbnailHeader(info, header);
        drawn = DrawThumbnail(Filter().Record().displayPixels, Port(), inside, header, &pixels, inverted ? ThumbnailFlags::kInvert : 0);
    }
    if (!drawn && (shape || state->loadFailed || state->imageMissing))
        DrawCentredMessage(shape ? TabIds::kShapeNotDrawnText : TabIds::kFrameNotLoadedText, inside);
}

void QuorvelTab::DrawPhotoThumbnail(const Rect16& rect) {
    FrameThumbnailCell(rect);
    if (!photo_) photo_ = std::make_unique<PhotoThumbnail>();
    if (!photoTried_) {
        // Taken once from the host's image; a host that gives none leaves the cell empty.
        photoTried_ = true;
        try {
            RenderThumbnailBuffer(Filter().Call(), *photo_);
        } catch (const ErrorCodeException&) {
            // Short of memory for the sample: the photo's row shows no picture.
        }
    }
    DrawThumbnail(Filter().Record().displayPixels, Port(), Inset(rect, 2), photo_->header, &photo_->pixels);
}
