// The tab of the current layer's bevel: its contour, width, height and softness, the surface's
// material, the light's direction (angle and altitude, also set on the light globe), the highlight
// colour with its eyedropper, Highlight Background, Bevel Outer and On. Every change goes straight
// into the layer's bevel record in the parameter block; the tab holds nothing but the controls
// that show it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "CheckControls.h"
#include "ColorPopup.h"
#include "ComboControl.h"
#include "GlobeControl.h"
#include "ImageControl.h"
#include "QuorvelTab.h"
#include "SettingsLayout.h"

class BevelTab : public QuorvelTab {
public:
    // Items of template 16400. A number setting is its label n, edit n + 1, spinner n + 2 and
    // slider n + 3; the light's two settings have an edit n + 1 and a slider n + 2 only.
    enum Item : int16_t {
        kContour = 1,
        kWidth = 2,
        kWidthUnit = 6,
        kHeight = 7,
        kHeightUnit = 11,
        kSoftness = 12,  // scale 10: one decimal
        kMaterial = 17,
        kSwatch = 19,
        kEyedropper = 20,
        kGlobe = 22,
        kAngle = 23,
        kAngleUnit = 26,
        kAltitude = 27,
        kAltitudeUnit = 30,
        kHighlightBackground = 31,
        kBevelOuter = 32,
        kOn = 34,
        kReset = 35,
        kShapeHeading = 37,
        kSurfaceHeading = 38,
        kFirstRule = 39,
        kLastRule = 41,
    };
    // The contour menu: entry k is contour kind k.
    static constexpr int16_t kContourMenuId = 16401;
    // The material menu: entry k is row k of the material presets.
    static constexpr int16_t kMaterialMenuId = 16417;
    // The materials' settings as the record keeps them: the preset's number, then its three
    // surface values.
    using Material = std::array<uint8_t, BevelLayout::kMaterialLength>;
    static constexpr std::array<Material, BevelLayout::kLastMaterial> kMaterials{{
        {1, 90, 45, 100},  // Chrome
        {2, 80, 60, 90},   // Heavy Metal
        {3, 80, 45, 90},   // Metal
        {4, 40, 15, 40},   // Plastic
        {5, 30, 30, 30},   // Rubber
        {6, 0, 15, 30},    // Matte
    }};

    explicit BevelTab(PreviewEditor& editor);
    ~BevelTab() override;

    void InitDialog() override;
    void DrawItem(int16_t item) override;
    // Nothing can be changed on a layer that cannot be edited. A bevel that is off offers its On
    // box, and its surface's material, colour and light when the layer has a surface texture
    // (which they light whether the bevel is on or not). Bevel Outer is offered only where the
    // bevel can fill outwards. A pick this tab owns ends when its eyedropper is no longer offered.
    void EnableControls() override;
    void UpdateControls() override;
    // The three boxes keep their checks in the controls the tab draws.
    void SetItemValue(int16_t item, double value) override;
    double GetItemValue(int16_t item) override;
    bool SetPickedColor(const ColorRecord& color) override;
    void SetPickMode(PickKind kind) override;
    bool HandleItem(int16_t item) override;

    // After a menu or a box changed: the record follows and the preview is redone, with an undo
    // step unless a tracking loop runs.
    void Refresh(int16_t item);
    void ControlChanged(int16_t item) override { Refresh(item); }
    void ColorChosen(const ColorRecord& color) override { StoreColor(color); }
    // One step of a drag on the globe: the light's direction goes into the record and the angle
    // and altitude settings, and the preview is redone; the drag's end makes the undo step.
    void LightChanged(int32_t altitude, int32_t angle);
    // The bevel back to its defaults, keeping its surface texture and On; true when anything
    // changed.
    bool ResetToDefaults();
    // Whether the current layer's bevel can fill out to the image's edge: not for a three-part
    // frame, whose outer mask bounds it, nor for an inverted layer, whose outside is its inside.
    bool BevelOuterAllowed() const;

    ComboControl& ContourMenu() { return *contour_; }
    ComboControl& MaterialMenu() { return *material_; }
    GlobeControl& LightGlobe() { return *globe_; }
    ColorPopup& Swatch() { return *swatch_; }

private:
    static bool DirectionChanged(DialogComponent& component, int16_t elevation, intptr_t angle);
    // The current layer's bevel; layer 0's when the photo's row is selected.
    std::optional<RecordRef> Bevel() const;
    bool ItemEnabled(int16_t item) const;
    // The angle and altitude settings show the light's direction.
    void ShowLightSettings(int32_t altitude, int32_t angle);
    // Writes the highlight colour into the bevel and redoes the preview.
    void StoreColor(const ColorRecord& color);

    std::unique_ptr<ComboControl> contour_;
    std::unique_ptr<ComboControl> material_;
    std::unique_ptr<ColorPopup> swatch_;
    std::unique_ptr<ImageControl> eyedropper_;
    std::unique_ptr<GlobeControl> globe_;
    std::unique_ptr<CBControl> highlight_;
    std::unique_ptr<CBControl> outer_;
    std::unique_ptr<CBControl> on_;
    std::unique_ptr<ImageControl> reset_;
};
