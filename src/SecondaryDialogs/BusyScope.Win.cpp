/*
 * Disables the scope's windows for its lifetime and raises the shared depth, so nested scopes each
 * re-enable only the windows they themselves disabled.
 */
#include "BusyScope.h"

BusyScope::BusyScope(BusyState& state, std::initializer_list<HWND> windows)
    : BusyScope(state, std::vector<HWND>(windows)) {}

BusyScope::BusyScope(BusyState& state, const std::vector<HWND>& windows)
    : aside_(nullptr, WindowsSetAside::Aside::kKept), state_(state) {
    ++state_.depth_;
    for (const HWND window : windows) {
        if (!window || !IsWindow(window)) continue;
        // EnableWindow answers whether the window was disabled before.
        if (!EnableWindow(window, FALSE)) disabled_.push_back(window);
    }
}

BusyScope::~BusyScope() {
    // Re-enabled in reverse order of disabling; windows destroyed meanwhile are skipped.
    for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it)
        if (IsWindow(*it)) EnableWindow(*it, TRUE);
    --state_.depth_;
}
