// The owner of the activation (WindowsSetAside.h): every decision of which window comes in front
// and which takes the activation, with why. The corrections that only Wine needs say so where
// they stand.
#include "WindowsSetAside.h"

#include <optional>

#include "Alerts.h"
#include "DialogState.h"
#include "Errors.h"
#include "WindowServices.h"

namespace {

// SetWindowPos's mark of a change of the window's show state (minimised, maximised, restored),
// which the headers at hand do not name.
constexpr UINT kStateChanged = 0x8000;

constexpr UINT kNoActivateFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;

MorvaneDialog* ListedWithWindow(HWND window) {
    for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog())
        if (d->Window() == window) return d;
    return nullptr;
}

bool TakesActivation(HWND window) {
    return window && IsWindow(window) && IsWindowVisible(window) && IsWindowEnabled(window);
}

// The dialogs' list, from its back to its front.
std::vector<MorvaneDialog*> BackToFront() {
    std::vector<MorvaneDialog*> dialogs;
    for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog()) dialogs.insert(dialogs.begin(), d);
    return dialogs;
}

// Puts the window on top of the program's windows without activating it; beneath an alert while
// one is up, which stays in front of everything of ours.
void PutOnTop(HWND window) {
    const HWND alert = AlertState::CurrentAlertWindow();
    SetWindowPos(window, alert ? alert : HWND_TOP, 0, 0, 0, 0, kNoActivateFlags);
}

// The program's windows in the list's order with the front and keyboard roles back: the host's
// window behind them, every dialog put on top from the back of the list to its front, the
// floating windows in front of the front dialog taking input again (shown again first when
// `showFloating`: the program came back from the back, where they were hidden).
void RestackWithRoles(bool showFloating) {
    DialogState& state = Dialogs();
    if (state.defaultParent) SetWindowPos(state.defaultParent, HWND_TOP, 0, 0, 0, 0, kNoActivateFlags);
    bool inFront = false;   // walking from the back: the front dialog comes before those in front of it
    for (MorvaneDialog* d : BackToFront()) {
        if (d == state.front) inFront = true;
        const HWND window = d->Window();
        if (d->IsFloating() && d->IsVisible() && window) {
            if (showFloating) ShowWindow(window, SW_SHOWNA);
            if (inFront) d->SetActive(true);
        }
        if (window) PutOnTop(window);
    }
    if (state.front) state.front->SetActive(true);
}

}  // namespace

// ---- The front dialog

void MorvaneDialog::BringToFront() {
    DialogState& state = Dialogs();
    const HWND window = Window();
    if (IsFloating()) {
        // It goes first, and the floating windows all stand in front of the dialogs, in their
        // order: one coming forward (the library browser at the start) brings none of the dialogs
        // over the others.
        MoveInList(kShowInFront);
        if (window) RaiseFloatingWindows();
        SetKeyboardDialog(this);
        return;
    }
    if (state.front == this) return;
    if (MorvaneDialog* previous = state.front) {
        previous->rememberedKeyboard_ = state.keyboard;
        previous->SetActive(false);
    }
    // Stand behind the last visible floating window that precedes this dialog, so that the
    // floating windows in front of it stay in front.
    MorvaneDialog* lastFloating = nullptr;
    for (MorvaneDialog* d = state.list; d && d != this; d = d->next_)
        if (d->IsFloating() && d->IsVisible() && d->Window()) lastFloating = d;
    if (lastFloating) {
        if (window) SetWindowPos(window, lastFloating->Window(), 0, 0, 0, 0, kNoActivateFlags);
        MoveInList(lastFloating);
    } else {
        if (window) BringWindowToTop(window);
        MoveInList(kShowInFront);
    }
    SetActive(true);
    MorvaneDialog* remembered = rememberedKeyboard_;
    if (!(remembered && IsListed(remembered) && remembered->IsVisible() && remembered->Window())) remembered = this;
    SetKeyboardDialog(remembered);
    state.front = this;
    bool beforeFront = true;
    for (MorvaneDialog* d = state.list; d; d = d->next_) {
        if (d == this) {
            beforeFront = false;
            continue;
        }
        if (d->IsFloating() && d->Window()) d->SetActive(beforeFront);
    }
    if (window) SetHostWindow(window);
}

// ---- The floating windows' place

void MorvaneDialog::RaiseFloatingWindows() {
    // From the back to the front, so that the front ends on top.
    for (MorvaneDialog* d : BackToFront())
        if (d->IsFloating() && d->IsVisible() && d->Window()) PutOnTop(d->Window());
}

bool MorvaneDialog::FloatsBeside(const MorvaneDialog* d) const {
    // The palettes are the dialog's windows on the screen (it owns them) whichever dialog the
    // framework names as their owner.
    return d && d->IsFloating() && d->IsVisible() && d->Window() && Window() &&
           (d->owner_ == this || GetWindow(d->Window(), GW_OWNER) == Window());
}

bool MorvaneDialog::FloatingWindowsGoInFront() const {
    const DialogState& state = Dialogs();
    if (IsFloating() || state.front != this || state.applicationInactive || !IsVisible() || !Window()) return false;
    // Only beside the dialog they float by: a box over it (a picker) stands in front of them.
    for (const MorvaneDialog* d = state.list; d; d = d->next_)
        if (FloatsBeside(d)) return true;
    return false;
}

const MorvaneDialog* MorvaneDialog::FloatingBesideWithWindow(HWND window) const {
    for (const MorvaneDialog* d = Dialogs().list; d; d = d->next_)
        if (d->Window() == window && FloatsBeside(d)) return d;
    return nullptr;
}

bool MorvaneDialog::FloatingWindowBehind() const {
    for (HWND below = GetWindow(Window(), GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (IsWindowVisible(below) && FloatingBesideWithWindow(below)) return true;
    return false;
}

bool MorvaneDialog::FloatingWindowsOutOfPlace() const {
    const DialogState& state = Dialogs();
    // The screen's order from the top, down to this dialog, against the list's.
    const MorvaneDialog* expected = state.list;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window == Window()) break;
        if (!IsWindowVisible(window)) continue;
        const MorvaneDialog* shown = FloatingBesideWithWindow(window);
        if (!shown) continue;
        while (expected && !FloatsBeside(expected))
            expected = expected->next_;
        if (expected != shown) return true;
        expected = expected->next_;
    }
    // None of them may stand behind it.
    return FloatingWindowBehind();
}

void MorvaneDialog::KeepFloatingInFront() {
    DialogState& state = Dialogs();
    if (state.restacking || !FloatingWindowsGoInFront() || !FloatingWindowsOutOfPlace()) return;
    // The restack's own moves ask for nothing more.
    state.restacking = true;
    RaiseFloatingWindows();
    state.restacking = false;
}

void MorvaneDialog::SystemRestacked(const WINDOWPOS* pos) {
    // The system raises a dialog in front as it activates it (a click, the close of a box over it,
    // a floating window it owns coming forward), over the floating windows that stand beside it;
    // Wine only: it finishes such a restack after the message, and may do it again a moment later, moving
    // the floating windows themselves. So once the system is done, the floating windows go back in
    // front of the dialog, in their order, when one fell behind it or out of its place: the dialog
    // in front never hides its palettes.
    MorvaneDialog* beside = !IsFloating() ? this : owner_ ? owner_ : ListedWithWindow(GetWindow(Window(), GW_OWNER));
    if (pos && !(pos->flags & SWP_NOZORDER) && !Dialogs().restacking && beside && beside->FloatingWindowsGoInFront() &&
        !beside->raisePosted_)
        beside->raisePosted_ = PostMessageA(beside->Window(), DialogIds::kRaiseFloating, 0, 0) != 0;
}

void MorvaneDialog::RaiseFloatingPosted() {
    raisePosted_ = false;
    KeepFloatingInFront();
}

void MorvaneDialog::LookAtFloatingOrder() {
    // Wine only: the screen's order of the windows may change with no message to any of them: a
    // click that brings the program back from another one (a folder the shell opened) raises the
    // dialog over its floating windows as it activates it, and again a moment later, with no
    // WM_WINDOWPOSCHANGED to tell. So now and then the tick looks, and puts the floating windows
    // back in front when one fell behind the dialog; what else of their order differs from the
    // list's is left to the restacks the system tells of. The activation stays where it is.
    if (FloatingWindowsGoInFront() && FloatingWindowBehind()) KeepFloatingInFront();
}

// ---- The program's activation

void MorvaneDialog::ActivateApp(bool active) {
    DialogState& state = Dialogs();
    if (state.applicationInactive == !active) return;
    state.applicationInactive = !active;
    if (!active) {
        // In the back the floating windows hide, as the host's own palettes do.
        if (state.front) state.front->SetActive(false);
        for (MorvaneDialog* d = state.list; d; d = d->next_)
            if (d->IsFloating() && d->IsVisible() && d->Window()) ShowWindow(d->Window(), SW_HIDE);
        ClearLastKeys(state);
        return;
    }
    RestackWithRoles(true);
}

void MorvaneDialog::PressedOnAWindow() {
    const DialogState& state = Dialogs();
    if (!state.applicationInactive) return;
    // The press brings the program back: the alert up over it, else the dialog in front, comes in
    // front with the activation, and with it the floating windows (ActivateApp).
    const HWND alert = AlertState::CurrentAlertWindow();
    const HWND top = alert ? alert : (state.front ? state.front->Window() : nullptr);
    if (top) SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void MorvaneDialog::SuspendFloating(FloatingSuspension& saved) {
    DialogState& state = Dialogs();
    SetCursorId(DialogCursor::kArrow);
    if (MorvaneDialog* front = state.front) {
        for (MorvaneDialog* d = state.list; d && d != front; d = d->next_)
            if (d->IsFloating() && d->IsVisible()) d->SetActive(false);
        front->SetActive(false);
    }
    saved.front = state.front;
    saved.keyboardActive = state.keyboard;
    ClearLastKeys(state);
    state.front = nullptr;
    state.keyboard = nullptr;
}

void MorvaneDialog::ResumeFloating(const FloatingSuspension& saved) {
    DialogState& state = Dialogs();
    state.front = saved.front && IsListed(saved.front) ? saved.front : nullptr;
    state.keyboard = saved.keyboardActive && IsListed(saved.keyboardActive) ? saved.keyboardActive : nullptr;
    RestackWithRoles(false);
}

void MorvaneDialog::KeepActivationThroughStateChange(WINDOWPOS& pos) {
    if (pos.flags & kStateChanged) pos.flags |= SWP_NOACTIVATE;
}

void MorvaneDialog::HideWindow() {
    const HWND window = Window();
    DialogState& state = Dialogs();
    // A window of the program's own (a floating one, a progress window) that goes while it is the
    // active one hands the activation to the window it belongs to before it goes, when that one
    // takes input. Left to the system, the activation moves only once the window is gone, and
    // (Wine only) under X the focus of the window gone falls back to the screen meanwhile, which a moment
    // later takes the program out of the foreground with its floating windows hidden. The owner
    // then rises over the floating windows, which go back in front as a step's end puts them: the
    // hand-over's own, or, inside a step (a dialog of settings hiding them as it begins), that
    // step's, when it ends. (An owner an operation holds gets the activation back from the
    // operation's scope.)
    const bool handsOver = (IsFloating() || modeless_) && GetActiveWindow() == window;
    std::optional<WindowsSetAside> handOver;
    if (handsOver && IsFloating() && state.setAsideDepth == 0) handOver.emplace(state.front, WindowsSetAside::Aside::kKept);
    if (handsOver) {
        const HWND owner = GetWindow(window, GW_OWNER);
        if (TakesActivation(owner)) SetActiveWindow(owner);
    }
    ShowWindow(window, SW_HIDE);
    visible_ = false;
}

// ---- Alerts

int16_t MorvaneDialog::Alert(MorvaneDialog* dialog, int16_t alertId, const char* text0, const char* text1,
                             const AlertLook& look) {
    ModalNestingScope nesting(dialog);
    HWND owner = nullptr;
    if (dialog) owner = dialog->IsFloating() && dialog->owner_ ? dialog->owner_->Window() : dialog->Window();
    if (!owner) owner = Dialogs().defaultParent;
    SetCursorId(DialogCursor::kArrow);
    // However the alert ends (a failure of its own was shown through its own alert), the windows
    // are put back, with the activation where the set-aside's rule puts it, before the answer or
    // the failure goes on.
    const WindowsSetAside aside(dialog, WindowsSetAside::Aside::kSuspended);
    AlertState::SetCenteringOverride(owner);
    return RunModalDialog(&owner, alertId, text0, text1, nullptr, 0, look);
}

// ---- A step away from the dialogs

WindowsSetAside::WindowsSetAside(MorvaneDialog* dialog, Aside aside, HWND host) {
    DialogState& state = Dialogs();
    ++state.setAsideDepth;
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
    if (aside == Aside::kAllHidden) {
        // The host's picker opens behind every window of ours: they stand back, and the host's
        // window is the active one, until it is done.
        if (host) SetActiveWindow(host);
        for (MorvaneDialog* d = MorvaneDialog::FirstDialog(); d; d = d->NextDialog())
            if (d->IsVisible()) allHidden_.push_back(d);
        for (MorvaneDialog* d : allHidden_) d->Hide();
        return;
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
    --Dialogs().setAsideDepth;
    try {
        Restore();
    } catch (...) {
        // A window that cannot be put back stays where it is: a destructor lets nothing out, and
        // the user brings it back (the Tab key, the Window menu, a click on the dialog).
    }
}

bool WindowsSetAside::StillThere(const Floating& floating) {
    return MorvaneDialog::IsListed(floating.dialog) && floating.dialog->Window() == floating.window &&
           IsWindow(floating.window);
}

void WindowsSetAside::Restore() {
    DialogState& state = Dialogs();
    // Wine only: the system's notices of what the step did to the activation (under X, a focus
    // taken by a window that has gone since) are taken in first, so that none of them undoes the restore
    // after it: a look at the queue lets the system read them.
    MSG pending{};
    PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);
    // Every dialog the host's picker stood back for shows again, from the back of the list to its
    // front, so that the front ends on top.
    for (auto it = allHidden_.rbegin(); it != allHidden_.rend(); ++it)
        if (MorvaneDialog::IsListed(*it)) (*it)->Show(kShowInFront);
    // Back to front, so that the front one ends on top.
    for (auto it = floating_.rbegin(); it != floating_.rend(); ++it)
        if (it->hiddenHere && StillThere(*it) && !it->dialog->IsVisible()) it->dialog->Show(kShowInFront);
    if (suspended_) {
        if (inactive_) {
            state.front = suspension_.front && MorvaneDialog::IsListed(suspension_.front) ? suspension_.front : nullptr;
            state.keyboard = suspension_.keyboardActive && MorvaneDialog::IsListed(suspension_.keyboardActive)
                                 ? suspension_.keyboardActive
                                 : nullptr;
        } else {
            MorvaneDialog::ResumeFloating(suspension_);
        }
    }

    // The activation. A program the user went to keeps it; so does the program's own back, when
    // it was there as the step began.
    if (WhoIsInFront() != Foreground::kAnotherProgram && !(inactive_ && state.applicationInactive)) {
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

void GiveActivation(MorvaneDialog& dialog) {
    dialog.Select();
    const HWND window = dialog.Window();
    if (!TakesActivation(window)) return;
    // The system brings the dialog's owner forward with a floating window it activates: the
    // floating windows go back in front of it.
    SetActiveWindow(window);
    dialog.BringToFront();
}
