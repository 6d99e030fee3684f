// The owner of the activation: the one file that says which of the program's windows comes in
// front, which takes the activation, and why (WindowsSetAside.cpp). The dialog base reports to it
// what the system and the user did (the program's activation coming or going, a restack, the idle
// tick, a window that hides, a press while the program is in the back) through the members it
// defines (MorvaneDialog.h, "What comes in front"); the code above the base asks it here.
//
// The floating windows (every settings tab and the library browser) stand in front of the dialog
// they float beside, in the order of the dialogs' list, take input only while the program is
// active, and hide while it is in the back.
//
// A step that takes the user away from the dialogs (a box or a picker over a dialog, a system file
// or folder dialog, a window of another program opened by the shell, a long operation that holds
// its windows) runs inside a WindowsSetAside, and ends with every window where it was: the
// floating windows that were up are up again, in their order and in front of the dialog they float
// beside, and the activation is back where the user left it, unless the user went to another
// program meanwhile, or the program was in the back as the step began.
//
// Wine (and a host that runs the step) may hand the activation to no window when the step's box
// closes, or to the dialog beneath it, which then rises over its palettes: the program stays
// inactive with its floating windows hidden, or shows them behind the dialog. So the scope notes,
// as the step begins, the active window and the visible floating windows in the screen's order;
// when it ends it brings the owner of the active window forward first when that window was a
// floating one that is hidden now (showing the floating windows again), gives the activation back
// to that window, activates the step's dialog when no window holds the activation, and shows and
// raises the floating windows that were up, as they stood. A window that hides while it is the
// active one hands the activation to its owner; inside a step it leaves the rest to the step's
// scope, so that no scope restores from inside another's beginning (a dialog of settings hides the
// floating windows as its scope begins).
#pragma once

#include <windows.h>

#include <vector>

#include "MorvaneDialog.h"

class WindowsSetAside {
public:
    // What the windows do while the step runs.
    enum class Aside {
        kKept,        // they stay as they are (a shell call, a long operation's hold)
        kSuspended,   // the floating windows stay up but take no input (an alert, a picker, a system dialog)
        kHidden,      // the floating windows are hidden (a dialog of settings that stands where they stood)
        kAllHidden,   // every dialog is hidden and `host` is active: a host's picker that opens behind
                      // every window of ours
    };

    // `dialog`: the dialog the step runs over, which takes the activation back when none holds
    // it; null for the front dialog (a floating one's owner). `host`: the host's window, for
    // kAllHidden.
    explicit WindowsSetAside(MorvaneDialog* dialog, Aside aside = Aside::kSuspended, HWND host = nullptr);
    ~WindowsSetAside();
    WindowsSetAside(const WindowsSetAside&) = delete;
    WindowsSetAside& operator=(const WindowsSetAside&) = delete;

private:
    struct Floating {
        MorvaneDialog* dialog;
        HWND window;
        bool hiddenHere;
    };

    // Whether the dialog is still the one that had the window (it may have gone during the step).
    static bool StillThere(const Floating& floating);
    void Restore();

    HWND dialogWindow_ = nullptr;
    HWND active_ = nullptr;
    std::vector<Floating> floating_;   // the screen's order, top first
    std::vector<MorvaneDialog*> allHidden_;   // kAllHidden: the dialogs hidden, front first
    bool suspended_ = false;
    bool inactive_ = false;            // the program was in the back as the step began
    FloatingSuspension suspension_;
};

// A floating window shown where the user works (the library browser as it comes up), or the
// dialog the Tab key leaves the user in, takes the activation and with it the keys, as when it is
// clicked.
void GiveActivation(MorvaneDialog& dialog);
