#include "WindowsSetAside.h"

#include "Alerts.h"
#include "DialogState.h"

namespace {

bool IsListed(const MorvaneDialog* dialog) {
    for (const MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog())
        if (d == dialog) return true;
    return false;
}

MorvaneDialog* ListedWithWindow(HWND window) {
    for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog())
        if (d->Window() == window) return d;
    return nullptr;
}

bool OfThisProgram(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

// Another program holds the foreground: the user went there (a folder window the shell opened),
// and the program does not take the activation from it.
bool AnotherProgramInFront() {
    const HWND foreground = GetForegroundWindow();
    return foreground && !OfThisProgram(foreground);
}

bool TakesActivation(HWND window) {
    return window && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}

}  // namespace

WindowsSetAside::WindowsSetAside(MorvaneDialog* dialog, Aside aside) {
    DialogState& state = Dialogs();
    if (!dialog) dialog = state.front;
    if (dialog && dialog->IsFloating() && dialog->Owner()) dialog = dialog->Owner();
    dialogWindow_ = dialog ? dialog->Window() : nullptr;
    active_ = GetActiveWindow();
    inactive_ = state.applicationInactive;
    // The screen's order holds hidden windows too: the floating windows the program hid while it
    // was in the back are noted where they stand.
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        MorvaneDialog* d = ListedWithWindow(window);
        if (d && d->IsFloating() && d->IsVisible()) floating_.push_back({d, window, false});
    }
    if (aside == Aside::kKept) return;
    if (inactive_) {
        // In the back the floating windows are hidden already: only the roles step aside.
        suspension_.front = state.front;
        suspension_.keyboardActive = state.keyboard;
        state.front = nullptr;
        state.keyboard = nullptr;
    } else {
        MorvaneDialog::SuspendFloating(suspension_);
    }
    suspended_ = true;
    if (aside != Aside::kHidden) return;
    for (Floating& floating : floating_) {
        floating.dialog->Hide();
        floating.hiddenHere = true;
    }
}

WindowsSetAside::~WindowsSetAside() {
    try {
        Restore();
    } catch (...) {
        // A window that cannot be put back stays where it is: a destructor lets nothing out, and
        // the user brings it back (the Tab key, the Window menu, a click on the dialog).
    }
}

bool WindowsSetAside::StillThere(const Floating& floating) {
    return IsListed(floating.dialog) && floating.dialog->Window() == floating.window && IsWindow(floating.window);
}

void WindowsSetAside::Restore() {
    DialogState& state = Dialogs();
    // The system's notices of what the step did to the activation (under X, a focus taken by a
    // window that has gone since) are taken in first, so that none of them undoes the restore
    // after it: a look at the queue lets the system read them.
    MSG pending{};
    PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
    // Back to front, so that the front one ends on top.
    for (auto it = floating_.rbegin(); it != floating_.rend(); ++it)
        if (it->hiddenHere && StillThere(*it) && !it->dialog->IsVisible()) it->dialog->Show(kShowInFront);
    if (suspended_) {
        if (inactive_) {
            state.front = suspension_.front && IsListed(suspension_.front) ? suspension_.front : nullptr;
            state.keyboard =
                suspension_.keyboardActive && IsListed(suspension_.keyboardActive) ? suspension_.keyboardActive : nullptr;
        } else {
            MorvaneDialog::ResumeFloating(suspension_);
        }
    }

    // The activation. A program the user went to keeps it; so does the program's own back, when
    // it was there as the step began.
    if (!AnotherProgramInFront() && !(inactive_ && state.applicationInactive)) {
        if (active_ && IsWindow(active_) && GetActiveWindow() != active_) {
            // A floating window that went with the program's activation comes back with its owner.
            const HWND owner = GetWindow(active_, GW_OWNER);
            if (!IsWindowVisible(active_) && TakesActivation(owner)) SetForegroundWindow(owner);
            if (TakesActivation(active_)) SetForegroundWindow(active_);
        }
        if (!GetActiveWindow() && TakesActivation(dialogWindow_)) SetForegroundWindow(dialogWindow_);
    }

    // The floating windows that were up stand as they stood, in front of the dialog the
    // activation raised. The dialogs' list takes their order first: every later restack follows
    // it (the program's activation coming back, when the box left it in the back, where they stay
    // hidden until it comes).
    for (auto it = floating_.rbegin(); it != floating_.rend(); ++it)
        if (StillThere(*it) && it->dialog->IsVisible()) it->dialog->MoveInList(kShowInFront);
    if (state.applicationInactive) return;
    for (auto it = floating_.rbegin(); it != floating_.rend(); ++it)
        if (StillThere(*it) && it->dialog->IsVisible() && !IsWindowVisible(it->window)) ShowWindow(it->window, SW_SHOWNA);
    MorvaneDialog::RaiseFloatingWindows();
}
