// A long operation's hold on the windows it runs under. A progress report lets pending messages
// run, so the user could otherwise start a second operation, or close the window whose data the
// first one is changing, from inside the first. While a BusyScope lives its windows take no input
// (they are disabled) and its BusyState answers that an operation runs; its end gives each window
// back the state it had, and the windows their place and the activation (WindowsSetAside).
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "WindowsSetAside.h"

// Whether an operation runs over a window: its owner keeps one and asks it before it starts an
// operation or lets itself be closed.
class BusyState {
public:
    bool Running() const { return depth_ > 0; }

private:
    friend class BusyScope;
    int depth_ = 0;
};

class BusyScope {
public:
    // Null windows, and windows that are gone, are passed over.
    BusyScope(BusyState& state, std::initializer_list<HWND> windows);
    BusyScope(BusyState& state, const std::vector<HWND>& windows);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // Noted before the windows are disabled, put back after they are enabled again: a progress
    // window that closed while its owners were disabled, or the disabling of the active window
    // itself, hands the activation to no window of the program, whose floating windows then hide.
    WindowsSetAside aside_;
    BusyState& state_;
    // The windows this scope disabled; those already disabled (by an outer scope, or by their own
    // owner) are left as they were.
    std::vector<HWND> disabled_;
};
