#include "UiScript.h"

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>
#include <utility>

#include "Document.h"
#include "HostPlatform.h"
#include "ImageFiles.h"
#include "InputLedger.h"
#include "TextConversion.h"

namespace qvhost {
namespace {

// How often a waiting step looks again.
constexpr int kPollMilliseconds = 10;
// A settle step: how long the windows must stand still, how often they are looked at meanwhile,
// and the bound for windows that never do (they are taken as they are then).
constexpr int kWindowsStillMilliseconds = 1000;
constexpr int kStillPollMilliseconds = 50;
constexpr int kSettleBoundMilliseconds = 30000;
// The longest a press waits for a window that a long operation holds.
constexpr int kOperationWaitMilliseconds = 60000;
// How long a step waits for a window's thread to take its activation: a bound for a thread that
// hangs, not a pace.
constexpr UINT kSettleMilliseconds = 10000;
// The longest a step waits for the input sent before it to be taken: a short bound, as input that
// nothing takes holds the step after it that long.
constexpr int32_t kTakenWaitMilliseconds = 5000;
// How often a failed script cancels the dialogs up, and how long the dialogs up may refuse before
// the run is given up: a dialog that a cancel ends gives the input back to the one beneath it (a
// colour picker over the preferences over the preview dialog), so the bound starts again whenever
// one went, generous for a slow machine closing a large dialog.
constexpr int kCancelMilliseconds = 30000;
constexpr int kCancelRepeatMilliseconds = 200;
// How long a drop's drag waits for the pointer to rest on the drop point before it is cancelled:
// a bound for a drag that nothing answers, generous for a loaded machine (the drag looks at the
// pointer a few times a second).
constexpr int kDropRestMilliseconds = 10000;
// Intermediate pointer positions of a drag, so a tracking loop sees the pointer travel.
constexpr int kDragSteps = 8;
constexpr int kDragStepMilliseconds = 15;
// A picture (shot or snap) is taken once it stands still: two copies this far apart alike. A busy
// machine may still be drawing what the steps before it asked for. The bound is for a window
// that never rests (a blinking caret), which is then taken as it last looked.
constexpr int kStillMilliseconds = 250;
constexpr int kStillBoundMilliseconds = 20000;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Decimal digits only: a sign, a fraction or trailing text is a mistake in the script, not a
// number to guess at.
bool ParseBounded(const std::string& text, int32_t high, int32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > high) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ParseKeyName(const std::string& name, UiStep& step) {
    std::string key = Lower(name);
    if (key.rfind("ctrl+", 0) == 0) {
        step.control = true;
        key = key.substr(5);
        // Ctrl goes with a letter only: that is what the dialogs' accelerators are.
        if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) return false;
    }
    static const struct {
        const char* name;
        WORD key;
    } kNamed[] = {{"return", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},  {"up", VK_UP},
                  {"down", VK_DOWN},     {"left", VK_LEFT},     {"right", VK_RIGHT}, {"space", VK_SPACE},
                  {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"home", VK_HOME},   {"end", VK_END}};
    for (const auto& named : kNamed)
        if (key == named.name) {
            step.virtualKey = named.key;
            return true;
        }
    if (key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9'))) {
        step.virtualKey = static_cast<WORD>(std::toupper(static_cast<unsigned char>(key[0])));
        return true;
    }
    return false;
}

// Words apart by blanks; a word in double quotes may hold blanks (a file name in a folder with
// a space in its name).
bool SplitWords(const std::string& text, std::vector<std::string>& words, std::string& reason) {
    for (size_t at = 0; at < text.size();) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
        } else if (text[at] == '"') {
            const size_t end = text.find('"', at + 1);
            if (end == std::string::npos) {
                reason = "a quote is not closed";
                return false;
            }
            words.push_back(text.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            const size_t end = std::min(text.find_first_of(" \t\"", at), text.size());
            words.push_back(text.substr(at, end - at));
            at = end;
        }
    }
    return true;
}

// Whether the text is well-formed UTF-8: typed text and file names are converted unit for unit,
// and a byte that means nothing would be typed or dropped as a replacement character.
bool IsUtf8(const std::string& text) {
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                               nullptr, 0) > 0;
}

// The text of a type step: printable characters only. A control character typed as a character
// is not what a key sends (Return, Tab and Backspace are keys, with their own messages).
bool ParseTyped(const std::string& text, UiStep& step, std::string& reason) {
    if (text.empty()) {
        reason = "nothing to type";
        return false;
    }
    if (!IsUtf8(text)) {
        reason = "the text is not UTF-8";
        return false;
    }
    const std::wstring units = Widen(text);
    if (units.size() > kUiMaxTypedUnits) {
        reason = "the text is longer than " + std::to_string(kUiMaxTypedUnits) + " characters";
        return false;
    }
    if (std::any_of(units.begin(), units.end(), [](wchar_t unit) { return unit < 0x20 || unit == 0x7F; })) {
        reason = "the text holds a control character: send it with key";
        return false;
    }
    step.typed = text;
    return true;
}

bool ParseDropped(const std::vector<std::string>& words, UiStep& step, std::string& reason) {
    if (words.size() - 1 > kUiMaxDroppedFiles) {
        reason = "more than " + std::to_string(kUiMaxDroppedFiles) + " files";
        return false;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i].empty() || !IsUtf8(words[i]) || words[i].size() >= MAX_PATH * 4) {
            reason = "bad file name \"" + words[i] + "\"";
            return false;
        }
        step.files.push_back(words[i]);
    }
    return true;
}

// A verb's count of arguments that is any number from one on (the files of a drop).
constexpr size_t kOneOrMore = static_cast<size_t>(-1);

// The steps: each verb with its count of arguments, its usage and what it does, in the order the
// help lists them. The help is made from this table, so it names every step there is.
struct VerbEntry {
    const char* name;
    UiVerb verb;
    size_t arguments;
    const char* usage;
    const char* does;   // lines of the help after the usage, joined by '\n'
};
constexpr VerbEntry kVerbs[] = {
    {"wait", UiVerb::Wait, 1, "wait MS", "pause (up to 60000 ms)"},
    {"settle", UiVerb::Settle, 0, "settle",
     "waits until the process's windows (which shows,\nwhere, in what order, which is active) have stood\n"
     "still for a second, as a user looks once the\nscreen is done (at most 30 s)"},
    {"shot", UiVerb::Shot, 1, "shot FILE.png", "picture of every visible window of the process"},
    {"snap", UiVerb::Snap, 1, "snap FILE.png", "picture of the active dialog's client area alone"},
    {"press", UiVerb::Press, 1, "press ID",
     "the item's command in the window the steps act on:\nthe active dialog, or the one an in or an await\nchose"},
    {"key", UiVerb::Key, 1, "key NAME",
     "a key: Return Escape Tab Up Down Left Right Space,\nBackspace Delete Home End, a letter or digit,\nCtrl+letter"},
    {"type", UiVerb::Type, 1, "type TEXT",
     "types the text (any characters; quoted, it may hold\nblanks) into the window with the keyboard focus"},
    {"drop", UiVerb::Drop, kOneOrMore, "drop FILE...",
     "drops the files on the middle of the active dialog\nas the shell does (OLE drag, else WM_DROPFILES);\n"
     "Windows paths, or unix paths from / (Wine's Z:)"},
    {"click", UiVerb::Click, 2, "click X Y", "a click at client coordinates of the active dialog"},
    {"double", UiVerb::Double, 2, "double X Y", "a double click there"},
    {"rclick", UiVerb::RightClick, 2, "rclick X Y", "a right click there"},
    {"point", UiVerb::Point, 2, "point X Y", "the pointer rests there, no button"},
    {"hitin", UiVerb::HitIn, 3, "hitin ID X Y", "a click at X Y from the top-left of item ID"},
    {"drag", UiVerb::Drag, 4, "drag X1 Y1 X2 Y2", "a drag in client coordinates of the active dialog"},
    {"hover", UiVerb::Hover, 1, "hover ID", "rests the pointer on item ID of the active dialog"},
    {"hit", UiVerb::Hit, 1, "hit ID", "a click on the middle of item ID"},
    {"menu", UiVerb::Menu, 1, "menu ID", "the menu command ID in the active dialog"},
    {"awaitpopup", UiVerb::AwaitPopup, 0, "awaitpopup", "waits until a popup menu shows"},
    {"pick", UiVerb::Pick, 1, "pick ENTRY",
     "waits for a popup menu and clicks its entry of that\ntext"},
    {"caption", UiVerb::Caption, 1, "caption FILE", "adds the active dialog's caption to a text file"},
    {"windows", UiVerb::Windows, 1, "windows FILE",
     "adds the class and title of every visible window of\nthe process to a text file, one a line"},
    {"places", UiVerb::Places, 1, "places FILE",
     "the same with each window's place on the screen\n(left top right bottom), as a shot pictures them"},
    {"await", UiVerb::Await, 1, "await CAPTION",
     "waits until the active dialog has that caption\n(a final * : that caption's start); a floating\n"
     "window that is the active one (the library) is\nmatched too, and takes the steps after it while\n"
     "it shows, as after in"},
    {"awaitother", UiVerb::AwaitOther, 1, "awaitother CAPTION",
     "waits until a window of another program with that\ncaption shows (a folder the plug-in had the shell\n"
     "open); the steps go on acting on the process's own"},
    {"close", UiVerb::Close, 0, "close", "the close box of the active dialog"},
    {"cancel", UiVerb::Cancel, 0, "cancel",
     "posts the system's cancel to every dialog up at\nonce, again until the dialogs' call has returned,\n"
     "as a host or an automation may"},
    {"in", UiVerb::In, 1, "in CAPTION",
     "the steps after it act on the visible window with\nthat caption (a settings tab) instead"},
    {"out", UiVerb::Out, 0, "out", "back to the active dialog (after in or await)"},
};

// Parses one step's words; false with the reason.
bool ParseStep(const std::vector<std::string>& words, UiStep& step, std::string& reason) {
    const auto verb = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                   [&](const VerbEntry& v) { return words[0] == v.name; });
    if (verb == std::end(kVerbs)) {
        reason = "unknown verb " + words[0];
        return false;
    }
    step.verb = verb->verb;
    const bool countFits = verb->arguments == kOneOrMore ? words.size() > 1 : words.size() - 1 == verb->arguments;
    if (!countFits) {
        reason = words.size() == 1 && step.verb == UiVerb::Shot ? std::string("missing file name")
                 : std::string(words.size() - 1 < verb->arguments ? "missing" : "too many") + " arguments, expected " +
                       verb->usage;
        return false;
    }
    switch (step.verb) {
        case UiVerb::Wait:
            if (ParseBounded(words[1], kUiMaxWaitMilliseconds, step.numbers[0])) return true;
            reason = "bad milliseconds " + words[1] + " (0 to " + std::to_string(kUiMaxWaitMilliseconds) + ")";
            return false;
        case UiVerb::Shot:
        case UiVerb::Snap:
            if (Lower(words[1]).size() > 4 && Lower(words[1]).compare(Lower(words[1]).size() - 4, 4, ".png") == 0) {
                step.file = words[1];
                return true;
            }
            reason = "the picture is written as PNG: the file name must end in .png";
            return false;
        case UiVerb::Caption:
        case UiVerb::Windows:
        case UiVerb::Places:
            step.file = words[1];
            return true;
        case UiVerb::Await:
        case UiVerb::AwaitOther:
        case UiVerb::In:
        case UiVerb::Pick:
            step.caption = words[1];
            return true;
        case UiVerb::Close:
        case UiVerb::Cancel:
        case UiVerb::Settle:
        case UiVerb::Out:
        case UiVerb::AwaitPopup:
            return true;
        case UiVerb::Type:
            return ParseTyped(words[1], step, reason);
        case UiVerb::Drop:
            return ParseDropped(words, step, reason);
        case UiVerb::Press:
        case UiVerb::Menu:
        case UiVerb::Hover:
        case UiVerb::Hit:
            if (ParseBounded(words[1], kUiMaxCommandId, step.numbers[0])) return true;
            reason = "bad ID " + words[1];
            return false;
        case UiVerb::HitIn:
            if (!ParseBounded(words[1], kUiMaxCommandId, step.numbers[0])) {
                reason = "bad ID " + words[1];
                return false;
            }
            for (size_t i = 2; i < words.size(); ++i)
                if (!ParseBounded(words[i], kUiMaxCoordinate, step.numbers[i - 1])) {
                    reason = "bad coordinate " + words[i];
                    return false;
                }
            return true;
        case UiVerb::Key:
            if (ParseKeyName(words[1], step)) return true;
            reason = "unknown key " + words[1] +
                     " (Return, Escape, Tab, Up, Down, Left, Right, Space, Backspace, Delete, Home, End, a letter or"
                     " digit, Ctrl+letter)";
            return false;
        case UiVerb::Click:
        case UiVerb::Double:
        case UiVerb::Drag:
        case UiVerb::RightClick:
        case UiVerb::Point:
            for (size_t i = 1; i < words.size(); ++i)
                if (!ParseBounded(words[i], kUiMaxCoordinate, step.numbers[i - 1])) {
                    reason = "bad coordinate " + words[i];
                    return false;
                }
            return true;
    }
    return false;
}

std::string StepName(int index, const UiStep& step) {
    return "ui step " + std::to_string(index + 1) + " (" + step.text + ")";
}

struct ProcessWindows {
    HWND ignored = nullptr;
    bool dialogsOnly = false;  // enabled windows only: a window a modal dialog disabled is not active
    std::vector<HWND> found;   // top of the screen's order first
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<ProcessWindows*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || window == search.ignored || !IsWindowVisible(window)) return TRUE;
    RECT r{};
    if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return TRUE;
    if (search.dialogsOnly) {
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        // Tooltips and the plug-in's popups (a tool tip, a slider's popup: "Static" windows of
        // their own) float above the dialog they belong to and take no commands.
        if (!IsWindowEnabled(window) || lstrcmpiW(className, L"tooltips_class32") == 0 ||
            lstrcmpiW(className, L"Static") == 0)
            return TRUE;
    }
    search.found.push_back(window);
    return TRUE;
}

bool MenuBarHolds(HWND window, UINT command) {
    const HMENU menu = GetMenu(window);
    return menu && GetMenuState(menu, command, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

BOOL CALLBACK NoteChildPaintPending(HWND child, LPARAM pending) {
    if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
    *reinterpret_cast<bool*>(pending) = true;
    return FALSE;
}

// Whether the window or one of its visible items has a part still to paint.
bool HasPaintPending(HWND window) {
    if (GetUpdateRect(window, nullptr, FALSE)) return true;
    bool pending = false;
    EnumChildWindows(window, NoteChildPaintPending, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

// The window whose menu bar holds the command: the window itself or the nearest of its owners,
// else another window of the process that shows it; the window itself when none has it (an
// alert, a dialog without a menu).
HWND MenuWindowFor(HWND window, UINT command, const std::vector<HWND>& processWindows) {
    for (HWND candidate = window; candidate; candidate = GetWindow(candidate, GW_OWNER))
        if (MenuBarHolds(candidate, command)) return candidate;
    for (HWND candidate : processWindows)
        if (IsWindowEnabled(candidate) && MenuBarHolds(candidate, command)) return candidate;
    return window;
}

// The window the user is working in. Floating palettes owned by a dialog stand above it in the
// order (and may be the active window), but the dialog takes the commands; an alert over the
// dialog leaves the dialog disabled, so then the alert is the one. So: among the windows that no
// other of them owns, the active one, else the topmost.
HWND ActiveAmong(const std::vector<HWND>& windows) {
    std::vector<HWND> unowned;
    for (HWND window : windows) {
        const HWND owner = GetWindow(window, GW_OWNER);
        if (std::find(windows.begin(), windows.end(), owner) == windows.end()) unowned.push_back(window);
    }
    if (unowned.empty()) return windows.front();
    GUITHREADINFO info{sizeof info};
    const DWORD thread = GetWindowThreadProcessId(unowned.front(), nullptr);
    if (GetGUIThreadInfo(thread, &info) && info.hwndActive &&
        std::find(unowned.begin(), unowned.end(), info.hwndActive) != unowned.end())
        return info.hwndActive;
    return unowned.front();
}

// The active window of the process among the windows, owned or not (a floating window the user
// works in, the library window beside the preview dialog): the foreground window when it is one
// of them, else the active window of one of their threads; none when neither is.
HWND ActiveWindowAmong(const std::vector<HWND>& windows) {
    const auto listed = [&](HWND window) {
        return window && std::find(windows.begin(), windows.end(), window) != windows.end();
    };
    const HWND foreground = GetForegroundWindow();
    if (listed(foreground)) return foreground;
    for (HWND window : windows) {
        GUITHREADINFO info{sizeof info};
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && listed(info.hwndActive))
            return info.hwndActive;
    }
    return nullptr;
}

// Whether a window floats over another of the windows: one of them owns it.
bool FloatsAmong(HWND window, const std::vector<HWND>& windows) {
    const HWND owner = GetWindow(window, GW_OWNER);
    return owner && std::find(windows.begin(), windows.end(), owner) != windows.end();
}

std::vector<HWND> FindProcessWindows(HWND ignored, bool dialogsOnly) {
    ProcessWindows search{ignored, dialogsOnly, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool MakeParentFolders(const std::wstring& path) {
    for (size_t at = path.find_first_of(L"\\/", 1); at != std::wstring::npos; at = path.find_first_of(L"\\/", at + 1)) {
        const std::wstring folder = path.substr(0, at);
        if (folder.size() == 2 && folder[1] == L':') continue;  // a drive
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

// The screen DC's pixels of a rectangle, as 8-bit RGB; the parts that show no window of the
// process stay black, so the picture is of the process alone.
bool CopyScreen(const RECT& area, const std::vector<RECT>& windows, RasterImage& image) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    BITMAPINFO info = TopDown32BitBitmap(width, height);
    const HDC screen = GetDC(nullptr);
    if (!screen) return false;
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap = memory ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool copied = false;
    if (bitmap && bits) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(memory, old);
        if (copied) {
            image.width = width;
            image.height = height;
            image.channels = 3;
            image.bitDepth = 8;
            image.samples.assign(static_cast<size_t>(width) * height * 3, 0);
            const auto* pixels = static_cast<const uint8_t*>(bits);
            for (const RECT& w : windows)
                for (LONG y = std::max(w.top, area.top); y < std::min(w.bottom, area.bottom); ++y)
                    for (LONG x = std::max(w.left, area.left); x < std::min(w.right, area.right); ++x) {
                        const size_t at = static_cast<size_t>(y - area.top) * width + static_cast<size_t>(x - area.left);
                        const uint8_t* bgra = pixels + at * 4;
                        uint16_t* rgb = image.samples.data() + at * 3;
                        rgb[0] = bgra[2];
                        rgb[1] = bgra[1];
                        rgb[2] = bgra[0];
                    }
        }
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

// What the dialogs' thread has taken of the steps' input. (A hook procedure has no context of its
// own: the ledger is the file's.)
InputLedger gInputLedger;

bool IsInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The window the last press, menu command or close was posted to, until the dialogs' thread takes
// it: a press is taken before the next step runs, as a user's click is before the next one.
std::atomic<HWND> gPressPending{nullptr};
// Whether the window took no input when its thread took the press. What the step before did may
// hold it after the step saw it free (an alert its key or press opened, answered at once, holds it
// for a moment), and a window that takes no input drops a press as it drops a user's click: the
// step presses again once the window takes input, as a user would.
std::atomic<bool> gPressRefused{false};

// A press, the empty message a step posts behind what the window was posted before, and the
// shell's file list a drop posts.
bool IsPressMessage(UINT message) {
    return message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_NULL || message == WM_DROPFILES;
}

LRESULT CALLBACK NoteInputTaken(int code, WPARAM removed, LPARAM data) {
    if (code == HC_ACTION && removed == PM_REMOVE) {
        const auto* message = reinterpret_cast<const MSG*>(data);
        if (message && IsInputMessage(message->message))
            gInputLedger.Taken(message->time, static_cast<uintptr_t>(GetMessageExtraInfo()));
        if (message && IsPressMessage(message->message) && message->hwnd == gPressPending.load()) {
            gPressRefused = !IsWindowEnabled(message->hwnd);
            gPressPending = nullptr;
        }
    }
    return CallNextHookEx(nullptr, code, removed, data);
}

// The hook, on the calling thread, for as long as the object lives.
class InputWatch {
public:
    InputWatch() : hook_(SetWindowsHookExW(WH_GETMESSAGE, &NoteInputTaken, nullptr, GetCurrentThreadId())) {
        gInputLedger.Reset();
        gPressPending = nullptr;
        gPressRefused = false;
    }
    ~InputWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

private:
    HHOOK hook_;
};

void SendKeyboard(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    // The arrows and the editing keys beside them are the keyboard's extended keys; sent plain
    // they would be the number pad's, which type digits with Num Lock on.
    const bool extended = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_DELETE ||
                          key == VK_HOME || key == VK_END;
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = gInputLedger.Sent(InputLedger::Event::Key, GetTickCount());
    SendInput(1, &input, sizeof input);
}

// One UTF-16 unit typed as the system types a character no key of the layout makes (an input
// method's, a character map's): a key event of its own carrying the unit, which the window gets
// as that character whatever the keyboard layout is. Noted in the ledger as any key.
void SendTypedUnit(wchar_t unit, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    input.ki.dwExtraInfo = gInputLedger.Sent(InputLedger::Event::Key, GetTickCount());
    SendInput(1, &input, sizeof input);
}

// The absolute input coordinate (0..65535 over the screen) that lands on pixel p of a screen n
// pixels wide: the system maps a coordinate c to c * n / 65536, rounded down.
LONG AbsoluteCoordinate(LONG p, int n) { return n > 0 ? static_cast<LONG>((int64_t{p} * 65536 + n - 1) / n) : 0; }

// Moves the pointer to a screen point and makes the move an input event the window sees. The event
// carries its own position: a relative event takes the pointer's place when it is processed, which
// a late motion of the previous step could still move, so a button would go down where the last
// step left the pointer.
void SendPointerAt(POINT at, DWORD buttonFlags) {
    SetCursorPos(at.x, at.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = AbsoluteCoordinate(at.x, GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = AbsoluteCoordinate(at.y, GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttonFlags;
    input.mi.dwExtraInfo =
        gInputLedger.Sent(buttonFlags ? InputLedger::Event::Button : InputLedger::Event::Move, GetTickCount());
    SendInput(1, &input, sizeof input);
}

// ---- drop: the files of a drop as the shell hands them over

// The shell's file list (CF_HDROP): the DROPFILES header, then each name wide and terminated, and
// one terminator more. `at` and `nonClient` are where the drop went, as WM_DROPFILES tells it.
HGLOBAL MakeFileList(const std::vector<std::wstring>& paths, POINT at, bool nonClient) {
    size_t units = 1;
    for (const std::wstring& path : paths) units += path.size() + 1;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
    if (!block) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    if (!header) {
        GlobalFree(block);
        return nullptr;
    }
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fNC = nonClient;
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        std::copy(path.begin(), path.end(), names);
        names += path.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

// A copy of a global block, for a receiver that frees what it got.
HGLOBAL CopyOfBlock(HGLOBAL block) {
    const size_t size = GlobalSize(block);
    const HGLOBAL copy = size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    if (!copy) return nullptr;
    const void* from = GlobalLock(block);
    void* to = GlobalLock(copy);
    if (from && to) std::copy_n(static_cast<const BYTE*>(from), size, static_cast<BYTE*>(to));
    if (to) GlobalUnlock(copy);
    if (from) GlobalUnlock(block);
    if (!from || !to) {
        GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

// IUnknown for a COM object of one interface the steps hand to the system: counted, deleted at the
// last Release (a target may keep the object past the drag). Its methods throw nothing.
template <typename Interface, const IID& kInterfaceId>
class CountedObject : public Interface {
public:
    CountedObject() = default;
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterfaceId) ? static_cast<Interface*>(this) : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

protected:
    virtual ~CountedObject() = default;

private:
    LONG references_ = 1;
};

// The one format the data of a drag offers, listed for a target that asks what it may have.
class OneFormatList final : public CountedObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    explicit OneFormatList(const FORMATETC& format, ULONG next = 0) : format_(format), next_(next) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, FORMATETC* formats, ULONG* fetched) noexcept override {
        if (!formats || (!fetched && count != 1)) return E_POINTER;
        ULONG given = 0;
        if (count > 0 && next_ == 0) {
            formats[0] = format_;  // no target device: nothing for the caller to free
            next_ = 1;
            given = 1;
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) noexcept override {
        const bool all = next_ + count <= 1;
        next_ = all ? next_ + count : 1;
        return all ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() noexcept override {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) noexcept override {
        if (!copy) return E_POINTER;
        *copy = new (std::nothrow) OneFormatList(format_, next_);
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    const FORMATETC format_;
    ULONG next_;
};

// The data of the drag: the file list and nothing else, as the shell offers dragged files. Its
// methods call only the system and throw nothing. Counted: a target may keep it past the drag.
class FileListData final : public CountedObject<IDataObject, IID_IDataObject> {
public:
    explicit FileListData(HGLOBAL files) : files_(files) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override {
        if (!format || !medium) return E_INVALIDARG;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        const HGLOBAL copy = CopyOfBlock(files_);
        if (!copy) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) noexcept override {
        if (!format) return E_INVALIDARG;
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) && format->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) noexcept override {
        if (!out) return E_INVALIDARG;
        if (in) *out = *in;
        out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) noexcept override {
        if (!formats) return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        *formats = new (std::nothrow) OneFormatList(FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return *formats ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~FileListData() override { GlobalFree(files_); }
    HGLOBAL files_;
};

// The hand on the mouse during the drag. The system's drag asks it, at each look at the pointer
// (a timer of its own, a few times a second), whether to go on: it goes on until the pointer has
// rested on the drop point for two looks, the target's DragEnter and DragOver behind it, and then
// lets go, which drops. A drag whose pointer never comes to rest there within the bound, or whose
// steps were stopped, is cancelled, as Escape cancels it: the drag always ends. No button is held
// in the system's input: a button down on the window would be a click of its own.
class StepDropSource final : public CountedObject<IDropSource, IID_IDropSource> {
public:
    StepDropSource(POINT at, std::chrono::steady_clock::time_point end, const std::atomic<bool>& stop)
        : at_(at), end_(end), stop_(stop) {}

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) noexcept override {
        if (escape || stop_ || std::chrono::steady_clock::now() >= end_) {
            cancelled_ = true;
            return DRAGDROP_S_CANCEL;
        }
        POINT pointer{};
        if (!GetCursorPos(&pointer) || pointer.x != at_.x || pointer.y != at_.y) {
            rested_ = 0;
            return S_OK;
        }
        return ++rested_ > 2 ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) noexcept override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // Whether the drag was cancelled for time or a stop rather than dropped.
    bool Cancelled() const { return cancelled_; }

private:
    const POINT at_;
    const std::chrono::steady_clock::time_point end_;
    const std::atomic<bool>& stop_;
    int rested_ = 0;
    bool cancelled_ = false;
};

// Releases a COM object at the end of the scope.
template <typename Object>
struct Released {
    Object* object;
    ~Released() {
        if (object) object->Release();
    }
};

// OLE on the calling thread for the scope: a drag is made from an initialised apartment.
class OleOnThread {
public:
    OleOnThread() : initialised_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~OleOnThread() {
        if (initialised_) OleUninitialize();
    }
    OleOnThread(const OleOnThread&) = delete;
    OleOnThread& operator=(const OleOnThread&) = delete;
    bool Initialised() const { return initialised_; }

private:
    bool initialised_;
};

// The Windows path of a dropped file as written in the steps: a Windows path, made full against
// the working folder as the shell's names are full; or a unix path (from "/"), taken through
// Wine's drive Z:, which is the unix root. False when it is neither.
bool DroppedPath(const std::string& written, std::wstring& path) {
    if (written[0] == '/') {
        path = L"Z:" + Widen(written);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return true;
    }
    const std::wstring wide = Widen(written);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return false;
    path.assign(length, L'\0');
    const DWORD copied = GetFullPathNameW(wide.c_str(), length, path.data(), nullptr);
    if (copied == 0 || copied >= length) return false;
    path.resize(copied);
    return true;
}

// Whether the window or one of its parents registered an OLE drop target: the system keeps the
// registration as this property of the window, and a drag that meets such a window talks to its
// target alone.
bool HasOleDropTarget(HWND window) {
    for (const HWND desktop = GetDesktopWindow(); window && window != desktop; window = GetAncestor(window, GA_PARENT))
        if (GetPropW(window, L"OleDropTargetInterface")) return true;
    return false;
}

// The window that takes dropped files the older way (WS_EX_ACCEPTFILES, DragAcceptFiles): the
// window under the point or the nearest of its parents that does; none when none does.
HWND FileAcceptingWindow(HWND window) {
    for (const HWND desktop = GetDesktopWindow(); window && window != desktop; window = GetAncestor(window, GA_PARENT))
        if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return window;
    return nullptr;
}

bool AppendLines(const std::string& utf8Path, const std::string& lines) {
    FILE* file = _wfopen(Widen(utf8Path).c_str(), L"ab");
    if (!file) return false;
    const bool written = fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    return fclose(file) == 0 && written;
}

// The steps on their thread: each bounded, each stopping as soon as the dialogs' call returned.
class StepRunner {
public:
    StepRunner(const std::vector<UiStep>& steps, const UiLimits& limits) : steps_(steps), limits_(limits) {}

    void Run() {
        for (size_t i = 0; i < steps_.size() && !stop_; ++i) {
            next_ = static_cast<int>(i);
            serialBeforeStep_ = gInputLedger.LastSerial();
            std::string reason;
            const bool ran = RunStep(steps_[i], reason);
            if (gInputLedger.LastSerial() != serialBeforeStep_) inputStep_ = static_cast<int>(i);
            if (!ran) {
                if (stop_ && steps_[i].verb == UiVerb::Wait) break;
                report_.failedStep = static_cast<int>(i) + 1;
                report_.error = StepName(static_cast<int>(i), steps_[i]) + ": " + reason;
                CancelDialogs();
                return;
            }
            next_ = static_cast<int>(i) + 1;
        }
        if (stop_) return;  // Finish decides what the steps left mean
        std::string leftOpen;
        if (!AwaitCallEnd(leftOpen)) {
            report_.error = "ui steps: " + leftOpen;
            CancelDialogs();
            return;
        }
        report_.completed = true;
    }

    // After the dialogs' call returned: stops a step still waiting, and tells what was left.
    void Stop() { stop_ = true; }
    UiReport Finish() {
        if (!report_.completed && report_.error.empty()) {
            const auto left = std::find_if(steps_.begin() + std::min<size_t>(next_, steps_.size()), steps_.end(),
                                           [](const UiStep& s) { return s.verb != UiVerb::Wait; });
            if (left == steps_.end()) {
                report_.completed = true;
            } else {
                const int index = static_cast<int>(left - steps_.begin());
                report_.failedStep = index + 1;
                report_.error = StepName(index, *left) + ": the dialogs were gone before it ran";
            }
        }
        return report_;
    }
    void Fail(const std::string& error) {
        report_.failedStep = next_ + 1;
        report_.error = error;
    }

private:
    // Which window each step acted on, told when a dialog outlives the steps: a press that went to
    // another window than the one that stayed says why it stayed.
    void NoteActedOn(const UiStep& step, HWND window) {
        wchar_t caption[256] = {};
        InternalGetWindowText(window, caption, 256);
        actedOn_.push_back("\"" + step.text + "\" on \"" + Narrow(caption) + "\"");
    }
    std::string ActedOn() const {
        std::string text;
        for (const std::string& entry : actedOn_) text += (text.empty() ? " (the steps acted on: " : "; ") + entry;
        return text.empty() ? text : text + ")";
    }

    // Sleeps, waking early when stopped; false when stopped.
    bool Pause(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stop_) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            Sleep(static_cast<DWORD>(std::min<long long>(left, kPollMilliseconds)));
        }
        return false;
    }

    // After the last step: waits for the dialogs' call to return. A dialog may take a while to go
    // (Apply renders first) but one that stays up for the whole bound, with no step left to close
    // it, is waiting for a person; false naming it. Time with no dialog up does not count.
    bool AwaitCallEnd(std::string& reason) {
        const auto bound = std::chrono::milliseconds(limits_.leftOpenMilliseconds);
        auto upSince = std::chrono::steady_clock::now();
        while (!stop_) {
            const std::vector<HWND> dialogs = FindProcessWindows(limits_.ignoredWindow, true);
            const auto now = std::chrono::steady_clock::now();
            if (dialogs.empty()) {
                upSince = now;
            } else if (now - upSince >= bound) {
                wchar_t caption[256] = {};
                InternalGetWindowText(ActiveAmong(dialogs), caption, 256);
                reason = "after the last step, the dialog \"" + Narrow(caption) + "\" was still up " +
                         std::to_string(limits_.leftOpenMilliseconds) + " ms later; it was cancelled" + ActedOn();
                return false;
            }
            Sleep(kPollMilliseconds);
        }
        return true;
    }

    // The bound of the waits for input to be taken: a step's, but never the longer wait for a
    // dialog to come up that a caller may give a loaded machine. Input that nothing takes holds
    // the step after it that long.
    std::chrono::milliseconds TakenBound() const {
        return std::chrono::milliseconds(std::min(limits_.dialogWaitMilliseconds, kTakenWaitMilliseconds));
    }

    // Input that nothing takes never shows as taken: the system dropped it (the key-up of an
    // Escape whose key-down closed the box; a release after a question disabled the window under
    // it). The wait ends at a step's bound and the step goes on, as it did before there was a
    // wait; the event is settled there, once, and the log says so: every step after it would
    // otherwise wait the bound again for the same event.
    void AwaitInputTaken() {
        const auto end = std::chrono::steady_clock::now() + TakenBound();
        while (!gInputLedger.LastTaken() && !stop_ && std::chrono::steady_clock::now() < end) Sleep(kPollMilliseconds);
        if (stop_ || gInputLedger.LastTaken()) return;
        gInputLedger.SettleLast();
        static const char* const kEvents[] = {"key", "button", "pointer move"};
        const int step = next_;
        const int sender = gInputLedger.LastSerial() != serialBeforeStep_ ? step : inputStep_;
        report_.notes.push_back(StepName(step, steps_[step]) + ": the last " +
                                kEvents[static_cast<int>(gInputLedger.LastEvent())] + " event that " +
                                (sender == step ? "this step" : StepName(sender, steps_[sender])) + " sent was not taken within " +
                                std::to_string(TakenBound().count()) + " ms; it is taken as dropped, and no later step waits for it");
    }

    // A press nothing takes (its dialog gone meanwhile) ends the wait at a step's bound, and the
    // steps go on as they did before there was a wait.
    // True when it was taken.
    bool AwaitPressTaken() {
        const auto end = std::chrono::steady_clock::now() + TakenBound();
        while (gPressPending.load() && !stop_ && std::chrono::steady_clock::now() < end) Sleep(kPollMilliseconds);
        return gPressPending.exchange(nullptr) == nullptr;
    }

    // Posts a press (a command, a close) to the window and waits until it is taken; a press the
    // window refused, held when it came, is posted again once the window takes input. False with
    // the reason when the window stays held for as long as an operation may hold it.
    bool PostPress(HWND target, UINT message, WPARAM wParam, LPARAM lParam, std::string& reason) {
        commanded_ = target;
        for (;;) {
            gPressRefused = false;
            gPressPending = target;
            PostMessageW(target, message, wParam, lParam);
            AwaitPressTaken();
            if (!gPressRefused.load() || stop_ || !IsWindow(target)) return true;
            if (!AwaitEnabled(target, reason)) return false;
        }
    }

    // A picture (or a caption or list of windows read) shows what the steps before it did: the
    // input they sent taken, and the dialog's thread back from handling it (a message sent to it
    // is answered once the handler has returned), before the picture is waited still. A picture
    // that only stood still would show the dialog as it was while its thread, on a loaded
    // machine, had not yet come to the last key or command. A message sent is answered ahead of
    // those posted, so an empty one is also posted once the thread is back, and waited for: what
    // the dialog posted itself meanwhile (a maximise taken again as it shows) is handled too.
    // Then the windows have painted what all that changed: a thread paints once its queue is empty.
    void AwaitHandled(HWND dialog) {
        AwaitInputTaken();
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
        gPressPending = dialog;
        PostMessageW(dialog, WM_NULL, 0, 0);
        AwaitPressTaken();
        SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
        AwaitPainted();
    }

    // The process's windows as the screen shows them: each visible one in the screen's order with
    // its place, and the active and foreground windows.
    std::string WindowsAsShown() const {
        const std::vector<HWND> windows = FindProcessWindows(nullptr, false);
        const HWND active = windows.empty() ? nullptr : ActiveWindowAmong(windows);
        std::string state = std::to_string(reinterpret_cast<uintptr_t>(GetForegroundWindow())) + " " +
                            std::to_string(reinterpret_cast<uintptr_t>(active)) + ";";
        for (HWND window : windows) {
            RECT r{};
            GetWindowRect(window, &r);
            state += std::to_string(reinterpret_cast<uintptr_t>(window)) + " " + std::to_string(r.left) + " " +
                     std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + ";";
        }
        return state;
    }

    // A box's end moves the windows more than once: the system activates one and restacks, the
    // program answers with its own restack (posted to itself), its palettes show again. The step
    // waits until the dialogs' thread has handled what the steps before sent, then until the
    // windows have stood still for a while, looked at between rounds of the thread's messages.
    void AwaitWindowsStill(HWND dialog) {
        AwaitHandled(dialog);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleBoundMilliseconds);
        std::string last = WindowsAsShown();
        auto stillSince = std::chrono::steady_clock::now();
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            Sleep(kStillPollMilliseconds);
            DWORD_PTR answer = 0;
            if (IsWindow(dialog)) SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
            std::string now = WindowsAsShown();
            if (now != last) {
                last = std::move(now);
                stillSince = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - stillSince >= std::chrono::milliseconds(kWindowsStillMilliseconds)) {
                return;
            }
        }
    }

    // Waits until no window of the process has a part left to paint, for as long as a thread may
    // take to answer: a window that never finishes painting is then shown as it is.
    void AwaitPainted() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMilliseconds);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            const std::vector<HWND> windows = FindProcessWindows(limits_.ignoredWindow, false);
            if (std::none_of(windows.begin(), windows.end(), HasPaintPending)) return;
            Sleep(kPollMilliseconds);
        }
    }

    // A command the steps sent may open a window (an alert that Apply raises) only once its handler
    // has come to it: until the window the last command went to answers a message, the handler still
    // runs, and the active dialog found now could be disabled under that alert a moment later, and
    // wait for a press that the alert holds back. Answered, the window's thread is back in a message
    // loop: its own, or the new window's. A window gone ends the wait, as does the end of the call.
    void AwaitCommandHandled() {
        const HWND window = std::exchange(commanded_, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.dialogWaitMilliseconds);
        DWORD_PTR answer = 0;
        while (window && IsWindow(window) && !stop_ && std::chrono::steady_clock::now() < end)
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kPollMilliseconds, &answer)) return;
    }

    // Waits until the window takes input again. An operation holds its windows for as long as it
    // runs, which on a loaded machine may be longer than a step waits for a window to show. A
    // window that went meanwhile is not waited for: what is sent to it goes nowhere, as a user's
    // click on a window closing does.
    bool AwaitEnabled(HWND window, std::string& reason) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOperationWaitMilliseconds);
        while (IsWindow(window) && !IsWindowEnabled(window)) {
            if (stop_) {
                reason = "the dialogs were gone before it ran";
                return false;
            }
            if (std::chrono::steady_clock::now() >= end) {
                reason = "the active dialog took no input within " + std::to_string(kOperationWaitMilliseconds) + " ms";
                return false;
            }
            Sleep(kPollMilliseconds);
        }
        return true;
    }

    // Looks for something the screen should show until it does, for as long as a step waits for
    // a dialog: look() answers what it found, or null (nullptr, false) for nothing yet. Once the
    // bound is past, the reason says what was missing (`missing`, then what `seen` adds).
    template <typename Look, typename Seen>
    auto WaitUntilShown(Look look, const std::string& missing, Seen seen, std::string& reason) -> decltype(look()) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.dialogWaitMilliseconds);
        for (;;) {
            if (auto found = look()) return found;
            if (stop_) {
                reason = "the dialogs were gone before it ran";
                return {};
            }
            if (std::chrono::steady_clock::now() >= end) {
                reason = missing + " within " + std::to_string(limits_.dialogWaitMilliseconds) + " ms" + seen();
                return {};
            }
            Sleep(kPollMilliseconds);
        }
    }

    // The active dialog: the topmost visible, enabled window of the process.
    HWND WaitForDialog(std::string& reason) {
        const auto look = [this]() -> HWND {
            const std::vector<HWND> dialogs = FindProcessWindows(limits_.ignoredWindow, true);
            if (dialogs.empty()) return nullptr;
            const HWND chosen = ActiveAmong(dialogs);
            // A palette that shows before the dialog that owns it is still being set up: the
            // step waits for the dialog.
            const HWND owner = GetWindow(chosen, GW_OWNER);
            const bool ownerComing = owner && owner != limits_.ignoredWindow && !IsWindowVisible(owner);
            return ownerComing ? nullptr : chosen;
        };
        return WaitUntilShown(look, "no dialog of the process came up", [this] { return DescribeWindows(); }, reason);
    }

    // Waits until a popup menu of the process shows (a menu button's, a combo's), so that the keys
    // that choose in it meet it.
    // The popup menu that is up with its thread reading the input for it, or null. The menu shows
    // before its thread has entered the loop that reads the keys and the pointer for it: input
    // sent in between meets the window beneath.
    HWND PopupMenuInMenuMode() const {
        for (HWND window : FindProcessWindows(limits_.ignoredWindow, false)) {
            wchar_t className[16] = {};
            GetClassNameW(window, className, 16);
            if (lstrcmpW(className, L"#32768") != 0) continue;
            GUITHREADINFO info{sizeof info};
            if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
                (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0)
                return window;
        }
        return nullptr;
    }

    // Waits until another program (the shell showing a folder) shows a window with that caption.
    bool AwaitOtherProgram(const std::string& wanted, std::string& reason) {
        const std::wstring caption = Widen(wanted);
        return WaitUntilShown([&caption] { return OtherProgramWindow(caption); },
                              "no window \"" + wanted + "\" of another program showed", [] { return std::string(); },
                              reason) != nullptr;
    }

    HWND AwaitMenuMode(std::string& reason) {
        return WaitUntilShown([this] { return PopupMenuInMenuMode(); }, "no popup menu showed, its thread in menu mode",
                              [this] { return DescribeWindows(); }, reason);
    }

    // Clicks the entry of the open popup menu whose text (without its '&' marks and shortcut) is
    // `entry`, as a user picks one. The click chooses the entry under it whatever was lit before:
    // a motion the system reports late of the menu's appearance under the pointer (on a loaded
    // machine, after keys that lit an entry) lights another entry or none, and would change what
    // keys choose, but not what a click does.
    bool PickPopupEntry(const std::string& entry, std::string& reason) {
        const HWND popup = AwaitMenuMode(reason);
        if (!popup) return false;
        const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        const int count = menu ? GetMenuItemCount(menu) : -1;
        std::string entries;
        for (int position = 0; position < count; ++position) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
            std::wstring shown;
            for (const wchar_t* c = text; *c && *c != L'\t'; ++c)
                if (*c != L'&') shown += *c;
            if (const std::string name = Narrow(shown); name != entry) {
                if (!name.empty()) entries += " \"" + name + "\"";
                continue;
            }
            RECT rect{};
            if (!GetMenuItemRect(nullptr, menu, static_cast<UINT>(position), &rect)) {
                reason = "the entry \"" + entry + "\" of the popup menu has no place on the screen";
                return false;
            }
            const POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
            SendPointerAt(at, MOUSEEVENTF_LEFTDOWN);
            SendPointerAt(at, MOUSEEVENTF_LEFTUP);
            AwaitInputTaken();
            return true;
        }
        reason = "the popup menu has no entry \"" + entry + "\" (its entries:" + entries + ")";
        return false;
    }

    bool AwaitPopupMenu(std::string& reason) {
        const HWND popup = AwaitMenuMode(reason);
        if (!popup) return false;
        // A menu opened where the pointer is (a right click's) lies under it, and any motion the
        // system reports there later, the popup's own appearance under the pointer among them,
        // chooses the row under the pointer or none, whatever the keys chose before. Off the menu
        // a motion chooses nothing: the pointer steps just outside it.
        RECT menu{};
        POINT pointer{};
        if (GetWindowRect(popup, &menu) && GetCursorPos(&pointer) && PtInRect(&menu, pointer)) {
            POINT outside{menu.left - 1, menu.top - 1};
            if (outside.x < GetSystemMetrics(SM_XVIRTUALSCREEN) || outside.y < GetSystemMetrics(SM_YVIRTUALSCREEN))
                outside = POINT{menu.right, menu.bottom};
            SendPointerAt(outside, 0);
            AwaitInputTaken();
        }
        return true;
    }

    // Waits until the active dialog has the caption (a box that comes up in answer to the step
    // before), and then until it has dealt with what it was sent as it came up and painted. A
    // caption ending in '*' asks for the text before it at the caption's start.
    bool AwaitCaption(const std::string& wanted, std::string& reason) {
        const bool prefix = !wanted.empty() && wanted.back() == '*';
        const std::string text = prefix ? wanted.substr(0, wanted.size() - 1) : wanted;
        std::string seen;
        bool floating = false;
        const auto matches = [&](HWND window) {
            wchar_t caption[512] = {};
            InternalGetWindowText(window, caption, 512);
            const std::string title = Narrow(caption);
            return prefix ? title.compare(0, text.size(), text) == 0 : title == text;
        };
        const auto look = [&]() -> HWND {
            const std::vector<HWND> dialogs = FindProcessWindows(limits_.ignoredWindow, true);
            if (dialogs.empty()) return nullptr;
            const HWND active = ActiveAmong(dialogs);
            floating = false;
            // A disabled dialog is held by a box or an operation over it (a progress window owned
            // by a floating one is not among the unowned): the user cannot work in it yet.
            if (matches(active) && IsWindowEnabled(active)) return active;
            // A floating window that is the active one (the library window in front of the
            // preview dialog) is what a user awaiting it works in, though a dialog owns it.
            const HWND front = ActiveWindowAmong(dialogs);
            if (front && front != active && matches(front) && IsWindowEnabled(front)) {
                floating = FloatsAmong(front, dialogs);
                return front;
            }
            wchar_t caption[512] = {};
            InternalGetWindowText(active, caption, 512);
            seen = Narrow(caption);
            return nullptr;
        };
        const HWND found = WaitUntilShown(look, "no dialog \"" + wanted + "\" came up",
                                          [&] { return " (the active one: \"" + seen + "\")"; }, reason);
        if (!found) return false;
        // The steps after it act on the floating window it found, as after "in", for as long as
        // it shows; an await of any other window leaves them on the active dialog.
        followed_ = floating ? found : nullptr;
        AwaitHandled(found);
        return true;
    }

    // The floating window an await found, while it shows: null once it is hidden or gone, when
    // the steps go back to the active dialog without failing, and while a box it raised holds it
    // (the box, the active dialog, takes the steps then).
    HWND FollowedWindow() {
        if (followed_ && !(IsWindow(followed_) && IsWindowVisible(followed_))) followed_ = nullptr;
        if (!followed_ || IsWindowEnabled(followed_)) return followed_;
        const std::vector<HWND> dialogs = FindProcessWindows(limits_.ignoredWindow, true);
        if (!dialogs.empty())
            for (HWND owner = ActiveAmong(dialogs); owner; owner = GetWindow(owner, GW_OWNER))
                if (owner == followed_) return nullptr;
        return followed_;
    }

    // The visible window of the process with the caption (a floating palette beside the dialog),
    // waited for as a dialog is.
    HWND WaitForWindow(const std::string& wanted, std::string& reason) {
        const auto look = [&]() -> HWND {
            for (HWND window : FindProcessWindows(limits_.ignoredWindow, true)) {
                wchar_t caption[512] = {};
                InternalGetWindowText(window, caption, 512);
                if (Narrow(caption) == wanted) return window;
            }
            return nullptr;
        };
        return WaitUntilShown(look, "no window \"" + wanted + "\" showed", [this] { return DescribeWindows(); }, reason);
    }

    // What the screen shows of the process, for a step that found nothing to act on: " (the
    // windows up: ...)" with each visible window's title, "(disabled)" after one that takes no
    // input; nothing when none is up.
    std::string DescribeWindows() const {
        std::string titles;
        for (HWND window : FindProcessWindows(limits_.ignoredWindow, false)) {
            wchar_t caption[256] = {};
            InternalGetWindowText(window, caption, 256);
            titles += " \"" + Narrow(caption) + "\"" + (IsWindowEnabled(window) ? "" : " (disabled)") + ";";
        }
        return titles.empty() ? std::string() : " (the windows up:" + titles + ")";
    }

    // Makes the window the foreground one and waits until its thread has dealt with that (the
    // activation raises the dialog and shows its palettes), so that what the step does next (a
    // pointer that brings up a tip, a key) meets the windows as they will stay, not an activation
    // still on its way.
    static void BringForward(HWND window) {
        SetForegroundWindow(window);
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
    }

    bool RunStep(const UiStep& step, std::string& reason) {
        if (step.verb == UiVerb::Wait) return Pause(step.numbers[0]);
        if (step.verb == UiVerb::Await) return AwaitCaption(step.caption, reason);
        if (step.verb == UiVerb::AwaitPopup) return AwaitPopupMenu(reason);
        if (step.verb == UiVerb::AwaitOther) return AwaitOtherProgram(step.caption, reason);
        if (step.verb == UiVerb::Pick) return PickPopupEntry(step.caption, reason);
        if (step.verb == UiVerb::In || step.verb == UiVerb::Out) {
            target_ = step.verb == UiVerb::In ? step.caption : std::string();
            followed_ = nullptr;
            return true;
        }
        // A step that acts on the dialogs waits until they have taken the input sent before it, as
        // a user's next move follows what the screen made of the last: a posted press would
        // overtake it, and a window brought forward for a click would take the activation from
        // the window that a click before it has yet to reach. It finds its window once the last
        // command's handler is back in a message loop.
        AwaitInputTaken();
        AwaitCommandHandled();
        // The steps after "in" act on that window rather than on the active dialog, and so do
        // the steps after an await that found a floating window, while it shows.
        HWND dialog = target_.empty() ? FollowedWindow() : nullptr;
        if (!dialog) dialog = target_.empty() ? WaitForDialog(reason) : WaitForWindow(target_, reason);
        if (!dialog) return false;
        NoteActedOn(step, dialog);
        switch (step.verb) {
            case UiVerb::Cancel:
                // Every dialog up at once, whatever it is doing, until the call that shows them
                // has returned; dialogs that refuse end the run (the limits say how).
                CancelDialogs();
                return true;
            case UiVerb::Shot:
                AwaitHandled(dialog);
                return ShootProcessWindows(dialog, step.file, reason);
            case UiVerb::Snap:
                AwaitHandled(dialog);
                return ShootClientArea(dialog, step.file, reason);
            case UiVerb::Caption: {
                // Read without a message to the dialog's thread, which may be busy, once it has
                // handled the steps before (bounded, as for a picture).
                AwaitHandled(dialog);
                wchar_t caption[512] = {};
                InternalGetWindowText(dialog, caption, 512);
                if (AppendLines(step.file, Narrow(caption) + "\n")) return true;
                reason = "cannot write " + step.file;
                return false;
            }
            case UiVerb::Windows: {
                // Every window the screen shows, popups too, as "class<TAB>title"; read without a
                // message to their thread, once the dialog's has handled the steps before.
                AwaitHandled(dialog);
                std::string lines;
                for (HWND window : FindProcessWindows(limits_.ignoredWindow, false)) {
                    wchar_t className[64] = {}, title[512] = {};
                    GetClassNameW(window, className, 64);
                    InternalGetWindowText(window, title, 512);
                    lines += Narrow(className) + "\t" + Narrow(title) + "\n";
                }
                if (AppendLines(step.file, lines)) return true;
                reason = "cannot write " + step.file;
                return false;
            }
            case UiVerb::Settle:
                AwaitWindowsStill(dialog);
                return true;
            case UiVerb::Places: {
                // The windows a "shot" pictures, top of the screen's order first, each with its
                // place on the screen: "class<TAB>title<TAB>left top right bottom". The picture's
                // top left is the top left of all their places within the screen.
                AwaitHandled(dialog);
                std::string lines;
                for (HWND window : FindProcessWindows(nullptr, false)) {
                    wchar_t className[64] = {}, title[512] = {};
                    RECT r{};
                    GetClassNameW(window, className, 64);
                    InternalGetWindowText(window, title, 512);
                    GetWindowRect(window, &r);
                    lines += Narrow(className) + "\t" + Narrow(title) + "\t" + std::to_string(r.left) + " " +
                             std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
                }
                if (AppendLines(step.file, lines)) return true;
                reason = "cannot write " + step.file;
                return false;
            }
            case UiVerb::Hover:
            case UiVerb::Hit:
            case UiVerb::HitIn: {
                // The pointer comes to rest on the item, no button held: what the dialog shows for
                // the item under the mouse; a hit clicks there too. Hover and hit go to the item's
                // middle, hitin to a place counted from its top-left corner.
                const HWND item = GetDlgItem(dialog, step.numbers[0]);
                RECT r{};
                if (!item || !IsWindowVisible(item) || !GetWindowRect(item, &r)) {
                    reason = "the dialog shows no item " + std::to_string(step.numbers[0]);
                    return false;
                }
                BringForward(dialog);
                const POINT at = step.verb == UiVerb::HitIn ? POINT{r.left + step.numbers[1], r.top + step.numbers[2]}
                                                            : POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                SendPointerAt(at, 0);
                if (step.verb != UiVerb::Hover) {
                    SendPointerAt(at, MOUSEEVENTF_LEFTDOWN);
                    SendPointerAt(at, MOUSEEVENTF_LEFTUP);
                }
                return true;
            }
            case UiVerb::Press: {
                const int id = step.numbers[0];
                const HWND item = GetDlgItem(dialog, id);
                // OK and Cancel are commands of every dialog, with or without a button.
                if (!item && id != IDOK && id != IDCANCEL) {
                    reason = "the active dialog has no item " + std::to_string(id);
                    return false;
                }
                // A user cannot press in a window that takes no input: one that a long operation
                // holds (its progress in front) is pressed once the operation has given it back.
                if (!AwaitEnabled(dialog, reason)) return false;
                return PostPress(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(item), reason);
            }
            case UiVerb::Menu: {
                // The command goes where a choice in the menu would send it: to the window whose
                // menu bar holds it (a palette or the library window in front of the dialog has
                // none), after that window's thread has taken what it was sent, so that a dialog
                // still starting takes the command once it runs. It is taken before the next step
                // runs, as a press is: a message sent to the window later could be answered first.
                const HWND target = MenuWindowFor(dialog, static_cast<UINT>(step.numbers[0]),
                                                  FindProcessWindows(limits_.ignoredWindow, false));
                DWORD_PTR answer = 0;
                SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
                return PostPress(target, WM_COMMAND, MAKEWPARAM(step.numbers[0], 0), 0, reason);
            }
            case UiVerb::Close:
                // The close box: the window menu's Close, as a click on the box gives it.
                return PostPress(dialog, WM_SYSCOMMAND, SC_CLOSE, 0, reason);
            case UiVerb::Type:
                // Into the window with the keyboard focus once the step's window is in front, as
                // a key goes: a file dialog's name field, an edit box.
                BringForward(dialog);
                for (const wchar_t unit : Widen(step.typed)) {
                    SendTypedUnit(unit, false);
                    SendTypedUnit(unit, true);
                }
                return true;
            case UiVerb::Drop:
                return DropFiles(dialog, step.files, reason);
            case UiVerb::Key:
                BringForward(dialog);
                if (step.control) SendKeyboard(VK_CONTROL, false);
                SendKeyboard(step.virtualKey, false);
                SendKeyboard(step.virtualKey, true);
                if (step.control) SendKeyboard(VK_CONTROL, true);
                return true;
            case UiVerb::Click:
            case UiVerb::Drag: {
                BringForward(dialog);
                POINT from{step.numbers[0], step.numbers[1]};
                if (!ClientToScreen(dialog, &from)) {
                    reason = "the dialog closed";
                    return false;
                }
                SendPointerAt(from, MOUSEEVENTF_LEFTDOWN);
                if (step.verb == UiVerb::Drag) {
                    POINT to{step.numbers[2], step.numbers[3]};
                    ClientToScreen(dialog, &to);
                    for (int i = 1; i <= kDragSteps; ++i) {
                        Pause(kDragStepMilliseconds);
                        SendPointerAt({from.x + (to.x - from.x) * i / kDragSteps, from.y + (to.y - from.y) * i / kDragSteps}, 0);
                    }
                    from = to;
                }
                SendPointerAt(from, MOUSEEVENTF_LEFTUP);
                return true;
            }
            case UiVerb::RightClick:
            case UiVerb::Point: {
                // The pointer comes to rest at a client point (what the dialog shows for the mouse
                // there), and a right click is given there.
                BringForward(dialog);
                POINT at{step.numbers[0], step.numbers[1]};
                if (!ClientToScreen(dialog, &at)) {
                    reason = "the dialog closed";
                    return false;
                }
                SendPointerAt(at, 0);
                if (step.verb == UiVerb::RightClick) {
                    SendPointerAt(at, MOUSEEVENTF_RIGHTDOWN);
                    SendPointerAt(at, MOUSEEVENTF_RIGHTUP);
                }
                return true;
            }
            case UiVerb::Double: {
                // Two clicks on one spot, well within the system's double-click time.
                BringForward(dialog);
                POINT at{step.numbers[0], step.numbers[1]};
                if (!ClientToScreen(dialog, &at)) {
                    reason = "the dialog closed";
                    return false;
                }
                for (int click = 0; click < 2; ++click) {
                    SendPointerAt(at, MOUSEEVENTF_LEFTDOWN);
                    SendPointerAt(at, MOUSEEVENTF_LEFTUP);
                }
                return true;
            }
            case UiVerb::Wait:
            case UiVerb::Await:
            case UiVerb::AwaitOther:
            case UiVerb::AwaitPopup:
            case UiVerb::Pick:
            case UiVerb::In:
            case UiVerb::Out:
                break;
        }
        return true;
    }

    // A script that failed leaves no dialog waiting for a user who is not there: the call that
    // shows them returns, as after Cancel. Until it has returned: on a loaded machine a dialog may
    // come up long after the step that failed, and would wait for nobody.
    void CancelDialogs() {
        const auto bound = std::chrono::milliseconds(kCancelMilliseconds);
        auto end = std::chrono::steady_clock::now() + bound;
        while (!stop_) {
            const std::vector<HWND> dialogs = FindProcessWindows(limits_.ignoredWindow, true);
            // Time with no dialog up does not count: the call is on its way out.
            if (dialogs.empty()) end = std::chrono::steady_clock::now() + bound;
            if (std::chrono::steady_clock::now() >= end) break;
            // As the system sends it for Escape and the close box: from the Cancel button when the
            // dialog has one, which a dialog that takes a command without a control as a menu's needs.
            for (HWND dialog : dialogs)
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            Pause(kCancelRepeatMilliseconds);
            const std::vector<HWND> after = FindProcessWindows(limits_.ignoredWindow, true);
            const bool oneWent = std::any_of(dialogs.begin(), dialogs.end(), [&](HWND window) {
                return std::find(after.begin(), after.end(), window) == after.end();
            });
            if (oneWent) end = std::chrono::steady_clock::now() + bound;
        }
        if (stop_ || !limits_.refused) return;
        limits_.refused((report_.error.empty() ? std::string("ui steps") : report_.error) +
                        "; the dialogs did not end when cancelled for " + std::to_string(kCancelMilliseconds) + " ms" +
                        DescribeWindows());
    }

    // Drops the files on the middle of the window's client area as the shell drops them: an OLE
    // drag from this thread, the pointer on the drop point, which a window with a registered drop
    // target takes through its DragEnter, DragOver and Drop (on its own thread; the drag waits for
    // each answer); a window without one that accepts files the older way gets the shell's
    // WM_DROPFILES. A drop that nothing takes fails the step.
    bool DropFiles(HWND dialog, const std::vector<std::string>& files, std::string& reason) {
        std::vector<std::wstring> paths;
        for (const std::string& file : files) {
            std::wstring path;
            if (!DroppedPath(file, path)) {
                reason = "no full path for " + file;
                return false;
            }
            paths.push_back(std::move(path));
        }
        // Nothing is dropped on a window that takes no input: one an operation holds is waited for.
        if (!AwaitEnabled(dialog, reason)) return false;
        BringForward(dialog);
        RECT client{};
        if (!GetClientRect(dialog, &client)) {
            reason = "the dialog closed";
            return false;
        }
        POINT at{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
        ClientToScreen(dialog, &at);
        // The pointer is put there, not moved as input: during a drag the drag has the mouse, and
        // the window beneath gets no mouse message of its own, only the drag's calls.
        SetCursorPos(at.x, at.y);
        const HWND under = WindowFromPoint(at);
        if (!under || GetAncestor(under, GA_ROOT) != dialog) {
            wchar_t caption[256] = {};
            if (under) InternalGetWindowText(GetAncestor(under, GA_ROOT), caption, 256);
            reason = "another window (\"" + Narrow(caption) + "\") covers the middle of the window";
            return false;
        }
        const OleOnThread ole;
        if (!ole.Initialised()) {
            reason = "OLE did not start on the steps' thread";
            return false;
        }
        const HGLOBAL list = MakeFileList(paths, POINT{}, false);
        if (!list) {
            reason = "no memory for the file list";
            return false;
        }
        const Released<FileListData> data{new FileListData(list)};
        const Released<StepDropSource> source{
            new StepDropSource(at, std::chrono::steady_clock::now() + std::chrono::milliseconds(kDropRestMilliseconds), stop_)};
        DWORD effect = DROPEFFECT_NONE;
        // The effects the shell offers for files.
        const HRESULT result =
            DoDragDrop(data.object, source.object, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
        if (result == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE) return true;
        if (stop_) {
            reason = "the dialogs were gone before it ran";
            return false;
        }
        if (source.object->Cancelled()) {
            reason = "the drag's pointer did not rest on the window within " + std::to_string(kDropRestMilliseconds) + " ms";
            return false;
        }
        if (result != DRAGDROP_S_DROP) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
            reason = std::string("the drag failed (") + code + ")";
            return false;
        }
        if (HasOleDropTarget(under)) {
            reason = "the window's drop target refused the files";
            return false;
        }
        const HWND accepting = FileAcceptingWindow(under);
        if (!accepting) {
            reason = "no window there takes dropped files";
            return false;
        }
        return PostFileList(accepting, paths, at, reason);
    }

    // The shell's WM_DROPFILES: the list posted to the window, which reads it and frees it with
    // DragFinish; waited for until the window's thread took it.
    bool PostFileList(HWND window, const std::vector<std::wstring>& paths, POINT at, std::string& reason) {
        POINT inWindow = at;
        RECT client{};
        ScreenToClient(window, &inWindow);
        GetClientRect(window, &client);
        const HGLOBAL list = MakeFileList(paths, inWindow, !PtInRect(&client, inWindow));
        if (!list) {
            reason = "no memory for the file list";
            return false;
        }
        gPressPending = window;
        if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(list), 0)) {
            gPressPending = nullptr;
            GlobalFree(list);
            reason = "the dialog closed";
            return false;
        }
        if (AwaitPressTaken()) return true;
        reason = "the window did not take the dropped files within " + std::to_string(TakenBound().count()) + " ms";
        return false;
    }

    const std::vector<UiStep>& steps_;
    std::string target_;  // the caption of the window the steps act on; empty: the active dialog
    HWND followed_ = nullptr;  // the floating window an await found, acted on while it shows
    const UiLimits limits_;
    std::atomic<bool> stop_{false};
    std::atomic<int> next_{0};
    // The ledger's serial when the step running began, and the last step that sent input: what a
    // wait that gave up on the last event names.
    uint32_t serialBeforeStep_ = 0;
    int inputStep_ = 0;
    UiReport report_;
    std::vector<std::string> actedOn_;
    HWND commanded_ = nullptr;  // the window of the last press, menu command or close
};

}  // namespace

std::string UiStepsUsage(size_t indent) {
    constexpr size_t kUsageWidth = 18;
    const std::string margin(indent, ' ');
    std::string text;
    for (const VerbEntry& verb : kVerbs) {
        std::string usage = verb.usage;
        usage.resize(std::max(usage.size() + 1, kUsageWidth), ' ');
        text += margin + usage;
        for (const char* line = verb.does; *line;) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
            if (line != verb.does) text += margin + std::string(kUsageWidth, ' ');
            text.append(line, length);
            text += '\n';
            line += length + (end ? 1 : 0);
        }
    }
    const UiLimits limits;
    text += margin + "each step but wait waits up to " + std::to_string(limits.dialogWaitMilliseconds / 1000) +
            " s for a dialog; a failed step\n" + margin + "fails the run and cancels the dialogs still up, as does a dialog\n" +
            margin + "still up " + std::to_string(limits.leftOpenMilliseconds / 1000) + " s after the last step\n";
    return text;
}

bool ParseUiScript(const std::string& text, std::vector<UiStep>& steps, std::string& error) {
    steps.clear();
    std::stringstream list(text);
    std::string piece;
    int index = 0;
    while (std::getline(list, piece, ';')) {
        const std::string written = Trimmed(piece);
        if (written.empty()) continue;
        std::vector<std::string> words;
        UiStep step;
        step.text = written;
        std::string reason;
        if (!SplitWords(written, words, reason) || !ParseStep(words, step, reason)) {
            error = "step " + std::to_string(index + 1) + " (" + written + "): " + reason;
            steps.clear();
            return false;
        }
        steps.push_back(std::move(step));
        ++index;
    }
    if (steps.empty()) {
        error = "no steps";
        return false;
    }
    return true;
}

// The screen's pixels of area, where the windows lie, written as a PNG (its folders made), once
// the picture stands still: a busy machine may still be drawing what the steps before asked for.
// Between two copies the thread of `drawing` (when given) answers a message, so that a long step
// of its work in between (a dialog renders its preview a piece at a time) shows as a change, not
// as a picture at rest.
static bool WriteScreenPicture(const RECT& area, const std::vector<RECT>& windows, const std::string& utf8Path,
                               std::string& error, HWND drawing = nullptr) {
    RasterImage image, previous;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStillBoundMilliseconds);
    for (bool first = true;; first = false) {
        if (!CopyScreen(area, windows, image)) {
            error = "the screen could not be copied";
            return false;
        }
        const bool still = !first && image.width == previous.width && image.height == previous.height &&
                           image.samples == previous.samples;
        if (still || std::chrono::steady_clock::now() >= bound) break;
        previous = std::move(image);
        image = RasterImage{};
        Sleep(kStillMilliseconds);
        DWORD_PTR answer = 0;
        if (drawing) SendMessageTimeoutW(drawing, WM_NULL, 0, 0, SMTO_NORMAL, kSettleMilliseconds, &answer);
    }
    if (!MakeParentFolders(Widen(utf8Path))) {
        error = "cannot make the folder of " + utf8Path;
        return false;
    }
    return WriteImageFile(utf8Path, image, error);
}

// The client area of one window as the screen shows it: its pixels stand at the window's own
// client coordinates, whatever else is on the screen.
bool ShootClientArea(HWND window, const std::string& utf8Path, std::string& error) {
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
        error = "the dialog closed";
        return false;
    }
    OffsetRect(&client, origin.x, origin.y);
    if (IsRectEmpty(&client)) {
        error = "the screen could not be copied";
        return false;
    }
    return WriteScreenPicture(client, {client}, utf8Path, error, window);
}

HWND OtherProgramWindow(const std::wstring& caption) {
    struct Search {
        const std::wstring* caption;
        HWND found;
    } search{&caption, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
            wchar_t title[512] = {};
            InternalGetWindowText(window, title, 512);
            if (*s->caption != title) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ShootProcessWindows(const std::string& utf8Path, std::string& error) {
    return ShootProcessWindows(nullptr, utf8Path, error);
}

bool ShootProcessWindows(HWND drawing, const std::string& utf8Path, std::string& error) {
    const std::vector<HWND> windows = FindProcessWindows(nullptr, false);
    RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    RECT area{};
    std::vector<RECT> rects;
    for (HWND window : windows) {
        RECT r{}, shown{};
        if (!GetWindowRect(window, &r) || !IntersectRect(&shown, &r, &screen)) continue;
        rects.push_back(shown);
        UnionRect(&area, &area, &shown);
    }
    if (rects.empty()) {
        error = "no window of the process shows on the screen";
        return false;
    }
    return WriteScreenPicture(area, rects, utf8Path, error, drawing);
}

// Input the steps sent that no dialog took before the last one closed stays in this thread's
// queue (a thread takes the messages posted to it before its input, so a posted command can end
// the dialogs ahead of a click sent earlier), and would reach the next dialog this thread shows,
// wherever it stands under the pointer then: it is dropped when the dialogs are done.
void DropLeftoverInput() {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE | PM_NOYIELD)) {
    }
    while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE | PM_NOYIELD)) {
    }
}

UiReport DriveDialogs(const std::vector<UiStep>& steps, const UiLimits& limits, const std::function<void()>& showDialogs) {
    const InputWatch watch;
    StepRunner runner(steps, limits);
    std::thread thread([&runner] {
        try {
            runner.Run();
        } catch (const std::exception& e) {
            runner.Fail(std::string("ui steps: ") + e.what());
        } catch (...) {
            runner.Fail("ui steps: an unexpected failure");
        }
    });
    {
        // The steps' thread is stopped and joined however the dialogs' call ends, throwing too.
        struct Joiner {
            StepRunner& runner;
            std::thread& thread;
            ~Joiner() {
                runner.Stop();
                if (thread.joinable()) thread.join();
            }
        } joiner{runner, thread};
        showDialogs();
    }
    DropLeftoverInput();
    return runner.Finish();
}

}  // namespace qvhost
