// Driving and photographing the plug-in's dialogs while they are up: a list of steps
// ("wait 300; shot about.png; press 1") run from a second thread while the calling thread shows
// the dialogs. Used by the host's --ui option and by tests, which need a dialog closed, a key
// typed or a picture taken without anyone at the screen.
//
// Keys and the mouse go through SendInput from the second thread: posted keyboard messages do not
// change the key state the dialogs read, and input from outside the dialog's thread is what the
// user makes. Pictures are copied from the screen, where every window of the process is composed
// as it shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvhost {

enum class UiVerb { Wait, Shot, Press, Key, Click, Drag, Menu, Caption, Hover, Windows, Await, Close, In, Out, Hit, Double, Snap, HitIn, AwaitPopup, RightClick, Point, Type, Drop, Pick, Cancel, Places, Settle, AwaitOther };

struct UiStep {
    UiVerb verb = UiVerb::Wait;
    std::string text;        // the step as written, for messages
    std::string file;        // shot: the PNG to write; caption, windows: the text file the lines are added to
    std::string caption;     // await: the caption the active dialog is waited for; in: the window's
                             // pick: the entry of the popup menu
    WORD virtualKey = 0;     // key: the key pressed
    bool control = false;    // key: held with Ctrl
    std::string typed;       // type: the text typed (UTF-8)
    std::vector<std::string> files;  // drop: the files dropped, as written
    int32_t numbers[4] = {}; // wait: milliseconds; press, menu, hover, hit: the ID; click: X Y; drag: X1 Y1 X2 Y2
};

// The longest wait a step may ask for, and the largest coordinate or ID a step may name.
constexpr int32_t kUiMaxWaitMilliseconds = 60000;
constexpr int32_t kUiMaxCoordinate = 30000;
constexpr int32_t kUiMaxCommandId = 0xFFFF;
// The most UTF-16 units a type step may type, and the most files a drop may hold: a script's
// step, not a document.
constexpr size_t kUiMaxTypedUnits = 4096;
constexpr size_t kUiMaxDroppedFiles = 256;

// Parses a ';'-separated step list (empty steps between separators are skipped). False with a
// message naming the step ("step 2 (presss 1): unknown verb presss") for a bad one.
bool ParseUiScript(const std::string& text, std::vector<UiStep>& steps, std::string& error);

// The help's lines on the steps, each line indented by `indent` blanks: every verb with its usage
// and what it does, then how long the steps wait.
std::string UiStepsUsage(size_t indent);

struct UiLimits {
    // How long a step waits for a dialog of the process to come up before it fails: a bound for a
    // dialog that never comes, generous for a loaded machine.
    int32_t dialogWaitMilliseconds = 30000;
    // The host's own window, never taken for a dialog.
    HWND ignoredWindow = nullptr;
    // How long a dialog may stay up after the last step ran before the run cancels it and fails:
    // the steps are all the input it will get, so a box still up is waiting for a person.
    int32_t leftOpenMilliseconds = 10000;
    // Called on the steps' thread, with the report's text, when dialogs still stand after the run
    // cancelled them for as long as it does: they refuse to end, and the call that shows them
    // would wait for ever. The host's own runs end the process there; none: the run goes on
    // waiting.
    std::function<void(const std::string&)> refused;
};

struct UiReport {
    bool completed = false;  // every step ran
    int failedStep = 0;      // 1-based, when a step failed; 0 when a dialog was left up after the last
    std::string error;       // "ui step 2 (press 7): ..."
    // What the run met on the way that a reader of its log should know, a line each: input the
    // system dropped, which the steps after it no longer wait for.
    std::vector<std::string> notes;
};

// Runs showDialogs on the calling thread while the steps run on a second thread, which is joined
// however either ends. A step that fails cancels the dialogs still up, so the call it interrupts
// returns; steps left when showDialogs returns are not run (left waits do not count as a
// failure). A dialog still up limits.leftOpenMilliseconds after the last step is cancelled too,
// and the run fails naming it. No exception leaves the second thread.
UiReport DriveDialogs(const std::vector<UiStep>& steps, const UiLimits& limits, const std::function<void()>& showDialogs);

// The visible window of another program (not this process) with exactly that caption, or null.
HWND OtherProgramWindow(const std::wstring& caption);

// The visible top-level windows of this process, composed as the screen shows them, written as a
// PNG (folders of the path are made). False with the reason.
bool ShootProcessWindows(const std::string& utf8Path, std::string& error);
// The same, the thread of `drawing` (a dialog) answering between the copies that find the picture
// still, so that a long step of its drawing shows as a change.
bool ShootProcessWindows(HWND drawing, const std::string& utf8Path, std::string& error);
// The client area of one window alone, at its client coordinates.
bool ShootClientArea(HWND window, const std::string& utf8Path, std::string& error);

}  // namespace qvhost
