/*
 * Wraps Win32 calls that place a rectangle on the screen, read the modifier keys and mouse
 * buttons, type a Ctrl keystroke, and find, post or retitle menu items. The menu functions share
 * ReadMenuItemText, which reads an item's text in two GetMenuItemInfoW calls, and TailStart, which
 * marks where the shortcut part after the first control character begins. The mouse helpers check
 * for a release waiting in the thread's queue before trusting GetAsyncKeyState or GetKeyState, so
 * a queued release always ends a press.
 */
#include "WindowServices.h"

#include <algorithm>
#include <optional>

#include "Geometry.h"
#include "Utf.h"

namespace {

// The whole text of a menu item (by command id, or by position), or none when it cannot be read.
std::optional<std::wstring> ReadMenuItemText(HMENU menu, UINT item, bool byPosition) {
    // The first call asks only for the length, which excludes the terminator; the second call
    // fills a buffer one character larger.
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    if (!GetMenuItemInfoW(menu, item, byPosition, &info)) return std::nullopt;
    std::wstring text(info.cch + 1, L'\0');
    info.dwTypeData = text.data();
    info.cch = static_cast<UINT>(text.size());
    if (!GetMenuItemInfoW(menu, item, byPosition, &info)) return std::nullopt;
    // On return cch is the number of characters copied; the min keeps the terminator's slot out of
    // the result.
    text.resize(std::min<size_t>(info.cch, text.size() - 1));
    return text;
}

// Where the item's tail begins: its first control character (a tab before the shortcut text).
size_t TailStart(const std::wstring& text) {
    // Any character below a space counts, the tab included. With none, the tail starts at the
    // text's length and is empty.
    const auto tail = std::find_if(text.begin(), text.end(), [](wchar_t c) { return c < L' '; });
    return static_cast<size_t>(tail - text.begin());
}

bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    // An empty name never matches, so searching for "" does not return the first item.
    if (prefix.empty() || text.size() < prefix.size()) return false;
    const int length = static_cast<int>(prefix.size());
    return CompareStringOrdinal(text.data(), length, prefix.data(), length, TRUE) == CSTR_EQUAL;
}

uint16_t FindItem(HMENU menu, const std::wstring& name) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) continue;
        // An item with a sub-menu is searched into but never matched itself. A 0 from the sub-menu
        // means no match there, and the loop goes on.
        if (info.hSubMenu) {
            if (const uint16_t found = FindItem(info.hSubMenu, name)) return found;
            continue;
        }
        const auto text = ReadMenuItemText(menu, static_cast<UINT>(position), true);
        if (text && StartsWithIgnoringCase(*text, name)) return static_cast<uint16_t>(info.wID);
    }
    return 0;
}

INPUT KeyInput(WORD virtualKey, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool KeyDown(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

}  // namespace

void PlaceRectOnScreen(Rect16& rect, const DrawingPort* port) {
    // The shift is half the difference between the edge sums. For a reference of 0 to 800 and a
    // rect of 0 to 200, the shift is (800 - 200) / 2 = 300.
    const Rect16 reference = port ? GetClientScreenRect(*port) : GetMonitorWorkRect();
    OffsetRect16(rect, (int32_t{reference.left} + reference.right - rect.left - rect.right) / 2,
                 (int32_t{reference.top} + reference.bottom - rect.top - rect.bottom) / 2);
    // The monitor is chosen by the centre after centring, so the 8-pixel margin applies to the
    // screen the rectangle lands on.
    const Point16 centre{ClampToInt16((int32_t{rect.top} + rect.bottom) / 2),
                         ClampToInt16((int32_t{rect.left} + rect.right) / 2)};
    KeepRectInside(rect, GetMonitorWorkRect(centre), 8);
}

Foreground WhoIsInFront() {
    const HWND front = GetForegroundWindow();
    if (!front) return Foreground::kNone;
    DWORD process = 0;
    GetWindowThreadProcessId(front, &process);
    return process == GetCurrentProcessId() ? Foreground::kThisProgram : Foreground::kAnotherProgram;
}

uint16_t GetModifierKeys() {
    uint16_t keys = 0;
    if (KeyDown(VK_CONTROL)) keys |= kModifierControl;
    if (KeyDown(VK_SHIFT)) keys |= kModifierShift;
    // Bit 1 of GetKeyState is the toggle state, so Caps Lock is reported when it is on, not when
    // it is pressed.
    if (GetKeyState(VK_CAPITAL) & 1) keys |= kModifierCapsLock;
    if (KeyDown(VK_MENU)) keys |= kModifierAlt;
    return keys;
}

namespace {

// Longer than a thread's copy of the system's button state may lag behind it.
constexpr DWORD kButtonStateLagMs = 60;

// The same test is given GetAsyncKeyState to read the system's state, or GetKeyState to read the
// thread's own state.
bool ButtonDown(SHORT (*WINAPI state)(int)) {
    return ((state(VK_LBUTTON) | state(VK_RBUTTON) | state(VK_MBUTTON)) & 0x8000) != 0;
}

// PM_NOREMOVE leaves the release in the queue for the normal message loop, while still filling
// release, including its pt.
bool QueuedRelease(MSG& release) {
    for (const UINT up : {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP})
        if (PeekMessageW(&release, nullptr, up, up, PM_NOREMOVE)) return true;
    return false;
}

}  // namespace

bool MouseButtonHeld() {
    MSG release{};
    if (QueuedRelease(release)) return false;
    if (ButtonDown(&GetAsyncKeyState)) return true;
    // The thread's own input state says whether it has seen a press it has not seen come up.
    if (!ButtonDown(&GetKeyState)) return false;
    // After the wait, a release that has arrived meanwhile, or a system state still showing up,
    // ends the press.
    Sleep(kButtonStateLagMs);
    return !QueuedRelease(release) && ButtonDown(&GetAsyncKeyState);
}

POINT ReleasePoint() {
    MSG release{};
    if (QueuedRelease(release)) return release.pt;
    POINT now{};
    GetCursorPos(&now);
    return now;
}

void PostKeystroke(char character) {
    // VkKeyScanW gives -1 for a character no key produces. Only the low byte, the virtual key, is
    // used, and any shift state in the high byte is dropped.
    const SHORT scan = VkKeyScanW(static_cast<unsigned char>(character));
    if (scan == -1) return;
    const WORD key = LOBYTE(scan);
    // Control goes down first and comes up last, so the window sees Ctrl held around the key.
    INPUT inputs[] = {KeyInput(VK_CONTROL, false), KeyInput(key, false), KeyInput(key, true),
                      KeyInput(VK_CONTROL, true)};
    SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT));
}

uint16_t DoHostMenuCommand(HWND host, std::string_view itemName) {
    if (!host) return 0;
    const uint16_t command = FindMenuItemByName(GetMenu(host), itemName);
    // A high word of 0 and an lParam of 0 make this look like a command chosen from the menu, not
    // from a control.
    if (!command || !PostMessageW(host, WM_COMMAND, MAKEWPARAM(command, 0), 0)) return 0;
    return command;
}

uint16_t FindMenuItemByName(HMENU menu, std::string_view itemName) {
    return menu ? FindItem(menu, Utf8ToUtf16(itemName)) : 0;
}

ErrorCode SetMenuItemText(const DrawingPort& port, uint16_t itemId, std::string_view text) {
    const HMENU menu = GetMenu(port.window);
    const auto current = menu ? ReadMenuItemText(menu, itemId, false) : std::nullopt;
    if (!current) return Err::ResourceMissing;
    // For example, a current text of "Open\tCtrl+O" with text "Load" becomes "Load\tCtrl+O".
    std::wstring updated = Utf8ToUtf16(text) + current->substr(TailStart(*current));
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = updated.data();
    // Only MIIM_STRING is set, so the item's state, id and sub-menu are left unchanged.
    return SetMenuItemInfoW(menu, itemId, FALSE, &info) ? Err::None : Err::ResourceMissing;
}

std::string GetMenuItemText(HMENU menu, uint16_t itemId) {
    const auto text = ReadMenuItemText(menu, itemId, false);
    // An item that cannot be read, including one asked of a null menu, gives an empty string.
    return text ? Utf16ToUtf8(std::wstring_view(*text).substr(0, TailStart(*text))) : std::string();
}
