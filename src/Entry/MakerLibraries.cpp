#include "MakerLibraries.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "AlertIds.h"
#include "Alerts.h"
#include "Errors.h"
#include "StringIds.h"
#include "ThisModule.h"
#include "Utf.h"
#include "Win32Owners.h"

namespace {

// The folder the plug-in file lies in, with a trailing backslash.
std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    std::wstring folder = path;
    const size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// Tells the user that the maker's library `name` beside the plug-in cannot serve: not in `folder`
// (the alert `missing`), or there but not loading or without the functions the plug-in calls (the
// alert `unusable`), naming the library and the folder it was looked for in. A library missing
// beside the plug-in is an installation that left it out, not a full memory: the alert says where
// it belongs.
void TellLibraryCannotServe(const wchar_t* name, const std::wstring& folder, ErrorCode missing, ErrorCode unusable) {
    const bool there = GetFileAttributesW((folder + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    const std::string library = Utf16ToUtf8(name);
    std::string where = Utf16ToUtf8(folder);
    if (where.size() > 3 && where.back() == '\\') where.pop_back();   // "C:\" keeps its backslash
    RunModalDialog(nullptr, static_cast<int16_t>(there ? unusable : missing), library.c_str(), where.c_str(), nullptr, 0,
                   AlertLook{AlertKind::Error});
}

// The maker's toolbox library, by ordinal: 2 initialises it with the plug-in's module and the
// host's window, 6 shows the About box, 14 runs the update check.
constexpr int kToolBoxInitialize = 2, kToolBoxAbout = 6, kToolBoxCheckForUpdates = 14;
using ToolBoxInitializeProc = int (*)(HINSTANCE, HWND);
constexpr const wchar_t* kToolBoxName = L"VantrelToolBox2.dll";

// The toolbox library, initialised, with the function of one command; none (after telling the
// user why) when it cannot serve.
struct ToolBox {
    OwnedModule module;
    void* command = nullptr;
};

ToolBox OpenToolBox(int commandOrdinal, HWND hostWindow) {
    const std::wstring folder = ModuleFolder();
    ToolBox toolbox{OwnedModule(LoadLibraryW((folder + kToolBoxName).c_str()))};
    if (toolbox.module) {
        auto initialize = ExportedFunction<ToolBoxInitializeProc>(toolbox.module, MAKEINTRESOURCEA(kToolBoxInitialize));
        toolbox.command = reinterpret_cast<void*>(GetProcAddress(toolbox.module.Get(), MAKEINTRESOURCEA(commandOrdinal)));
        if (initialize && toolbox.command) {
            initialize(ThisModule(), hostWindow);
            return toolbox;
        }
        toolbox.command = nullptr;
    }
    TellLibraryCannotServe(kToolBoxName, folder, AlertIds::kToolBoxMissing, AlertIds::kToolBoxUnusable);
    return toolbox;
}

constexpr const wchar_t* kWelcomeName = L"VantrelWelcomeDialog.dll";

// The welcome page, shown by its library beside the plug-in; the show flag updated with what the
// user chose there. `tell`: a library that cannot serve is told, as the toolbox's is.
void ShowWelcomePage(uint8_t* showFlag, bool tell) {
    using WelcomeProc = int (*)(const char* title, int showFlag, const char* page);
    const std::wstring folder = ModuleFolder();
    const OwnedModule welcome(LoadLibraryW((folder + kWelcomeName).c_str()));
    const auto show = ExportedFunction<WelcomeProc>(welcome, "doWelcomeDialog");
    if (!show) {
        if (tell) TellLibraryCannotServe(kWelcomeName, folder, AlertIds::kWelcomeMissing, AlertIds::kWelcomeUnusable);
        return;
    }
    char title[256];
    if (!LoadResourceString(StringIds::kWelcomeTitle, title, sizeof title)) title[0] = '\0';
    char pageTail[260];
    if (!LoadResourceString(StringIds::kWelcomePage, pageTail, sizeof pageTail)) pageTail[0] = '\0';
    wchar_t appData[MAX_PATH] = {};
    std::string page;
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, appData)))
        page = Utf16ToUtf8(appData) + pageTail;
    if (page.size() >= 260) return;
    *showFlag = show(title, *showFlag, page.c_str()) != 0 ? 1 : 0;
}

}  // namespace

// Without its library the command has told the user why and does nothing more: its call answers
// as done, since the user has been told, and a host would only add a second, wrong message.
void DoAbout(HWND hostWindow) {
    using AboutProc = int (*)(HINSTANCE, int bitmapId, int, int);
    const ToolBox toolbox = OpenToolBox(kToolBoxAbout, hostWindow);
    if (!toolbox.command) return;
    reinterpret_cast<AboutProc>(toolbox.command)(ThisModule(), 25003, 0, 1);
}

void CheckForUpdate(HWND hostWindow, HWND owner) {
    using CheckProc = int (*)(HWND owner);
    const ToolBox toolbox = OpenToolBox(kToolBoxCheckForUpdates, hostWindow);
    if (!toolbox.command) return;
    reinterpret_cast<CheckProc>(toolbox.command)(owner);
}

void OfferWelcomeDialog(uint8_t* showFlag) { ShowWelcomePage(showFlag, false); }

void ShowWelcomeDialog(uint8_t* showFlag) { ShowWelcomePage(showFlag, true); }
