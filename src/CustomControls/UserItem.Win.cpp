/*
 * A dialog item that draws nothing itself and hands its mouse input to the parent dialog, which
 * paints its area. A left press raises the tracking depth, takes the capture and sends kClick with
 * the item id; the release or a lost capture ends the hold, and the release also sends
 * kUserItemUp. Focus and enable changes only invalidate the parent's area under the item.
 */
#include "UserItem.h"

#include "ToolkitState.h"

// An item destroyed while held must not leave the tracking depth raised.
UserItem::~UserItem() { EndHold(); }

void UserItem::EndHold() {
    if (!held_) return;
    // The mark goes first: giving the capture back sends WM_CAPTURECHANGED here again.
    held_ = false;
    Toolkit::LowerTrackingDepth();
    if (GetCapture() == window_) ReleaseCapture();
}

LRESULT UserItem::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND parent = GetParent(window);
    switch (message) {
        case WM_PAINT: {
            // The dialog draws here; the item itself shows nothing.
            ValidateRect(window, nullptr);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A double click arriving while already held does not raise the depth a second time.
            if (!held_) {
                Toolkit::RaiseTrackingDepth();
                held_ = true;
                SetCapture(window);
            }
            SendMessageA(parent, ControlMessage::kClick, static_cast<WPARAM>(GetDlgCtrlID(window)),
                         reinterpret_cast<LPARAM>(window));
            return 0;
        case WM_LBUTTONUP:
            EndHold();
            // wParam carries the release's lParam: the point in the item's client coordinates.
            SendMessageA(parent, ControlMessage::kUserItemUp, static_cast<WPARAM>(lParam), reinterpret_cast<LPARAM>(window));
            return 0;
        case WM_RBUTTONDOWN:
            // A right press takes no capture; it sends the id and the point.
            SendMessageA(parent, ControlMessage::kUserItemRightClick, static_cast<WPARAM>(GetDlgCtrlID(window)), lParam);
            return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != window) EndHold();
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // An item Tab reaches shows the focus where the dialog draws it: drawn again.
            if (!(GetWindowLongPtrA(window, GWL_STYLE) & WS_TABSTOP)) return 0;
            RECT own{};
            GetWindowRect(window, &own);
            // From screen coordinates to the parent's client coordinates, so the invalidated area
            // is the part of the dialog under the item.
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&own), 2);
            InvalidateRect(parent, &own, FALSE);
            return 0;
        }
        case WM_ENABLE: {
            RECT own{};
            GetWindowRect(window, &own);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&own), 2);
            // Erased here, unlike for focus, since the dialog repaints the item in its other
            // state.
            InvalidateRect(parent, &own, TRUE);
            return 0;
        }
        // Answered as a control without a value: the position reads 0 and a set position is
        // accepted and ignored.
        case ControlMessage::kGetPosition:
        case ControlMessage::kSetRange:
            return 0;
        case ControlMessage::kSetPosition:
            return 1;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}
