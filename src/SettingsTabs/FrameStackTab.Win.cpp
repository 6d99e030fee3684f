/*
 * Shows the frame stack as a list with one row per layer plus one row for the photo, and answers
 * each question the list asks about its rows from the parameter block and the layers' run-time
 * states. OnListEvent passes the list's codes to StackChanged, which reads the stack's shape
 * afresh on every call, so no rows are cached between calls. The five buttons run their actions
 * through RunButton only after a completed click. InitDialog subclasses the list window and stores
 * the tab in a window property that StackListProc reads back; RestoreListProc undoes this on
 * WM_NCDESTROY or in the destructor, whichever comes first. UpdateControls must run after a stack
 * change so that the row count, the selection and the scroll position match the block.
 */
#include "FrameStackTab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Alerts.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "DropTarget.h"
#include "File.h"
#include "HostPixels.h"
#include "ImageControl.h"
#include "LayerState.h"
#include "LockedParameters.h"
#include "PSDialog.h"
#include "Quorvel.h"
#include "ResourceImage.h"
#include "StackLimits.h"
#include "WindowServices.h"

namespace {

using namespace FrameStackCode;

// The shape names follow this string by the shape kind ("Ellipse" .. "Heart").
constexpr int kShapeNameStrings = 14100;
constexpr int32_t kShapeMarker = -1;
// One notch of a mouse wheel.
constexpr int kWheelNotch = WHEEL_DELTA;

// The stack as the block holds it now: N, and the selected layer when it lies in the stack.
struct StackShape {
    // Clamped to 0..kMaxLayers, so a bad count in the block cannot size the list beyond the
    // layout.
    int32_t layers = 0;
    // -1 when no layer is selected, or when the stored index lies outside 0..layers-1.
    int32_t selectedLayer = -1;
};

// Returns 0 layers and no selection when the parameters cannot be locked; the lock is held only
// while the block is read. For example, a stored count of 3 with a selected index of 5 gives
// layers 3 and selectedLayer -1.
StackShape ReadStackShape(const QuorvelBase& model) {
    StackShape shape;
    const LockedParameters parameters = model.Lock();
    if (!parameters) return shape;
    const ParameterBlockView block = parameters.View();
    shape.layers = std::clamp<int32_t>(block.LayerCount(), 0, BlockLayout::kMaxLayers);
    const int32_t selected = block.Block().Get(BlockLayout::kSelectedLayer);
    shape.selectedLayer = selected >= 0 && selected < shape.layers ? selected : -1;
    return shape;
}

// False for an index outside the state table and for a null state, so a layer without a run-time
// state counts as loaded.
bool HasLoadError(const QuorvelBase& model, int32_t layer) {
    LayerStateTable& states = model.LayerStates();
    if (layer < 0 || layer >= states.Count()) return false;
    const LayerState* state = states.At(layer);
    return state && (state->loadFailed || state->imageMissing);
}

// A source whose marker field equals kShapeMarker holds a shape; any other source's bytes are read
// as a file spec.
bool IsShape(RecordRef layer) { return layer.Sub(LayerLayout::kSource).Get(ShapeLayout::kMarker) == kShapeMarker; }

bool AltHeld() { return (GetModifierKeys() & kModifierAlt) != 0; }

// The name a layer's row shows: its frame file's name, or its shape's name.
void LayerName(RecordRef layer, char* text, size_t size) {
    if (IsShape(layer)) {
        const uint16_t kind = layer.Sub(LayerLayout::kSource).Get(ShapeLayout::kKind);
        // A kind outside 1..kLastKind leaves text as the caller filled it; kind 2 loads string
        // kShapeNameStrings + 2.
        if (kind >= 1 && kind <= ShapeLayout::kLastKind) LoadResourceString(kShapeNameStrings + kind, text, size);
        return;
    }
    FileSpec spec;
    std::memcpy(spec.bytes, layer.At(LayerLayout::kSource), sizeof spec.bytes);
    // The block comes from the host: a path that fills its field is ended inside it.
    spec.bytes[sizeof spec.bytes - 1] = 0;
    std::string name;
    // When no name can be taken from the spec, nothing is written; a long name is cut to fit size
    // and still ended.
    if (spec.GetName(name) == 0) std::snprintf(text, size, "%s", name.c_str());
}

// The tab's thumbnails in the list's rows: the photo's, or a layer's.
class TabAsStackThumbnails final : public FrameStackThumbnails {
public:
    explicit TabAsStackThumbnails(QuorvelTab& tab) : tab_(tab) {}

    void DrawPhotoCell(const Rect16& rect) override { tab_.DrawPhotoThumbnail(rect); }
    void DrawLayerCell(int32_t layer, const Rect16& rect) override { tab_.DrawLayerThumbnail(layer, rect); }

private:
    // The tab owns this object through thumbnails_, so the reference never outlives the tab.
    QuorvelTab& tab_;
};

}  // namespace

FrameStackTab::FrameStackTab(PreviewEditor& editor)
    : QuorvelTab(editor, kFrameStackTab),
      thumbnails_(std::make_unique<TabAsStackThumbnails>(*this)),
      list_(*this, kList) {}

// The list's own procedure goes back first, so that no later message reaches StackListProc with a
// pointer to a destroyed tab; after that, drops are no longer taken.
FrameStackTab::~FrameStackTab() {
    RestoreListProc();
    if (drops_) drops_->Revoke();
}

void FrameStackTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    list_.SetColors(ControlLook::kBackground, ControlLook::kBackground);
    // OnListEvent is static: it reaches the tab through the component's owner.
    list_.Init(&FrameStackTab::OnListEvent, thumbnails_.get());
    InitButtons();
    FitListToRows();

    listWindow_ = ItemWindow(kList);
    // The property is set before the procedure is swapped, so StackListProc finds the tab from the
    // first message. If the swap fails, the property is removed and listWindow_ is cleared, and
    // RestoreListProc then does nothing.
    if (listWindow_ && SetPropW(listWindow_, kListProperty, this)) {
        formerListProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(listWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameStackTab::StackListProc)));
        if (!formerListProc_) {
            RemovePropW(listWindow_, kListProperty);
            listWindow_ = nullptr;
        }
    }
    // Files dropped on the tab are taken here, so that they do not fall through to a window
    // that would act on them; the stack takes dropped frames on the preview only.
    drops_ = std::make_unique<DropTargetHelper>(
        *this, [](DropTargetHelper&, DropEvent, Point16, uint16_t) -> int16_t { return 0; });
    drops_->Register();
    // Brings the buttons and the list's rows in line with the block once every control exists.
    UpdateControls();
}

void FrameStackTab::InitButtons() {
    struct ButtonFace {
        int16_t item;
        int16_t normal;
        int16_t pressed;
        const char* text;
    };
    static constexpr ButtonFace kFaces[] = {
        {kAddFrames, kAddPicture, kAddPressedPicture, nullptr},
        {kRemoveFrame, kRemovePicture, kRemovePressedPicture, nullptr},
        {kSavePreset, 0, 0, "Save Preset"},
        {kAddInstant, 0, 0, "Add Instant"},
        {kAddRandom, 0, 0, "Add Random"},
    };
    for (const ButtonFace& face : kFaces) {
        auto button = std::make_unique<ImageControl>(*this, face.item);
        button->Init(kInterfaceArtworkBase, face.normal, face.pressed, 0);
        // A text button stands on the darker surface of the interface's buttons.
        button->SetColors(ControlLook::kBackground, face.text ? ControlLook::kSurface : ControlLook::kBackground);
        if (face.text) button->SetText(face.text);
        // buttons_ is indexed by item - kAddFrames, so items 3..7 fill slots 0..4; the five items
        // must stay consecutive.
        buttons_[face.item - kAddFrames] = std::move(button);
    }
}

void FrameStackTab::FitListToRows() {
    const Rect16 list = GetItemRect(kList);
    const int32_t height = RectHeight(list);
    // At least one row is kept. A list shorter than one row gives a negative spare, so nothing
    // moves.
    const int32_t rows = std::max<int32_t>(height / FrameStackLayout::kRowHeight, 1);
    const int32_t spare = height - rows * FrameStackLayout::kRowHeight;
    if (spare <= 0) return;
    // The list shows whole rows only: the strip follows it up, and the buttons share the room
    // that is left below them.
    const auto raise = [this](int16_t item, int32_t by, bool shorten) {
        Rect16 r = GetItemRect(item);
        if (!shorten) r.top = ClampToInt16(r.top - by);
        r.bottom = ClampToInt16(r.bottom - by);
        MoveItem(item, r);
    };
    // With a list 100 high and rows 30 high, rows is 3 and spare is 10. The list and the scroll
    // bar keep their tops and lose 10 at the bottom, the cover moves up 10, and the buttons move
    // up 5.
    raise(kList, spare, true);
    raise(kScrollBar, spare, true);
    raise(kCover, spare, false);
    // The halving is integer division: a spare of 11 moves the buttons up 5.
    for (int16_t item = kAddFrames; item <= kAddRandom; ++item) raise(item, spare / 2, false);
}

// The former procedure is put back only while StackListProc is still installed, so a procedure
// that another subclass set on top is not replaced. The property is removed either way, and
// listWindow_ is cleared so that a second call returns at once.
void FrameStackTab::RestoreListProc() noexcept {
    if (!listWindow_) return;
    if (IsWindow(listWindow_)) {
        if (GetWindowLongPtrW(listWindow_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&FrameStackTab::StackListProc))
            SetWindowLongPtrW(listWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(formerListProc_));
        RemovePropW(listWindow_, kListProperty);
    }
    listWindow_ = nullptr;
}

LRESULT CALLBACK FrameStackTab::StackListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* const tab = static_cast<FrameStackTab*>(GetPropW(window, kListProperty));
    // With no tab or no former procedure there is nothing to pass the message to, so it is
    // swallowed.
    if (!tab || !tab->formerListProc_) return 0;
    // Held locally so the message can still be passed on after WM_NCDESTROY has run
    // RestoreListProc.
    const WNDPROC former = tab->formerListProc_;
    // No exception may leave a window procedure, so any exception thrown while handling a message
    // is dropped here.
    try {
        switch (message) {
            case WM_VSCROLL:
                // The list scrolls by its scroll bar item alone.
                return 0;
            case WM_LBUTTONDOWN:
                // The wheel goes to the window with the focus: a click on the list gives it.
                SetFocus(window);
                break;
            case WM_MOUSEWHEEL:
                // The wheel scrolls the tab's scroll bar item; the list's own wheel handling never
                // sees the message.
                tab->ScrollByWheel(GET_WHEEL_DELTA_WPARAM(wParam));
                return 0;
            case WM_NCDESTROY:
                tab->RestoreListProc();
                break;
            default:
                break;
        }
    } catch (...) {
        // A failed scroll leaves the list where it was; the message still reaches the list.
    }
    return CallWindowProcW(former, window, message, wParam, lParam);
}

// Each whole notch moves one row: a delta of 240 from value 5 gives 3, and -120 gives 6. Integer
// division makes a delta below one notch, such as 60, move nothing.
void FrameStackTab::ScrollByWheel(int delta) {
    double minimum = 0, maximum = 0;
    GetItemRange(kScrollBar, minimum, maximum);
    // Using max(minimum, maximum) keeps the clamp valid when the range is inverted or empty.
    // HandleItem then syncs the list with the new value.
    const double value = std::clamp(GetItemValue(kScrollBar) - delta / kWheelNotch, minimum, std::max(minimum, maximum));
    SetItemValue(kScrollBar, value);
    HandleItem(kScrollBar);
}

int32_t FrameStackTab::HelpStringId(int16_t item) {
    if (item < 1 || item > ItemCount()) return 0;
    // The base goes in the high 16 bits and the item in the low 16 bits, so item 3 gives 15790 *
    // 65536 + 3. An item out of range gives 0.
    return int32_t{kHelpBase} * 65536 + item;
}

void FrameStackTab::DrawItem(int16_t item) {
    switch (item) {
        case kList:
            list_.Draw();
            break;
        case kAddFrames:
        case kRemoveFrame:
            // A slot stays empty until InitButtons has filled it.
            if (buttons_[item - kAddFrames]) buttons_[item - kAddFrames]->Draw();
            break;
        case kSavePreset:
        case kAddInstant:
        case kAddRandom:
            if (buttons_[item - kAddFrames]) buttons_[item - kAddFrames]->Draw();
            {
                // The text buttons' edge, which the pictures of the other two draw themselves.
                PortColorState edge(Port(), ControlLook::kFrame, ControlLook::kFrame);
                FrameRect(Port(), GetItemRect(item));
            }
            break;
        case kCover: {
            PortColorState cover(Port(), ControlLook::kFrame, ControlLook::kFrame);
            PaintRect(Port(), GetItemRect(kCover));
            break;
        }
        default:
            QuorvelTab::DrawItem(item);
            break;
    }
}

// ---- Following the stack

void FrameStackTab::UpdateButtons() {
    const StackShape stack = ReadStackShape(Stack());
    // Only a real change of state touches the item, and its rect is invalidated so that it
    // redraws. An item with no window is left alone.
    const auto enable = [this](int16_t item, bool on) {
        const HWND window = ItemWindow(item);
        if (!window || (IsWindowEnabled(window) != FALSE) == on) return;
        EnableItem(item, on);
        InvalidateRect(GetItemRect(item));
    };
    enable(kRemoveFrame, stack.selectedLayer >= 0);
    enable(kAddInstant, !StackLimits::AtLayerLimit(stack.layers));
}

void FrameStackTab::UpdateControls() {
    UpdateButtons();
    // One row for each layer, plus the photo's row.
    const int32_t rows = ReadStackShape(Stack()).layers + 1;
    list_.SetRowCount(static_cast<int16_t>(rows));
    int32_t selected = Stack().GetSelectedListPos();
    // A stored position outside the rows selects the last row.
    if (selected < 0 || selected >= rows) selected = rows - 1;
    list_.SetSelectedRow(static_cast<int16_t>(selected));
    // The first visible row is pulled back so that the last page is full, but never before
    // FirstRowIndex. For example, 10 rows with 4 visible and a first row of 8 gives 6.
    const int32_t first = std::max<int32_t>(std::min<int32_t>(list_.FirstVisibleRow(), rows - list_.VisibleRows()),
                                            list_.FirstRowIndex());
    list_.SetFirstVisibleRow(static_cast<int16_t>(first));
    list_.Draw();
}

// ---- Items

bool FrameStackTab::HandleItem(int16_t item) {
    switch (item) {
        case kList:
            // Changes made while tracking go through StackChanged, which refreshes the editor
            // itself, so the hit reports no change.
            list_.Track(MousePoint());
            return false;
        case kScrollBar:
            list_.SyncScroll();
            return false;
        case kAddFrames:
        case kRemoveFrame:
        case kSavePreset:
        case kAddInstant:
        case kAddRandom: {
            ImageControl* button = buttons_[item - kAddFrames].get();
            // The action runs only when the press is released over the button.
            return button && button->Track(MousePoint()) && RunButton(item);
        }
        default:
            return false;
    }
}

bool FrameStackTab::RunButton(int16_t item) {
    // Read before anything runs: a dialog the action opens must not change what was asked.
    const bool alt = AltHeld();
    PreviewEditor& editor = Editor();
    Quorvel& filter = Filter();
    switch (item) {
        case kAddFrames:
            editor.ShowFrameLibrary();
            return false;
        case kRemoveFrame: {
            const bool removed = filter.Edits().DeleteFrame(alt);
            // A hidden layer that went changes no pixel, yet the list lost a row.
            editor.UpdateCommandStates();
            return removed;
        }
        case kSavePreset:
            editor.SavePreset();
            return false;
        case kAddInstant: {
            // The limit is checked from the block at the time of the click, not from the button's
            // enabled state. On success, the shape tab is brought to the front.
            if (StackLimits::AtLayerLimit(ReadStackShape(Stack()).layers) || !editor.AddInstantFrame(alt)) return false;
            if (QuorvelTab* shapeTab = FindTab(Preview(), kShapeTab)) shapeTab->Show(kShowInFront);
            editor.UpdateCommandStates();
            return true;
        }
        case kAddRandom:
            // Clears the stack before it draws the new frames.
            editor.AddRandomFrames(alt);
            editor.UpdateCommandStates();
            // The stack was replaced, whether or not the old one held a visible frame.
            return true;
        default:
            return false;
    }
}

// ---- The list's questions

bool FrameStackTab::OnListEvent(DialogComponent& component, int16_t code, intptr_t argument) {
    // A zero argument carries no query, so the event is declined.
    if (!argument) return false;
    auto& tab = static_cast<FrameStackTab&>(component.Owner());
    return tab.StackChanged(code, *reinterpret_cast<FrameStackQuery*>(argument));
}

bool FrameStackTab::StackChanged(int16_t code, FrameStackQuery& query) {
    // The row and a second value, either a column, a direction or a target row depending on the
    // code, are both packed into query.parameter.
    const int16_t row = FrameStackRow(query.parameter);
    const int16_t second = FrameStackSecond(query.parameter);
    // Rows come from the list's arithmetic; no code takes a row above the list.
    if (row < 0) return false;
    const StackShape stack = ReadStackShape(Stack());
    const int32_t rows = stack.layers + 1;
    const int32_t photoRow = Stack().TargetLayerPos();
    const int32_t layer = Stack().ListPosToLayer(row);
    // The row's layer record, when the row is a layer's.
    const std::optional<RecordRef> found = layer >= 0 ? Stack().LayerRecord(layer) : std::nullopt;
    const bool isLayer = found.has_value();
    const RecordRef record = found.value_or(RecordRef(nullptr));
    PreviewEditor& editor = Editor();
    Quorvel& filter = Filter();

    switch (code) {
        case kRowText:
            if (row == photoRow)
                GetDocumentTitle(filter.Call().basicSuite, query.text, sizeof query.text);
            else if (isLayer)
                LayerName(record, query.text, sizeof query.text);
            return true;
        case kRowState:
            // The answer is 1 for the photo's row, 0 for a row without a layer, -1 for a layer
            // whose image failed to load, and otherwise the layer's enabled value.
            query.answer = row == photoRow ? 1 : !isLayer ? 0 : HasLoadError(Stack(), layer) ? -1 : record.Get(LayerLayout::kEnabled);
            return true;
        case kShowRow:
        case kHideRow:
            // A layer that failed to load keeps its shown state. The case returns false because
            // the refresh is made here.
            if (!isLayer || HasLoadError(Stack(), layer)) return false;
            record.Set(LayerLayout::kEnabled, code == kShowRow ? 1 : 0);
            // Only the selected layer's state shows in the commands.
            editor.RefreshAfterEdit(layer == stack.selectedLayer ? PreviewEditor::kSettingsOnly : PreviewEditor::kPreviewOnly);
            return false;
        case kSelectionChanged:
            if (row != Stack().GetSelectedListPos()) {
                Stack().SetSelectedListPos(row);
                editor.UpdateCommandStates();
            }
            return false;
        case kMoveRow: {
            // Both positions must name existing rows, 0..layers, the photo's row included;
            // MoveLayer decides what the move does.
            if (row >= rows || second < 0 || second >= rows) return false;
            const bool moved = filter.Edits().MoveLayer(row, second);
            editor.RefreshAfterEdit(PreviewEditor::kPreviewOnly);
            return moved;
        }
        case kColumnIcon: {
            constexpr int32_t kInvertIcon = 16040, kShapeIcon = 16102, kMissingIcon = 16100, kFrameIcon = 16101;
            constexpr int32_t kShown = 0x10000, kShownInverted = 0x20000, kGreyed = 0x30000;
            const bool enabled = isLayer && record.Get(LayerLayout::kEnabled) != 0;
            // Column 1 is the inversion column. Rows without a layer show the plain icon with no
            // look bits.
            if (second == 1) {
                if (!isLayer) {
                    query.answer = kInvertIcon;
                    return true;
                }
                const bool inverted = record.Get(LayerLayout::kInvert) >= 1;
                const int32_t look = !enabled || HasLoadError(Stack(), layer) ? kGreyed : inverted ? kShownInverted : kShown;
                // The icon id sits in the low bits and the look in the high bits, so an enabled,
                // inverted, loaded layer answers (kInvertIcon + 1) | kShownInverted.
                query.answer = (kInvertIcon + (inverted ? 1 : 0)) | look;
                return true;
            }
            // For any other column: the shape icon first, then the missing icon for a failed load,
            // and otherwise the frame icon. A disabled layer's icon is greyed.
            query.answer = isLayer && IsShape(record) ? kShapeIcon : isLayer && HasLoadError(Stack(), layer) ? kMissingIcon : kFrameIcon;
            if (isLayer && !enabled) query.answer |= kGreyed;
            return true;
        }
        case kColumnClick:
            // Only a click in column 1 of an enabled, loaded layer toggles its inversion.
            if (second != 1 || !isLayer || !record.Get(LayerLayout::kEnabled) || HasLoadError(Stack(), layer)) return false;
            record.Set(LayerLayout::kInvert, record.Get(LayerLayout::kInvert) ? 0 : 1);
            editor.RefreshAfterEdit();
            return false;
        case kRowExists:
            return row < rows;
        case kLinkPosition: {
            if (!isLayer) return false;
            const bool up = second == 1;
            // The first layer cannot link upward, and the last cannot link downward.
            if (up ? layer == 0 : layer >= stack.layers - 1) return false;
            // A group never reaches across the photo's row.
            return (up ? row - 1 : row + 1) != photoRow;
        }
        case kLinkState:
            return isLayer && (second == 0 ? record.Get(LayerLayout::kLinkedNext) : record.Get(LayerLayout::kLinkedPrevious)) != 0;
        case kToggleLink: {
            if (!isLayer) return false;
            // The flag is set on this layer and mirrored on the neighbour's opposite flag, so the
            // pair agrees. Toggling layer 2 toward the next sets kLinkedNext on layer 2 and
            // kLinkedPrevious on layer 3 to the same value. At either end of the stack only this
            // layer's flag is written.
            const bool toNext = second == 0;
            const Field<uint8_t> mine = toNext ? LayerLayout::kLinkedNext : LayerLayout::kLinkedPrevious;
            const uint8_t value = record.Get(mine) ? 0 : 1;
            record.Set(mine, value);
            const int32_t neighbour = toNext ? layer + 1 : layer - 1;
            if (neighbour >= 0 && neighbour < stack.layers)
                if (const std::optional<RecordRef> other = Stack().LayerRecord(neighbour))
                    other->Set(toNext ? LayerLayout::kLinkedPrevious : LayerLayout::kLinkedNext, value);
            return false;
        }
        case kIsPhotoRow:
        case kIsPhotoRowToo:
            return row == photoRow;
        case kResetPhoto:
            // When ResetBackgroundPlacement returns false, nothing changed, so nothing is
            // refreshed.
            if (row != photoRow || !Stack().ResetBackgroundPlacement()) return false;
            // The photo's placement shows in the commands only while no layer is selected.
            editor.RefreshAfterEdit(stack.selectedLayer < 0 ? PreviewEditor::kSettingsOnly : PreviewEditor::kPreviewOnly);
            return false;
        case kLayerOfRow:
            // The answer is negative when the row is not a layer's.
            query.answer = layer;
            return true;
        default:
            return false;
    }
}
