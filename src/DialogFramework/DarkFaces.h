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

    // The system draws the label of a disabled check box or radio button embossed, a light copy
    // one pixel below and right of a grey one: on the dark face that reads as the label drawn twice
    // over itself. The dialog's check boxes and radio buttons paint their disabled state here
    // instead, the box greyed and the label once in the interface's disabled text colour; enabled,
    // they draw as the system draws them.
    static void DrawDisabledLabelsOnce(HWND dialog);

private:
    OwnedBrush face_;
    OwnedBrush well_;
};
