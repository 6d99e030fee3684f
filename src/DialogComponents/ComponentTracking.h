// The loop a drawn control runs while the mouse button that pressed it is down: where the mouse is
// in the owner dialog, and the front dialog's idle work kept going meanwhile.
#pragma once

#include "Geometry.h"

class DialogComponent;

namespace ComponentTracking {

// One look at the press the component follows, in its owner dialog's client coordinates: whether
// the button is still held, with the pointer, or where it came up (MorvaneDialog::FollowPress).
bool FollowMouse(const DialogComponent& component, Point16& point);

// Whether the point lies inside the rectangle (its right and bottom edges outside).
inline bool Inside(const Rect16& rect, Point16 point) {
    return point.h >= rect.left && point.h < rect.right && point.v >= rect.top && point.v < rect.bottom;
}

}  // namespace ComponentTracking
