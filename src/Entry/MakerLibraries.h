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
// Shows the welcome page when its library is beside the plug-in; updates the show flag. Offered at
// a run's start, a page whose library is not there shows nothing: an installation without it is
// not told so at every run.
void OfferWelcomeDialog(uint8_t* showFlag);
// The same, asked for by the user (Window > Welcome Dialog...): a library that is not there, or not
// the one the plug-in needs, is told, as About and Check for Update tell the toolbox's.
void ShowWelcomeDialog(uint8_t* showFlag);
