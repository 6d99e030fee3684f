// The library move in the test program itself, over a frames library of its own that the process's
// libraries open: the move runs in its real window, whose texts a hook on the thread reads as they
// are set (and which it can press Stop in at a chosen stage). A move that happens leaves the
// library open at the destination with its folders' shape and the old folder gone; one that fails,
// is stopped or is refused leaves the old library whole and open, and nothing at the destination.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AlertLog.h"
#include "LibraryFolders.h"
#include "Libraries.h"
#include "MoveProgressDialog.h"
#include "OpenLibrariesSwitch.h"
#include "QVDatabase.h"
#include "TempFolder.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "WindowShot.h"

namespace {

constexpr const char* kFailedNote =
    "Make sure destination location has the enough space to copy frame database and frames files or you have write "
    "permission in destination location. Process is not able to move library to new location due to some problem.";

// What the move's window showed, read off the texts its items were given, in order.
struct MoveWindowLog {
    std::vector<std::string> titles;
    std::vector<std::string> stages;   // item 3, empty texts left out
    std::vector<std::string> counts;   // item 4
    // Runs once for every stage text as it is set, inside the move.
    std::function<void(HWND dialog, const std::string& stage)> onStage;
    // Runs for every count text as it is set.
    std::function<void(HWND dialog, const std::string& count)> onCount;
};

MoveWindowLog* theLog = nullptr;

bool IsMoveWindow(HWND window) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    return std::string(className) == "#32770" && GetDlgItem(window, 1) && GetDlgItem(window, 4);
}

LRESULT CALLBACK WatchTexts(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && theLog && sent->message == WM_SETTEXT && sent->lParam) {
        const HWND parent = GetParent(sent->hwnd);
        // A hook set through the wide interface is handed wide texts, whatever the window's kind.
        const std::string text = Utf16ToUtf8(reinterpret_cast<const wchar_t*>(sent->lParam));
        if (IsMoveWindow(sent->hwnd)) {
            theLog->titles.push_back(text);
        } else if (parent && IsMoveWindow(parent)) {
            const int item = GetDlgCtrlID(sent->hwnd);
            if (item == 3 && !text.empty()) {
                theLog->stages.push_back(text);
                if (theLog->onStage) theLog->onStage(parent, text);
            } else if (item == 4 && !text.empty()) {
                theLog->counts.push_back(text);
                if (theLog->onCount) theLog->onCount(parent, text);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The hook on the thread's sent messages for the length of a scope.
class TextWatch {
public:
    explicit TextWatch(MoveWindowLog& log) : hook_(SetWindowsHookExW(WH_CALLWNDPROC, WatchTexts, nullptr, GetCurrentThreadId())) {
        theLog = &log;
    }
    ~TextWatch() {
        theLog = nullptr;
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    bool Installed() const { return hook_ != nullptr; }

private:
    HHOOK hook_;
};

// The path as the system's Z: drive reaches it (Wine maps the Unix root there): another drive
// letter for the same folder, as a mapped drive is. Empty where there is no such drive.
std::string ThroughDriveZ(const std::string& path) {
    using UnixName = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return {};
    char* name = unixName(Utf8ToUtf16(path).c_str());
    if (!name) return {};
    std::string z = std::string("Z:") + name;
    HeapFree(GetProcessHeap(), 0, name);
    for (char& c : z)
        if (c == '/') c = '\\';
    return z;
}

bool Exists(const std::string& path) { return GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A library folder of its own: the library file, frames at the top and in nested folders; the
// process's libraries open it for the length of a test.
class MoveLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        alerts_ = std::make_unique<AlertLog>("1");
        CreateDirectoryW(Utf8ToUtf16(library).c_str(), nullptr);
        CreateDirectoryW(Utf8ToUtf16(destination).c_str(), nullptr);
        {
            QVDatabase database;
            ASSERT_EQ(database.OpenAt(databaseFile.c_str()), 0);
        }
        databaseBytes = ReadTextFile(databaseFile);
        ASSERT_FALSE(databaseBytes.empty());
        for (const auto& [relative, text] : frames) {
            const std::string path = library + "\\" + relative;
            for (size_t at = path.find('\\', library.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
                CreateDirectoryW(Utf8ToUtf16(path.substr(0, at)).c_str(), nullptr);
            ASSERT_TRUE(WriteTextFile(path, text)) << path;
        }
        Open(library);
    }

    void TearDown() override {
        CloseLibraries();
        SetLibraryPathSetting("");
        alerts_.reset();
    }

    // The libraries opened again in a new host call, the frames library at folder.
    void Open(const std::string& folder) {
        CloseLibraries();
        SetLibraryPathSetting(folder + "\\Quorvel.sdb");
        OpenLibraries(++callNumber);
    }

    std::string OpenFolder() const { return FramesLibrary() ? FramesLibrary()->Path() : std::string(); }

    // The library opens where it was, and every file of it is there as it was (read once the
    // libraries have let their files go).
    void ExpectOldLibraryWhole() {
        EXPECT_TRUE(LibraryFolders::IdentityOf(OpenFolder()) == LibraryFolders::IdentityOf(library))
            << "the library opens at " << OpenFolder();
        CloseLibraries();
        EXPECT_TRUE(ReadTextFile(databaseFile) == databaseBytes) << "the library file changed";
        for (const auto& [relative, text] : frames)
            EXPECT_TRUE(ReadTextFile(library + "\\" + relative) == text) << relative << " changed";
        OpenLibraries(callNumber);
    }

    // Nothing at the destination but what was there before.
    void ExpectDestinationEmpty() {
        std::vector<FolderEntry> entries;
        ASSERT_TRUE(ListFolderEntries(destination, entries));
        for (const FolderEntry& entry : entries) ADD_FAILURE() << "left at the destination: " << entry.name;
    }

    std::string Alerts() const { return alerts_->Text(); }
    void ExpectFailedMoveKeepsTheOldLibrary();

    static inline uint32_t callNumber = 0x4D4F0000;
    TempFolder root;
    std::string library = root / "Library";
    std::string destination = root / "New Place";
    std::string databaseFile = library + "\\Quorvel.sdb";
    std::string databaseBytes;
    const std::map<std::string, std::string> frames = {
        {"Frames\\Carved.FRR", std::string(3 << 20, 'c')},  // more than one chunk of a copy
        {"Frames\\Deckle.AFX", "deckle"},
        {"Frames\\Nested\\Deep\\Oval Mat.jpg", "oval"},
        {"Notes.txt", "kept with the library"},
    };
    std::unique_ptr<AlertLog> alerts_;
};

TEST_F(MoveLibraryTest, MovesToAnEmptyFolderShowingItsStagesAndLeavesTheOldFolderGone) {
    MoveWindowLog log;
    OpenLibrariesSwitch libraries(callNumber);
    // The browser, its helpers and the presets rebuild hold the libraries across the move.
    const QVDatabase* framesHeld = FramesLibrary();
    const QVPresetsDatabase* presetsHeld = PresetsLibrary();
    ASSERT_NE(framesHeld, nullptr);
    MoveOutcome outcome;
    {
        const TextWatch watch(log);
        ASSERT_TRUE(watch.Installed());
        outcome = MoveLibrary(nullptr, libraries, destination);
    }
    EXPECT_EQ(outcome, MoveOutcome::Moved);
    EXPECT_EQ(FramesLibrary(), framesHeld) << "the frames library is another object: its holders would dangle";
    EXPECT_EQ(PresetsLibrary(), presetsHeld) << "the presets library moved with the frames";
    EXPECT_EQ(Alerts(), "");
    EXPECT_EQ(log.titles, std::vector<std::string>{"Quorvel 4.6 • Moving Library"});
    EXPECT_EQ(log.stages, (std::vector<std::string>{"Moving Library Database File", "Moving Library Frame Files",
                                                    "Deleting Library Database File", "Deleting Library Frame Files"}));
    // The frame files' bar counts the four files, and one more for the library file.
    EXPECT_NE(std::find(log.counts.begin(), log.counts.end(), "4 of 5"), log.counts.end());

    // The library opens at the destination, from the copy, with every frame where it was relative
    // to it.
    EXPECT_TRUE(LibraryFolders::IdentityOf(OpenFolder()) == LibraryFolders::IdentityOf(destination)) << OpenFolder();
    CloseLibraries();
    EXPECT_EQ(ReadTextFile(destination + "\\Quorvel.sdb").size(), databaseBytes.size());
    for (const auto& [relative, text] : frames)
        EXPECT_TRUE(ReadTextFile(destination + "\\" + relative) == text) << relative << " not copied whole";
    EXPECT_FALSE(Exists(library)) << "the old folder stays";
    EXPECT_FALSE(Exists(destination + "\\Quorvel.sdb.qvmove0"));
}

// A failing copy ends with the note, the library open where it was with every file, and nothing
// of the move left behind.
void MoveLibraryTest::ExpectFailedMoveKeepsTheOldLibrary() {
    OpenLibrariesSwitch libraries(callNumber);
    EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Failed);
    EXPECT_NE(Alerts().find(kFailedNote), std::string::npos) << Alerts();
    ExpectOldLibraryWhole();
    EXPECT_FALSE(Exists(destination + "\\Quorvel.sdb"));
    EXPECT_FALSE(Exists(destination + "\\Frames\\Carved.FRR"));
}

TEST_F(MoveLibraryTest, ACopyThatCannotBeWrittenShowsTheNoteAndKeepsTheOldLibrary) {
    // A folder stands where a frame's copy must go (as a file the move may not write would).
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(destination + "\\Frames").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(destination + "\\Frames\\Deckle.AFX").c_str(), nullptr));
    ExpectFailedMoveKeepsTheOldLibrary();
    // The folders that were there before the move stay.
    EXPECT_TRUE(Exists(destination + "\\Frames\\Deckle.AFX"));
}

TEST_F(MoveLibraryTest, ACopyWhosePathPassesTheLimitShowsTheNoteAndKeepsTheOldLibrary) {
    // 259 characters under the library; two more under the destination's longer name.
    const std::string nested = library + "\\" + std::string(256 - Utf8ToUtf16(library).size(), 'n');
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(nested).c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(nested + "\\f", "x"));
    ASSERT_GE(Utf8ToUtf16(LibraryFolders::DestinationOf(nested + "\\f", library, destination)).size(), size_t{MAX_PATH});
    ExpectFailedMoveKeepsTheOldLibrary();
    EXPECT_EQ(ReadTextFile(nested + "\\f"), "x");
    ExpectDestinationEmpty();
}

// Stop while the frames are copied: the copy in hand stops at its next chunk, the window ends at
// the step's end, and the library stays whole where it was, with nothing left at the destination.
TEST_F(MoveLibraryTest, StopDuringTheCopiesLeavesTheOldLibraryWhole) {
    MoveWindowLog log;
    bool pressed = false;
    log.onStage = [&](HWND dialog, const std::string& stage) {
        if (stage == "Moving Library Frame Files" && !pressed) {
            pressed = true;
            PostMessageW(GetDlgItem(dialog, 2), BM_CLICK, 0, 0);
        }
    };
    OpenLibrariesSwitch libraries(callNumber);
    MoveOutcome outcome;
    {
        const TextWatch watch(log);
        outcome = MoveLibrary(nullptr, libraries, destination);
    }
    ASSERT_TRUE(pressed);
    EXPECT_EQ(outcome, MoveOutcome::Stopped);
    EXPECT_EQ(Alerts(), "") << "a stop is no failure";
    EXPECT_EQ(std::count(log.stages.begin(), log.stages.end(), "Deleting Library Database File"), 0);
    ExpectOldLibraryWhole();
    ExpectDestinationEmpty();
}

// The library did not open at the destination (the switch pointed it elsewhere): the old files
// stay, the library is pointed back at its folder, and the note says so.
TEST_F(MoveLibraryTest, ALibraryThatDoesNotOpenAtTheDestinationIsPointedBackAndKept) {
    OpenLibrariesSwitch libraries(callNumber, [&](std::string_view folder) {
        // The destination's library cannot be opened: the one that opens is the old one.
        Open(LibraryFolders::IdentityOf(folder) == LibraryFolders::IdentityOf(destination) ? library : std::string(folder));
    });
    EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Failed);
    EXPECT_NE(Alerts().find(kFailedNote), std::string::npos) << Alerts();
    ExpectOldLibraryWhole();
    ExpectDestinationEmpty();
}

// The library's own folder spelt otherwise, a folder inside it, or one that holds it: refused with
// a note before anything is copied or deleted.
TEST_F(MoveLibraryTest, ADestinationThatReachesTheLibraryIsRefused) {
    std::string upper = library;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    wchar_t shortName[MAX_PATH] = {};
    GetShortPathNameW(Utf8ToUtf16(library).c_str(), shortName, MAX_PATH);
    CreateDirectoryW(Utf8ToUtf16(library + "\\Frames\\Inside").c_str(), nullptr);
    const std::string spellings[] = {
        upper, library + "\\", library + "\\.\\", library + "\\Frames\\..", Utf16ToUtf8(shortName),
        library + "\\Frames\\Inside", library + "\\Not Yet Made", root.Path(), ThroughDriveZ(library),
        ThroughDriveZ(library + "\\Frames"),
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        OpenLibrariesSwitch libraries(callNumber);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, spelling), MoveOutcome::Refused);
        EXPECT_NE(Alerts().find("cannot be moved into its own folder"), std::string::npos) << Alerts();
        ExpectOldLibraryWhole();
    }
    EXPECT_FALSE(Exists(library + "\\Not Yet Made"));
}

// A library whose folder holds far more than the library (a drive's root, the user's profile) is
// never moved: every file under it would go.
TEST(MoveLibraryRefusal, ALibraryInADriveRootOrAShellFolderIsRefused) {
    // The library only names its place: a move refused touches nothing of it.
    class NamedLibrary final : public LibrarySwitch {
    public:
        explicit NamedLibrary(std::string file) : file_(std::move(file)) {}
        std::string FramesLibraryFile() override { return file_; }
        void CloseFramesLibrary() override { ADD_FAILURE() << "closed"; }
        void ReopenFramesLibrary() override { ADD_FAILURE() << "reopened"; }
        void PointAt(std::string_view) override { ADD_FAILURE() << "switched"; }
        std::vector<std::string> FilesKeptInPlace() override { return {}; }

    private:
        std::string file_;
    };
    std::string profile, documents;
    ASSERT_TRUE(GetSpecialFolderPath(profile, SpecialFolder::kProfile));
    ASSERT_TRUE(GetSpecialFolderPath(documents, SpecialFolder::kDesktop));
    const TempFolder destination;
    for (const std::string& file : {std::string("C:\\Quorvel.sdb"), profile + "Quorvel.sdb", documents + "Quorvel.sdb"}) {
        SCOPED_TRACE(file);
        const AlertLog alerts("1");
        NamedLibrary library(file);
        EXPECT_EQ(MoveLibrary(nullptr, library, destination.Path()), MoveOutcome::Refused);
        EXPECT_NE(alerts.Text().find("holds more than the library"), std::string::npos) << alerts.Text();
    }
}

// The window mid-move, photographed as the frame files' copies end: the stage, the last file
// copied, the bar filled in the text colour and the count, over the window's dark face, with Stop.
TEST_F(MoveLibraryTest, TheWindowMidMoveShowsTheStageTheBarAndTheCount) {
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(WriteTextFile(library + "\\Frames\\Frame " + std::to_string(i) + ".jpg", "f"));
    MoveWindowLog log;
    const std::string shot = ShotFolder().empty() ? std::string() : ShotFolder() + "\\moving-library.bmp";
    COLORREF barPixel = 0, facePixel = 0;
    std::string stageShown, fileShown, countShown, stopShown;
    bool taken = false, stopVisible = false;
    const auto textOf = [](HWND dialog, int item) {
        char text[64] = {};
        GetWindowTextA(GetDlgItem(dialog, item), text, sizeof text);
        return std::string(text);
    };
    log.onStage = [&](HWND dialog, const std::string& stage) {
        // The switch's stage is being set: the window stands on screen as the copies left it.
        if (taken || stage != "Deleting Library Database File") return;
        taken = true;
        RedrawWindow(dialog, nullptr, nullptr, RDW_ALLCHILDREN | RDW_UPDATENOW);
        if (!shot.empty()) SaveWindowShot(dialog, shot);
        const HWND bar = GetDlgItem(dialog, 1);
        RECT r{};
        GetClientRect(bar, &r);
        HDC dc = GetDC(bar);
        barPixel = GetPixel(dc, 4, (r.bottom - r.top) / 2);
        ReleaseDC(bar, dc);
        dc = GetDC(dialog);
        facePixel = GetPixel(dc, 2, 2);
        ReleaseDC(dialog, dc);
        stageShown = textOf(dialog, 3);
        fileShown = textOf(dialog, 5);
        countShown = textOf(dialog, 4);
        stopShown = textOf(dialog, 2);
        stopVisible = IsWindowVisible(GetDlgItem(dialog, 2));
    };
    OpenLibrariesSwitch libraries(callNumber);
    {
        const TextWatch watch(log);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Moved);
    }
    ASSERT_TRUE(taken);
    EXPECT_EQ(stageShown, "Moving Library Frame Files");
    // Forty-four files and the library file; the files are copied in name order.
    EXPECT_EQ(countShown, "44 of 45");
    EXPECT_EQ(fileShown, "Notes.txt");
    EXPECT_EQ(barPixel, RGB(0xBA, 0xBA, 0xBA));
    EXPECT_EQ(facePixel, RGB(0x3F, 0x3F, 0x3F));
    EXPECT_EQ(stopShown, "Stop");
    EXPECT_TRUE(stopVisible);
}

}  // namespace
