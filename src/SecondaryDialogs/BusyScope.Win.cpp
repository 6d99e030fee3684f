#include "BusyScope.h"

#include "MorvaneDialog.h"

BusyScope::BusyScope(BusyState& state, std::initializer_list<HWND> windows)
    : BusyScope(state, std::vector<HWND>(windows)) {}

BusyScope::BusyScope(BusyState& state, const std::vector<HWND>& windows)
    : state_(state), active_(GetActiveWindow()) {
    ++state_.depth_;
    for (const HWND window : windows) {
        if (!window || !IsWindow(window)) continue;
        // EnableWindow answers whether the window was disabled before.
        if (!EnableWindow(window, FALSE)) disabled_.push_back(window);
    }
}

BusyScope::~BusyScope() {
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);
    // A progress window that closed while its owners were disabled, or the disabling of the active
    // window itself, handed the activation to no window of the program, and the floating windows
    // hid as they do when the program goes to the back: the window the user worked in comes back
    // to the front with them. When it is a floating window hidden with the rest (the library
    // browser importing frames), its owner comes forward first, which shows them again.
    if (active_ && IsWindow(active_) && GetActiveWindow() != active_) {
        const HWND owner = GetWindow(active_, GW_OWNER);
        if (!IsWindowVisible(active_) && owner && IsWindowVisible(owner) && IsWindowEnabled(owner)) {
            SetForegroundWindow(owner);
            // The owner came forward over the floating windows it shows again.
            MorvaneDialog::RaiseFloatingWindows();
        }
        if (IsWindowVisible(active_) && IsWindowEnabled(active_)) SetForegroundWindow(active_);
    }
    --state_.depth_;
}
