#include "ShapeTab.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "Alerts.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "Errors.h"
#include "LayerState.h"
#include "Quorvel.h"
#include "QuorvelShapes.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "TabNumbers.h"

namespace {

// The panels appended behind the template's own items, in item order (16502 holds no item).
constexpr int16_t kPanels[] = {16501, 16503, 16504, 16505, 16506};

// The labels the tab sets from its string table (string base + item); the boxes take theirs too.
constexpr int16_t kLabelItems[] = {ShapeTab::kCorner,    ShapeTab::kCorner + 3, ShapeTab::kSides,
                                   ShapeTab::kAspect,    ShapeTab::kAspect + 3, ShapeTab::kInset,
                                   ShapeTab::kInset + 3, ShapeTab::kHeadWidth,  ShapeTab::kHeadWidth + 3,
                                   ShapeTab::kBaseWidth, ShapeTab::kBaseWidth + 3};

// One number setting: its label item, the field it edits and the range the tab offers.
struct NumberSetting {
    int16_t n;
    Field<int16_t> field;
    int16_t minimum;
    int16_t maximum;
};
constexpr NumberSetting kNumbers[] = {
    {ShapeTab::kCorner, ShapeLayout::kCorner, 0, ShapeLayout::kMaxCorner},
    {ShapeTab::kSides, ShapeLayout::kSides, ShapeLayout::kMinSides, ShapeLayout::kMaxSides},
    {ShapeTab::kAspect, ShapeLayout::kAspect, ShapeLayout::kMinAspect, ShapeLayout::kMaxAspect},
    {ShapeTab::kInset, ShapeLayout::kInset, 0, ShapeLayout::kMaxInset},
    {ShapeTab::kHeadWidth, ShapeLayout::kHeadWidth, ShapeLayout::kMinArrowWidth, ShapeLayout::kMaxArrowWidth},
    {ShapeTab::kBaseWidth, ShapeLayout::kBaseWidth, ShapeLayout::kMinArrowWidth, ShapeLayout::kMaxArrowWidth},
};

// ---- The items each kind shows

constexpr uint32_t Items(std::initializer_list<int> items) {
    uint32_t set = 0;
    for (int item : items) set |= 1u << item;
    return set;
}
// A number setting's label, edit and slider; its unit stays out of view for every kind.
constexpr uint32_t Setting(int16_t n) { return Items({n, n + 1, n + 2}); }

constexpr uint32_t kEveryKind = Items({ShapeTab::kKindMenu, ShapeTab::kConstrain, ShapeTab::kReset});
constexpr uint32_t kRounded = kEveryKind | Setting(ShapeTab::kCorner);
// By kind: entry 0 stands for no kind and is never used.
constexpr std::array<uint32_t, ShapeLayout::kLastKind + 1> kShownByKind{
    0,
    kEveryKind | Setting(ShapeTab::kAspect),                                              // ellipse
    kRounded | Items({ShapeTab::kConcave}),                                               // rectangle
    kRounded | Setting(ShapeTab::kSides) | Items({ShapeTab::kConcave}),                   // polygon
    kRounded | Setting(ShapeTab::kSides) | Setting(ShapeTab::kInset),                     // star
    kRounded | Setting(ShapeTab::kHeadWidth) | Setting(ShapeTab::kBaseWidth),            // arrow
    kRounded | Items({ShapeTab::kBrokenHeart}),                                           // heart
};

// The kind as the tab shows it: a stored kind outside the menu shows as the nearest, and stays
// stored as it is.
uint16_t ShownKind(uint16_t stored) { return std::clamp<uint16_t>(stored, ShapeLayout::kEllipse, ShapeLayout::kLastKind); }

// Sets or clears one flag bit; true when that changed the flags.
bool SetFlag(RecordRef shape, uint8_t bit, bool on) {
    const uint8_t flags = shape.Get(ShapeLayout::kFlags);
    const auto next = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
    shape.Set(ShapeLayout::kFlags, next);
    return next != flags;
}

}  // namespace

ShapeTab::ShapeTab(PreviewEditor& editor) : QuorvelTab(editor, kShapeTab) {}

ShapeTab::~ShapeTab() {
    // Shape layers are previewed at the size of the well only while it is there.
    SetShapePreviewItemSource({});
}

// ---- Building the page

void ShapeTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    for (int16_t panel : kPanels) AppendItems(panel);
    for (const NumberSetting& s : kNumbers) SetEditRange(s.n, s.minimum, s.maximum, 1, true);

    const int16_t base = ControlBase();
    char text[256];
    for (int16_t item : kLabelItems)
        if (LoadResourceString(base + item, text, sizeof text)) SetItemText(item, text, false);

    // The controls are built apart and kept together: a page whose building ran out of memory
    // part way has none of them, which UpdateControls takes for a page without controls, rather
    // than some of them.
    auto kind = std::make_unique<ComboControl>(*this, kKindMenu, &QuorvelTab::ReportControlChange);
    kind->Init();
    kind->SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
    kind->LoadMenu(kKindMenuId);
    auto constrain = std::make_unique<CBControl>(*this, kConstrain, &QuorvelTab::ReportControlChange);
    auto concave = std::make_unique<CBControl>(*this, kConcave, &QuorvelTab::ReportControlChange);
    auto brokenHeart = std::make_unique<CBControl>(*this, kBrokenHeart, &QuorvelTab::ReportControlChange);
    constrain_ = std::move(constrain);
    concave_ = std::move(concave);
    brokenHeart_ = std::move(brokenHeart);
    kind_ = std::move(kind);
    for (int16_t item : {kConstrain, kConcave, kBrokenHeart})
        if (LoadResourceString(base + item, text, sizeof text)) Box(item)->SetLabel(text);

    reset_ = std::make_unique<ImageControl>(*this, kReset);
    reset_->Init(kInterfaceArtworkBase, TabArt::kReset.normal, TabArt::kReset.pressed, TabArt::kReset.disabled);

    // A shape layer has no picture of its own: the renderer draws its preview at the size of the
    // well, and the frame stack's rows show the same picture smaller.
    SetShapePreviewItemSource([this]() -> std::optional<Rect16> { return GetItemRect(kWell); });
    UpdateControls();
}

CBControl* ShapeTab::Box(int16_t item) const {
    switch (item) {
        case kConstrain: return constrain_.get();
        case kConcave: return concave_.get();
        case kBrokenHeart: return brokenHeart_.get();
        default: return nullptr;
    }
}

// ---- Following the record

std::optional<ShapeTab::ShapeLayer> ShapeTab::CurrentShapeLayer(bool editable) const {
    const int32_t selected = SelectedLayer();
    if (selected < 0) return std::nullopt;
    const std::optional<RecordRef> record = Stack().LayerRecord(selected);
    if (!record || !HoldsShape(*record)) return std::nullopt;
    if (editable && !Filter().CurrentLayerEditable()) return std::nullopt;
    return ShapeLayer{selected, *record};
}

std::optional<RecordRef> ShapeTab::CurrentShape() const {
    const std::optional<ShapeLayer> layer = CurrentShapeLayer(false);
    if (!layer) return std::nullopt;
    return ShapeOf(layer->record);
}

void ShapeTab::UpdateControls() {
    if (!kind_) {
        EnableControls();
        return;
    }
    // Without a shape the controls show what a new one would have.
    uint8_t defaults[ShapeLayout::kLength] = {};
    SettingsDefaultShape(RecordRef(defaults), ShapeLayout::kEllipse);
    const std::optional<RecordRef> current = CurrentShape();
    ShowSettings(current ? *current : RecordRef(defaults));
    EnableControls();
    DrawShapePreview();
}

void ShapeTab::ShowSettings(RecordRef shape) {
    // Values outside the tab's ranges show held to them; the record keeps what it holds.
    for (const NumberSetting& s : kNumbers)
        SetPairedValue(s.n, 0, std::clamp<int16_t>(shape.Get(s.field), s.minimum, s.maximum), 1, true);
    const uint8_t flags = shape.Get(ShapeLayout::kFlags);
    constrain_->SetChecked(shape.Get(ShapeLayout::kOption) != 0);
    concave_->SetChecked((flags & ShapeLayout::kConcave) != 0);
    brokenHeart_->SetChecked((flags & ShapeLayout::kBrokenHeart) != 0);
    kind_->SetCurrent(static_cast<int16_t>(ShownKind(shape.Get(ShapeLayout::kKind))), true);
}

void ShapeTab::EnableControls() {
    const std::optional<RecordRef> shape = CurrentShape();
    const bool editable = shape && Filter().CurrentLayerEditable();
    const uint32_t shown = kShownByKind[ShownKind(shape ? shape->Get(ShapeLayout::kKind) : ShapeLayout::kEllipse)];
    for (int16_t item = kKindMenu; item <= std::min<int16_t>(ItemCount(), kLastItem); ++item) {
        const bool visible = (shown & (1u << item)) != 0;
        // Disabled before it hides, so that the focus leaves an item nobody sees: no key typed
        // afterwards reaches it.
        EnableItem(item, editable && visible);
        if (const HWND window = ItemWindow(item)) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    }
    UpdateRegion();
    if (Window()) ::InvalidateRect(Window(), nullptr, FALSE);
}

void ShapeTab::SetItemValue(int16_t item, double value) {
    if (item == kKindMenu) {
        // An entry outside the menu leaves the menu as it is.
        if (kind_) kind_->SetCurrent(static_cast<int16_t>(std::clamp(value, -1.0, 1000.0)), true);
        return;
    }
    if (CBControl* box = Box(item)) {
        box->SetChecked(value != 0);
        return;
    }
    QuorvelTab::SetItemValue(item, value);
}

double ShapeTab::GetItemValue(int16_t item) {
    if (item == kKindMenu) return kind_ ? kind_->Current() : 0;
    if (const CBControl* box = Box(item)) return box->IsChecked() ? 1 : 0;
    return QuorvelTab::GetItemValue(item);
}

// ---- Items

int16_t ShapeTab::ItemHit(int16_t item) {
    if (item == kKindMenu || Box(item)) {
        HandleItem(item);
        return 0;
    }
    return QuorvelTab::ItemHit(item);
}

bool ShapeTab::HandleItem(int16_t item) {
    const std::optional<ShapeLayer> layer = CurrentShapeLayer(true);
    // An item the tab does not offer now (another kind's, or one left disabled) writes nothing.
    const HWND window = ItemWindow(item);
    if (!layer || !kind_ || !window || !IsWindowEnabled(window)) return false;
    const RecordRef shape = ShapeOf(layer->record);
    for (const NumberSetting& s : kNumbers) {
        if (item != s.n + 1 && item != s.n + 2) continue;
        // The edit's typed number and the slider's position alike, held to the setting's range.
        const double entered = TabNumbers::RoundHalfAway(GetItemValue(item));
        const auto value = static_cast<int16_t>(std::clamp<double>(entered, s.minimum, s.maximum));
        SetPairedValue(s.n, item, value, 1, true);
        if (shape.Get(s.field) == value) return false;
        shape.Set(s.field, value);
        RefreshShape();
        return true;
    }
    switch (item) {
        case kKindMenu:
            kind_->Track(MousePoint());
            return false;
        case kConstrain:
        case kConcave:
        case kBrokenHeart:
            Box(item)->Track(MousePoint());
            return false;
        case kReset:
            return ClickCompletes(*reset_) && ResetShape();
        default:
            return false;
    }
}

int16_t ShapeTab::HandleKey(int16_t key, uint16_t modifiers) {
    const int16_t focused = GetFocusedItem();
    CBControl* const box = Box(focused);
    if (key != DialogKeyCode::kSpace || !box) return QuorvelTab::HandleKey(key, modifiers);
    // The key is the box's either way; a box that cannot change stays as it is.
    const HWND window = ItemWindow(focused);
    if (!window || !IsWindowEnabled(window) || !CurrentShapeLayer(true)) return 0;
    box->SetChecked(!box->IsChecked());
    Changed(focused);
    return 0;
}

void ShapeTab::Changed(int16_t item) {
    const std::optional<ShapeLayer> layer = CurrentShapeLayer(true);
    if (!layer || !kind_) {
        // Nothing to write to: the control shows the record (or the defaults) again.
        UpdateControls();
        return;
    }
    const RecordRef shape = ShapeOf(layer->record);
    bool changed = false;
    switch (item) {
        case kKindMenu: {
            const int16_t kind = kind_->Current();
            // Only a kind of the menu is stored, and only one the tab did not show already.
            if (kind < ShapeLayout::kEllipse || kind > ShapeLayout::kLastKind ||
                kind == ShownKind(shape.Get(ShapeLayout::kKind)))
                return;
            shape.Set(ShapeLayout::kKind, static_cast<uint16_t>(kind));
            EnableControls();
            changed = true;
            break;
        }
        case kConstrain: {
            const uint8_t option = constrain_->IsChecked() ? 1 : 0;
            changed = shape.Get(ShapeLayout::kOption) != option;
            shape.Set(ShapeLayout::kOption, option);
            break;
        }
        case kConcave:
            // Without rounded corners there is nothing to turn inwards: the flag waits for them.
            changed = SetFlag(shape, ShapeLayout::kConcave, concave_->IsChecked()) && shape.Get(ShapeLayout::kCorner) != 0;
            break;
        case kBrokenHeart:
            changed = SetFlag(shape, ShapeLayout::kBrokenHeart, brokenHeart_->IsChecked());
            break;
        default:
            return;
    }
    if (!changed) return;
    RefreshShape();
    NotifyChanged(true);
}

bool ShapeTab::ResetShape() {
    const std::optional<ShapeLayer> layer = CurrentShapeLayer(true);
    if (!layer || !SettingsResetShape(ShapeOf(layer->record))) return false;
    UpdateControls();
    RefreshShape();
    return true;
}

void ShapeTab::RefreshShape() {
    if (const std::optional<ShapeLayer> layer = CurrentShapeLayer(false)) {
        LayerState* const state = Stack().LayerStates().At(layer->index);
        if (state && ShapeMaskStale(*state, layer->record))
            THROW_IF_ERROR(BuildShapeMask(*state, layer->record, Filter().Record().filterRect));
    }
    DrawShapePreview();
    if (QuorvelTab* stack = FindTab(Preview(), kFrameStackTab)) stack->UpdateControls();
}

// ---- Drawing

void ShapeTab::DrawShapePreview() {
    if (!Window() || !IsVisible()) return;
    PortColorState colours(Port(), ControlLook::kBackground, ControlLook::kFrame);
    const std::optional<ShapeLayer> layer = CurrentShapeLayer(false);
    DrawLayerThumbnail(layer ? layer->index : -1, GetItemRect(kWell));
}

void ShapeTab::DrawItem(int16_t item) {
    switch (item) {
        case kWell: DrawShapePreview(); break;
        case kKindMenu: if (kind_) kind_->Draw(); break;
        case kReset: if (reset_) reset_->Draw(); break;
        case kConstrain:
        case kConcave:
        case kBrokenHeart:
            if (CBControl* box = Box(item)) box->Draw();
            break;
        default: QuorvelTab::DrawItem(item); break;
    }
}
