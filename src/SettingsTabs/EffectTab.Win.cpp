#include "EffectTab.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "Errors.h"
#include "PSDialog.h"
#include "Quorvel.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "TabNumbers.h"
#include "WindowServices.h"

namespace {

// The interface artwork of the tab's buttons (offsets over the artwork base).

// The labels the tab sets from its string table, by item.
constexpr int16_t kLabelItems[] = {EffectTab::kBlur,       EffectTab::kOpacity,   EffectTab::kOpacityUnit,
                                   EffectTab::kNoise,      EffectTab::kWidth,     EffectTab::kWidthUnit,
                                   EffectTab::kColorLabel};

// The colour well's entries the swatch offers: the host's foreground, background and picker, and
// "Transparent" for a host that keeps the output's transparency.
constexpr uint32_t kSwatchEntries = 7;
constexpr uint32_t kSwatchEntriesWithTransparent = 23;

// The scale of each number setting: blur keeps one decimal.
constexpr int32_t kBlurScale = 10;
constexpr double kMaxBlur = 99.9;

// A stored blend mode as the menu shows it: the separators' positions (and anything outside the
// menu) show as Normal, without the record being rewritten.
int16_t ShownBlendMode(uint16_t stored) {
    constexpr uint16_t kFirstSeparator = 2, kSecondSeparator = 8;
    if (stored < EffectLayout::kNormal || stored > EffectLayout::kLastBlendMode || stored == kFirstSeparator ||
        stored == kSecondSeparator)
        return EffectLayout::kNormal;
    return static_cast<int16_t>(stored);
}

// The inner and outer sides traded; off stays off.
uint8_t Reversed(uint8_t state) {
    if (state == TabNumbers::kChoiceFirst) return TabNumbers::kChoiceSecond;
    if (state == TabNumbers::kChoiceSecond) return TabNumbers::kChoiceFirst;
    return state;
}

int32_t Rounded(double value) { return static_cast<int32_t>(TabNumbers::RoundHalfAway(value)); }

}  // namespace

EffectTab::EffectTab(PreviewEditor& editor, TabType type)
    : QuorvelTab(editor, type), kind_(static_cast<EffectLayout::Kind>(type - kBackgroundTab)) {}

EffectTab::~EffectTab() = default;

// ---- Building the page

void EffectTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    const NumberRange width = WidthRange();
    SetRange(kWidth, width.minimum, width.maximum, 1, true);
    SetRange(kBlur, 0, kMaxBlur, kBlurScale, true);
    SetRange(kOpacity, 0, EffectLayout::kMaxOpacity, 1, true);
    SetRange(kNoise, 0, EffectLayout::kMaxNoise, 1, true);

    SetLabels(kLabelItems);

    const FilterRecord& record = Filter().Record();
    const uint32_t entries = record.outTransparencyMask > 0 ? kSwatchEntriesWithTransparent : kSwatchEntries;
    ColorRecord black;
    black.space = kSpaceRGB;
    // The controls are built apart and kept together: a page whose building ran out of memory
    // part way has none of them, which UpdateControls and EnableControls take for a page without
    // controls, rather than some of them.
    auto swatch = std::make_unique<ColorPopup>(Filter().Call(), *this, kSwatch, entries, black, &QuorvelTab::ReportColorChange);

    auto eyedropper = std::make_unique<ImageControl>(*this, kEyedropper);
    eyedropper->Init(kInterfaceArtworkBase, TabArt::kEyedropper.normal, TabArt::kEyedropper.pressed,
                     TabArt::kEyedropper.disabled);
    eyedropper->SetHelperFlags(ItemHelper::kToggleButton);
    auto reset = std::make_unique<ImageControl>(*this, kReset);
    reset->Init(kInterfaceArtworkBase, TabArt::kReset.normal, TabArt::kReset.pressed, TabArt::kReset.disabled);

    auto blend = std::make_unique<ComboControl>(*this, kBlendMenu, &QuorvelTab::ReportControlChange);
    blend->Init();
    blend->SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
    blend->LoadMenu(kBlendMenuId);

    auto inner = std::make_unique<RBControl>(*this, kInner, &QuorvelTab::ReportControlChange);
    auto outer = std::make_unique<RBControl>(*this, kOuter, &QuorvelTab::ReportControlChange);
    auto on = std::make_unique<CBControl>(*this, kOn, &QuorvelTab::ReportControlChange);
    const int16_t base = ControlBase();
    char text[256];
    for (auto [box, item] : {std::pair<CBControl*, int16_t>{inner.get(), kInner}, {outer.get(), kOuter}, {on.get(), kOn}})
        if (LoadResourceString(base + item, text, sizeof text)) box->SetLabel(text);

    eyedropper_ = std::move(eyedropper);
    reset_ = std::move(reset);
    blend_ = std::move(blend);
    outer_ = std::move(outer);
    on_ = std::move(on);
    inner_ = std::move(inner);
    swatch_ = std::move(swatch);

    UpdateControls();
}

// ---- Following the record

std::optional<RecordRef> EffectTab::Effect() const { return Stack().SelectedLayerEffect(kind_); }

bool EffectTab::ChoiceReversed() const {
    return (kind_ == EffectLayout::kGlow || kind_ == EffectLayout::kShadow) && CurrentLayerIsThreePart();
}

EffectTab::NumberRange EffectTab::WidthRange() const {
    return kind_ == EffectLayout::kGlow ? NumberRange{0, 25} : NumberRange{0, 50};
}

double EffectTab::WidthOrigin() const { return kind_ == EffectLayout::kBackground ? 1.0 : 0.0; }

int32_t EffectTab::ShownWidth(float stored) const { return Rounded((stored - WidthOrigin()) * 100); }

float EffectTab::StoredWidth(int32_t shown) const { return static_cast<float>(WidthOrigin() + shown * 0.01); }

bool EffectTab::BackgroundIsImage() const {
    return kind_ == EffectLayout::kBackground && Stack().SelectedLayerMode() != 0;
}

void EffectTab::UpdateControls() {
    const std::optional<RecordRef> effect = Effect();
    if (!effect || !swatch_) {
        EnableControls();
        return;
    }
    if (!IsParked(kWidth + 1)) SetLinkedValue(kWidth, 0, ShownWidth(effect->Get(EffectLayout::kSize)), 1, true);
    SetLinkedValue(kBlur, 0, effect->Get(EffectLayout::kBlur), kBlurScale, true);
    SetLinkedValue(kOpacity, 0, effect->Get(EffectLayout::kOpacity), 1, true);
    SetLinkedValue(kNoise, 0, effect->Get(EffectLayout::kNoise), 1, true);
    blend_->SetCurrent(ShownBlendMode(effect->Get(EffectLayout::kBlendMode)), true);
    swatch_->LoadColor(*reinterpret_cast<const StoredColor::Bytes*>(effect->At(EffectLayout::kColour)));
    ShowColor();
    // The choice shows the state as the user sees it; the stored byte stays as it is.
    uint8_t shown = effect->Get(EffectLayout::kOn);
    if (ChoiceReversed()) shown = Reversed(shown);
    SetChoiceGroup(shown, kOn, 0, true);
}

void EffectTab::EnableControls() {
    const bool editable = Filter().CurrentLayerEditable();
    const std::optional<RecordRef> effect = Effect();
    const bool on = effect && effect->Get(EffectLayout::kOn) != TabNumbers::kChoiceOff;
    if (!editable || !on) ReturnPickToMoveTool();
    if (!editable && inner_) {
        for (CBControl* box : {static_cast<CBControl*>(inner_.get()), static_cast<CBControl*>(outer_.get()), on_.get()})
            box->SetChecked(false);
    }
    EnableItemsWhere([&](int16_t item) { return editable && (on || item == kOn); });
}

void EffectTab::SetItemValue(int16_t item, double value) {
    switch (item) {
        case kInner: if (inner_) inner_->SetChecked(value != 0); return;
        case kOuter: if (outer_) outer_->SetChecked(value != 0); return;
        case kOn: if (on_) on_->SetChecked(value != 0); return;
        default: QuorvelTab::SetItemValue(item, value); return;
    }
}

double EffectTab::GetItemValue(int16_t item) {
    // The boxes are read after a click has already turned them over: the choice asks what they
    // were before it, so they read back inverted.
    switch (item) {
        case kInner: return inner_ && !inner_->IsChecked() ? 1 : 0;
        case kOuter: return outer_ && !outer_->IsChecked() ? 1 : 0;
        case kOn: return on_ && !on_->IsChecked() ? 1 : 0;
        default: return QuorvelTab::GetItemValue(item);
    }
}

// ---- Items

bool EffectTab::HandleItem(int16_t item) {
    if (IsParked(item) || !swatch_) return false;
    const double raw = item > 0 ? GetItemValue(item) : 0;
    const int32_t v = Rounded(raw);
    switch (item) {
        case kBlur + 1:
        case kBlur + 2:
        case kBlur + 3: {
            const std::optional<RecordRef> effect = Effect();
            if (!effect) return false;
            // Blur keeps its one decimal.
            const double linked = SetLinkedValue(kBlur, item, raw, kBlurScale, true);
            const double blur = std::clamp(TabNumbers::RoundHalfAway(linked * kBlurScale) / kBlurScale, 0.0, kMaxBlur);
            effect->Set(EffectLayout::kBlur, static_cast<float>(blur));
            return true;
        }
        case kOpacity + 1:
        case kOpacity + 2:
        case kOpacity + 3:
            return StoreWholeNumber(kOpacity, item, v, 0, EffectLayout::kMaxOpacity, [](RecordRef effect, int32_t opacity) {
                effect.Set(EffectLayout::kOpacity, static_cast<uint16_t>(opacity));
            });
        case kNoise + 1:
        case kNoise + 2:
        case kNoise + 3:
            return StoreWholeNumber(kNoise, item, v, 0, EffectLayout::kMaxNoise, [](RecordRef effect, int32_t noise) {
                effect.Set(EffectLayout::kNoise, static_cast<uint8_t>(noise));
            });
        case kWidth + 1:
        case kWidth + 2:
        case kWidth + 3: {
            const NumberRange range = WidthRange();
            return StoreWholeNumber(kWidth, item, v, static_cast<int32_t>(range.minimum), static_cast<int32_t>(range.maximum),
                                    [this](RecordRef effect, int32_t width) { effect.Set(EffectLayout::kSize, StoredWidth(width)); });
        }
        case kSwatch:
            return TrackSwatch();
        case kEyedropper:
            ClickPickButton(*eyedropper_, PickKind::kEyedropper);
            return false;
        case kBlendMenu:
            blend_->Track(MousePoint());
            return false;
        case kInner:
        case kOuter:
        case kOn: {
            CBControl* box = item == kOn ? on_.get() : item == kInner ? inner_.get() : outer_.get();
            const HWND window = ItemWindow(item);
            if (window && IsWindowEnabled(window)) box->Track(MousePoint());
            return false;
        }
        case kReset:
            if (!ClickCompletes(*reset_) || !ResetToDefaults()) return false;
            UpdateControls();
            return true;
        default:
            return false;
    }
}

template <typename Store>
bool EffectTab::StoreWholeNumber(int16_t n, int16_t item, int32_t value, int32_t minimum, int32_t maximum, Store store) {
    const std::optional<RecordRef> effect = Effect();
    if (!effect) return false;
    const int32_t held = std::clamp(value, minimum, maximum);
    store(*effect, held);
    SetLinkedValue(n, item, held, 1, true);
    return true;
}

bool EffectTab::TrackSwatch() {
    const std::optional<RecordRef> effect = Effect();
    if (!effect) return false;
    // Over a background image the swatch offers a colour from nothing: it shows no colour while
    // the user picks, and the colour it had comes back when nothing is picked.
    const bool overImage = BackgroundIsImage();
    const ColorRecord saved = swatch_->Color();
    if (overImage) {
        swatch_->SetColor(ColorPopup::NoColor());
        swatch_->Draw();
    }
    swatch_->Track(MousePoint());
    if (overImage && !swatch_->Changed()) {
        swatch_->SetColor(saved);
        saved.Store(effect->At(EffectLayout::kColour));
    }
    ShowColor();
    // The swatch's callback has stored the colour and redone the preview; the item hit makes the
    // undo step.
    return false;
}

void EffectTab::StoreColor(const ColorRecord& color) {
    const std::optional<RecordRef> effect = Effect();
    if (!effect) return;
    color.Store(effect->At(EffectLayout::kColour));
    Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

void EffectTab::Refresh(int16_t item) {
    const std::optional<RecordRef> effect = Effect();
    if (!effect) return;
    bool changed = false;
    if (item == kBlendMenu) {
        const int16_t mode = blend_->Current();
        // A separator or an entry outside the menu is no blend mode: nothing is written.
        if (ShownBlendMode(static_cast<uint16_t>(std::max<int16_t>(mode, 0))) == mode) {
            changed = effect->Get(EffectLayout::kBlendMode) != mode;
            effect->Set(EffectLayout::kBlendMode, static_cast<uint16_t>(mode));
        }
    } else if (item == kInner || item == kOuter || item == kOn) {
        const bool reversed = ChoiceReversed();
        uint8_t state = effect->Get(EffectLayout::kOn);
        if (reversed) state = Reversed(state);
        SetChoiceGroup(state, kOn, item, true);
        if (reversed) state = Reversed(state);
        changed = effect->Get(EffectLayout::kOn) != state;
        effect->Set(EffectLayout::kOn, state);
        // The choice enabled the controls by the state it replaced.
        EnableControls();
    }
    NotifyChanged(changed);
}

bool EffectTab::ResetToDefaults() {
    // The effects belong to layers: with the photo's row selected there is none to reset.
    const int32_t layer = SelectedLayer();
    const std::optional<RecordRef> record = layer < 0 ? std::nullopt : Stack().LayerRecord(layer);
    return record && SettingsResetEffectRecord(EffectOf(*record, kind_), kind_);
}

// ---- The preview's pick

bool EffectTab::SetPickedColor(const ColorRecord& color) {
    if (!swatch_ || !Effect()) return false;
    const std::optional<RecordRef> effect = Effect();
    color.Store(effect->At(EffectLayout::kColour));
    swatch_->SetColor(color);
    ShowColor();
    return true;
}

void EffectTab::SetPickMode(PickKind kind) {
    if (eyedropper_) eyedropper_->SetSelected(kind == PickKind::kEyedropper);
}

// ---- Drawing

void EffectTab::ShowColor() {
    if (!swatch_ || !Window()) return;
    if (!BackgroundIsImage()) {
        swatch_->Draw();
        return;
    }
    // The layer's background is an image: a button's frame with a dotted frame inside.
    Rect16 rect = GetItemRect(kSwatch);
    PortDC dc(Port());
    if (!dc) return;
    DrawPushButtonFrame(Port(), rect, false, dc.Get());
    static constexpr WORD kDots[8] = {0xaa, 0x00, 0x55, 0x00, 0xaa, 0x00, 0x55, 0x00};
    OwnedBitmap dots(CreateBitmap(8, 8, 1, 1, kDots));
    OwnedBrush pattern(dots ? CreatePatternBrush(dots.Get()) : nullptr);
    if (!pattern) THROW_IF_ERROR(Err::MemoryFull);
    RECT frame = ToRECT(rect);
    InflateRect(&frame, -2, -2);
    FrameRect(dc.Get(), &frame, pattern.Get());
}

void EffectTab::DrawItem(int16_t item) {
    switch (item) {
        case kSwatch: ShowColor(); break;
        case kEyedropper: if (eyedropper_) eyedropper_->Draw(); break;
        case kReset: if (reset_) reset_->Draw(); break;
        case kBlendMenu: if (blend_) blend_->Draw(); break;
        case kInner: if (inner_) inner_->Draw(); break;
        case kOuter: if (outer_) outer_->Draw(); break;
        case kOn: if (on_) on_->Draw(); break;
        default: QuorvelTab::DrawItem(item); break;
    }
}
