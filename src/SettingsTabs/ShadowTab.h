// The Shadow tab: the effect tab over the current layer's shadow, without a width. The first four
// bytes of the shadow's record hold where the shadow falls instead (rows down, columns across, in
// image pixels), which the tab sets by number or, with its Manual Offset button pressed, by
// dragging the shadow on the preview.
#pragma once

#include <cstdint>
#include <memory>

#include "EffectTab.h"
#include "ImageControl.h"

class ShadowTab : public EffectTab {
public:
    // Items of the shadow's template beyond the effect's. Each offset is a label n, an edit n + 1
    // and a slider n + 2 (no spinner).
    enum ShadowItem : int16_t {
        kHorizontal = 27,    // the columns across
        kVertical = 30,      // the rows down
        kManualOffset = 33,  // takes the preview's pick to drag the shadow
        kManualOffsetLabel = 35,
        kHeadingRule = 36,   // the rules round the heading over the offsets, and under them
        kOffsetHeading = 37,
        kHeadingRuleRight = 38,
        kFootRule = 39,
    };

    explicit ShadowTab(PreviewEditor& editor);
    ~ShadowTab() override;

    // The effect's page with its size group parked out of reach, then the offsets.
    void InitDialog() override;
    void DrawItem(int16_t item) override;
    void UpdateControls() override;
    // The eyedropper and Manual Offset buttons each show pressed while the tab owns their pick.
    void SetPickMode(PickKind kind) override;
    bool HandleItem(int16_t item) override;

    // The drag of the shadow on the preview while the tab owns its pick: the offsets follow the
    // mouse, in image pixels (the preview's reduction per preview unit), within -1000..1000.
    bool DragShadowOffset(PreviewTools& tools) override;

    // Pressed while the tab owns the pick that drags the shadow.
    const ImageControl& ManualOffsetButton() const { return *manualOffset_; }

private:
    // Edit, slider and the record's field of one offset after its item changed.
    bool SetOffset(int16_t n, Field<int16_t> field, int16_t item);
    void ShowOffsets(int32_t rows, int32_t columns);

    std::unique_ptr<ImageControl> manualOffset_;
};
