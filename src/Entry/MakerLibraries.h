// The maker's libraries beside the plug-in, loaded for the length of one use: the toolbox's About
// box and update check, and the welcome page.
#pragma once

#include <windows.h>

#include <cstdint>

// The toolbox library's About box, owned by the host's window.
void DoAbout(HWND hostWindow);
// The toolbox library's update check: the library is told the host's window, and its box (if
// any) is owned by the window asking.
void CheckForUpdate(HWND hostWindow, HWND owner);
// Shows the welcome page when its library is beside the plug-in; updates the show flag.
void ShowWelcomeDialog(uint8_t* showFlag);
