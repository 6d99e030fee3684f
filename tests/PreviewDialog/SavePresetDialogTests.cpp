// Save Preset as a user meets it: the New Preset dialog over the preview dialog, opened from the
// menu, by Ctrl+S and from the frame-stack tab; names typed and pasted, refused when no file could
// carry them; categories chosen, made and found again in another case; a preset of the same name
// replaced only when the user says so; and the saved preset listed by the presets library and
// giving back the stack it was saved from.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CppSQLite.h"
#include "DialogRuns.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Quorvel.h"
#include "TempFolder.h"
#include "Utf.h"

using namespace previewdialog;

namespace {

constexpr const char* kOpenByMenu = "menu 18107";
constexpr const char* kNewPreset = "await \"New Preset\"";
constexpr const char* kNewCategory = "await \"Create  Preset Category\"";
// A click in the name's edit, and all of it selected: what is typed next replaces it.
constexpr const char* kTypeName = "hit 5; key Ctrl+A";
// A click on the name's label: the dialog has the keyboard, and the name keeps the focus and the
// selection it came up with.
constexpr const char* kKeepName = "hit 4";
// The category popup's last entry.
constexpr const char* kChooseNewCategory = "hit 7; pick \"New Category...\"";
constexpr const char* kViewLibrary = "menu 18510";
constexpr const char* kPresetsTab = "click 88 12";
constexpr const char* kPresetsBrowser = "\"Quorvel 4.6 • Presets\"";

// The dialog's texts, as the user reads them.
constexpr const char* kNoName = "Please provide any preset name.";
constexpr const char* kInvalidName =
    "The name you have selected contains an invalid character. Avoid special characters such as slashes and "
    "brackets. Please try again.";
constexpr const char* kEndsInSpaceOrDot =
    "The name you have selected ends in a space or a dot, which Windows leaves out of file names. Remove it and try "
    "again.";
constexpr const char* kReserved =
    "The name you have selected is reserved by Windows for a device (such as CON, NUL, COM1 or LPT1). Please choose "
    "another name.";
constexpr const char* kReplace =
    "A preset with this name already exist in this category. Do you want to replace the existing preset?";

// The keys that type text: letters (lower case), digits and spaces.
std::string Typed(const std::string& text) {
    std::string steps;
    for (char c : text) {
        if (!steps.empty()) steps += "; ";
        steps += c == ' ' ? std::string("key Space") : std::string("key ") + c;
    }
    return steps;
}

// The alerts of a run as they come up: each is read, then answered with the next of the answers
// (1 once they are used up). The steps cannot read an alert's texts, and one they answered could be
// gone before anything read it; so the steps only see each alert up (AlertUp() writes its caption
// to a file) and wait for the dialog under it, and the alert is answered once they have seen it.
class AlertAnswers {
public:
    explicit AlertAnswers(std::vector<int> answers)
        : answers_(std::move(answers)), seenFile_(ShotPath("save-preset-alerts.txt")) {
        DeleteFileW(Utf8ToUtf16(seenFile_).c_str());
        watcher_ = std::thread([this] { Watch(); });
    }
    ~AlertAnswers() {
        stop_ = true;
        watcher_.join();
        DeleteFileW(Utf8ToUtf16(seenFile_).c_str());
    }
    AlertAnswers(const AlertAnswers&) = delete;
    AlertAnswers& operator=(const AlertAnswers&) = delete;

    // The steps that see the alert up, then wait for the dialog under it to be active again.
    std::string AlertUp(const char* dialogUnder = kNewPreset) const {
        return std::string("await \"Quorvel 4.6\"; caption ") + seenFile_ + "; " + dialogUnder;
    }

    // "texts answered N" for each alert, in order.
    std::vector<std::string> Seen() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    static HWND FindAlert() {
        struct Search {
            HWND found = nullptr;
        } search;
        EnumWindows(
            [](HWND window, LPARAM context) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t caption[64] = {}, className[16] = {};
                InternalGetWindowText(window, caption, 64);
                GetClassNameW(window, className, 16);
                if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(caption) == L"Quorvel 4.6" &&
                    std::wstring(className) == L"#32770") {
                    reinterpret_cast<Search*>(context)->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // How many alerts the steps have seen up.
    size_t SeenBySteps() const {
        std::ifstream file(seenFile_);
        size_t lines = 0;
        for (std::string line; std::getline(file, line);) ++lines;
        return lines;
    }

    void Watch() {
        size_t next = 0;
        while (!stop_) {
            const HWND alert = FindAlert();
            if (!alert || SeenBySteps() <= next) {
                Sleep(10);
                continue;
            }
            std::string texts;
            for (int item = 2; HWND text = GetDlgItem(alert, item); ++item) {
                wchar_t className[16] = {};
                GetClassNameW(text, className, 16);
                if (std::wstring(className) != L"Static") continue;  // the buttons
                wchar_t line[1024] = {};
                InternalGetWindowText(text, line, 1024);
                if (!texts.empty()) texts += " | ";
                texts += Utf16ToUtf8(line);
            }
            const int answer = next < answers_.size() ? answers_[next] : 1;
            ++next;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(texts + " answered " + std::to_string(answer));
            }
            PostMessageW(alert, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(alert, answer)));
            // The next alert is another window: this one goes first.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!stop_ && IsWindow(alert) && IsWindowVisible(alert) && std::chrono::steady_clock::now() < end) Sleep(10);
        }
    }

    std::vector<int> answers_;
    std::string seenFile_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> seen_;
    std::thread watcher_;
};

bool Exists(const std::string& path) { return GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names of the preset files in a folder, sorted (a device name such as CON exists everywhere
// to the system: only a listing tells whether a file of that name was written).
std::vector<std::string> PresetFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(Utf8ToUtf16(folder + "\\*.qvo").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(Utf16ToUtf8(found.cFileName));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The presets library's rows for a preset file: each row's name and category, as the browser
// lists them.
std::vector<std::string> LibraryRows(const std::string& preset) {
    QVPresetsDatabase library;
    if (library.OpenDefault() != 0) return {"(no library)"};
    int32_t pathType = 0;
    const std::string stored = library.StorePath(preset.c_str(), pathType);
    CppSQLiteBuffer quoted;
    QVDatabaseRecordSet rows(&library, "Presets");
    rows.SelectEquals("Path", quoted.Format("%Q", stored.c_str()), nullptr, nullptr, true);
    std::vector<std::string> found;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        QVDatabaseRecord row(&library, "Presets");
        rows.RecordAt(i, row);
        row.Load({"name", "Category"});
        const FieldValue* name = row.FindField("name");
        const FieldValue* category = row.FindField("Category");
        found.push_back(std::string(name && name->Text() ? name->Text() : "") + " in " +
                        (category && category->Text() ? category->Text() : ""));
    }
    return found;
}

std::string CategoryOf(const std::string& preset) {
    PropertyListFile file(preset);
    std::string category;
    if (!file.HasDictionary() || !file.GetString("Category", category)) return "(none)";
    return category;
}

// Waits until the steps have seen a dialog up (their "caption" step wrote the file): a dialog
// answered sooner could be gone before their wait for it found it.
void AwaitSeenBySteps(const std::string& seenFile) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (GetFileAttributesW(Utf8ToUtf16(seenFile).c_str()) == INVALID_FILE_ATTRIBUTES && std::chrono::steady_clock::now() < end)
        Sleep(10);
}

// Answers a dialog from a thread of its own once it is up: an edit of it is given the text (as a
// paste gives it, with the edit's change notice), then OK or Cancel is pressed. The keys of the
// steps may lag behind a dialog that has just come up under Wine; this does not.
class DialogAnswer {
public:
    DialogAnswer(std::wstring caption, int edit, std::string text, int button)
        : caption_(std::move(caption)), edit_(edit), text_(std::move(text)), button_(button),
          seenFile_(ShotPath("save-preset-answer.txt")) {
        DeleteFileW(Utf8ToUtf16(seenFile_).c_str());
        thread_ = std::thread([this] { Answer(); });
    }
    ~DialogAnswer() {
        thread_.join();
        DeleteFileW(Utf8ToUtf16(seenFile_).c_str());
    }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    // The steps that see the dialog up (its caption written to a file), after which it is answered.
    std::string Seen(const std::string& awaitDialog) const { return awaitDialog + "; caption " + seenFile_; }

private:
    void Answer() {
        const HWND dialog = AwaitProcessWindow(caption_);
        if (!dialog) return;
        AwaitSeenBySteps(seenFile_);
        if (!text_.empty())
            SendMessageW(GetDlgItem(dialog, edit_), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(text_).c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button_)));
    }

    std::wstring caption_;
    int edit_;
    std::string text_;
    int button_;
    std::string seenFile_;
    std::thread thread_;
};

// Puts text on the clipboard, as the user's copy elsewhere would.
bool CopyToClipboard(const std::string& text) {
    const std::wstring wide = Utf8ToUtf16(text);
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    bool put = false;
    if (block) {
        std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(block);
        put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!put) GlobalFree(block);
    }
    CloseClipboard();
    return put;
}

// A run that opens New Preset from the menu, in which `act` works the dialog from a thread of its
// own once the steps have seen it up, after which OK is pressed; the run then ends with Cancel.
DialogRun RunNewPreset(const std::function<void(HWND dialog)>& act) {
    const std::string seen = ShotPath("save-preset-worked.txt");
    DeleteFileW(Utf8ToUtf16(seen).c_str());
    std::thread worker([&act, &seen] {
        const HWND dialog = AwaitProcessWindow(L"New Preset");
        if (!dialog) return;
        AwaitSeenBySteps(seen);
        act(dialog);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1)));
    });
    DialogRun run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; caption " + seen +
                              "; await \"Quorvel 4.6 - *\"; press 2");
    worker.join();
    DeleteFileW(Utf8ToUtf16(seen).c_str());
    return run;
}

// Two categories of the test's own that sort before any other (the first is what the dialog
// chooses when it opens), in the user's presets folder; whatever the tests made there goes after.
class SavePresetDialog : public testing::Test {
protected:
    void SetUp() override {
        preferences_.emplace(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
        ASSERT_EQ(Quorvel::PresetsFolder(presets_), 0);
        // Categories a run of these tests left when it was cut short would sort before this one's.
        WIN32_FIND_DATAW found;
        if (const HANDLE find = FindFirstFileW(Utf8ToUtf16(presets_ + "\\" + kPrefix + "*").c_str(), &found);
            find != INVALID_HANDLE_VALUE) {
            do {
                TempFolder::RemoveTree(Utf8ToUtf16(presets_ + "\\" + Utf16ToUtf8(found.cFileName)));
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        for (const std::string& name : {first_, second_}) {
            ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(Folder(name)).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
            made_.push_back(Folder(name));
        }
    }
    void TearDown() override {
        for (const std::string& folder : made_) TempFolder::RemoveTree(Utf8ToUtf16(folder));
    }

    std::string Folder(const std::string& category) const { return presets_ + "\\" + category; }
    std::string Preset(const std::string& category, const std::string& name) const {
        return Folder(category) + "\\" + name + ".qvo";
    }
    // A folder a run is expected to make, removed after the test.
    std::string Made(const std::string& category) {
        made_.push_back(Folder(category));
        return Folder(category);
    }

    // Digits sort before letters: no category of the user's comes first.
    static constexpr const char* kPrefix = "0Qv";
    std::string tag_ = std::to_string(GetCurrentProcessId());
    std::string first_ = kPrefix + tag_ + "a";
    std::string second_ = kPrefix + tag_ + "b";
    std::string presets_;
    std::vector<std::string> made_;
    std::optional<UserPreferencesFile> preferences_;
};

// The menu, Ctrl+S and the frame-stack tab's button each open the dialog; OK saves under the first
// category. (The keys go after a click in the edit: under Wine the keyboard may lag behind a dialog
// that has just come up. That the name comes selected shows in the empty-name test's Ctrl+X.)
TEST_F(SavePresetDialog, OpensFromTheMenuTheKeyAndTheStackTabAndSavesUnderTheFirstCategory) {
    const struct {
        const char* opener;
        const char* name;
    } kOpeners[] = {{kOpenByMenu, "m"}, {"key Ctrl+S", "k"}, {"in \"Frame Stack\"; hit 5; out", "t"}};
    for (const auto& open : kOpeners) {
        SCOPED_TRACE(open.opener);
        const std::string captions = ShotPath("save-preset-captions.txt");
        const DialogRun run = RunDialog(std::string("wait 800; ") + open.opener + "; " + kNewPreset + "; caption " +
                                        captions + "; " + kTypeName + "; " + Typed(open.name) +
                                        "; press 1; await \"Quorvel 4.6 - *\"; press 2");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"New Preset"});
        const std::string saved = Preset(first_, open.name);
        EXPECT_TRUE(Exists(saved)) << saved;
        EXPECT_EQ(CategoryOf(saved), first_);
    }
}

// A slash typed and a backslash pasted never reach the name: "a/b" typed (the characters the keys
// make, handed to the name's edit) and "x\y" pasted after it save as "abxy".
TEST_F(SavePresetDialog, SeparatorsTypedOrPastedNeverReachTheName) {
    ASSERT_TRUE(CopyToClipboard("x\\y"));
    const DialogRun run = RunNewPreset([](HWND dialog) {
        const HWND name = GetDlgItem(dialog, 5);
        SendMessageW(name, EM_SETSEL, 0, -1);
        for (const wchar_t c : std::wstring(L"a/b")) SendMessageW(name, WM_CHAR, c, 0);
        SendMessageW(name, WM_PASTE, 0, 0);
    });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{"abxy.qvo"});
}

// Names no file could carry as written are refused at OK with a note that says what is wrong (a
// device name, a space or dot at the end, dots only), and the dialog stays open with what was
// typed: a second OK is refused alike (an emptied name would be asked for instead). Nothing is
// written.
TEST_F(SavePresetDialog, NamesNoFileCouldCarryAreRefusedAtOkAndKeptForTheUser) {
    const struct {
        const char* pasted;
        const char* note;
    } kCases[] = {{"CON", kReserved}, {"LPT9", kReserved}, {"nul.txt", kReserved}, {"CON ", kEndsInSpaceOrDot},
                  {"end.", kEndsInSpaceOrDot}, {"..", kEndsInSpaceOrDot}, {"a name ", kEndsInSpaceOrDot}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pasted);
        ASSERT_TRUE(CopyToClipboard(c.pasted));
        std::vector<std::string> seen;
        DialogRun run;
        {
            AlertAnswers alerts({1, 1});
            run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kKeepName + "; key Ctrl+V; press 1; " +
                            alerts.AlertUp() + "; press 1; " + alerts.AlertUp() + "; press 2; await \"Quorvel 4.6 - *\"; press 2");
            seen = alerts.Seen();
        }
        EXPECT_EQ(run.error, "");
        const std::string refused = std::string(c.note) + " answered 1";
        EXPECT_EQ(seen, (std::vector<std::string>{refused, refused}));
        EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{});
    }
}

// A name as the user means it: spaces alone are no name (asked for, nothing saved), leading spaces
// are no part of it, and its 32 characters are characters, not bytes: 40 accented letters or CJK
// ideographs given keep 32 of them.
TEST_F(SavePresetDialog, ANameIsTakenAsTheUserMeansItWithItsThirtyTwoCharacters) {
    {
        ASSERT_TRUE(CopyToClipboard("   "));
        std::vector<std::string> seen;
        DialogRun run;
        {
            AlertAnswers alerts({1});
            run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kKeepName +
                            "; key Ctrl+V; press 1; " + alerts.AlertUp() + "; press 2; await \"Quorvel 4.6 - *\"; press 2");
            seen = alerts.Seen();
        }
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(seen, std::vector<std::string>{std::string(kNoName) + " answered 1"});
        EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{});
    }
    const auto repeated = [](const std::string& character, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += character;
        return text;
    };
    const struct {
        std::string given;
        std::string saved;
    } kCases[] = {{"  lead", "lead"},
                  {repeated("\xC3\xA9", 40), repeated("\xC3\xA9", 32)},
                  {repeated("\xE5\x86\x99", 40), repeated("\xE5\x86\x99", 32)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.saved);
        DialogRun run;
        {
            const DialogAnswer answer(L"New Preset", 5, c.given, 1);
            run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + answer.Seen(kNewPreset) +
                            "; await \"Quorvel 4.6 - *\"; press 2");
        }
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.alerts, std::vector<std::string>{});
        EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{c.saved + ".qvo"});
        DeleteFileW(Utf8ToUtf16(Preset(first_, c.saved)).c_str());
    }
}

// Characters typed through the system's input, as an input method or a character map types them,
// reach the preset's file and its library row whole: a character beyond the basic plane (its two
// halves typed one after the other, the second of U+1F600 ending in 0x00, that of U+1D11E not), and
// characters whose low byte is a key's (U+010D Return, U+011B Escape, U+0109 Tab, U+4E00 and U+0100
// nothing), which must neither press a button nor go missing.
TEST_F(SavePresetDialog, TypedCharactersReachTheFileAndTheRowWhole) {
    const std::string kNames[] = {"E\xF0\x9F\x98\x80x\xF0\x9D\x84\x9Ey",
                                  "a\xC4\x8D\xE4\xB8\x80\xC4\x9B\xC4\x89\xC4\x80z"};
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const std::string captions = ShotPath("save-preset-typed-whole.txt");
        const DialogRun run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kTypeName +
                                        "; type \"" + name + "\"; wait 300; caption " + captions +
                                        "; press 1; await \"Quorvel 4.6 - *\"; press 2");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.alerts, std::vector<std::string>{});
        EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"New Preset"}) << "no typed character ended the dialog";
        EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{name + ".qvo"});
        const std::string saved = Preset(first_, name);
        EXPECT_EQ(LibraryRows(saved), std::vector<std::string>{name + ".qvo in " + first_});
        DeleteFileW(Utf8ToUtf16(saved).c_str());
    }
}

// "My Preset" comes selected: Ctrl+X as the dialog opens takes all of it. OK with the name emptied
// says that a name is needed before anything else, saves nothing and leaves the dialog up; Cancel
// then ends it.
TEST_F(SavePresetDialog, AnEmptyNameIsAskedForFirstAndNothingIsSaved) {
    std::vector<std::string> seen;
    DialogRun run;
    {
        AlertAnswers alerts({1});
        run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kKeepName + "; key Ctrl+X; press 1; " +
                        alerts.AlertUp() + "; press 2; await \"Quorvel 4.6 - *\"; press 2");
        seen = alerts.Seen();
    }
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(seen, std::vector<std::string>{std::string(kNoName) + " answered 1"});
    for (const std::string& category : {first_, second_}) EXPECT_EQ(PresetFiles(Folder(category)), std::vector<std::string>{});
}

// New Category makes the category's folder and chooses it (what a name may not hold left out);
// cancelled, it leaves the category chosen before; a name the list holds in another case chooses
// that row and makes nothing new.
TEST_F(SavePresetDialog, NewCategoryMakesItsFolderAndChoosesItCancelledOrKnownItAddsNothing) {
    const std::string made = "Frames 2 " + tag_;
    const std::string madeFolder = Made(made);
    const struct {
        std::string given;  // to the New Category dialog's name
        int button;
        std::string category;
    } kCases[] = {{"Frames/ 2 " + tag_, 1, made}, {"", 2, first_}, {"0qv" + tag_ + "B", 1, second_}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given);
        DialogRun run;
        {
            const DialogAnswer answer(L"Create  Preset Category", 4, c.given, c.button);
            run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kTypeName + "; " +
                            Typed("n") + "; " + kChooseNewCategory + "; " + answer.Seen(kNewCategory) + "; " + kNewPreset +
                            "; press 1; await \"Quorvel 4.6 - *\"; press 2");
        }
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.alerts, std::vector<std::string>{});
        const std::string saved = Preset(c.category, "n");
        EXPECT_TRUE(Exists(saved)) << saved;
        EXPECT_EQ(CategoryOf(saved), c.category) << "the category as its row names it";
        DeleteFileW(Utf8ToUtf16(saved).c_str());
    }
    EXPECT_TRUE(GetFileKind(madeFolder) & FileKind::kFolder);
    // The name found in another case made no category of its own: one folder of that name, in the
    // list's case, holds nothing but what the test put there.
    EXPECT_EQ(PresetFiles(Folder(second_)), std::vector<std::string>{});
}

// A category made in a New Preset that is then cancelled (its Cancel, Escape) goes with it while
// it is empty; a category that was there before, chosen again through New Category, stays.
TEST_F(SavePresetDialog, ACategoryMadeInACancelledNewPresetGoesWithIt) {
    const std::string made = "Never used " + tag_;
    const std::string madeFolder = Made(made);
    const struct {
        std::string given;
        const char* cancel;
        std::string folder;
        bool stays;
    } kCases[] = {{made, "press 2", madeFolder, false},
                  {made, "key Escape", madeFolder, false},
                  {second_, "press 2", Folder(second_), true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.given + ", " + c.cancel);
        DialogRun run;
        {
            const DialogAnswer answer(L"Create  Preset Category", 4, c.given, 1);
            run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kChooseNewCategory + "; " +
                            answer.Seen(kNewCategory) + "; " + kNewPreset + "; " + c.cancel +
                            "; await \"Quorvel 4.6 - *\"; press 2");
        }
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.alerts, std::vector<std::string>{});
        EXPECT_EQ((GetFileKind(c.folder) & FileKind::kFolder) != 0, c.stays) << c.folder;
    }
}

// The keys that go down the category popup move among the categories and open no New Category
// dialog: Down goes from the first to the second, End to the last category and no further.
TEST_F(SavePresetDialog, DownAndEndOnTheCategoryPopupStayAmongTheCategories) {
    // The categories as the dialog lists them: the presets folder's own, in byte order, without the
    // one every close of the preview dialog writes.
    std::vector<std::string> categories;
    WIN32_FIND_DATAW found;
    if (const HANDLE find = FindFirstFileW(Utf8ToUtf16(presets_ + "\\*").c_str(), &found); find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf16ToUtf8(found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." &&
                CompareStringOrdinal(found.cFileName, -1, Utf8ToUtf16(std::string(Quorvel::kLastUsedCategory)).c_str(), -1,
                                     TRUE) != CSTR_EQUAL)
                categories.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    std::sort(categories.begin(), categories.end());
    ASSERT_GE(categories.size(), 2u);
    ASSERT_EQ(categories.front(), first_);
    const struct {
        const char* keys;
        std::string category;
    } kCases[] = {{"key Down", second_}, {"key End; key Down; key End", categories.back()}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.keys);
        const std::string captions = ShotPath("save-preset-popup-keys.txt");
        const DialogRun run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kTypeName +
                                        "; " + Typed("k") + "; key Tab; " + c.keys + "; wait 300; caption " + captions +
                                        "; press 1; await \"Quorvel 4.6 - *\"; press 2");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.alerts, std::vector<std::string>{});
        EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"New Preset"}) << "no other dialog came up";
        const std::string saved = Preset(c.category, "k");
        EXPECT_TRUE(Exists(saved)) << saved;
        DeleteFileW(Utf8ToUtf16(saved).c_str());
    }
}

// Folders of the presets folder that no folder made through the system could be (a device name, a
// name ending in a dot or a space) are offered as no category, while names that only look like
// them are; the first usable category is chosen, and "My Preset" is saved there with no alert (the
// folder ending in a dot sorts first: offered, it would have been chosen and refused as if the
// preset's name were reserved).
TEST_F(SavePresetDialog, FoldersNoCategoryCanBeAreNotOffered) {
    const struct {
        std::string folder;
        bool offered;
    } kFolders[] = {{"CON", false},       {"AUX.txt", false}, {"com1", false},      {"nul .txt", false},
                    {"!Qv" + tag_ + " ends.", false},  {"Qv" + tag_ + " ends ", false},
                    {"CONSOLE " + tag_, true},         {"AUX2 " + tag_, true},   {"x.y " + tag_, true}};
    // Made through the form of path that passes names as they are, and removed through it.
    const auto verbatim = [this](const std::string& folder) { return L"\\\\?\\" + Utf8ToUtf16(Folder(folder)); };
    struct Remove {
        std::vector<std::wstring> folders;
        ~Remove() {
            for (const std::wstring& folder : folders) RemoveDirectoryW(folder.c_str());
        }
    } remove;
    for (const auto& f : kFolders) {
        ASSERT_TRUE(CreateDirectoryW(verbatim(f.folder).c_str(), nullptr)) << f.folder;
        remove.folders.push_back(verbatim(f.folder));
    }
    std::vector<std::string> rows;
    const DialogRun run = RunNewPreset([&rows](HWND dialog) {
        const HWND popup = GetDlgItem(dialog, 7);
        const auto count = static_cast<int>(SendMessageW(popup, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring row(static_cast<size_t>(std::max<LRESULT>(SendMessageW(popup, CB_GETLBTEXTLEN, i, 0), 0)) + 1, L'\0');
            row.resize(static_cast<size_t>(std::max<LRESULT>(SendMessageW(popup, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(row.data())), 0)));
            rows.push_back(Utf16ToUtf8(row));
        }
    });
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.alerts, std::vector<std::string>{});
    for (const auto& f : kFolders)
        EXPECT_EQ(std::find(rows.begin(), rows.end(), f.folder) != rows.end(), f.offered) << "[" << f.folder << "]";
    EXPECT_EQ(PresetFiles(Folder(first_)), std::vector<std::string>{"My Preset.qvo"});
}

// A category folder whose name is longer than a typed one can be (made outside the dialog) takes
// the preset itself, under its whole name: no folder of its name cut short is made.
TEST_F(SavePresetDialog, APresetGoesIntoTheChosenFolderWhateverTheLengthOfItsName) {
    // It sorts first: the dialog opens on it.
    const std::string category = kPrefix + tag_ + "0 a category named at more length than one typed";
    ASSERT_GT(category.size(), 40u);
    const std::string folder = Made(category);
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr));
    const DialogRun run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + kTypeName + "; " +
                                    Typed("l") + "; press 1; await \"Quorvel 4.6 - *\"; press 2");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.alerts, std::vector<std::string>{});
    const std::string saved = Preset(category, "l");
    EXPECT_TRUE(Exists(saved)) << saved;
    EXPECT_EQ(CategoryOf(saved), category);
    const std::string shortened = Folder(category.substr(0, 32));
    EXPECT_FALSE(Exists(shortened)) << shortened;
    if (Exists(shortened)) Made(category.substr(0, 32));
}

// A preset of the same name in the category is replaced only after the user says so: Cancel in
// the question keeps the dialog and the old file, OK then writes the new preset over it.
TEST_F(SavePresetDialog, SavingOverAPresetAsksFirstAndCancelKeepsTheDialog) {
    const std::string old = Preset(first_, "r");
    ASSERT_TRUE(WriteTextFile(old, "the old preset"));
    std::vector<std::string> seen;
    std::string afterCancel;
    DialogRun run;
    {
        AlertAnswers alerts({2, 1});
        const std::string captions = ShotPath("save-preset-replace.txt");
        run = RunDialog(std::string("wait 800; ") + kOpenByMenu + "; " + kNewPreset + "; " + Typed("r") + "; press 1; " +
                        alerts.AlertUp() + "; caption " + captions + "; press 1; " + alerts.AlertUp("await \"Quorvel 4.6 - *\"") +
                        "; press 2");
        seen = alerts.Seen();
        EXPECT_EQ(ReadCaptions(captions), std::vector<std::string>{"New Preset"}) << "the dialog stayed after Cancel";
    }
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(kReplace) + " answered 2", std::string(kReplace) + " answered 1"}));
    EXPECT_EQ(CategoryOf(old), first_) << "the new preset replaced the old file";
}

// The round trip: a stack saved while the library browser shows the presets is recorded in the
// presets library the browser lists (and the browser, shown again, still lists presets), and the
// file gives back the stack byte for byte.
TEST_F(SavePresetDialog, TheSavedPresetIsListedAndGivesBackItsStack) {
    DialogRun saved;
    {
        const DialogAnswer answer(L"New Preset", 5, "round", 1);
        saved = RunDialog(std::string("wait 800; ") + kAddShape + "; wait 800; " + kViewLibrary +
                          "; wait 2500; in \"Quorvel 4.6 • Library\"; " + kPresetsTab + "; wait 3000; out; key Ctrl+S; " +
                          answer.Seen(kNewPreset) + "; await \"Quorvel 4.6 - *\"; " + kViewLibrary + "; wait 3000; in " + kPresetsBrowser + "; snap " +
                          ShotPath("save-preset-listed.png") + "; out; press 1");
    }
    ASSERT_EQ(saved.error, "");
    ASSERT_EQ(saved.startAnswer, kApplied);
    const std::string path = Preset(first_, "round");
    ASSERT_TRUE(Exists(path));

    // The presets library holds the file under its category.
    EXPECT_EQ(LibraryRows(path), std::vector<std::string>{"round.qvo in " + first_});

    // The preset's settings, loaded by a run of their own, are the stack that was saved.
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(600, 400);
    options.settingsIn = path;
    qvhost::HostSession session(std::move(options));
    const qvhost::HostRunResult loaded = session.Run();
    ASSERT_TRUE(loaded.loaded) << loaded.error;
    const std::vector<uint8_t> restored = session.Parameters();
    // The first eight bytes are the run-time link, a pointer of each run's own.
    constexpr size_t kRunTimePrefix = 8;
    ASSERT_GT(saved.parameters.size(), kRunTimePrefix);
    ASSERT_EQ(restored.size(), saved.parameters.size());
    EXPECT_TRUE(std::equal(saved.parameters.begin() + kRunTimePrefix, saved.parameters.end(), restored.begin() + kRunTimePrefix));
}

}  // namespace

// A cancel that reaches every dialog at once, as a host or an automation may post it, in each of
// the states where it once took the host down: the run ends as Cancel, with the photo as it was,
// no preset written and no category made. The preview dialog goes only once what was open over it
// (New Preset, its alert, Create Preset Category, a palette's menu) has closed.
TEST_F(SavePresetDialog, ACancelToEveryDialogAtOnceEndsTheRunInAnyState) {
    constexpr const char* kFrameOnStack = "wait 800; menu 18301; wait 500; ";
    const struct {
        const char* state;
        uint32_t signature;
        std::string steps;  // up to the state; the cancel follows
    } kStates[] = {
        {"New Preset over a stack with a frame", 'QVts', std::string(kFrameOnStack) + kOpenByMenu + "; " + kNewPreset},
        {"New Preset's alert", 'QVts',
         std::string(kFrameOnStack) + kOpenByMenu + "; " + kNewPreset + "; " + kKeepName +
             "; key Ctrl+X; press 1; await \"Quorvel 4.6\""},
        {"Create Preset Category", 'QVts',
         std::string(kFrameOnStack) + kOpenByMenu + "; " + kNewPreset + "; " + kChooseNewCategory + "; " + kNewCategory},
        {"the Frame Stack palette on its Options page", '8BIM',
         std::string(kFrameOnStack) + "menu 18509; wait 500; await \"Quorvel 4.6 - *\""},
        {"New Preset with the Frame Stack palette on its Options page", '8BIM',
         std::string(kFrameOnStack) + "menu 18509; wait 500; " + kOpenByMenu + "; " + kNewPreset},
        {"a palette's menu open", 'QVts',
         std::string(kFrameOnStack) + "in \"Razezev Urude\"; hit 2; awaitpopup; out"},
        {"Preferences", 'QVts', std::string(kFrameOnStack) + "menu 16003; await \"Preferences\""},
    };
    const qvhost::Document photo = Photo(600, 400);
    for (const auto& s : kStates) {
        SCOPED_TRACE(s.state);
        const UserPreferencesFile defaults(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
        const DialogRun run = RunDialog(s.steps + "; cancel", 600, 400, {}, nullptr, s.signature);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kCancelled);
        if (run.session) {
            EXPECT_EQ(ChangedPixels(run.Output(), photo), 0);
        }
        for (const std::string& category : {first_, second_}) EXPECT_EQ(PresetFiles(Folder(category)), std::vector<std::string>{});
    }
    // Create Preset Category was cancelled before a name was given: no folder beside the test's.
    std::vector<std::string> categories;
    WIN32_FIND_DATAW found;
    if (const HANDLE find = FindFirstFileW(Utf8ToUtf16(presets_ + "\\*").c_str(), &found); find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf16ToUtf8(found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.rfind(kPrefix + tag_, 0) == 0) categories.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (std::vector<std::string>{first_, second_}));
}

// File > Open Preset Folder with a presets folder that cannot be made (a file of its name stands
// where it goes) tells the user so, with the folder, rather than doing nothing; the file is left as
// it was.
TEST(OpenPresetFolder, AFolderThatCannotBeMadeIsToldWithItsPlace) {
    const UserPreferencesFile preferences(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    std::string place;
    ASSERT_EQ(Quorvel::PresetsFolderPlace(place), 0);
    const std::wstring folder = Utf8ToUtf16(place), aside = folder + L".aside";
    // The presets of the runs before stand aside meanwhile, and come back however the test ends.
    const bool existed = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (existed) {
        ASSERT_TRUE(MoveFileW(folder.c_str(), aside.c_str()));
    }
    struct PutBack {
        const std::wstring &folder, &aside;
        bool existed;
        ~PutBack() {
            DeleteFileW(folder.c_str());
            if (existed) MoveFileW(aside.c_str(), folder.c_str());
        }
    } putBack{folder, aside, existed};
    ASSERT_TRUE(WriteTextFile(place, "not a folder"));

    std::vector<std::string> seen;
    {
        AlertAnswers alerts({1});
        const DialogRun run = RunDialog("menu 18108; " + alerts.AlertUp("await \"Quorvel 4.6 - *\"") + "; press 2");
        ASSERT_EQ(run.error, "");
        seen = alerts.Seen();
    }
    EXPECT_EQ(seen, std::vector<std::string>{"The folder \"" + place +
                                             "\" could not be made. Check that the disk is there and that you may write "
                                             "to it. answered 1"});
    std::ifstream left(place);
    std::string text((std::istreambuf_iterator<char>(left)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "not a folder");
}
