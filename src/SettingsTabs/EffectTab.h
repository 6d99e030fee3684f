// The tab of one effect of the current layer: its colour, blur, opacity, noise, width, blend mode
// and whether it lies inside or outside the frame, or is off. It is the Border tab itself and the
// Glow tab (the same items over the glow's record), and the base of the Background and Shadow
// tabs. Every change goes straight into the layer's effect record in the parameter block; the tab
// holds nothing but the controls that show it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "CheckControls.h"
#include "ColorPopup.h"
#include "ComboControl.h"
#include "ImageControl.h"
#include "QuorvelTab.h"
#include "SettingsLayout.h"

class EffectTab : public QuorvelTab {
public:
    // Items of the effect templates. A number setting is its label n, edit n + 1, spinner n + 2
    // and slider n + 3.
    enum Item : int16_t {
        kBlur = 1,     // scale 10: one decimal
        kOpacity = 5,
        kOpacityUnit = 9,
        kNoise = 10,
        kWidth = 14,   // the background's size; the shadow has none
        kWidthUnit = 18,
        kColorLabel = 19,
        kSwatch = 20,
        kEyedropper = 21,
        kBlendMenu = 22,
        kInner = 23,
        kOuter = 24,
        kOn = 25,
        kReset = 26,
    };
    // The one blend-mode menu every effect tab binds: entry k is blend mode k.
    static constexpr int16_t kBlendMenuId = 16222;

    // The tab of type 5 (background) to 8 (shadow): its effect kind is the type less 5.
    EffectTab(PreviewEditor& editor, TabType type);
    ~EffectTab() override;

    void InitDialog() override;
    void DrawItem(int16_t item) override;
    // Nothing can be changed on a layer that cannot be edited; an effect that is off offers only
    // its On box. A pick this tab owns ends with either.
    void EnableControls() override;
    void UpdateControls() override;
    // Inner, Outer and On keep their checks in the controls the tab draws.
    void SetItemValue(int16_t item, double value) override;
    double GetItemValue(int16_t item) override;
    bool SetPickedColor(const ColorRecord& color) override;
    void SetPickMode(PickKind kind) override;
    bool HandleItem(int16_t item) override;

    // After the blend menu or the choice changed: the record follows and the preview is redone.
    virtual void Refresh(int16_t item);
    void ControlChanged(int16_t item) override { Refresh(item); }
    void ColorChosen(const ColorRecord& color) override { StoreColor(color); }
    // The effect back to its defaults, its On, Inner and Outer kept; true when anything changed.
    virtual bool ResetToDefaults();

    struct NumberRange {
        double minimum;
        double maximum;
    };
    // The range of the width (the background's size) as the tab offers it now.
    virtual NumberRange WidthRange() const;

    EffectLayout::Kind EffectKind() const { return kind_; }
    // Pressed while the tab owns the eyedropper's pick.
    const ImageControl& EyedropperButton() const { return *eyedropper_; }

protected:
    // The tab's effect of the current layer; layer 0's when the photo's row is selected.
    std::optional<RecordRef> Effect() const;
    // Whether Inner and Outer trade places for the current layer: the glow and the shadow of a
    // three-part frame, whose outer mask lies inside its inner one as the renderer draws them.
    bool ChoiceReversed() const;
    // The swatch with the record's colour, or the mark of a layer whose background is an image.
    void ShowColor();
    // Whether the layer's background is an image rather than the swatch's colour: the one test of
    // both the swatch's drawing and its click.
    bool BackgroundIsImage() const;
    // Writes the colour into the effect and redoes the preview.
    void StoreColor(const ColorRecord& color);
    // The width in whole percent as the edit shows it, and as the record stores it: a fraction,
    // which for the background's size counts from 1 (100 %).
    int32_t ShownWidth(float stored) const;
    float StoredWidth(int32_t shown) const;

    ColorPopup& Swatch() { return *swatch_; }

private:
    // A whole-number setting n changed by its item: the value held to its range, written by
    // `store` into the effect and shown by the setting's other items.
    template <typename Store>
    bool StoreWholeNumber(int16_t n, int16_t item, int32_t value, int32_t minimum, int32_t maximum, Store store);
    // What a width of 0 % stores: the background's size counts from 100 %.
    double WidthOrigin() const;
    bool TrackSwatch();

    EffectLayout::Kind kind_;
    std::unique_ptr<ColorPopup> swatch_;
    std::unique_ptr<ImageControl> eyedropper_;
    std::unique_ptr<ImageControl> reset_;
    std::unique_ptr<ComboControl> blend_;
    std::unique_ptr<RBControl> inner_;
    std::unique_ptr<RBControl> outer_;
    std::unique_ptr<CBControl> on_;
};
