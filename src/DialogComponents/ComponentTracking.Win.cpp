/*
 * Hands a component's press tracking to MorvaneDialog::FollowPress with its owner dialog's window.
 */
#include "ComponentTracking.h"

#include "DialogComponent.h"
#include "MorvaneDialog.h"

namespace ComponentTracking {

bool FollowMouse(const DialogComponent& component, Point16& point) {
    return MorvaneDialog::FollowPress(component.Owner().Window(), point);
}

}  // namespace ComponentTracking
