// The one rule for the plug-in's windows round a step that takes the user away from them: a box or
// a picker over a dialog, a system file or folder dialog, a window of another program opened by
// the shell, a long operation that holds its windows. The step ends with every window where it
// was: the floating windows that were up are up again, in their order and in front of the dialog
// they float beside, and the activation is back in the program.
//
// Wine (and a host that runs the step) may hand the activation to no window when the step's box
// closes, or to the dialog beneath it, which then rises over its palettes: the program stays
// inactive with its floating windows hidden, or shows them behind the dialog. So the scope notes,
// as the step begins, the active window and the visible floating windows in the screen's order;
// when it ends it brings the owner of the active window forward first when that window was a
// floating one that is hidden now (showing the floating windows again), gives the activation back
// to that window, activates the step's dialog when no window holds the activation, and shows and
// raises the floating windows that were up, as they stood.
#pragma once

#include <windows.h>

#include <vector>

#include "MorvaneDialog.h"

class WindowsSetAside {
public:
    // What the floating windows do while the step runs.
    enum class Aside {
        kKept,        // they stay as they are (a shell call, a long operation's hold)
        kSuspended,   // they stay up but take no input (an alert, a picker, a system dialog)
        kHidden,      // they are hidden (a dialog of settings that stands where they stood)
    };

    // `dialog`: the dialog the step runs over, which takes the activation back when none holds
    // it; null for the front dialog (a floating one's owner).
    explicit WindowsSetAside(MorvaneDialog* dialog, Aside aside = Aside::kSuspended);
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
    bool suspended_ = false;
    bool inactive_ = false;            // the program was in the back as the step began
    FloatingSuspension suspension_;
};
