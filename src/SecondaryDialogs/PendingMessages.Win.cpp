#include "PendingMessages.h"

namespace {

// One pass lets through at most this many messages: what keeps arriving while they run (a
// repaint it causes) waits for the next pass rather than holding the operation.
constexpr int kMessagesPerPass = 256;

bool TakePendingMessage(MSG& message) {
    return PeekMessageA(&message, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageA(&message, nullptr, WM_TIMER + 1, 0xFFFFFFFF, PM_REMOVE);
}

}  // namespace

void RunPendingMessages(HWND dialog) {
    MSG message;
    for (int n = 0; n < kMessagesPerPass && TakePendingMessage(message); ++n) {
        if (message.message == WM_QUIT) {
            // The thread's outer loop ends on it; it is not the operation's to take.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (dialog && IsWindow(dialog) && IsDialogMessageA(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
