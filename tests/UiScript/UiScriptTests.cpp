// The ui steps: the step list as written (good steps and bad ones with the step named), and the
// steps driving the plug-in's real dialogs through the stand-in host: the About box photographed
// and closed with its OK, an alert answered with Return or closed with Escape, and scripts that find no dialog or fail a
// step ending within their bounds instead of leaving a dialog up; the ledger that holds a press back
// until the keys and clicks before it are taken, and a picture until the dialog has handled them;
// a press that a window held by a box dropped, pressed again.
#include <gtest/gtest.h>

#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "EndToEndSupport.h"
#include "QuorvelHostCore/Descriptor.h"
#include "QuorvelHostCore/HostCommandLine.h"
#include "QuorvelHostCore/HostSession.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/InputLedger.h"
#include "QuorvelHostCore/TextConversion.h"
#include "QuorvelHostCore/UiScript.h"
#include "TempFolder.h"
#include "UiShots.h"

namespace {

using qvhost::UiStep;
using qvhost::UiVerb;

// A window class of the test's own, with the arrow cursor, registered on first use.
ATOM RegisterTestWindowClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSW c{};
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = name;
    return RegisterClassW(&c);
}

TEST(UiScriptParse, ReadsEveryVerb) {
    const std::vector<UiStep> steps =
        UiSteps(" wait 300;shot out/about.png ; press 1; key Escape; key ctrl+Z; key q; click 10 20; drag 1 2 3 4; menu 40001;;"
              "shot \"a folder/x.PNG\"; await \"Quorvel 4.6 - *\"; close");
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[0].verb, UiVerb::Wait);
    EXPECT_EQ(steps[0].numbers[0], 300);
    EXPECT_EQ(steps[1].verb, UiVerb::Shot);
    EXPECT_EQ(steps[1].file, "out/about.png");
    EXPECT_EQ(steps[1].text, "shot out/about.png");
    EXPECT_EQ(steps[2].verb, UiVerb::Press);
    EXPECT_EQ(steps[2].numbers[0], 1);
    EXPECT_EQ(steps[3].virtualKey, VK_ESCAPE);
    EXPECT_FALSE(steps[3].control);
    EXPECT_EQ(steps[4].virtualKey, 'Z');
    EXPECT_TRUE(steps[4].control);
    EXPECT_EQ(steps[5].virtualKey, 'Q');
    EXPECT_EQ(steps[6].verb, UiVerb::Click);
    EXPECT_EQ(steps[6].numbers[0], 10);
    EXPECT_EQ(steps[6].numbers[1], 20);
    EXPECT_EQ(steps[7].verb, UiVerb::Drag);
    EXPECT_EQ(steps[7].numbers[3], 4);
    EXPECT_EQ(steps[8].verb, UiVerb::Menu);
    EXPECT_EQ(steps[8].numbers[0], 40001);
    EXPECT_EQ(steps[9].file, "a folder/x.PNG");
    EXPECT_EQ(steps[10].verb, UiVerb::Await);
    EXPECT_EQ(steps[10].caption, "Quorvel 4.6 - *");
    EXPECT_EQ(steps[11].verb, UiVerb::Close);
}

TEST(UiScriptParse, ReadsTheHoverAndWindowsSteps) {
    const std::vector<UiStep> steps = UiSteps("hover 3; windows \"out dir/windows.txt\"; in Border; out; hit 25");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[4].verb, UiVerb::Hit);
    EXPECT_EQ(steps[4].numbers[0], 25);
    EXPECT_EQ(steps[2].verb, UiVerb::In);
    EXPECT_EQ(steps[2].caption, "Border");
    EXPECT_EQ(steps[3].verb, UiVerb::Out);
    EXPECT_EQ(steps[0].verb, UiVerb::Hover);
    EXPECT_EQ(steps[0].numbers[0], 3);
    EXPECT_EQ(steps[1].verb, UiVerb::Windows);
    EXPECT_EQ(steps[1].file, "out dir/windows.txt");
}

TEST(UiScriptParse, ReadsTheRightClickPointerAndPickSteps) {
    const std::vector<UiStep> steps = UiSteps("rclick 7 300; point 120 40; pick \"New Category...\"");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].verb, UiVerb::Pick);
    EXPECT_EQ(steps[2].caption, "New Category...");
    EXPECT_EQ(steps[0].verb, UiVerb::RightClick);
    EXPECT_EQ(steps[0].numbers[0], 7);
    EXPECT_EQ(steps[0].numbers[1], 300);
    EXPECT_EQ(steps[1].verb, UiVerb::Point);
    EXPECT_EQ(steps[1].numbers[0], 120);
    EXPECT_EQ(steps[1].numbers[1], 40);
}

TEST(UiScriptParse, ReadsTheCancelStepWithoutArguments) {
    const std::vector<UiStep> steps = UiSteps("cancel");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].verb, UiVerb::Cancel);
    std::vector<UiStep> refused;
    std::string error;
    EXPECT_FALSE(qvhost::ParseUiScript("cancel 1", refused, error));
    EXPECT_NE(error.find("too many arguments, expected cancel"), std::string::npos) << error;
}

// The help lists every step the parser takes (it is made from the same table) and says how long
// a step waits for a dialog, as the steps do.
TEST(UiScriptParse, TheHelpNamesEveryStepAndTheWaitTheStepsKeep) {
    const std::string help = "\n" + qvhost::UiStepsUsage(2);
    for (const char* usage : {"wait MS", "shot FILE.png", "snap FILE.png", "press ID", "key NAME", "type TEXT", "drop FILE...",
                              "click X Y", "double X Y", "rclick X Y", "point X Y", "hitin ID X Y", "drag X1 Y1 X2 Y2",
                              "hover ID", "hit ID", "menu ID", "awaitpopup", "pick ENTRY", "caption FILE", "windows FILE",
                              "await CAPTION", "close", "cancel", "in CAPTION", "out"})
        EXPECT_NE(help.find(std::string("\n  ") + usage + " "), std::string::npos) << usage;
    EXPECT_NE(help.find("waits up to " + std::to_string(qvhost::UiLimits{}.dialogWaitMilliseconds / 1000) + " s"),
              std::string::npos)
        << help;
    EXPECT_NE(qvhost::UsageText().find(help.substr(help.find("wait MS"), 20)), std::string::npos);
    // The README tells the same wait, and names every step.
    const char* source = std::getenv("QUORVEL_SOURCE");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(readme.empty());
    EXPECT_NE(readme.find("waits up to " + std::to_string(qvhost::UiLimits{}.dialogWaitMilliseconds / 1000) + " seconds"),
              std::string::npos);
    for (const char* verb : {"`wait", "`shot", "`snap", "`press", "`key", "`type", "`drop", "`click", "`double", "`rclick",
                             "`point", "`hitin", "`drag", "`hover", "`hit ", "`menu", "`awaitpopup", "`pick", "`caption",
                             "`windows", "`await", "`close", "`cancel", "`in ", "`out"})
        EXPECT_NE(readme.find(verb), std::string::npos) << verb;
}

TEST(UiScriptParse, ReadsTheTypeAndDropStepsAndTheEditingKeys) {
    const std::vector<UiStep> steps = UiSteps(
        "type \"My Frames\\Carved.FRR\"; type \xC3\x84; drop a.png \"C:\\my pictures\\b.png\" /tmp/c.png;"
        "key Backspace; key delete; key HOME; key End");
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0].verb, UiVerb::Type);
    EXPECT_EQ(steps[0].typed, "My Frames\\Carved.FRR");
    EXPECT_EQ(steps[1].typed, "\xC3\x84");
    EXPECT_EQ(steps[2].verb, UiVerb::Drop);
    EXPECT_EQ(steps[2].files, (std::vector<std::string>{"a.png", "C:\\my pictures\\b.png", "/tmp/c.png"}));
    const WORD keys[] = {VK_BACK, VK_DELETE, VK_HOME, VK_END};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[3 + i].verb, UiVerb::Key);
        EXPECT_EQ(steps[3 + i].virtualKey, keys[i]) << steps[3 + i].text;
        EXPECT_FALSE(steps[3 + i].control);
    }
}

TEST(UiScriptParse, NamesTheBadStepAndWhy) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"wait 10; presss 1", "step 2 (presss 1): unknown verb presss"},
        {"wait -5", "step 1 (wait -5): bad milliseconds -5"},
        {"wait 10ms", "bad milliseconds 10ms"},
        {"wait 60001", "bad milliseconds 60001"},
        {"wait 99999999999999999999", "bad milliseconds"},
        {"wait", "missing arguments, expected wait MS"},
        {"wait 1 2", "too many arguments"},
        {"shot", "step 1 (shot): missing file name"},
        {"shot picture.bmp", "must end in .png"},
        {"shot \"a b.png", "a quote is not closed"},
        {"press x", "bad ID x"},
        {"press 65536", "bad ID 65536"},
        {"menu", "missing arguments, expected menu ID"},
        {"key F13", "unknown key F13"},
        {"key Ctrl+Return", "unknown key Ctrl+Return"},
        {"key", "missing arguments"},
        {"click 10", "missing arguments, expected click X Y"},
        {"click 10 1e3", "bad coordinate 1e3"},
        {"drag 1 2 3", "expected drag X1 Y1 X2 Y2"},
        {"drag 1 2 3 30001", "bad coordinate 30001"},
        {"rclick 10", "missing arguments, expected rclick X Y"},
        {"point 1 2 3", "too many arguments, expected point X Y"},
        {"point 1 -x", "bad coordinate -x"},
        {"hover", "missing arguments, expected hover ID"},
        {"hover 10 20", "too many arguments"},
        {"hover -1", "bad ID -1"},
        {"windows", "missing arguments, expected windows FILE"},
        {"await", "missing arguments, expected await CAPTION"},
        {"pick", "missing arguments, expected pick ENTRY"},
        {"close now", "too many arguments, expected close"},
        {"key PageUp",
         "unknown key PageUp (Return, Escape, Tab, Up, Down, Left, Right, Space, Backspace, Delete, Home, End, a letter"
         " or digit, Ctrl+letter)"},
        {"key Ctrl+Home", "unknown key Ctrl+Home"},
        {"type", "step 1 (type): missing arguments, expected type TEXT"},
        {"type two words", "too many arguments, expected type TEXT"},
        {"type \"\"", "nothing to type"},
        {"type \"a\tb\"", "the text holds a control character: send it with key"},
        {"type \"a\x7F\"", "control character"},
        {"type \xC3", "the text is not UTF-8"},
        {"type \xE2\x80", "the text is not UTF-8"},
        {"drop", "missing arguments, expected drop FILE..."},
        {"drop a.png \"\"", "bad file name \"\""},
        {"drop \xFF.png", "bad file name"},
        {" ; ;", "no steps"},
    };
    for (const auto& c : cases) {
        std::vector<UiStep> steps;
        std::string error;
        EXPECT_FALSE(qvhost::ParseUiScript(c.script, steps, error)) << c.script;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave: " << error;
        EXPECT_TRUE(steps.empty()) << c.script;
    }
    // The bounds of a step's text and files: at the bound it reads, past it it does not.
    std::vector<UiStep> steps;
    std::string error;
    const std::string longest(qvhost::kUiMaxTypedUnits, 'a');
    EXPECT_TRUE(qvhost::ParseUiScript("type " + longest, steps, error)) << error;
    EXPECT_FALSE(qvhost::ParseUiScript("type " + longest + "a", steps, error));
    EXPECT_NE(error.find("the text is longer than 4096 characters"), std::string::npos) << error;
    std::string files = "drop";
    for (size_t i = 0; i < qvhost::kUiMaxDroppedFiles; ++i) files += " f" + std::to_string(i);
    EXPECT_TRUE(qvhost::ParseUiScript(files, steps, error)) << error;
    EXPECT_FALSE(qvhost::ParseUiScript(files + " one-more", steps, error));
    EXPECT_NE(error.find("more than 256 files"), std::string::npos) << error;
}

TEST(UiScriptParse, TheCommandLineRefusesABadStepList) {
    qvhost::HostOptions options;
    bool help = false;
    std::string error;
    EXPECT_FALSE(qvhost::ParseCommandLine({"--plugin", "q.8bf", "--about", "--ui", "wait 1; shot"}, options, help, error));
    EXPECT_EQ(error, "--ui step 2 (shot): missing file name");
    EXPECT_TRUE(qvhost::ParseCommandLine({"--plugin", "q.8bf", "--about", "--ui", "press 1"}, options, help, error))
        << error;
    ASSERT_EQ(options.uiSteps.size(), 1u);
    EXPECT_NE(qvhost::UsageText().find("--ui"), std::string::npos);
}

qvhost::HostOptions AboutOptions(const std::string& script) {
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.about = true;
    options.uiSteps = UiSteps(script);
    return options;
}

TEST(UiScriptRun, PhotographsTheAboutBoxAndClosesItWithItsOk) {
    TempFolder folder("QuorvelUiShots");
    const std::string shot = folder / "new folder\\about.png";  // the folder is made
    qvhost::HostSession session(AboutOptions("wait 300; shot \"" + shot + "\"; press 1"));
    const auto start = std::chrono::steady_clock::now();
    const qvhost::HostRunResult result = session.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 0) << result.error;

    qvhost::RasterImage image;
    std::string error;
    ASSERT_TRUE(qvhost::ReadImageFile(shot, image, error)) << error;
    ASSERT_GT(image.width, 50);
    ASSERT_GT(image.height, 50);
    // The dialog's face fills much of the picture, and something (text, picture, button) is
    // drawn on it: a blank or background-only capture has one colour.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int faceCount = 0, otherCount = 0, probes = 0;
    for (int32_t y = 0; y < image.height; y += 3)
        for (int32_t x = 0; x < image.width; x += 3, ++probes) (PixelAt(image, x, y) == face ? faceCount : otherCount)++;
    EXPECT_GT(faceCount, probes / 5) << "the dialog's face colour";
    EXPECT_GT(otherCount, probes / 100) << "more than an empty face";
}

TEST(UiScriptRun, TheHostProgramTakesTheStepsAndRefusesABadList) {
    TempFolder folder("QuorvelUiProgram");
    const std::string shot = folder / "about.png";
    const std::string host = endtoend::BinPath("QuorvelHost.exe");
    const std::string plugin = endtoend::Quoted(endtoend::BinPath("Quorvel.8bf"));
    const auto run = endtoend::RunProcess(
        host, "QuorvelHost --plugin " + plugin + " --about --ui \"wait 200; shot \\\"" + shot + "\\\"; press 1\"");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(GetFileAttributesA(shot.c_str()), INVALID_FILE_ATTRIBUTES) << run.output;

    const auto bad = endtoend::RunProcess(host, "QuorvelHost --plugin " + plugin + " --about --ui \"wait 200; clik 3 4\"");
    EXPECT_EQ(bad.exitCode, 2u);
    EXPECT_NE(bad.output.find("--ui step 2 (clik 3 4): unknown verb clik"), std::string::npos) << bad.output;
}

TEST(UiScriptRun, KeysAnswerAnAlert) {
    // Settings too short to be a block: the plug-in tells the user they are corrupt. Return takes
    // the alert's OK and the run goes on with the defaults; Escape closes it, which ends the call
    // as cancelled.
    TempFolder folder("QuorvelUiAlert");
    const std::string path = folder / "short.qvd";
    qvhost::Descriptor descriptor;
    descriptor.Put('FrMP', qvhost::DescriptorValue{qvhost::DescriptorBlob(8, 1)});
    std::string error;
    ASSERT_TRUE(qvhost::WriteDescriptorFile(path, descriptor, error)) << error;
    for (const bool escape : {true, false}) {
        qvhost::HostOptions options;
        options.pluginPath = endtoend::BinPath("Quorvel.8bf");
        options.document = qvhost::Document(16, 16, qvhost::ImageMode{});
        options.descriptorIn = path;
        options.interactiveAlerts = true;
        const std::string shot = folder / (escape ? "escape.png" : "return.png");
        options.uiSteps = UiSteps("shot \"" + shot + "\"; key " + (escape ? "Escape" : "Return"));
        qvhost::HostSession session(options);
        const qvhost::HostRunResult result = session.Run();
        EXPECT_EQ(result.error.find("ui step"), std::string::npos) << result.error;
        EXPECT_NE(GetFileAttributesA(shot.c_str()), INVALID_FILE_ATTRIBUTES) << "the alert was up when the key went";
        ASSERT_NE(result.Find(kSelectorStart), nullptr);
        if (escape) {
            EXPECT_NE(result.Find(kSelectorStart)->result, 0);
            EXPECT_EQ(result.exitCode, 1);
        } else {
            EXPECT_EQ(result.Find(kSelectorStart)->result, 0);
            EXPECT_EQ(result.exitCode, 0) << result.error;
        }
    }
}

// What a window of the test's own saw of the input the steps made.
struct SeenInput {
    std::vector<POINT> downs, ups;
    int movesWithButton = 0;
    std::vector<int> commands;
    std::vector<std::pair<WPARAM, bool>> keys;  // key, with Ctrl held
};
SeenInput gSeen;

LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_LBUTTONDOWN:
            gSeen.downs.push_back(at);
            SetCapture(window);
            return 0;
        case WM_MOUSEMOVE:
            if (wParam & MK_LBUTTON) ++gSeen.movesWithButton;
            return 0;
        case WM_LBUTTONUP:
            gSeen.ups.push_back(at);
            ReleaseCapture();
            return 0;
        case WM_COMMAND:
            gSeen.commands.push_back(LOWORD(wParam));
            return 0;
        case WM_KEYDOWN:
            if (wParam != VK_CONTROL) gSeen.keys.push_back({wParam, GetKeyState(VK_CONTROL) < 0});
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A plain window of the test's own, "input", noting what it sees in gSeen.
HWND MakeInputWindow() {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiInputWindow", InputWindowProc);
    EXPECT_NE(windowClass, 0);
    return CreateWindowExW(0, L"QuorvelUiInputWindow", L"input", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Runs the steps against that window, shown until they end.
qvhost::UiReport DriveInputWindow(const std::string& script) {
    gSeen = {};
    const HWND window = MakeInputWindow();
    EXPECT_NE(window, nullptr);
    std::atomic<bool> done{false};
    const std::vector<UiStep> steps = UiSteps(script + "; wait 300");
    // The window stays up while the steps run; the last wait lets their input arrive.
    qvhost::UiReport report = qvhost::DriveDialogs(steps, {}, [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < end && !done) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
            // Ends once the input of every step arrived, or the time is up.
            done = !gSeen.ups.empty() || !gSeen.commands.empty() || !gSeen.keys.empty();
            if (done) {
                for (int i = 0; i < 20; ++i) {  // the rest of the input, a moment later
                    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
                    Sleep(5);
                }
            }
        }
    });
    DestroyWindow(window);
    return report;
}

TEST(UiScriptRun, ClicksDragsMenusAndKeysReachTheActiveWindow) {
    EXPECT_TRUE(DriveInputWindow("click 40 30").completed);
    ASSERT_EQ(gSeen.downs.size(), 1u);
    ASSERT_EQ(gSeen.ups.size(), 1u);
    EXPECT_EQ(gSeen.downs[0].x, 40);
    EXPECT_EQ(gSeen.downs[0].y, 30);
    EXPECT_EQ(gSeen.ups[0].x, 40);

    EXPECT_TRUE(DriveInputWindow("drag 10 20 150 90").completed);
    ASSERT_EQ(gSeen.downs.size(), 1u);
    ASSERT_EQ(gSeen.ups.size(), 1u);
    EXPECT_EQ(gSeen.downs[0].x, 10);
    EXPECT_EQ(gSeen.downs[0].y, 20);
    EXPECT_EQ(gSeen.ups[0].x, 150);
    EXPECT_EQ(gSeen.ups[0].y, 90);
    EXPECT_GE(gSeen.movesWithButton, 2) << "the pointer travels with the button down";

    EXPECT_TRUE(DriveInputWindow("menu 40001").completed);
    EXPECT_EQ(gSeen.commands, std::vector<int>{40001});

    EXPECT_TRUE(DriveInputWindow("key Ctrl+Z").completed);
    ASSERT_EQ(gSeen.keys.size(), 1u);
    EXPECT_EQ(gSeen.keys[0].first, WPARAM{'Z'});
    EXPECT_TRUE(gSeen.keys[0].second) << "Ctrl is down in the key state";
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "and up again after";
}

// The ledger of the steps' input: the last event sent is taken once the dialogs' thread took it.
TEST(UiInputLedger, KnowsTheLastEventTakenByItsSerial) {
    using Event = qvhost::InputLedger::Event;
    qvhost::InputLedger ledger;
    EXPECT_TRUE(ledger.LastTaken()) << "nothing sent";

    // "00": two presses and releases of one key, all in one tick. The first release taken after
    // the second was sent is not the last.
    const uintptr_t down1 = ledger.Sent(Event::Key, 100), up1 = ledger.Sent(Event::Key, 100);
    const uintptr_t down2 = ledger.Sent(Event::Key, 100), up2 = ledger.Sent(Event::Key, 100);
    ledger.Taken(100, down1);
    ledger.Taken(100, up1);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(100, down2);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(100, up2);
    EXPECT_TRUE(ledger.LastTaken());

    // A key is not taken by time: the system's own input stamped later does not show it.
    ledger.Sent(Event::Key, 200);
    ledger.Taken(250, 0);
    EXPECT_FALSE(ledger.LastTaken());

    // A move shows by its serial, or by input stamped at or after its tick whose serial the
    // system merged away; input stamped before it does not.
    const uintptr_t move = ledger.Sent(Event::Move, 300);
    ledger.Taken(299, 0);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(300, 0);
    EXPECT_TRUE(ledger.LastTaken());
    ledger.Sent(Event::Move, 400);
    ledger.Taken(399, move);
    EXPECT_FALSE(ledger.LastTaken()) << "an earlier event's serial";

    // A click's release shows by its serial alone: its press, taken in the same tick, does not.
    const uintptr_t press = ledger.Sent(Event::Button, 500), release = ledger.Sent(Event::Button, 500);
    ledger.Taken(500, press);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(500, release);
    EXPECT_TRUE(ledger.LastTaken());

    // Extra information of another program's is never taken for a serial.
    ledger.Reset();
    ledger.Sent(Event::Key, 600);
    ledger.Taken(600, 1);
    EXPECT_FALSE(ledger.LastTaken());

    // A settled event counts as taken, and that event alone: the next one sent is waited for, and
    // the settled one taken late after it does not stand for it.
    const uintptr_t dropped = ledger.Sent(Event::Button, 700);
    EXPECT_EQ(ledger.LastEvent(), Event::Button);
    ledger.SettleLast();
    EXPECT_TRUE(ledger.LastTaken());
    const uintptr_t next = ledger.Sent(Event::Key, 800);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(800, dropped);
    EXPECT_FALSE(ledger.LastTaken());
    ledger.Taken(800, next);
    EXPECT_TRUE(ledger.LastTaken());
}

// What a window that counts typed characters had seen when each command reached it.
std::vector<int> gCharactersAtCommand;
int gCharacters = 0;

LRESULT CALLBACK TypingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_CHAR) ++gCharacters;
    if (message == WM_COMMAND) gCharactersAtCommand.push_back(gCharacters);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A press finds every key typed before it taken, through the real hook and the serials the keys
// carry: rounds of one key typed again and again, each ended by a press.
TEST(UiScriptRun, APressFollowsEveryKeyTypedBeforeIt) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiTypingWindow", TypingWindowProc);
    ASSERT_NE(windowClass, 0);
    constexpr int kRounds = 12, kKeysPerRound = 6;
    std::string script;
    for (int round = 0; round < kRounds; ++round) {
        for (int key = 0; key < kKeysPerRound; ++key) script += "key 0; ";
        script += "press 1; ";
    }
    script += "wait 50";
    gCharacters = 0;
    gCharactersAtCommand.clear();
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps(script), {}, [&] {
        const HWND window = CreateWindowExW(0, L"QuorvelUiTypingWindow", L"typing", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                                            100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        // A modal loop's wait, which answers the steps' messages the moment they come; a timer
        // bounds a broken run.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        MSG message;
        while (gCharactersAtCommand.size() < size_t{kRounds} && std::chrono::steady_clock::now() < end &&
               GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        KillTimer(nullptr, timer);
        DestroyWindow(window);
    });
    EXPECT_TRUE(report.completed) << report.error;
    std::vector<int> expected;
    for (int round = 1; round <= kRounds; ++round) expected.push_back(round * kKeysPerRound);
    EXPECT_EQ(gCharactersAtCommand, expected);
}

// A window slow to answer: a key or a command keeps its thread a while, after which it paints
// itself in the next colour there and then; Cancel ends its run.
constexpr COLORREF kSlowColours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
int gSlowAnswers = 0;
bool gSlowCancelled = false;

LRESULT CALLBACK SlowWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                gSlowCancelled = true;
                return 0;
            }
            [[fallthrough]];
        case WM_KEYDOWN:
            Sleep(700);
            gSlowAnswers = std::min(gSlowAnswers + 1, 2);
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            const HBRUSH brush = CreateSolidBrush(kSlowColours[gSlowAnswers]);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A snap after a key or a menu command shows what the dialog made of it, however long its thread
// takes to get there: with no wait between them, the picture stands still while the thread is
// busy, and only a snap that waits for the key or command to be handled shows the new colour.
TEST(UiScriptRun, ASnapShowsTheKeyOrCommandBeforeItHandled) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiSlowWindow", SlowWindowProc);
    ASSERT_NE(windowClass, 0);
    const TempFolder folder;
    const std::string afterKey = folder / "key.png", afterMenu = folder / "menu.png";
    gSlowAnswers = 0;
    gSlowCancelled = false;
    const qvhost::UiReport report =
        qvhost::DriveDialogs(UiSteps("key A; snap \"" + afterKey + "\"; menu 40001; snap \"" + afterMenu + "\"; press 2"),
                             {}, [&] {
            const HWND window = CreateWindowExW(0, L"QuorvelUiSlowWindow", L"slow", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                                100, 100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            ASSERT_NE(window, nullptr);
            // A timer bounds a broken run.
            const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            MSG message;
            while (!gSlowCancelled && std::chrono::steady_clock::now() < end && GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            KillTimer(nullptr, timer);
            DestroyWindow(window);
        });
    EXPECT_TRUE(report.completed) << report.error;
    for (const auto& [path, colour] : {std::pair{afterKey, kSlowColours[1]}, std::pair{afterMenu, kSlowColours[2]}}) {
        qvhost::RasterImage image;
        std::string error;
        ASSERT_TRUE(qvhost::ReadImageFile(path, image, error)) << path << ": " << error;
        EXPECT_EQ(PixelAt(image, image.width / 2, image.height / 2), colour) << path;
    }
}

// A window that a box holds for a moment: its button 10 opens the box once the next press is on
// its way (as an alert that the step before opened comes up after the step saw the window free),
// and the window, held, drops what reaches it then, as the dialogs do; button 11 and Cancel count.
std::vector<int> gHeldCommands;
bool gHeldDropped = false;

LRESULT CALLBACK HeldWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
    if (!IsWindowEnabled(window)) {
        gHeldDropped = true;
        return 0;
    }
    gHeldCommands.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == 10) {
        // The box comes with the next command posted (bounded, so a broken run ends) and takes
        // what the queue holds while it is up.
        MSG queued;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!PeekMessageW(&queued, window, WM_COMMAND, WM_COMMAND, PM_NOREMOVE) && std::chrono::steady_clock::now() < end)
            Sleep(1);
        EnableWindow(window, FALSE);
        while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&queued);
        EnableWindow(window, TRUE);
    }
    return 0;
}

// A press that reaches a window while a box holds it is dropped there, and pressed again once the
// window takes input, as a user would press again: it is never lost.
TEST(UiScriptRun, APressAWindowDroppedWhileHeldIsPressedAgain) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiHeldWindow", HeldWindowProc);
    ASSERT_NE(windowClass, 0);
    gHeldCommands.clear();
    gHeldDropped = false;
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps("press 10; press 11; press 2"), {}, [&] {
        // Shown once whole, with its buttons, as a dialog is.
        const HWND window = CreateWindowExW(0, L"QuorvelUiHeldWindow", L"held", WS_POPUP | WS_CAPTION, 100, 100, 300, 200,
                                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        for (int id : {10, 11})
            CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 10 + (id - 10) * 60, 10, 50, 24, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
        ShowWindow(window, SW_SHOW);
        // A timer bounds a broken run.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        MSG message;
        while ((gHeldCommands.empty() || gHeldCommands.back() != IDCANCEL) && std::chrono::steady_clock::now() < end &&
               GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        KillTimer(nullptr, timer);
        DestroyWindow(window);
    });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_TRUE(gHeldDropped) << "the box held the window when the press came";
    EXPECT_EQ(gHeldCommands, (std::vector<int>{10, 11, IDCANCEL}));
}

TEST(UiScriptRun, StepsThatFindNoDialogEndWithinTheirBound) {
    // Nothing comes up while the call runs: the step gives up after its wait, not when the call ends.
    std::vector<UiStep> steps = UiSteps("press 1; shot never.png");
    qvhost::UiLimits limits;
    limits.dialogWaitMilliseconds = 200;
    std::chrono::steady_clock::duration stepEnded{};
    const auto start = std::chrono::steady_clock::now();
    const qvhost::UiReport report = qvhost::DriveDialogs(steps, limits, [&] {
        Sleep(1500);
        stepEnded = std::chrono::steady_clock::now() - start;
    });
    EXPECT_FALSE(report.completed);
    EXPECT_EQ(report.failedStep, 1);
    EXPECT_EQ(report.error, "ui step 1 (press 1): no dialog of the process came up within 200 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // A call that shows no dialog ends before the steps could run: the run fails and says so.
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = qvhost::Document(16, 16, qvhost::ImageMode{});
    options.uiSteps = UiSteps("wait 50; key Return");
    qvhost::HostSession session(options);
    const qvhost::HostRunResult result = session.Run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.error.find("ui step 2 (key Return): the dialogs were gone before it ran"), std::string::npos)
        << result.error;
}

// A window whose OK works a while and then raises an alert, as Apply does when it runs short of
// memory; its second OK ends the run. What reached it, in order.
std::vector<std::string> gAlertingSeen;

LRESULT CALLBACK AlertingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        gAlertingSeen.push_back("OK");
        if (gAlertingSeen.size() == 1) {
            Sleep(700);
            MessageBoxW(window, L"Not enough memory.", L"Alert", MB_OK);
            gAlertingSeen.push_back("alert answered");
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The press after one whose handler raises an alert goes to the alert, however long the handler
// works first: the steps find the active dialog once the handler is back in a message loop, not
// the window the alert is about to disable.
TEST(UiScriptRun, APressAfterACommandThatRaisesAnAlertGoesToTheAlert) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiAlertingWindow", AlertingWindowProc);
    ASSERT_NE(windowClass, 0);
    gAlertingSeen.clear();
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps("press 1; press 1; press 1"), {}, [] {
        const HWND window = CreateWindowExW(0, L"QuorvelUiAlertingWindow", L"Working", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                            100, 100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (gAlertingSeen.size() < 3 && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            Sleep(5);
        }
        DestroyWindow(window);
    });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(gAlertingSeen, (std::vector<std::string>{"OK", "alert answered", "OK"}));
}

TEST(UiScriptRun, AFailedStepCancelsTheDialogSoTheCallReturns) {
    // The About box has no item 99: the script fails, and the box is not left waiting for a user.
    const auto start = std::chrono::steady_clock::now();
    qvhost::HostSession session(AboutOptions("press 99"));
    const qvhost::HostRunResult result = session.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.error.find("ui step 1 (press 99): the active dialog has no item 99"), std::string::npos)
        << result.error;
}

TEST(UiScriptRun, TheCancelStepEndsTheDialogsAndTheRunGoesOn) {
    qvhost::HostSession session(AboutOptions("wait 100; cancel"));
    const qvhost::HostRunResult result = session.Run();
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exitCode, 0);
}

// A window of the test's own with a caption, shown until a Cancel reaches it (or a generous bound
// passes, so a broken run ends): what a dialog nobody closes looks like to the steps.
LRESULT CALLBACK WaitingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 1);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(UiScriptRun, ADialogLeftUpAfterTheLastStepIsCancelledAndNamed) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiWaitingWindow", WaitingWindowProc);
    ASSERT_NE(windowClass, 0);
    qvhost::UiLimits limits;
    limits.leftOpenMilliseconds = 300;
    bool cancelled = false;
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps("wait 50"), limits, [&] {
        const HWND window = CreateWindowExW(0, L"QuorvelUiWaitingWindow", L"Still Waiting", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                            100, 100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!cancelled && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            cancelled = GetWindowLongPtrW(window, GWLP_USERDATA) == 1;
            Sleep(5);
        }
        DestroyWindow(window);
    });
    EXPECT_TRUE(cancelled) << "the steps cancel the window nobody closes";
    EXPECT_FALSE(report.completed);
    EXPECT_EQ(report.failedStep, 0);
    EXPECT_EQ(report.error, "ui steps: after the last step, the dialog \"Still Waiting\" was still up 300 ms later; it was cancelled");

    // A step that failed cancels a dialog that comes up long after it, as a loaded machine shows
    // one, for as long as the call runs: nothing is left waiting for a person.
    qvhost::UiLimits quick;
    quick.dialogWaitMilliseconds = 50;
    bool lateCancelled = false;
    const qvhost::UiReport failed = qvhost::DriveDialogs(UiSteps("press 1"), quick, [&] {
        // Past the step's wait and well past the few seconds a failed script once cancelled for.
        Sleep(4000);
        const HWND window = CreateWindowExW(0, L"QuorvelUiWaitingWindow", L"Late", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                            100, 100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!lateCancelled && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            lateCancelled = GetWindowLongPtrW(window, GWLP_USERDATA) == 1;
            Sleep(5);
        }
        DestroyWindow(window);
    });
    EXPECT_TRUE(lateCancelled) << "the steps cancel a dialog that comes up after the step that failed";
    EXPECT_EQ(failed.failedStep, 1);

    // A call that closes its dialog in time, however long it works on after, completes.
    const qvhost::UiReport inTime = qvhost::DriveDialogs(UiSteps("wait 50"), limits, [] { Sleep(600); });
    EXPECT_TRUE(inTime.completed) << inTime.error;
}

// Shows a window made by `make` on the calling thread, as a dialog is, while the steps run, and
// pumps its messages until `done` says so or a generous bound passes (a broken run ends).
qvhost::UiReport DriveWindow(const std::string& script, const std::function<HWND()>& make,
                             const std::function<bool()>& done) {
    return qvhost::DriveDialogs(UiSteps(script), {}, [&] {
        const HWND window = make();
        ASSERT_NE(window, nullptr);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(5);
        }
        DestroyWindow(window);
    });
}

// A click where no window of the process is goes to the desktop's window, and the dialogs'
// thread never takes it, as it never takes the key-up of an Escape that closed its box on the
// key-down. The first step after it that waits for it gives up at its bound and settles it, with a
// note naming both steps; the steps after that one do not wait for it again (a note each if they
// did).
TEST(UiScriptRun, InputNothingTakesIsWaitedForOnceAndNoted) {
    gSeen = {};
    const TempFolder folder;
    const qvhost::UiReport report =
        DriveWindow("click 700 600; await input; caption \"" + (folder / "caption.txt") + "\"; await input; press 2",
                    &MakeInputWindow, [] { return !gSeen.commands.empty(); });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_TRUE(gSeen.downs.empty()) << "the click went past the window";
    EXPECT_EQ(gSeen.commands, std::vector<int>{IDCANCEL});
    ASSERT_EQ(report.notes.size(), 1u) << ::testing::PrintToString(report.notes);
    EXPECT_EQ(report.notes[0], "ui step 2 (await input): the last button event that ui step 1 (click 700 600) sent was "
                               "not taken within 5000 ms; it is taken as dropped, and no later step waits for it");
}

// A window with one edit box, which has the focus whenever the window has it. Its command 50 notes
// the edit's text; Cancel ends the run.
constexpr int kEditId = 100;
std::vector<std::wstring> gEditTexts;
bool gEditCancelled = false;

LRESULT CALLBACK EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_SETFOCUS:
            SetFocus(GetDlgItem(window, kEditId));
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) gEditCancelled = true;
            if (LOWORD(wParam) == 50) {
                wchar_t text[64] = {};
                GetWindowTextW(GetDlgItem(window, kEditId), text, 64);
                gEditTexts.push_back(text);
            }
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Typed text reaches the edit with the focus exactly, characters beyond the keyboard's too, and
// the editing keys edit it where a user's would.
TEST(UiScriptRun, TypedTextAndTheEditingKeysReachTheEditWithTheFocus) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiEditWindow", EditWindowProc);
    ASSERT_NE(windowClass, 0);
    gEditTexts.clear();
    gEditCancelled = false;
    // "Ä b/ç"; Home and Delete take the Ä, End and Backspace the ç, Left and Backspace the b, and
    // the X goes where the b was.
    const qvhost::UiReport report = DriveWindow(
        "type \"\xC3\x84 b/\xC3\xA7\"; press 50; key Home; key Delete; key End; key Backspace; key Left; key Backspace;"
        "type X; press 50; press 2",
        [] {
            const HWND window = CreateWindowExW(0, L"QuorvelUiEditWindow", L"editor", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                                100, 100, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 24, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), GetModuleHandleW(nullptr), nullptr);
            CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 10, 50, 50, 24, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(50)), GetModuleHandleW(nullptr), nullptr);
            SetFocus(GetDlgItem(window, kEditId));
            return window;
        },
        [] { return gEditCancelled; });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(gEditTexts, (std::vector<std::wstring>{L"\u00C4 b/\u00E7", L" X/"}));
}

// ---- drop

// What the drop windows of the test received: the calls of an OLE drop target, in order, and the
// files of each drop.
std::vector<std::string> gDropCalls;
std::vector<std::vector<std::wstring>> gDroppedFiles;

std::vector<std::wstring> FilesOfDrop(HDROP drop) {
    std::vector<std::wstring> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t name[MAX_PATH] = {};
        DragQueryFileW(drop, i, name, MAX_PATH);
        files.push_back(name);
    }
    return files;
}

// A drop target as a window registers it: it takes file lists (or refuses everything), notes each
// call and the files.
bool gDropTargetRefuses = false;
class TestDropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) noexcept override {
        if (!object) return E_POINTER;
        *object = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget) ? this : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }  // a static object
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept override {
        gDropCalls.push_back("enter");
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        *effect = data && data->QueryGetData(&format) == S_OK && !gDropTargetRefuses ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) noexcept override {
        if (gDropCalls.back() != "over") gDropCalls.push_back("over");
        *effect = gDropTargetRefuses ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() noexcept override {
        gDropCalls.push_back("leave");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) noexcept override {
        gDropCalls.push_back("drop");
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        *effect = DROPEFFECT_NONE;
        if (!data || FAILED(data->GetData(&format, &medium))) return S_OK;
        gDroppedFiles.push_back(FilesOfDrop(static_cast<HDROP>(medium.hGlobal)));
        ReleaseStgMedium(&medium);
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};
TestDropTarget gDropTarget;

// The drop windows: Cancel ends the run; the older road's WM_DROPFILES notes the files and where
// they went, which is the middle of the window's client area.
bool gDropWindowCancelled = false;
std::string gDropMiddle;

LRESULT CALLBACK DropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) gDropWindowCancelled = true;
            return 0;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            gDropCalls.push_back("WM_DROPFILES");
            gDroppedFiles.push_back(FilesOfDrop(drop));
            POINT at{};
            // Where the drop went: the middle of the client area, in client coordinates.
            if (DragQueryPoint(drop, &at)) gDropCalls.push_back("at " + std::to_string(at.x) + "," + std::to_string(at.y));
            DragFinish(drop);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

enum class DropKind { OleTarget, AcceptsFiles, Neither, RefusingOleTargetThatAcceptsFiles };

// Runs the steps against a drop window of the kind, with OLE on the window's thread as hosts have it.
qvhost::UiReport DriveDropWindow(const std::string& script, DropKind kind) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiDropWindow", DropWindowProc);
    EXPECT_NE(windowClass, 0);
    gDropCalls.clear();
    gDroppedFiles.clear();
    gDropWindowCancelled = false;
    gDropTargetRefuses = kind == DropKind::RefusingOleTargetThatAcceptsFiles;
    const HRESULT ole = OleInitialize(nullptr);
    EXPECT_TRUE(SUCCEEDED(ole));
    const qvhost::UiReport report = DriveWindow(
        script,
        [kind] {
            // A child fills the middle, as a dialog's controls do: the drop finds its top-level window.
            const HWND window =
                CreateWindowExW(kind == DropKind::AcceptsFiles || kind == DropKind::RefusingOleTargetThatAcceptsFiles
                                    ? WS_EX_ACCEPTFILES
                                    : 0, L"QuorvelUiDropWindow", L"drops",
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 100, 50, 100, 100, window, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
            if (kind == DropKind::OleTarget || kind == DropKind::RefusingOleTargetThatAcceptsFiles) {
                EXPECT_EQ(RegisterDragDrop(window, &gDropTarget), S_OK);
            }
            RECT client{};
            GetClientRect(window, &client);
            gDropMiddle = "at " + std::to_string(client.right / 2) + "," + std::to_string(client.bottom / 2);
            return window;
        },
        [] { return gDropWindowCancelled; });
    if (SUCCEEDED(ole)) OleUninitialize();
    return report;
}

// A drop reaches a window with a registered drop target through DragEnter, DragOver and Drop, and
// a window that takes files the older way as WM_DROPFILES at the middle of its client area; the
// files as the shell names them, unix paths through Wine's drive Z:.
TEST(UiScriptRun, ADropReachesBothKindsOfDropWindow) {
    const std::string script = "drop \"C:\\my pictures\\a frame.png\" /tmp/b.png; press 2";
    const std::vector<std::wstring> files{L"C:\\my pictures\\a frame.png", L"Z:\\tmp\\b.png"};

    qvhost::UiReport report = DriveDropWindow(script, DropKind::OleTarget);
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(gDropCalls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(gDroppedFiles, std::vector<std::vector<std::wstring>>{files});

    report = DriveDropWindow(script, DropKind::AcceptsFiles);
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(gDropCalls, (std::vector<std::string>{"WM_DROPFILES", gDropMiddle}));
    EXPECT_EQ(gDroppedFiles, std::vector<std::vector<std::wstring>>{files});
}

// A drop on a window that takes none fails its step, soon and saying so, and the run cancels the
// window instead of hanging on the drag. A window whose drop target refuses the files is not
// handed them the older way either, though it accepts files: the shell's drag talks to the target
// alone.
TEST(UiScriptRun, ADropNothingTakesFailsTheStep) {
    const auto start = std::chrono::steady_clock::now();
    qvhost::UiReport report = DriveDropWindow("drop C:\\a.png; press 1", DropKind::Neither);
    EXPECT_FALSE(report.completed);
    EXPECT_EQ(report.failedStep, 1);
    EXPECT_EQ(report.error, "ui step 1 (drop C:\\a.png): no window there takes dropped files");
    EXPECT_TRUE(gDropWindowCancelled);
    EXPECT_TRUE(gDropCalls.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    report = DriveDropWindow("drop C:\\a.png; press 1", DropKind::RefusingOleTargetThatAcceptsFiles);
    EXPECT_EQ(report.failedStep, 1);
    EXPECT_EQ(report.error, "ui step 1 (drop C:\\a.png): the window's drop target refused the files");
    EXPECT_TRUE(gDropWindowCancelled);
    EXPECT_EQ(gDropCalls, (std::vector<std::string>{"enter", "over", "leave"}));
    EXPECT_TRUE(gDroppedFiles.empty());
}

// ---- await of a floating window

// A dialog and a palette it owns, both with a button 1; a press notes which took it. The palette's
// press hides the palette; the dialog's Cancel ends the run.
std::vector<std::string> gFloatingPresses;
bool gFloatingCancelled = false;

LRESULT CALLBACK FloatingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message != WM_COMMAND) return DefWindowProcW(window, message, wParam, lParam);
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    const bool palette = GetWindow(window, GW_OWNER) != nullptr;
    if (LOWORD(wParam) == IDCANCEL && !palette) gFloatingCancelled = true;
    if (LOWORD(wParam) == 1) {
        gFloatingPresses.push_back(palette ? "palette" : "dialog");
        if (palette) ShowWindow(window, SW_HIDE);
    }
    return 0;
}

// An await that finds the active window floating over the dialog (the library window over the
// preview dialog) sends the steps after it there while it shows, and back to the dialog once it
// hides; without the await a press goes to the dialog though the palette is active.
TEST(UiScriptRun, AnAwaitedFloatingWindowTakesTheStepsWhileItShows) {
    static const ATOM windowClass = RegisterTestWindowClass(L"QuorvelUiFloatingWindow", FloatingWindowProc);
    ASSERT_NE(windowClass, 0);
    gFloatingPresses.clear();
    gFloatingCancelled = false;
    HWND palette = nullptr;
    const qvhost::UiReport report = DriveWindow(
        "press 1; await \"Library \xE2\x80\xA2 palette\"; press 1; press 1; press 2",
        [&palette] {
            const auto make = [](const wchar_t* caption, HWND owner, int x) {
                const HWND window = CreateWindowExW(0, L"QuorvelUiFloatingWindow", caption, WS_POPUP | WS_CAPTION, x,
                                                    100, 200, 150, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
                CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 24, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), GetModuleHandleW(nullptr), nullptr);
                return window;
            };
            const HWND dialog = make(L"Dialog", nullptr, 100);
            palette = make(L"Library \u2022 palette", dialog, 400);
            ShowWindow(dialog, SW_SHOW);
            ShowWindow(palette, SW_SHOW);  // shown last: the active window
            return dialog;
        },
        [] { return gFloatingCancelled; });
    DestroyWindow(palette);
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(gFloatingPresses, (std::vector<std::string>{"dialog", "palette", "dialog"}));
}

// The plug-in's library window, a window the preview dialog owns: awaited, it takes the steps
// after it (its caption read, a frame dropped on it, which brings up the note that tells where
// dropped frames go), and once it is closed the steps go back to the preview dialog.
TEST(UiScriptRun, TheAwaitedLibraryWindowTakesTheStepsAndADrop) {
    const TempFolder folder("QuorvelUiLibrary");
    const std::string captions = folder / "captions.txt";
    const std::string frame = endtoend::SourcePath("samples\\frames\\Oval Mat.jpg");
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = qvhost::Document(64, 48, qvhost::ImageMode{});
    options.dialog = true;
    // The note is cancelled: nothing is imported into the library.
    options.uiSteps = UiSteps("wait 800; menu 18510; await \"Quorvel 4.6 \xE2\x80\xA2 Library\"; caption \"" + captions +
                              "\"; drop \"" + frame + "\"; await \"Quorvel 4.6\"; press 2; in \"Quorvel 4.6 \xE2\x80\xA2 Library\";"
                              "caption \"" + captions + "\"; close; out; caption \"" + captions + "\"; press 2");
    qvhost::HostSession session(options);
    const qvhost::HostRunResult result = session.Run();
    EXPECT_EQ(result.error.find("ui step"), std::string::npos) << result.error;
    std::string text;
    if (FILE* file = _wfopen(qvhost::Widen(captions).c_str(), L"rb")) {
        char buffer[4096];
        text.assign(buffer, fread(buffer, 1, sizeof buffer, file));
        fclose(file);
    }
    const std::string library = "Quorvel 4.6 \xE2\x80\xA2 Library\n";
    ASSERT_EQ(text.compare(0, 2 * library.size(), library + library), 0) << text;
    EXPECT_EQ(text.compare(2 * library.size(), 14, "Quorvel 4.6 - "), 0) << text;
}

}  // namespace
