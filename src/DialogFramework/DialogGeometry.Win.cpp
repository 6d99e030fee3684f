// Where dialogs stand: bounds in screen coordinates (with the mark of a maximised window), the
// first placement, keeping windows on screen, snapping edges, and dragging a window's outline.
#include <algorithm>

#include "DialogState.h"
#include "GdiOwner.h"
#include "MaximisedMark.h"
#include "MorvaneDialog.h"
#include "ToolkitState.h"
#include "WindowServices.h"

namespace {

// A dragged frame's edge within this many pixels of a work-area or other dialog's edge jumps onto
// it.
constexpr int kSnapDistance = 8;
constexpr int kFloatingGap = 8;          // between the owner's client area and its first floating window
constexpr int kFloatingStep = 23;        // below the previous floating window
constexpr int kFloatingScreenMargin = 2;

// MapWindowPoints treats the RECT as two POINTs, turning both corners of the client rectangle into
// screen coordinates.
Rect16 ClientScreenRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return ToRect16(r);
}

// Draws (and, drawn again, erases) a window outline on the screen.
void XorOutline(const RECT& r, int penWidth) {
    const WindowDC screenDC(nullptr);
    const HDC screen = screenDC.Get();
    if (!screen) return;
    // A white pen under R2_XORPEN inverts the pixels it covers, so the same rectangle drawn twice
    // leaves the screen as it was; every outline is drawn once to show and once to erase.
    const OwnedPen pen(CreatePen(PS_SOLID, penWidth, RGB(255, 255, 255)));
    const HGDIOBJ oldPen = SelectObject(screen, pen.Get());
    const HGDIOBJ oldBrush = SelectObject(screen, GetStockObject(NULL_BRUSH));
    const int oldMode = SetROP2(screen, R2_XORPEN);
    Rectangle(screen, r.left, r.top, r.right, r.bottom);
    SetROP2(screen, oldMode);
    SelectObject(screen, oldBrush);
    SelectObject(screen, oldPen);
}

}  // namespace

void MorvaneDialog::GetBounds(Rect16& bounds) const {
    const HWND window = Window();
    bounds = Rect16{};
    if (!window) return;
    // A window that is not maximised reports its client rectangle on the screen.
    if (!IsZoomed(window)) {
        bounds = ClientScreenRect(window);
        return;
    }
    WINDOWPLACEMENT placement{sizeof placement};
    GetWindowPlacement(window, &placement);
    RECT r = placement.rcNormalPosition;
    // The restored window rectangle shrinks to its client: half of extraWidth_ off each side and
    // off the bottom, the rest of extraHeight_ off the top; with extras of 16 and 39 that is 8 off
    // left, right and bottom and 31 off the top.
    r.left += extraWidth_ / 2;
    r.right -= extraWidth_ - extraWidth_ / 2;
    r.top += extraHeight_ - extraWidth_ / 2;
    r.bottom -= extraWidth_ / 2;
    bounds = ToRect16(r);
    MaximisedMark::Mark(bounds);
}

void MorvaneDialog::SetBounds(const Rect16& requested) {
    const HWND window = Window();
    if (!window) return;
    Rect16 bounds = requested;
    // The maximised mark is removed from the copy before any size is read from it.
    const bool maximised = MaximisedMark::Take(bounds);
    const int width = std::clamp<int>(RectWidth(bounds), minWidth_, maxWidth_);
    const int height = std::clamp<int>(RectHeight(bounds), minHeight_, maxHeight_);
    const Rect16 before = ClientScreenRect(window);
    // Client origin and size become the window's by the frame's extra size.
    RECT frame{};
    GetWindowRect(window, &frame);
    // The current gap between window and client corners turns the client origin into the window's:
    // a window at (100, 100) with its client at (108, 131) puts client bounds at left 200 to a
    // window left of 192.
    const int leftInset = before.left - frame.left, topInset = before.top - frame.top;
    const int left = bounds.left - leftInset, top = bounds.top - topInset;
    // A maximised request only stores the restored rectangle and shows the window maximised; Moved
    // is not called on this path.
    if (maximised) {
        WINDOWPLACEMENT placement{sizeof placement};
        GetWindowPlacement(window, &placement);
        placement.rcNormalPosition = RECT{left, top, left + width + extraWidth_, top + height + extraHeight_};
        placement.showCmd = SW_SHOWMAXIMIZED;
        SetWindowPlacement(window, &placement);
        return;
    }
    MoveWindow(window, left, top, width + extraWidth_, height + extraHeight_, TRUE);
    // Moved is called only when the client's top-left differs from where it was before the move.
    if (before.left != bounds.left || before.top != bounds.top) Moved(bounds.left, bounds.top);
}

void MorvaneDialog::RestoreBounds(const Rect16& requested) {
    const HWND window = Window();
    if (!window) return;
    Rect16 bounds = requested;
    const bool maximised = MaximisedMark::Take(bounds);
    // The window's rectangle for these bounds: the client's, widened by the frame round it.
    const Rect16 client = ClientScreenRect(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int leftInset = client.left - frame.left, topInset = client.top - frame.top;
    const int width = std::clamp<int>(RectWidth(bounds), minWidth_, maxWidth_);
    const int height = std::clamp<int>(RectHeight(bounds), minHeight_, maxHeight_);
    // The outer window rectangle for the requested client, clamped into 16 bits, is fitted into
    // the work area of the monitor under its centre and turned back into client bounds.
    Rect16 outer{ClampToInt16(bounds.top - topInset), ClampToInt16(bounds.left - leftInset), 0, 0};
    outer.bottom = ClampToInt16(outer.top + height + extraHeight_);
    outer.right = ClampToInt16(outer.left + width + extraWidth_);
    const Point16 centre{static_cast<int16_t>((outer.top + outer.bottom) / 2),
                         static_cast<int16_t>((outer.left + outer.right) / 2)};
    FitRectInside(outer, GetMonitorWorkRect(centre));
    bounds.top = ClampToInt16(outer.top + topInset);
    bounds.left = ClampToInt16(outer.left + leftInset);
    // A screen smaller than the dialog's minimum still gets the minimum, its top and left in.
    bounds.bottom = ClampToInt16(bounds.top + std::max<int>(RectHeight(outer) - extraHeight_, minHeight_));
    bounds.right = ClampToInt16(bounds.left + std::max<int>(RectWidth(outer) - extraWidth_, minWidth_));
    if (maximised) MaximisedMark::Mark(bounds);
    SetBounds(bounds);
}

// Client coordinates, so the top-left is 0, 0; with no window the rectangle is empty.
void MorvaneDialog::GetContentRect(Rect16& rect) const {
    rect = Rect16{};
    if (const HWND window = Window()) {
        RECT r{};
        GetClientRect(window, &r);
        rect = ToRect16(r);
    }
}

void MorvaneDialog::MoveTo(Point16 topLeft) {
    const HWND window = Window();
    if (!window) return;
    const Rect16 client = ClientScreenRect(window);
    // Already in place: nothing moves and Moved is not called.
    if (client.left == topLeft.h && client.top == topLeft.v) return;
    RECT frame{};
    GetWindowRect(window, &frame);
    // The window rectangle moves by the same offset the client needs, keeping the frame's insets.
    SetWindowPos(window, nullptr, frame.left + (topLeft.h - client.left), frame.top + (topLeft.v - client.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Moved(topLeft.h, topLeft.v);
}

void MorvaneDialog::InitialBounds() {
    // Reads port_.window directly rather than through Window().
    const HWND window = port_.window;
    if (!window) return;
    RECT frame{};
    GetWindowRect(window, &frame);
    Rect16 r = ToRect16(frame);
    if (IsFloating() && owner_ && owner_->Window()) {
        const Rect16 ownerClient = ClientScreenRect(owner_->Window());
        // The owner's nextFloatingTop_ stacks its floating windows downwards; 0 starts at the
        // owner's client top. A first window 200 high at top 100 sets the next top to 100 + 200 +
        // 23 = 323.
        const int top = owner_->nextFloatingTop_ ? owner_->nextFloatingTop_ : ownerClient.top;
        // Floating windows sit kFloatingGap pixels right of the owner's client area.
        OffsetRect16(r, ownerClient.right + kFloatingGap - r.left, top - r.top);
        owner_->nextFloatingTop_ = static_cast<int16_t>(top + RectHeight(r) + kFloatingStep);
    } else if (owner_ && owner_->Window()) {
        PlaceRectOnScreen(r, &owner_->port_);
    } else {
        PlaceRectOnScreen(r, nullptr);
    }
    SetWindowPos(window, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MorvaneDialog::KeepOnScreen() {
    const HWND window = Window();
    // The system places a maximised window itself, its frame beyond the work area's edges; moving
    // it would take it out of the maximised state.
    if (!window || IsZoomed(window) || IsIconic(window)) return;
    RECT frame{};
    GetWindowRect(window, &frame);
    Rect16 r = ToRect16(frame);
    const Point16 centre{static_cast<int16_t>((r.top + r.bottom) / 2), static_cast<int16_t>((r.left + r.right) / 2)};
    const Rect16 work = GetMonitorWorkRect(centre);
    const Rect16 before = r;
    // Floating windows are kept kFloatingScreenMargin pixels inside the work area; others may
    // touch its edge.
    KeepRectInside(r, work, IsFloating() ? kFloatingScreenMargin : 0);
    // The window moves only when keeping it inside changed the rectangle.
    if (!EqualRects(before, r))
        SetWindowPos(window, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MorvaneDialog::SnapRect(Rect16& rect) const {
    const Point16 centre{static_cast<int16_t>((rect.top + rect.bottom) / 2), static_cast<int16_t>((rect.left + rect.right) / 2)};
    // Each axis snaps at most once, to the first edge that matches: the monitor's work area is
    // tried before the other dialogs, in list order.
    bool snappedH = false, snappedV = false;
    const auto snapTo = [&](const Rect16& edges) {
        const int width = RectWidth(rect), height = RectHeight(rect);
        if (!snappedH) {
            for (int edge : {int{edges.left}, int{edges.right}}) {
                // The left edge is tried before the right, against the target's left and then its
                // right edge; the size stays, e.g. left 105 by edge 100 becomes left 100 and right
                // 100 plus the width.
                if (std::abs(rect.left - edge) <= kSnapDistance) {
                    rect.left = static_cast<int16_t>(edge);
                    rect.right = static_cast<int16_t>(edge + width);
                    snappedH = true;
                    break;
                }
                if (std::abs(rect.right - edge) <= kSnapDistance) {
                    rect.right = static_cast<int16_t>(edge);
                    rect.left = static_cast<int16_t>(edge - width);
                    snappedH = true;
                    break;
                }
            }
        }
        if (!snappedV) {
            for (int edge : {int{edges.top}, int{edges.bottom}}) {
                if (std::abs(rect.top - edge) <= kSnapDistance) {
                    rect.top = static_cast<int16_t>(edge);
                    rect.bottom = static_cast<int16_t>(edge + height);
                    snappedV = true;
                    break;
                }
                if (std::abs(rect.bottom - edge) <= kSnapDistance) {
                    rect.bottom = static_cast<int16_t>(edge);
                    rect.top = static_cast<int16_t>(edge - height);
                    snappedV = true;
                    break;
                }
            }
        }
    };
    snapTo(GetMonitorWorkRect(centre));
    for (MorvaneDialog* d = Dialogs().list; d; d = d->NextDialog()) {
        // The dialog itself and hidden or windowless dialogs are no targets.
        if (d == this || !d->Window() || !IsWindowVisible(d->Window())) continue;
        RECT frame{};
        GetWindowRect(d->Window(), &frame);
        snapTo(ToRect16(frame));
    }
}

bool MorvaneDialog::DragFrame(POINT start, bool sizeMode) {
    const HWND window = Window();
    if (!window) return false;
    // A press that is released where it began is a click, not a drag.
    for (;;) {
        // The cursor is polled every 5 milliseconds until it leaves the start point; a release
        // before that answers false with nothing drawn.
        if (!MouseButtonHeld()) return false;
        POINT now{};
        GetCursorPos(&now);
        if (now.x != start.x || now.y != start.y) break;
        Sleep(5);
    }
    Toolkit::TrackingScope tracking;
    RECT original{};
    GetWindowRect(window, &original);
    // Floating windows get a one-pixel outline, others two.
    const int penWidth = IsFloating() ? 1 : 2;
    RECT outline = original;
    XorOutline(outline, penWidth);
    OwnedRgn desktop = NewRectRgn(Rect16{});
    GetDesktopRgn(desktop.Get());
    RECT desktopBox{};
    GetRgnBox(desktop.Get(), &desktopBox);
    while (MouseButtonHeld()) {
        POINT now{};
        GetCursorPos(&now);
        // The cursor is held within the bounding box of the whole desktop region.
        now.x = std::clamp(now.x, desktopBox.left, desktopBox.right - 1);
        now.y = std::clamp(now.y, desktopBox.top, desktopBox.bottom - 1);
        RECT next = original;
        if (sizeMode) {
            // The client size follows the cursor's offset, rounded down to the grid when a grid
            // step is 2 or more, then clamped; a window 400 wide with extraWidth_ 16 dragged 37
            // right and a grid of 10 gives 421, then 420, so the outline is 436 wide.
            int width = (original.right - original.left) + (now.x - start.x) - extraWidth_;
            int height = (original.bottom - original.top) + (now.y - start.y) - extraHeight_;
            if (gridH_ >= 2) width -= width % gridH_;
            if (gridV_ >= 2) height -= height % gridV_;
            width = std::clamp<int>(width, minWidth_, maxWidth_);
            height = std::clamp<int>(height, minHeight_, maxHeight_);
            next.right = next.left + width + extraWidth_;
            next.bottom = next.top + height + extraHeight_;
        } else {
            OffsetRect(&next, now.x - start.x, now.y - start.y);
        }
        Rect16 snapped = ToRect16(next);
        // Snapping keeps the outline's size, so a grid-rounded size survives it.
        SnapRect(snapped);
        next = ToRECT(snapped);
        // An outline that did not change is neither erased nor drawn again.
        if (!EqualRect(&next, &outline)) {
            XorOutline(outline, penWidth);
            outline = next;
            XorOutline(outline, penWidth);
        }
        MSG message;
        while (PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
    // The last outline is erased before the window moves.
    XorOutline(outline, penWidth);
    // Released where the outline started: nothing moves and the answer is false.
    if (EqualRect(&outline, &original)) return false;
    const Rect16 client = ClientScreenRect(window);
    Rect16 bounds{};
    // The client's new bounds are its current origin moved by the outline's offset, sized as the
    // outline less the frame's extras.
    bounds.left = static_cast<int16_t>(client.left + (outline.left - original.left));
    bounds.top = static_cast<int16_t>(client.top + (outline.top - original.top));
    bounds.right = static_cast<int16_t>(bounds.left + (outline.right - outline.left) - extraWidth_);
    bounds.bottom = static_cast<int16_t>(bounds.top + (outline.bottom - outline.top) - extraHeight_);
    SetBounds(bounds);
    return true;
}
