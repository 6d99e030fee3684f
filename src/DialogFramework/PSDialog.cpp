#include "PSDialog.h"

#include "Errors.h"
#include "HostCall.h"
#include "PhotoshopFilter.h"

void PSDialog::Idle() {
    // Outside Start there are no preview instances to feed; the instances serve the call.
    const PhotoshopFilter* first = PhotoshopFilter::FirstInstance();
    if (!first || first->Call().selector != kSelectorStart) return;
    PhotoshopFilter::RunInstances(MorvaneDialog::TrackingDepth());
}

void PSDialog::PushUndoStateAfterPress() {
    if (MorvaneDialog::TrackingDepth() < 1)
        PushUndoState();
    else
        undoAfterPress_ = true;
}

LRESULT PSDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, int16_t& item) {
    if (const std::optional<LRESULT> colours = faces_.Answer(message, wParam)) return *colours;
    const LRESULT handled = MorvaneDialog::HandleMessage(message, wParam, lParam, item);
    // The pressed item's button came up (the item lets the mouse go before it says so).
    if (undoAfterPress_ && MorvaneDialog::TrackingDepth() < 1) {
        undoAfterPress_ = false;
        PushUndoState();
    }
    return handled;
}
