/*
 * Gives a dialog's check boxes and radio buttons a disabled look drawn once, and answers the
 * colour messages with brushes made on first use. DrawDisabledLabelsOnce walks the dialog's child
 * windows and subclasses each one that is a check or radio button. While such a window is
 * disabled, the subclass paints it itself in place of WM_PAINT, and paints again over what the
 * system draws at once for a few state messages. Answer picks one of two brushes by message,
 * creates it if needed and sets the control's text and background colours to match.
 */
#include "DarkFaces.h"

#include <commctrl.h>

#include <string>

#include "ControlDrawing.h"
#include "Errors.h"

namespace {

// The system's box of a check box or radio button at the screen's 96 dots an inch; the label
// starts half a digit's width and a pixel after it, where the system's enabled label starts.
constexpr int kBoxSize = 13;
constexpr UINT_PTR kFlatLabelsId = 0x51564C42;  // this subclass among others of the window

// Only the system button class with one of these six check or radio types counts, so push buttons,
// group boxes and owner-drawn buttons keep the system's drawing.
bool IsCheckOrRadio(HWND window) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (lstrcmpiW(className, WC_BUTTONW) != 0) return false;
    switch (GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return true;
        default: return false;
    }
}

// The disabled look: the parent's face, the greyed box with its mark, the label once.
void PaintDisabled(HWND window, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    // The parent's answer to WM_CTLCOLORBTN gives the face the enabled control is drawn on; a null
    // answer falls back to the system's button face.
    const auto face = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(window), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    FillRect(dc, &client, face ? face : GetSysColorBrush(COLOR_BTNFACE));

    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    const SelectedObject selected(dc, font);
    INT digitWidth = 0;
    // A failed width query leaves 0, so the label then starts one pixel after the box.
    if (!GetCharWidth32W(dc, L'0', L'0', &digitWidth)) digitWidth = 0;

    const UINT type = GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
    const LRESULT check = SendMessageW(window, BM_GETCHECK, 0, 0);
    // Any state but unchecked shows the mark; for a check box the indeterminate state also
    // switches to the three-state frame, while a radio button ignores it.
    UINT look = DFCS_INACTIVE | (check != BST_UNCHECKED ? DFCS_CHECKED : 0);
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) look |= DFCS_BUTTONRADIO;
    else look |= check == BST_INDETERMINATE ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK;
    // Centres the box vertically, e.g. a client 20 high gives (20 - 13 + 1) / 2 = 4, so the box
    // covers rows 4 to 16.
    const int boxTop = (client.bottom - kBoxSize + 1) / 2;
    RECT box{0, boxTop, kBoxSize, boxTop + kBoxSize};
    DrawFrameControl(dc, &box, DFC_BUTTON, look);

    const int length = GetWindowTextLengthW(window);
    // The extra character holds the terminator GetWindowTextW writes; the resize then trims to the
    // count actually copied, so a failed read leaves an empty text.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    // With a digit width of 7 the label starts at 13 + 3 + 1 = 17.
    RECT label{kBoxSize + digitWidth / 2 + 1, client.top, client.right, client.bottom};
    SetTextColor(dc, ControlLook::kDisabledText);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK FlatLabelsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    try {
        // The subclass is removed as the window goes, and the message still reaches the default
        // handling below.
        if (message == WM_NCDESTROY) RemoveWindowSubclass(window, &FlatLabelsProc, id);
        // Disabled windows are painted wholly here and the system's paint is skipped; BeginPaint
        // and EndPaint validate the region so the message does not repeat.
        if (message == WM_PAINT && !IsWindowEnabled(window)) {
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(window, &paint)) {
                PaintDisabled(window, dc);
                EndPaint(window, &paint);
            }
            return 0;
        }
        const LRESULT answer = DefSubclassProc(window, message, wParam, lParam);
        // The system paints these at once, without WM_PAINT: the disabled look goes over what it drew.
        switch (message) {
            case WM_ENABLE:
            case WM_SETTEXT:
            case BM_SETCHECK:
            case BM_SETSTATE:
            case WM_UPDATEUISTATE:
                // Only a disabled, visible window is painted over, straight through a window
                // device context.
                if (!IsWindowEnabled(window) && IsWindowVisible(window)) {
                    const WindowDC dc(window);
                    if (dc.Get()) PaintDisabled(window, dc.Get());
                }
                break;
            default: break;
        }
        return answer;
    } catch (...) {
        // Any exception falls back to the default handling, so none leaves the window procedure.
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

BOOL CALLBACK FlattenChild(HWND child, LPARAM) {
    if (IsCheckOrRadio(child)) {
        // The fixed id keeps this subclass apart from others on the window, and a second call for
        // the same dialog finds it again instead of adding another.
        SetWindowSubclass(child, &FlatLabelsProc, kFlatLabelsId, 0);
        // Erasing and repainting now shows the disabled look on buttons that are already disabled.
        InvalidateRect(child, nullptr, TRUE);
    }
    // TRUE keeps the walk going; EnumChildWindows also reaches children of children.
    return TRUE;
}

}  // namespace

void DarkFaces::DrawDisabledLabelsOnce(HWND dialog) {
    if (dialog) EnumChildWindows(dialog, &FlattenChild, 0);
}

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
    // face_ serves the dialog, statics, buttons and scroll bars, well_ the edits and lists; each
    // is made once and kept for every later message.
    if (!*brush) brush->Reset(CreateSolidBrush(back));
    if (!*brush) THROW_IF_ERROR(Err::MemoryFull);
    const auto dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, ControlLook::kText);
    SetBkColor(dc, back);
    // The brush stays owned by this object; the system only draws with it.
    return reinterpret_cast<LRESULT>(brush->Get());
}
