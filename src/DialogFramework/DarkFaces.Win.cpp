#include "DarkFaces.h"

#include "ControlDrawing.h"
#include "Errors.h"

std::optional<LRESULT> DarkFaces::Answer(UINT message, WPARAM wParam) {
    OwnedBrush* brush = nullptr;
    COLORREF back = 0;
    switch (message) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
            brush = &face_;
            back = ControlLook::kBackground;
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            brush = &well_;
            back = ControlLook::kSurface;
            break;
        default:
            return std::nullopt;
    }
    if (!*brush) brush->Reset(CreateSolidBrush(back));
    if (!*brush) THROW_IF_ERROR(Err::MemoryFull);
    const auto dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, ControlLook::kText);
    SetBkColor(dc, back);
    return reinterpret_cast<LRESULT>(brush->Get());
}
