// How a long operation lets its window live: the messages pending on the thread run, a bounded
// number of them at a time, except the timers. A timer is how the dialogs run their idle work (the
// preview's render, the presets library's rebuild, the library move's own steps), which must not
// run inside the operation that lets messages through: the timers wait until the operation has
// ended and the thread's loop takes them.
#pragma once

#include <windows.h>

// Runs the pending messages but the timers'; the dialog's keys go through its dialog navigation.
// A WM_QUIT is put back for the thread's outer loop.
void RunPendingMessages(HWND dialog);
