#include "ToolkitState.h"

#include "PopupWindow.h"

#include <atomic>

namespace Toolkit {
namespace {

// One interface thread: the host's, the only one that changes anything here. The tracking depth
// may be read from another: a hand on a second thread waits on it to see that a drag has begun.
std::atomic<int32_t> gTrackingDepth{0};
uint16_t gResourceBase = 0;
PopupWindow* gSliderPopup = nullptr;

}  // namespace

int32_t TrackingDepth() { return gTrackingDepth; }
void RaiseTrackingDepth() { ++gTrackingDepth; }
void LowerTrackingDepth() {
    if (gTrackingDepth.load() > 0) --gTrackingDepth;
}

uint16_t ResourceBase() { return gResourceBase; }
void SetResourceBase(uint16_t base) { gResourceBase = base; }

PopupWindow* SliderPopup() { return gSliderPopup; }
void SetSliderPopup(PopupWindow* popup) { gSliderPopup = popup; }

SliderPopupOwner::SliderPopupOwner() : popup_(std::make_unique<PopupWindow>()) { gSliderPopup = popup_.get(); }

SliderPopupOwner::~SliderPopupOwner() {
    // Only its own publication is taken back: a popup published since stays its owner's.
    if (gSliderPopup == popup_.get()) gSliderPopup = nullptr;
}

}  // namespace Toolkit
