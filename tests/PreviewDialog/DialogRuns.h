// What the tests of the preview dialog share: a run of the dialog inside the stand-in host over a
// photo of gradients, driven by ui steps, with the host's image, the stored block, the alerts and
// the captions that come back, and the readers of the pictures the steps take.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "BigEndian.h"
#include "PluginMain.h"
#include "PreferenceSettings.h"
#include "TabPlacement.h"
#include "QuorvelHostCore/HostSession.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "UiShots.h"
#include "UserPreferences.h"
#include "WindowShot.h"

namespace previewdialog {
constexpr int16_t kApplied = 0;
constexpr int16_t kCancelled = 32512;
// Round the image the preview shows the preferences' Preview Area colour, grey 78 by default.
constexpr COLORREF kPreviewArea = RGB(78, 78, 78);

// The menu commands the steps use.
constexpr const char* kAddShape = "menu 18301";
constexpr const char* kUndo = "menu 18201";
constexpr const char* kRedo = "menu 18202";

// The frames library where a user's preferences keep it by default.
inline const std::string kDefaultLibraryPath = DefaultFramesLibraryPath();

// The dialog opens at its own size, where a person left it, whatever an earlier run kept.
inline void KeepDialogAtItsOwnSize(PreferenceSettings& settings) {
    uint8_t* at = settings.bytes + PreferenceSettings::kDialogBounds;
    BigEndian::Write16(at, 339);
    BigEndian::Write16(at + 2, 298);
    BigEndian::Write16(at + 4, 722);
    BigEndian::Write16(at + 6, 982);
}

// The settings tabs placed but closed. Laid out by default, the frame stack stands at the screen's
// top left and its edge over the dialog's (over the preview and its left ruler); whether it is up
// when a picture is taken follows the activation the system gives the application, which a test
// cannot rely on. Tests that read the preview's own pixels there start with no tab up.
inline void SettingsTabsClosed(PreferenceSettings& settings) {
    TabPlacements placements{};
    for (int type = 0; type < TabPlacement::kCount; ++type) {
        TabPlacement& placement = placements[static_cast<size_t>(type)];
        placement.type = static_cast<uint8_t>(type);
        placement.top = 100;
        placement.left = 100;
    }
    WriteTabPlacements(settings, placements);
}

// A photo with a gradient in each plane, so that any change of a pixel shows.
// Copies the sample frames (a three-file frame, an .AFX and a .jpg) into folder, made when missing:
// the files a test's library imports where they lie, as the library's own copies. False when one
// could not be copied.
inline bool CopySampleFrames(const std::string& folder) {
    CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr);
    for (const char* name : {"Carved.FRR", "Carved.FRI", "Carved.FRO", "Deckle.AFX", "Oval Mat.jpg"}) {
        const std::string from = endtoend::SourcePath((std::string("samples\\frames\\") + name).c_str());
        if (!CopyFileW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(folder + "\\" + name).c_str(), FALSE)) {
            ADD_FAILURE() << "could not copy " << name;
            return false;
        }
    }
    return true;
}

inline qvhost::Document Photo(int32_t width, int32_t height, int depth = 8) {
    qvhost::Document document(width, height, qvhost::ImageMode{qvhost::ColorMode::RGB, depth});
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const auto value = static_cast<uint16_t>(40 + (x * 3 + y * 2 + p * 50) % 160);
                document.SetSample(p, x, y, depth == 16 ? qvhost::Widen8To16(value) : value);
            }
    return document;
}

struct DialogRun {
    int16_t startAnswer = INT16_MIN;
    std::string error;  // why the run failed: a ui step that could not run, a dialog left up
    std::vector<std::string> alerts;
    std::vector<uint8_t> parameters;
    std::unique_ptr<qvhost::HostSession> session;

    const qvhost::Document& Output() const { return session->GetDocument(); }
};

// The document beyond the photo: the photo as a layer with this transparency, and layers below it;
// the samples' depth.
struct Layering {
    std::optional<qvhost::PixelSource> transparency;
    std::vector<qvhost::LayerSpec> below;
    int depth = 8;
};

// One host session over the options, run to its end: what it answered, why it failed, its alerts
// and the parameter block it left.
inline DialogRun RunSession(qvhost::HostOptions options) {
    DialogRun run;
    run.session = std::make_unique<qvhost::HostSession>(std::move(options));
    const qvhost::HostRunResult result = run.session->Run();
    EXPECT_TRUE(result.loaded) << result.error;
    if (const qvhost::CallRecord* start = result.Find(kSelectorStart)) run.startAnswer = start->result;
    run.error = result.error;
    run.alerts = result.alerts;
    run.parameters = run.session->Parameters();
    return run;
}


// The library browser comes up over the preview at the first idle tick of every run. A run about
// something else sets it aside first, as its Cancel does, so that the steps find the preview as
// they expect it; a run about the browser, or one whose first box comes before the browser can
// (an alert at the start), leaves it up.
enum class LibraryAtStart { kSetAside, kLeftUp };
// Then the steps wait until the dialog is the active one again and has handled all that, so that a
// press of the mouse the steps give next meets the dialog, not its activation on the way.
inline constexpr const char* kSetLibraryAside =
    "in \"Quorvel 4.6 \xE2\x80\xA2 Library\"; press 2; out; await \"Quorvel 4.6 - *\"; ";

// budget: the host's buffer space in bytes (0: the host's own).
inline DialogRun RunDialog(const std::string& steps, int32_t width = 600, int32_t height = 400, Layering layering = {},
                    PluginEntryProc linkedEntry = nullptr, uint32_t signature = 'QVts', int64_t budget = 0,
                    LibraryAtStart library = LibraryAtStart::kSetAside) {
    qvhost::HostOptions options;
    if (linkedEntry) options.entry = linkedEntry;
    else options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(width, height, layering.depth);
    options.transparency = std::move(layering.transparency);
    options.layersBelow = std::move(layering.below);
    options.dialog = true;
    if (budget > 0) options.budget = budget;
    // A host without layers of its own: Apply puts the frames onto the photo. (A layered host takes
    // them as a new layer by default, which the round-trip tests follow.)
    options.signature = signature;
    if (!steps.empty())
        options.uiSteps = UiSteps(library == LibraryAtStart::kSetAside ? kSetLibraryAside + steps : steps);
    return RunSession(std::move(options));
}

// A run that starts from the default preferences, whatever the run before it kept: the tabs in
// their default groups, each group showing its first page, so that a tab's Window menu command
// shows it. A host signature of '8BIM' offers the Option tab.
inline DialogRun RunFromDefaults(const std::string& steps, uint32_t signature = 'QVts',
                                 LibraryAtStart library = LibraryAtStart::kSetAside) {
    const UserPreferencesFile defaults(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    return RunDialog(steps, 600, 400, {}, nullptr, signature, 0, library);
}

// The steps joined, each followed by a pause that lets the preview catch up.
inline std::string Steps(std::initializer_list<const char*> steps, int pauseMs = 150) {
    std::string text = "wait 600";
    for (const char* step : steps) text += std::string("; ") + step + "; wait " + std::to_string(pauseMs);
    return text;
}

// How many pixels of the image have exactly this colour.
inline int CountSamples(const qvhost::Document& image, uint16_t r, uint16_t g, uint16_t b) {
    int count = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x)
            if (image.Sample(0, x, y) == r && image.Sample(1, x, y) == g && image.Sample(2, x, y) == b) ++count;
    return count;
}

inline int ChangedPixels(const qvhost::Document& a, const qvhost::Document& b) {
    int changed = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            for (int p = 0; p < 3; ++p)
                if (a.Sample(p, x, y) != b.Sample(p, x, y)) {
                    ++changed;
                    break;
                }
    return changed;
}

inline std::string ShotPath(const char* name) {
    const std::string folder = ShotFolder();
    if (!folder.empty()) return folder + "/" + name;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

inline qvhost::RasterImage ReadShot(const std::string& path) {
    qvhost::RasterImage image;
    std::string error;
    EXPECT_TRUE(qvhost::ReadImageFile(path, image, error)) << path << ": " << error;
    return image;
}

inline int CountColour(const qvhost::RasterImage& image, COLORREF colour) {
    int count = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (PixelAt(image, x, y) == colour) ++count;
    return count;
}

// The captions the steps' "caption FILE" wrote, one a line; the file is removed.
inline std::vector<std::string> ReadCaptions(const std::string& path) {
    std::vector<std::string> captions;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) captions.push_back(line);
    file.close();
    DeleteFileA(path.c_str());
    return captions;
}

inline bool Contains(const std::vector<std::string>& titles, const std::string& tail) {
    for (const std::string& title : titles)
        if (title.size() >= tail.size() && title.compare(title.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
}

// The visible window of this process whose caption starts with `prefix`, waited for as long as a
// dialog of a run may take to come up; null when none came.
inline HWND AwaitProcessWindow(const std::wstring& prefix) {
    struct Search {
        std::wstring prefix;
        HWND found = nullptr;
    } search{prefix};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!search.found && std::chrono::steady_clock::now() < end) {
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(context);
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t caption[256] = {};
                InternalGetWindowText(window, caption, 256);
                if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
                    std::wstring(caption).rfind(s.prefix, 0) == 0) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(10);
    }
    return search.found;
}

// What a hook on the dialogs' thread (WH_CALLWNDPROC) sees set as the text of an item of a box
// with that caption: the item and its new text (UTF-8; a hook set through the wide interface is
// handed wide texts); null and nothing for any other message.
inline HWND TextSetInBox(int code, LPARAM data, const std::wstring& boxCaption, std::string& text) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(data);
    if (code != HC_ACTION || sent->message != WM_SETTEXT || !sent->lParam) return nullptr;
    wchar_t caption[64] = {};
    const HWND parent = GetParent(sent->hwnd);
    if (!parent || !GetWindowTextW(parent, caption, 64) || boxCaption != caption) return nullptr;
    text = Utf16ToUtf8(reinterpret_cast<const wchar_t*>(sent->lParam));
    return text.empty() ? nullptr : sent->hwnd;
}

// The texts the alerts' items are given ("Quorvel 4.6" boxes), read by a hook on the dialogs'
// thread (the test's own) as they are set. The box whose text holds `answer` is answered OK from
// there: two boxes of one caption one after the other are told apart by what they say, which the
// steps, that see only captions, cannot do.
struct AlertTexts {
    std::vector<std::string> texts;
    std::string answer;
    static inline AlertTexts* watched = nullptr;

    static LRESULT CALLBACK Watch(int code, WPARAM wParam, LPARAM lParam) {
        std::string text;
        if (const HWND item = watched ? TextSetInBox(code, lParam, L"Quorvel 4.6", text) : nullptr) {
            watched->texts.push_back(text);
            // Posted as the button's click: taken once the box runs its own loop.
            const HWND box = GetParent(item);
            if (!watched->answer.empty() && text.find(watched->answer) != std::string::npos)
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    explicit AlertTexts(std::string answerWhen = {}) : answer(std::move(answerWhen)) {
        watched = this;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, &Watch, nullptr, GetCurrentThreadId());
    }
    ~AlertTexts() {
        if (hook_) UnhookWindowsHookEx(hook_);
        watched = nullptr;
    }
    bool Hooked() const { return hook_ != nullptr; }
    // The texts set that hold part.
    std::vector<std::string> Holding(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& text : texts)
            if (text.find(part) != std::string::npos) found.push_back(text);
        return found;
    }

private:
    HHOOK hook_ = nullptr;
};

// A shell file list, as the shell hands it over; the receiver frees it.
inline HGLOBAL FileList(const std::string& path, int copies = 1) {
    std::wstring name;
    for (int i = 0; i < copies; ++i) name += Utf8ToUtf16(path) + L'\0';
    name.pop_back();
    const size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (!block) return nullptr;
    auto* files = static_cast<DROPFILES*>(GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<uint8_t*>(files) + sizeof(DROPFILES), name.c_str(), name.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    return block;
}

}  // namespace previewdialog
