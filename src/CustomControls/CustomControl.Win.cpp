/*
 * The base of the framework's window-class controls, tying a window to a C++ object through the
 * window's user data. WindowProc makes the object on WM_CREATE and deletes it on WM_DESTROY; every
 * message in between goes to HandleMessage, which answers the position and range messages, paints,
 * and keeps the focus rectangle. HandleMessage also turns mouse input into MouseDown, MouseDrag
 * and MouseUp for subclasses to override. A press raises the toolkit's tracking depth and holds
 * the capture until the release or a lost capture, and the parent then hears the value through
 * WM_HSCROLL.
 */
#include "CustomControl.h"

#include <windowsx.h>

#include <memory>

#include "ControlDrawing.h"
#include "CurrentException.h"
#include "Errors.h"
#include "ToolkitState.h"


// A control destroyed mid-drag takes the same steps as EndTracking, so the tracking depth does not
// stay raised and the capture is not left on a dead window.
CustomControl::~CustomControl() {
    if (tracking_) {
        tracking_ = false;
        Toolkit::LowerTrackingDepth();
        if (GetCapture() == window_) ReleaseCapture();
    }
}

// make builds the subclass's object and fallback is the procedure of the class it is based on.
// Messages that find no object in the user data go to fallback: those before WM_CREATE, and those
// after WM_DESTROY.
LRESULT CustomControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, CustomControl* (*make)(),
                                  WNDPROC fallback) {
    auto* control = reinterpret_cast<CustomControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    try {
        if (message == WM_CREATE && !control) {
            // A superclass's own procedure sets up its state first.
            if (CallWindowProcA(fallback, window, message, wParam, lParam) == -1) return -1;
            // The unique_ptr keeps the object until Attach succeeds. If Attach throws, the user
            // data is cleared and the object freed, so no later message reaches a freed pointer.
            // After release the window owns it until WM_DESTROY.
            std::unique_ptr<CustomControl> made(make());
            made->window_ = window;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made.get()));
            try {
                made->Attach();
            } catch (...) {
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                throw;
            }
            made.release();
            return 0;
        }
        if (message == WM_DESTROY && control) {
            // The object goes first, so that the messages its end causes (a capture given back)
            // find none.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            delete control;
            return CallWindowProcA(fallback, window, message, wParam, lParam);
        }
        if (!control) return CallWindowProcA(fallback, window, message, wParam, lParam);
        return control->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        // No exception leaves a window procedure: a control that cannot be made is no window,
        // and a message that failed is answered as not handled; the control stays usable. A
        // control that could not be made for lack of memory says so to the dialog it was for.
        if (message != WM_CREATE) return 0;
        if (MemoryRanOut()) AlertState::NoteError(Err::MemoryFull);
        return -1;
    }
}

LRESULT CustomControl::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace ControlMessage;
    switch (message) {
        case kGetPosition: return value_;
        case kGetMinimum: return minimum_;
        case kGetMaximum: return maximum_;
        case kSetPosition:
            // The position comes in lParam's low word. The range comes as minimum in the low word
            // and maximum in the high word, and a non-zero wParam asks for a redraw.
            SetValue(SignedWord(LOWORD(lParam)));
            return 1;
        case kSetRange:
            SetRange(SignedWord(LOWORD(lParam)), SignedWord(HIWORD(lParam)), wParam != 0);
            return 0;
        case WM_PAINT: {
            const ControlLook::PaintScope paint(window);
            if (paint.Get()) Draw(paint.Get());
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // Draw covers the whole client area
        case WM_SIZE:
            Resize(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_SETFOCUS:
            // DrawFocusRect inverts pixels, so drawing it twice erases it. focusShown_ keeps the
            // draws paired, so a repeated WM_SETFOCUS cannot wipe the rectangle. Only WS_TABSTOP
            // controls show it.
            if (!focusShown_ && HasStyle(WS_TABSTOP)) {
                ToggleFocusRect();
                focusShown_ = true;
            }
            return 0;
        case WM_KILLFOCUS:
            if (focusShown_) {
                ToggleFocusRect();
                focusShown_ = false;
            }
            return 0;
        case WM_ENABLE:
            // Only invalidates; the next WM_PAINT draws the control in its new state.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE:
            // The dialog manager then hands arrow keys to the control instead of moving the focus;
            // keys KeyDown refuses go to DefaultMessage.
            return DLGC_WANTARROWS;
        case WM_KEYDOWN:
            return KeyDown(wParam) ? 0 : DefaultMessage(window, message, wParam, lParam);
        case WM_TIMER:
            Timer();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
            return 0;
        case WM_LBUTTONUP:
            MouseUp({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
            return 0;
        case WM_MOUSEMOVE:
            if (tracking_) MouseDrag({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam);
            return 0;
        case WM_CAPTURECHANGED:
            // lParam names the window gaining the capture. When another window takes it mid-drag,
            // CaptureLost ends the drag as a release would.
            if (tracking_ && reinterpret_cast<HWND>(lParam) != window) CaptureLost();
            return 0;
        default:
            return DefaultMessage(window, message, wParam, lParam);
    }
}

LRESULT CustomControl::DefaultMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Draws at once through a window DC instead of waiting for WM_PAINT; without a DC nothing is
// drawn.
void CustomControl::Redraw() {
    const WindowDC dc(window_);
    if (dc.Get()) Draw(dc.Get());
}

void CustomControl::MouseDown(POINT, WPARAM) { BeginTracking(); }

void CustomControl::MouseUp(POINT, WPARAM) {
    // A release without a press that began tracking is ignored. Tracking ends before the redraw
    // and the notice, so the parent hears kValueSet once per drag.
    if (!tracking_) return;
    EndTracking();
    Redraw();
    NotifyValue(ControlMessage::kValueSet);
}

void CustomControl::CaptureLost() { MouseUp({}, 0); }

void CustomControl::SetValue(int32_t value) {
    // With the range 0..100, SetValue(150) stores 100. An unchanged value costs no redraw, and no
    // notice is sent here.
    const int32_t clamped = value < minimum_ ? minimum_ : value > maximum_ ? maximum_ : value;
    if (clamped == value_) return;
    value_ = static_cast<int16_t>(clamped);
    Redraw();
}

void CustomControl::SetRange(int16_t minimum, int16_t maximum, bool redraw) {
    minimum_ = minimum;
    // A range needs two values: an empty or inverted one keeps its minimum and gets one above it.
    maximum_ = maximum > minimum ? maximum : static_cast<int16_t>(minimum < INT16_MAX ? minimum + 1 : minimum);
    // SetRange(32767, 32767): the maximum cannot rise above 32767, so the minimum drops to 32766
    // instead. SetRange(5, 5) gives 5..6.
    if (maximum_ == minimum_) minimum_ = static_cast<int16_t>(maximum_ - 1);
    // The value is pulled into the new range silently: the parent is not notified.
    if (value_ < minimum_) value_ = minimum_;
    if (value_ > maximum_) value_ = maximum_;
    if (redraw) Redraw();
}

void CustomControl::ToggleFocusRect() {
    const WindowDC dc(window_);
    if (!dc.Get()) return;
    const RECT client = ClientRect();
    DrawFocusRect(dc.Get(), &client);
}

void CustomControl::BeginTracking() {
    if (tracking_) return;
    Toolkit::RaiseTrackingDepth();
    tracking_ = true;
    SetCapture(window_);
}

void CustomControl::EndTracking() {
    if (!tracking_) return;
    // The flag goes first: giving the capture back sends WM_CAPTURECHANGED, which must not end
    // the interaction a second time.
    tracking_ = false;
    Toolkit::LowerTrackingDepth();
    if (GetCapture() == window_) ReleaseCapture();
}

void CustomControl::NotifyValue(WORD code) const {
    // Like a scroll bar, the notice carries the code in the low word and the value's 16 bits in
    // the high word. The control's window in lParam tells the parent which control sent it.
    SendMessageA(Parent(), WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(value_)), reinterpret_cast<LPARAM>(window_));
}

void CustomControl::NotifyClick() const {
    SendMessageA(Parent(), ControlMessage::kClick, static_cast<WPARAM>(ItemId()), reinterpret_cast<LPARAM>(window_));
}

bool CustomControl::ClassNameHas(char letter, size_t index) const {
    char name[64] = {};
    const int length = GetClassNameA(window_, name, sizeof name);
    // False when the class name cannot be read or is shorter than index + 1; names are cut at 63
    // characters.
    return length > 0 && index < static_cast<size_t>(length) && name[index] == letter;
}

RECT CustomControl::ClientRect() const {
    RECT client{};
    GetClientRect(window_, &client);
    return client;
}

WORD CustomControl::ResourceId(int extra) const {
    // Summed in 64 bits so no sum overflows. Item 3, base 1000 and extra 2 give 1005; a sum
    // outside 1..0xFFFF gives 0.
    const int64_t id = int64_t{ItemId()} + Toolkit::ResourceBase() + extra;
    return id >= 1 && id <= 0xFFFF ? static_cast<WORD>(id) : 0;
}
