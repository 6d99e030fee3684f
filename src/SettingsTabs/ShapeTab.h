// The Razezev Urude tab: the generated shape of the current layer, when that layer is a shape
// rather than a frame file. It offers the shape's kind (ellipse, rectangle, polygon, star, arrow,
// heart), only the settings that kind uses, and a preview of the shape in its well, the picture
// the frame stack's row shows too. The shape lives in the layer's record in place of a frame's
// path: every change goes straight there, and only once the record says the layer is a shape, so
// that nothing the tab does can reach the bytes of a frame file's path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "CheckControls.h"
#include "ComboControl.h"
#include "ImageControl.h"
#include "QuorvelTab.h"
#include "SettingsLayout.h"

class ShapeTab : public QuorvelTab {
public:
    // Items of template 16500 and of the panels appended to it. A number setting is its label n,
    // edit n + 1 and slider n + 2, and a unit n + 3 where it has one (kept out of view).
    enum Item : int16_t {
        kWell = 1,
        kKindMenu = 2,
        kConstrain = 3,
        kReset = 4,
        kCorner = 5,       // 5..8
        kSides = 9,        // 9..11
        kAspect = 12,      // panel 16501: 12..15
        kConcave = 16,     // panel 16503
        kInset = 17,       // panel 16504: 17..20
        kHeadWidth = 21,   // panel 16505: 21..28
        kBaseWidth = 25,
        kBrokenHeart = 29, // panel 16506
        kLastItem = 29,
    };
    // The kinds, entry k being kind k.
    static constexpr int16_t kKindMenuId = 16502;

    explicit ShapeTab(PreviewEditor& editor);
    ~ShapeTab() override;

    void InitDialog() override;
    void DrawItem(int16_t item) override;
    // The items of the shown kind, enabled while the current layer is a shape that can be edited.
    void EnableControls() override;
    void UpdateControls() override;
    // The kind menu and the three boxes keep their values in the controls the tab draws.
    void SetItemValue(int16_t item, double value) override;
    double GetItemValue(int16_t item) override;
    bool HandleItem(int16_t item) override;
    // Space on a focused box turns it over, as a click does.
    int16_t HandleKey(int16_t key, uint16_t modifiers) override;

    // The menu and the boxes report through their callback, which makes the refresh and the undo
    // step of a change that shows; the other items are the base's.
    int16_t ItemHit(int16_t item) override;

    // After the kind menu or a box changed: the record follows and, when that changes the shape,
    // the preview is redone with its undo step.
    void Changed(int16_t item);
    void ControlChanged(int16_t item) override { Changed(item); }
    // Every setting but the kind back to its default; true when anything changed.
    bool ResetShape();
    // The current layer's shape record: none when no layer is selected, or the selected one's
    // source is a frame file.
    std::optional<RecordRef> CurrentShape() const;
    // The well: the current shape layer's preview, or an empty well.
    void DrawShapePreview();

private:
    // The selected layer whose source is a shape.
    struct ShapeLayer {
        int32_t index;
        RecordRef record;
    };
    // The selected layer when the record says it is a shape (its marker, not its run-time state,
    // which may stem from another block after an undo or a preset); with editable, only while it
    // can be edited too. Every write of the tab goes through it.
    std::optional<ShapeLayer> CurrentShapeLayer(bool editable) const;

    CBControl* Box(int16_t item) const;
    // The setting's items show the record's value, or the default's without a shape.
    void ShowSettings(RecordRef shape);
    // The layer's preview and inside-test follow its record; the well and the stack's row show it.
    void RefreshShape();

    std::unique_ptr<ComboControl> kind_;
    std::unique_ptr<CBControl> constrain_;
    std::unique_ptr<CBControl> concave_;
    std::unique_ptr<CBControl> brokenHeart_;
    std::unique_ptr<ImageControl> reset_;
};
