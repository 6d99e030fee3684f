// The interface's dark faces for the child controls a dialog colours itself (WM_CTLCOLOR*): texts,
// buttons and the dialog's own face on the background, edits and lists in wells of the darker
// surface, all written in the interface's text colour. Every dialog of the interface answers
// those messages through one of these.
#pragma once

#include <windows.h>

#include <optional>

#include "GdiOwner.h"

class DarkFaces {
public:
    // The brush that answers the colour message, with the control's device context (wParam) set to
    // draw over it; none for any other message. The brushes are made when first asked for; one that
    // cannot be made raises -108.
    std::optional<LRESULT> Answer(UINT message, WPARAM wParam);

private:
    OwnedBrush face_;
    OwnedBrush well_;
};
