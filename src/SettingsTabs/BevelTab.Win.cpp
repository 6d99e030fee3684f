/*
 * Connects the bevel tab's controls to the selected layer's bevel record. InitDialog builds the
 * controls and then calls UpdateControls, which reads the record into every control and then calls
 * EnableControls. HandleItem handles the number settings, the globe and the reset button, and
 * writes to the record directly. Menu and box changes come back through Refresh, the globe through
 * LightChanged, and colours through StoreColor or SetPickedColor. The swatch is stored last during
 * building, so a non-null swatch_ is the sign that every control exists.
 */
#include "BevelTab.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "ColorWellDialog.h"
#include "ControlDrawing.h"
#include "DrawingGuards.h"
#include "PSDialog.h"
#include "Quorvel.h"
#include "ResourceImage.h"
#include "SettingsDefaults.h"
#include "SettingsRanges.h"
#include "TabNumbers.h"
#include "WindowServices.h"

namespace {

// The template's hidden statics and the controls it keeps out of view.
constexpr int16_t kParkedItems[] = {16, 18, 21, 33, 36};

// The labels the tab sets from its string table, by item.
constexpr int16_t kLabelItems[] = {BevelTab::kWidth,    BevelTab::kWidthUnit,    BevelTab::kHeight,
                                   BevelTab::kHeightUnit, BevelTab::kSoftness,   BevelTab::kAngle,
                                   BevelTab::kAngleUnit, BevelTab::kAltitude,    BevelTab::kAltitudeUnit,
                                   BevelTab::kShapeHeading, BevelTab::kSurfaceHeading};

// The colour well's entries the swatch offers: the host's foreground, background and picker. The
// highlight is light: it has no transparent choice.
constexpr uint32_t kSwatchEntries = ColorWellOffer::kForeground | ColorWellOffer::kBackground | ColorWellOffer::kHostPicker;

// The settings' ranges and scales, as the user sees them.
constexpr int32_t kMinWidth = 1;  // a stored 0 means no bevel, which the tab does not offer
constexpr int32_t kMinHeight = -300, kMaxHeight = 300;
// The softness controls use this scale to keep one decimal: in HandleItem a linked 2.34 becomes
// 23.4, rounds to 23 and is stored as 2.3.
constexpr int32_t kSoftnessScale = 10;
constexpr int32_t kMinAngle = -180, kMaxAngle = 180;
// The top of the altitude range is the globe's own maximum, so the settings and the globe cannot
// disagree.
constexpr int32_t kMinAltitude = 0, kMaxAltitude = Globe::kMaxElevation;

// The bevel's on byte: an effect state, -1 for on.
constexpr uint8_t kBevelOff = 0, kBevelOn = 0xFF;

// A constexpr byte-by-byte comparison over a's length, so that the static_assert below can run it
// at compile time.
constexpr bool SameMaterial(const BevelTab::Material& a, const uint8_t (&b)[BevelLayout::kMaterialLength]) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
// Index 3 is the fourth row, Plastic; the build fails if this table and the layout's default
// material drift apart.
static_assert(SameMaterial(BevelTab::kMaterials[3], BevelLayout::kPlasticMaterial), "Plastic is the default material");

int32_t Rounded(double value) { return static_cast<int32_t>(TabNumbers::RoundHalfAway(value)); }

// Stored numbers as the controls show them: within the tab's ranges, whatever the block holds.
// The record keeps what it has until the user chooses.
int16_t ShownContour(uint16_t kind) {
    // Out-of-range kinds show as the nearest end: a stored kind above kLastContour shows as
    // kLastContour, and the record keeps its own value.
    return static_cast<int16_t>(std::clamp<uint16_t>(kind, BevelLayout::kFlat, BevelLayout::kLastContour));
}
int16_t ShownMaterial(uint8_t preset) {
    return std::clamp<uint8_t>(preset, BevelLayout::kFirstMaterial, BevelLayout::kLastMaterial);
}

// Applies the edit to the bevel and answers whether any byte of it changed.
template <typename Edit>
bool EditChanges(RecordRef bevel, Edit edit) {
    // Snapshots the whole bevel before the edit, so that Refresh reports a change only when some
    // byte actually differs.
    uint8_t before[BevelLayout::kLength];
    std::memcpy(before, bevel.Bytes(), BevelLayout::kLength);
    edit(bevel);
    return std::memcmp(before, bevel.Bytes(), BevelLayout::kLength) != 0;
}

}  // namespace

BevelTab::BevelTab(PreviewEditor& editor) : QuorvelTab(editor, kBevelTab) {}

BevelTab::~BevelTab() = default;

// ---- Building the page

void BevelTab::InitDialog() {
    QuorvelTab::InitDialog();
    SetPageColors();
    // Each entry parks a single item, because first and last are the same.
    for (int16_t item : kParkedItems) ParkItems(item, item);
    SetRange(kWidth, kMinWidth, SettingsRanges::kMaxBevelWidth, 1, true);
    SetRange(kHeight, kMinHeight, kMaxHeight, 1, true);
    SetRange(kSoftness, 0, SettingsRanges::kMaxBevelSoftness, kSoftnessScale, true);
    // Angle and altitude have only an edit and a slider, so they take an edit range rather than
    // the full linked set.
    SetEditRange(kAngle, kMinAngle, kMaxAngle, 1, true);
    SetEditRange(kAltitude, kMinAltitude, kMaxAltitude, 1, true);

    SetLabels(kLabelItems);

    // The controls are built apart and kept together: a page whose building ran out of memory
    // part way has none of them, which UpdateControls takes for a page without controls, rather
    // than some of them.
    auto contour = std::make_unique<ComboControl>(*this, kContour, &QuorvelTab::ReportControlChange);
    auto material = std::make_unique<ComboControl>(*this, kMaterial, &QuorvelTab::ReportControlChange);
    // Both menus are built the same way; only the menu resource differs.
    for (auto [menu, id] : {std::pair<ComboControl*, int16_t>{contour.get(), kContourMenuId}, {material.get(), kMaterialMenuId}}) {
        menu->Init();
        menu->SetArrowImages(kInterfaceArtworkBase, ComboArt::kArrow, ComboArt::kArrowPressed);
        menu->LoadMenu(id);
    }

    // A placeholder colour in RGB for the swatch until UpdateControls loads the bevel's own
    // colour.
    ColorRecord black;
    black.space = kSpaceRGB;
    auto swatch = std::make_unique<ColorPopup>(Filter().Call(), *this, kSwatch, kSwatchEntries, black, &QuorvelTab::ReportColorChange);
    auto eyedropper = std::make_unique<ImageControl>(*this, kEyedropper);
    eyedropper->Init(kInterfaceArtworkBase, TabArt::kEyedropper.normal, TabArt::kEyedropper.pressed,
                     TabArt::kEyedropper.disabled);
    eyedropper->SetHelperFlags(ItemHelper::kToggleButton);

    auto globe = std::make_unique<GlobeControl>(*this, kGlobe, &BevelTab::DirectionChanged);
    globe->Init(GlobeIds::kBevelGlobePicture);

    auto highlight = std::make_unique<CBControl>(*this, kHighlightBackground, &QuorvelTab::ReportControlChange);
    auto outer = std::make_unique<CBControl>(*this, kBevelOuter, &QuorvelTab::ReportControlChange);
    auto on = std::make_unique<CBControl>(*this, kOn, &QuorvelTab::ReportControlChange);
    const int16_t base = ControlBase();
    char text[256];
    // Each box's label is the string ControlBase() + item; a box keeps its template label if the
    // string is missing.
    for (auto [box, item] : {std::pair<CBControl*, int16_t>{highlight.get(), kHighlightBackground}, {outer.get(), kBevelOuter}, {on.get(), kOn}})
        if (LoadResourceString(base + item, text, sizeof text)) box->SetLabel(text);

    auto reset = std::make_unique<ImageControl>(*this, kReset);
    reset->Init(kInterfaceArtworkBase, TabArt::kReset.normal, TabArt::kReset.pressed, TabArt::kReset.disabled);

    contour_ = std::move(contour);
    material_ = std::move(material);
    eyedropper_ = std::move(eyedropper);
    globe_ = std::move(globe);
    highlight_ = std::move(highlight);
    outer_ = std::move(outer);
    on_ = std::move(on);
    reset_ = std::move(reset);
    // The swatch goes last: UpdateControls and HandleItem test only swatch_, and this ordering is
    // what makes that one test cover every control.
    swatch_ = std::move(swatch);

    UpdateControls();
}

// ---- Following the record

std::optional<RecordRef> BevelTab::Bevel() const { return Stack().SelectedLayerBevel(); }

bool BevelTab::ItemEnabled(int16_t item) const {
    // An item with no window counts as disabled.
    const HWND window = ItemWindow(item);
    return window && IsWindowEnabled(window);
}

bool BevelTab::BevelOuterAllowed() const {
    return !CurrentLayerIsThreePart() && !Stack().IsLayerInverted(SelectedLayer());
}

void BevelTab::UpdateControls() {
    const std::optional<RecordRef> bevel = Bevel();
    // With no bevel, or on a page that was never fully built, no values are loaded, but the
    // enabled states are still set.
    if (!bevel || !swatch_) {
        EnableControls();
        return;
    }
    using SettingsRanges::Bounded;
    contour_->SetCurrent(ShownContour(bevel->Get(BevelLayout::kContourKind)), true);
    SetLinkedValue(kWidth, 0, Bounded<int32_t>(bevel->Get(BevelLayout::kWidth), kMinWidth, SettingsRanges::kMaxBevelWidth), 1, true);
    // Height is stored as a float, so it is bounded as a double and rounded to the integer the
    // controls show.
    SetLinkedValue(kHeight, 0, Rounded(Bounded<double>(bevel->Get(BevelLayout::kHeight), kMinHeight, kMaxHeight)), 1, true);
    SetLinkedValue(kSoftness, 0, SettingsRanges::BevelSoftness(bevel->Get(BevelLayout::kSoftness)), kSoftnessScale, true);
    // The first byte of the material block is the preset number, and that byte selects the menu
    // entry.
    material_->SetCurrent(ShownMaterial(*bevel->At(BevelLayout::kMaterial)), true);
    const int32_t altitude = Bounded<int32_t>(bevel->Get(BevelLayout::kAltitude), kMinAltitude, kMaxAltitude);
    const int32_t angle = Bounded<int32_t>(bevel->Get(BevelLayout::kAngle), kMinAngle, kMaxAngle);
    // The light's direction goes both to the angle and altitude settings and to the globe, so that
    // all three match.
    ShowLightSettings(altitude, angle);
    globe_->SetElevation(altitude);
    globe_->SetAngle(angle);
    globe_->Draw();
    swatch_->LoadColor(*reinterpret_cast<const StoredColor::Bytes*>(bevel->At(BevelLayout::kColour)));
    swatch_->Draw();
    const uint8_t options = bevel->Get(BevelLayout::kOptions);
    highlight_->SetChecked((options & BevelLayout::kHighlightBackground) != 0);
    outer_->SetChecked((options & BevelLayout::kBevelOuter) != 0);
    // Any non-zero byte counts as on, not only kBevelOn.
    on_->SetChecked(bevel->Get(BevelLayout::kOn) != kBevelOff);
    EnableControls();
}

void BevelTab::ShowLightSettings(int32_t altitude, int32_t angle) {
    SetPairedValue(kAngle, 0, angle, 1, true);
    SetPairedValue(kAltitude, 0, altitude, 1, true);
}

void BevelTab::EnableControls() {
    const bool editable = Filter().CurrentLayerEditable();
    const std::optional<RecordRef> bevel = Bevel();
    const bool on = bevel && bevel->Get(BevelLayout::kOn) != kBevelOff;
    const bool textured = Stack().SurfaceTextureIndex(Stack().CurrentLayerIndex()) != 0;
    // An eyedropper that is no longer offered must not leave its pick active.
    if (!editable || (!on && !textured)) ReturnPickToMoveTool();
    // Only the box is unchecked; the record's On byte is not changed here.
    if (!editable && on_) on_->SetChecked(false);
    const bool outerAllowed = BevelOuterAllowed();
    EnableItemsWhere([&](int16_t item) {
        if (!editable) return false;
        if (on) return item != kBevelOuter || outerAllowed;
        // Example for an editable layer whose bevel is off but textured: kOn and items 17 to 30
        // are enabled (material, swatch, eyedropper, globe, angle and altitude); untextured, only
        // kOn is enabled.
        return item == kOn || (textured && item >= kMaterial && item <= kAltitudeUnit);
    });
}

void BevelTab::SetItemValue(int16_t item, double value) {
    switch (item) {
        // The boxes keep their state in the tab's own controls, so the base class's value storage
        // is bypassed for them.
        case kHighlightBackground: if (highlight_) highlight_->SetChecked(value != 0); return;
        case kBevelOuter: if (outer_) outer_->SetChecked(value != 0); return;
        case kOn: if (on_) on_->SetChecked(value != 0); return;
        default: QuorvelTab::SetItemValue(item, value); return;
    }
}

double BevelTab::GetItemValue(int16_t item) {
    switch (item) {
        case kHighlightBackground: return highlight_ && highlight_->IsChecked() ? 1 : 0;
        case kBevelOuter: return outer_ && outer_->IsChecked() ? 1 : 0;
        case kOn: return on_ && on_->IsChecked() ? 1 : 0;
        default: return QuorvelTab::GetItemValue(item);
    }
}

// ---- Items

bool BevelTab::HandleItem(int16_t item) {
    // Parked items and an unbuilt page are ignored, so the code below may dereference every
    // control.
    if (IsParked(item) || !swatch_) return false;
    const std::optional<RecordRef> bevel = Bevel();
    if (!bevel) return false;
    // Only positive items are read; any other item uses 0.
    const double raw = item > 0 ? GetItemValue(item) : 0;
    const int32_t v = Rounded(raw);
    // Height and softness shape a bevel only where it has a width.
    const bool drawn = bevel->Get(BevelLayout::kWidth) > 0;
    switch (item) {
        case kWidth + 1:
        case kWidth + 2:
        case kWidth + 3: {
            // A typed 0 becomes 1, because the tab never offers the stored "no bevel" width.
            const int32_t width = std::clamp<int32_t>(v, kMinWidth, SettingsRanges::kMaxBevelWidth);
            bevel->Set(BevelLayout::kWidth, static_cast<int16_t>(width));
            SetLinkedValue(kWidth, item, width, 1, true);
            return true;
        }
        case kHeight + 1:
        case kHeight + 2:
        case kHeight + 3: {
            const int32_t height = std::clamp(v, kMinHeight, kMaxHeight);
            bevel->Set(BevelLayout::kHeight, static_cast<float>(height));
            SetLinkedValue(kHeight, item, height, 1, true);
            // A height change answers true only when the bevel has a width to shape.
            return drawn;
        }
        case kSoftness + 1:
        case kSoftness + 2:
        case kSoftness + 3: {
            // Softness keeps its one decimal.
            const double linked = SetLinkedValue(kSoftness, item, raw, kSoftnessScale, true);
            // Rounds the linked value at the tenths place before BevelSoftness bounds it for the
            // record.
            const double softness = TabNumbers::RoundHalfAway(linked * kSoftnessScale) / kSoftnessScale;
            bevel->Set(BevelLayout::kSoftness, SettingsRanges::BevelSoftness(static_cast<float>(softness)));
            return drawn;
        }
        case kAngle + 1:
        case kAngle + 2: {
            const int32_t angle = std::clamp(v, kMinAngle, kMaxAngle);
            bevel->Set(BevelLayout::kAngle, static_cast<int16_t>(angle));
            SetPairedValue(kAngle, item, angle, 1, true);
            // Typing an angle also turns the globe, so the globe matches the settings before the
            // next drag starts.
            globe_->SetAngle(angle);
            globe_->Draw();
            return true;
        }
        case kAltitude + 1:
        case kAltitude + 2: {
            const int32_t altitude = std::clamp(v, kMinAltitude, kMaxAltitude);
            bevel->Set(BevelLayout::kAltitude, static_cast<int16_t>(altitude));
            SetPairedValue(kAltitude, item, altitude, 1, true);
            globe_->SetElevation(altitude);
            globe_->Draw();
            return true;
        }
        case kGlobe:
            if (!ItemEnabled(kGlobe)) return false;
            // The globe's hot help would stand in the status line for the whole drag.
            Preview().ShowHelp(0);
            // The globe's callback, DirectionChanged, runs on each step of this tracking loop.
            globe_->Track(MousePoint());
            // Every step of the drag has redone the preview; the item hit makes the one undo step.
            return false;
        case kEyedropper:
            // ClickPickButton handles the toggle and the pick; the item changes nothing in the
            // record itself.
            ClickPickButton(*eyedropper_, PickKind::kEyedropper);
            return false;
        case kSwatch:
            // The swatch's callback stores the colour and redoes the preview.
            if (ItemEnabled(kSwatch)) swatch_->Track(MousePoint());
            return false;
        case kContour:
        case kMaterial:
            // Track ends by reporting the chosen entry through ReportControlChange, which reaches
            // Refresh; the item itself answers false.
            if (ItemEnabled(item)) (item == kContour ? contour_ : material_)->Track(MousePoint());
            return false;
        case kHighlightBackground:
        case kBevelOuter:
        case kOn: {
            CBControl* box = item == kOn ? on_.get() : item == kBevelOuter ? outer_.get() : highlight_.get();
            // The box chosen here matches the item, so a disabled item is never tracked.
            if (ItemEnabled(item)) box->Track(MousePoint());
            return false;
        }
        case kReset:
            // Does nothing unless the click ends on the button and the reset changed at least one
            // byte; only then are the controls reloaded.
            if (!ClickCompletes(*reset_) || !ResetToDefaults()) return false;
            UpdateControls();
            return true;
        default:
            return false;
    }
}

void BevelTab::Refresh(int16_t item) {
    const std::optional<RecordRef> bevel = Bevel();
    if (!bevel) return;
    bool changed = false;
    switch (item) {
        case kContour: {
            // An entry outside the contours (none chosen) writes nothing.
            const int16_t kind = contour_->Current();
            // An entry outside kFlat to kLastContour leaves changed false, so NotifyChanged(false)
            // runs.
            if (kind >= BevelLayout::kFlat && kind <= BevelLayout::kLastContour)
                changed = EditChanges(*bevel, [kind](RecordRef b) { SettingsSetBevelContour(b, static_cast<uint16_t>(kind)); });
            break;
        }
        case kMaterial: {
            const int16_t row = material_->Current();
            if (row >= BevelLayout::kFirstMaterial && row <= BevelLayout::kLastMaterial)
                changed = EditChanges(*bevel, [row](RecordRef b) {
                    // Rows count from 1 and the table from 0: row 4 copies kMaterials[3], whose
                    // first byte is 4.
                    std::memcpy(b.At(BevelLayout::kMaterial), kMaterials[static_cast<size_t>(row - 1)].data(), BevelLayout::kMaterialLength);
                });
            break;
        }
        case kHighlightBackground:
        case kBevelOuter: {
            const uint8_t bit = item == kHighlightBackground ? BevelLayout::kHighlightBackground : BevelLayout::kBevelOuter;
            const bool set = GetItemValue(item) != 0;
            changed = EditChanges(*bevel, [bit, set](RecordRef b) {
                const uint8_t options = b.Get(BevelLayout::kOptions);
                // Sets or clears only this box's bit and keeps the other option bits.
                b.Set(BevelLayout::kOptions, static_cast<uint8_t>(set ? options | bit : options & ~bit));
            });
            break;
        }
        case kOn: {
            const uint8_t state = GetItemValue(kOn) != 0 ? kBevelOn : kBevelOff;
            changed = EditChanges(*bevel, [state](RecordRef b) { b.Set(BevelLayout::kOn, state); });
            // Turning the bevel on or off changes which controls are offered, so the enabled
            // states are redone at once.
            EnableControls();
            break;
        }
        default:
            return;
    }
    // Called for every handled item, with changed telling whether the record differs.
    NotifyChanged(changed);
}

bool BevelTab::DirectionChanged(DialogComponent& component, int16_t elevation, intptr_t angle) {
    // A static callback for the globe; it finds the tab through the component's owner.
    static_cast<BevelTab&>(component.Owner()).LightChanged(elevation, static_cast<int32_t>(angle));
    return true;
}

void BevelTab::LightChanged(int32_t altitude, int32_t angle) {
    const std::optional<RecordRef> bevel = Bevel();
    if (!bevel) return;
    // The globe's values are clamped to the tab's ranges before they are narrowed to 16 bits.
    altitude = std::clamp(altitude, kMinAltitude, kMaxAltitude);
    angle = std::clamp(angle, kMinAngle, kMaxAngle);
    bevel->Set(BevelLayout::kAltitude, static_cast<int16_t>(altitude));
    bevel->Set(BevelLayout::kAngle, static_cast<int16_t>(angle));
    ShowLightSettings(altitude, angle);
    // A preview-only refresh: the undo step comes from the item hit when the drag ends.
    Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

bool BevelTab::ResetToDefaults() {
    const std::optional<RecordRef> bevel = Bevel();
    // False when there is no bevel, and otherwise whatever SettingsResetBevel answers.
    return bevel && SettingsResetBevel(*bevel);
}

// ---- The colour and the preview's pick

void BevelTab::StoreColor(const ColorRecord& color) {
    const std::optional<RecordRef> bevel = Bevel();
    if (!bevel) return;
    // The colour is written in place at the bevel's colour offset.
    color.Store(bevel->At(BevelLayout::kColour));
    Editor().RefreshAfterEdit(PreviewEditor::kPreviewOnly);
}

bool BevelTab::SetPickedColor(const ColorRecord& color) {
    const std::optional<RecordRef> bevel = Bevel();
    if (!swatch_ || !bevel) return false;
    // A change like any other: the preview's pick redoes the preview, the commands and the tabs.
    color.Store(bevel->At(BevelLayout::kColour));
    // Only the swatch is redrawn here; the caller does the preview refresh.
    swatch_->SetColor(color);
    swatch_->Draw();
    return true;
}

void BevelTab::SetPickMode(PickKind kind) {
    // Any other pick kind clears the eyedropper's selection.
    if (eyedropper_) eyedropper_->SetSelected(kind == PickKind::kEyedropper);
}

// ---- Drawing

void BevelTab::DrawItem(int16_t item) {
    if (item >= kFirstRule && item <= kLastRule) {
        // The rule items are plain rectangles, filled with the frame colour set by this guard.
        PortColorState rule(Port(), ControlLook::kFrame, ControlLook::kFrame);
        PaintRect(Port(), GetItemRect(item));
        return;
    }
    DialogComponent* control = nullptr;
    switch (item) {
        case kContour: control = contour_.get(); break;
        case kMaterial: control = material_.get(); break;
        case kSwatch: control = swatch_.get(); break;
        case kEyedropper: control = eyedropper_.get(); break;
        case kGlobe: control = globe_.get(); break;
        case kHighlightBackground: control = highlight_.get(); break;
        case kBevelOuter: control = outer_.get(); break;
        case kOn: control = on_.get(); break;
        case kReset: control = reset_.get(); break;
        default: QuorvelTab::DrawItem(item); return;
    }
    // A control that was never built is skipped, so drawing before InitDialog finishes does not
    // fail.
    if (control) control->Draw();
}
