// The framework's process-wide state, shared by the dialog base's sources and by nothing else:
// one interface thread (the host's) owns it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DialogItems.h"
#include "GdiOwner.h"

class MorvaneDialog;

enum class InputKind : uint8_t { None = 0, Timer = 1, Mouse = 2, Key = 3 };

struct DialogState {
    MorvaneDialog* list = nullptr;            // front first
    MorvaneDialog* front = nullptr;           // receives keys, accelerators and help
    MorvaneDialog* keyboard = nullptr;        // holds the keyboard focus
    HWND defaultParent = nullptr;             // the host's window when the first dialog came
    int16_t cursorId = -1;
    bool doubleClick = false;
    int16_t lastKey = 0;
    int16_t lastKeyCopy = 0;
    InputKind lastInput = InputKind::None;
    bool inAccelerator = false;
    bool applicationInactive = false;
    bool restacking = false;                  // the floating windows are being put back in front
    int32_t setAsideDepth = 0;                // how many WindowsSetAside scopes are open
    bool pointInClient = false;
    HHOOK hook = nullptr;
    OwnedRgn scratchA;
    OwnedRgn scratchB;
    NumberChars chars;
    DWORD lastClickTime = 0;
    bool hadClick = false;
    // How many events of the plug-in's windows are being handled, one inside another (a message
    // of a dialog, a key the hook routes, a drop): a handler that runs a loop of its own (a modal
    // dialog, an alert, a menu) has its windows' events handled over it.
    int32_t handlingDepth = 0;
};

DialogState& Dialogs();

// Clears the two last-key codes (a key up, a suspension, a deactivation).
inline void ClearLastKeys(DialogState& state) {
    state.lastKey = 0;
    state.lastKeyCopy = 0;
}
