// The rulers and guides as the screen shows them: one ruler drawn from its marks (RulerGeometry.h),
// the box where the two rulers meet, and the lines of the guides and of a guide being dragged.
// What to draw and where is the preview dialog's; these only draw it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "GdiOwner.h"
#include "RulerGeometry.h"

// One ruler: its box in client coordinates, its label step, where it counts from and where the
// mouse mark stands, both in pixels from the box's left (top, for the vertical ruler) edge.
struct RulerPicture {
    RECT box{};
    bool vertical = false;
    Rulers::LabelStep step;
    double zero = 0.0;
    int32_t mark = -1;  // negative: no mark
};

// The rulers' lettering: the dialog's face at 9 pixels high and 5 wide (the system's interface
// face for a dialog without one).
OwnedFont MakeRulerFont(HWND dialog);

// Draws a ruler whole, off the screen first so that its marks never flicker as the mouse moves:
// white, its edge next to the image, labels and ticks rising from that edge, numbers beside the
// labels (one digit under the other down the vertical ruler), and the mouse's dotted mark.
void DrawRuler(HDC dc, const RulerPicture& ruler, HFONT font);
// The box where the rulers meet, with the dotted cross that says a drag from it sets the zero point.
void DrawRulerCorner(HDC dc, const RECT& corner);
// A dotted line across `clip` at one client coordinate, drawn so that drawing it again takes it away.
void DrawDottedGuideLine(HDC dc, const RECT& clip, bool vertical, int32_t at);
