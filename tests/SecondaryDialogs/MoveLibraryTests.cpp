// The library move in the test program itself, over a frames library of its own that the process's
// libraries open: the move runs in its real window, whose texts a hook on the thread reads as they
// are set (and which it can press Stop in at a chosen stage). A move that happens leaves the
// library open at the destination with its folders' shape and the old folder gone; one that fails,
// is stopped or is refused leaves the old library whole and open, and nothing at the destination.
// The preferences the move writes go to a preferences file of the test's own, read as the next
// start would read it: at every moment of a move it names a whole library.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AlertLog.h"
#include "LibraryFolders.h"
#include "Libraries.h"
#include "MoveProgressDialog.h"
#include "MoveRecord.h"
#include "OpenLibrariesSwitch.h"
#include "PreferenceSettings.h"
#include "PreferencesFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "TempFolder.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "WindowShot.h"
#include "Win32Owners.h"

namespace {

constexpr const char* kFailedNote =
    "Make sure destination location has the enough space to copy frame database and frames files or you have write "
    "permission in destination location. Process is not able to move library to new location due to some problem.";
constexpr const char* kInUseNote =
    "The library is in use by another program or by another run of the plug-in, so it could not be moved. Close it "
    "there and try again. The library stays where it was, and it is still the one in use.";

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

// The process's libraries as the move sees them, with the preferences written to a file of the
// test's own (the user's file is shared with every other test program). Each call the move makes is
// reported as a moment, and a write of the preferences can be made to fail.
class TestLibraries final : public LibrarySwitch {
public:
    TestLibraries(uint32_t callNumber, std::string preferencesPath, OpenLibrariesSwitch::PointFunction pointAt = {})
        : libraries_(callNumber, std::move(pointAt)) {
        SetDefaultPreferences(settings_);
        context_.path = std::move(preferencesPath);
        context_.settings = &settings_;
        context_.memory = &memory_;
        context_.alert = [](ErrorCode id, const std::string& text) {
            ADD_FAILURE() << "preferences alert " << id << ": " << text;
            return 1;
        };
        context_.libraryPath = LibraryPathSetting();
        EXPECT_TRUE(PreferencesFile::Save(context_));
    }

    std::string FramesLibraryFile() override { return libraries_.FramesLibraryFile(); }
    void CloseFramesLibrary() override {
        libraries_.CloseFramesLibrary();
        Moment("closed");
    }
    void ReopenFramesLibrary() override { libraries_.ReopenFramesLibrary(); }
    void PointAt(std::string_view folder) override {
        libraries_.PointAt(folder);
        Moment("pointed");
    }
    bool WritePreferences(std::string_view moveUnderway) override {
        ++writes;
        if (writes == failWrite) return false;
        context_.libraryPath = LibraryPathSetting();
        context_.libraryMove = std::string(moveUnderway);
        const bool written = PreferencesFile::Save(context_);
        Moment("written");
        return written;
    }
    std::vector<std::string> FilesKeptInPlace() override { return libraries_.FilesKeptInPlace(); }

    // Runs at each moment the move's calls make.
    std::function<void(const std::string& moment)> onMoment;
    // The write of the preferences (1 the first) that fails; 0 none.
    int failWrite = 0;
    int writes = 0;

private:
    void Moment(const std::string& what) {
        if (onMoment) onMoment(what);
    }

    OpenLibrariesSwitch libraries_;
    PreferenceSettings settings_{};
    PreferencesFile::FileMemory memory_;
    PreferencesFile::Context context_;
};

// What a start reads from a preferences file: the library location and the move underway.
struct StoredPlace {
    std::string library;
    std::string moveUnderway;
};
// The preferences file at path as a start loads it, its record into settings.
PreferencesFile::Context LoadedPreferences(const std::string& path, PreferenceSettings& settings) {
    PreferencesFile::Context context;
    context.path = path;
    context.settings = &settings;
    context.alert = [](ErrorCode id, const std::string& text) {
        ADD_FAILURE() << "preferences alert " << id << ": " << text;
        return 1;
    };
    PreferencesFile::Load(context);
    return context;
}
StoredPlace ReadPlace(const std::string& preferencesPath) {
    PreferenceSettings settings{};
    const PreferencesFile::Context context = LoadedPreferences(preferencesPath, settings);
    return {context.libraryPath, context.libraryMove};
}

// Every file under folder, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files, folders;
    LibraryFolders::CollectFiles(folder, files, folders);
    for (std::string& file : files) file = file.substr(folder.size() + 1);
    return files;
}
std::vector<std::string> SortedFilesUnder(const std::string& folder) {
    std::vector<std::string> files = FilesUnder(folder);
    std::sort(files.begin(), files.end());
    return files;
}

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
        {
            // Two frames the library names, by paths relative to its folder.
            QVDatabase database;
            ASSERT_EQ(database.OpenAt(databaseFile.c_str()), 0);
            for (const char* frame : {"Frames\\Deckle.AFX", "Frames\\Nested\\Deep\\Oval Mat.jpg"}) {
                QVDatabaseRecord row(&database, "Frames");
                int32_t type = 0;
                const std::string stored = database.StorePath((library + "\\" + frame).c_str(), type);
                row.SetText(1, frame);
                row.SetInteger(2, type);
                row.SetText(3, stored.c_str());
                row.Save();
            }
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

    // Whether the library at folder is whole: its file and every frame as they were (the library
    // file by its size, as the open library lets it be read). What is missing goes to why.
    bool LibraryWholeAt(const std::string& folder, std::string& why) const {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(Utf8ToUtf16(folder + "\\Quorvel.sdb").c_str(), GetFileExInfoStandard, &data) ||
            data.nFileSizeHigh != 0 || data.nFileSizeLow != databaseBytes.size())
            why += " the library file;";
        for (const auto& [relative, text] : frames)
            if (ReadTextFile(folder + "\\" + relative) != text) why += " " + relative + ";";
        return why.empty();
    }

    // The frames the library names resolve, through the open library, to their files as they were.
    void ExpectFramesResolve() {
        QVDatabase* open = FramesLibrary();
        ASSERT_NE(open, nullptr);
        std::vector<std::string> resolved;
        CppSQLiteQuery rows = open->ExecQuery("SELECT Path, PathType FROM Frames ORDER BY Filename");
        for (; !rows.Eof(); rows.NextRow()) {
            const std::optional<std::string> path = open->ResolvePath(rows.FieldValue(0), rows.GetIntField(1));
            ASSERT_TRUE(path.has_value());
            resolved.push_back(*path);
        }
        ASSERT_EQ(resolved.size(), 2u);
        EXPECT_EQ(ReadTextFile(resolved[0]), "deckle") << resolved[0];
        EXPECT_EQ(ReadTextFile(resolved[1]), "oval") << resolved[1];
    }

    static inline uint32_t callNumber = 0x4D4F0000;
    TempFolder root;
    std::string library = root / "Library";
    std::string destination = root / "New Place";
    std::string databaseFile = library + "\\Quorvel.sdb";
    std::string preferences = root / "Quorvel 4.6.prf";
    std::string databaseBytes;
    const std::map<std::string, std::string> frames = {
        {"Frames\\Carved.FRR", std::string(3 << 20, 'c')},  // more than one chunk of a copy
        {"Frames\\Deckle.AFX", "deckle"},
        {"Frames\\Nested\\Deep\\Oval Mat.jpg", "oval"},
        {"Notes.txt", "kept with the library"},
    };
    std::unique_ptr<AlertLog> alerts_;

    // The files of the library, relative to its folder, in order.
    std::vector<std::string> LibraryFiles() const {
        std::vector<std::string> files{"Quorvel.sdb"};
        for (const auto& [relative, text] : frames) files.push_back(relative);
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(MoveLibraryTest, MovesToAnEmptyFolderShowingItsStagesAndLeavesTheOldFolderGone) {
    MoveWindowLog log;
    TestLibraries libraries(callNumber, preferences);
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
    EXPECT_EQ(SortedFilesUnder(destination), LibraryFiles()) << "the move left something of its own";
    // The preferences name the library where it now is, and no move underway.
    const StoredPlace place = ReadPlace(preferences);
    EXPECT_EQ(place.library, destination + "\\Quorvel.sdb");
    EXPECT_EQ(place.moveUnderway, "");
    OpenLibraries(callNumber);
    ExpectFramesResolve();
}

// A failing copy ends with the note, the library open where it was with every file, and nothing
// of the move left behind.
void MoveLibraryTest::ExpectFailedMoveKeepsTheOldLibrary() {
    TestLibraries libraries(callNumber, preferences);
    EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Failed);
    EXPECT_NE(Alerts().find(kFailedNote), std::string::npos) << Alerts();
    ExpectOldLibraryWhole();
    EXPECT_FALSE(Exists(destination + "\\Quorvel.sdb"));
    EXPECT_FALSE(Exists(destination + "\\Frames\\Carved.FRR"));
}

// The move failed at each of its steps: the old library stays whole and in use, the preferences
// name it with no move underway, the note says why, and nothing of the move is left at the
// destination (what another put there stays).
TEST_F(MoveLibraryTest, AMoveThatFailsAtAnyStepLeavesTheOldLibraryInUseAndNothingOfItself) {
    const std::string notRecorded =
        "The library's new place could not be written to the preference file, so the library was not moved: it stays "
        "where it was.";
    struct Case {
        const char* step;
        int failWrite;                    // the preferences write that fails (1 the first)
        const char* frameHeld;            // a frame another program holds unshared
        const char* folderAtCopy;         // a folder standing where a copy goes, made as the move starts
        const char* fileAtName;           // a file put where a copy takes its name, as the move starts
        std::string note;
        bool openElsewhere = false;       // another run (a connection of its own) has the library open
    };
    const Case cases[] = {
        {"the move cannot be noted in the preferences", 1, nullptr, nullptr, nullptr, notRecorded},
        {"the library file's copy cannot be written", 0, nullptr, "Quorvel.sdb.qvmove", nullptr, kFailedNote},
        {"a frame another program holds cannot be read", 0, "Frames\\Deckle.AFX", nullptr, nullptr, kInUseNote},
        {"another run has the library open", 0, nullptr, nullptr, nullptr, kInUseNote, true},
        {"a copy cannot take its name", 0, nullptr, nullptr, "Notes.txt", kFailedNote},
        {"the new place cannot be written to the preferences", 2, nullptr, nullptr, nullptr, notRecorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        alerts_.reset();
        alerts_ = std::make_unique<AlertLog>("1");
        TestLibraries libraries(callNumber, preferences);
        libraries.failWrite = c.failWrite;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.frameHeld) {
            held = CreateFileW(Utf8ToUtf16(library + "\\" + c.frameHeld).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        // Held as another host holds it: a connection of its own, open for the whole move.
        std::unique_ptr<QVDatabase> otherRun;
        if (c.openElsewhere) {
            otherRun = std::make_unique<QVDatabase>();
            ASSERT_EQ(otherRun->OpenAt(databaseFile.c_str()), 0);
        }
        libraries.onMoment = [&](const std::string& moment) {
            if (moment != "written" || libraries.writes != 1) return;
            if (c.folderAtCopy) CreateDirectoryW(Utf8ToUtf16(destination + "\\" + c.folderAtCopy).c_str(), nullptr);
            if (c.fileAtName) WriteTextFile(destination + "\\" + c.fileAtName, "theirs");
        };
        EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Failed);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        otherRun.reset();
        EXPECT_NE(Alerts().find(c.note), std::string::npos) << Alerts();
        ExpectOldLibraryWhole();
        const StoredPlace place = ReadPlace(preferences);
        EXPECT_EQ(place.library, databaseFile);
        EXPECT_EQ(place.moveUnderway, "");
        // What another put at the destination is all there is.
        std::vector<std::string> expected;
        if (c.fileAtName) expected.push_back(c.fileAtName);
        EXPECT_EQ(FilesUnder(destination), expected);
        if (c.fileAtName) { EXPECT_EQ(ReadTextFile(destination + "\\" + c.fileAtName), "theirs"); }
        if (c.folderAtCopy) { EXPECT_TRUE(Exists(destination + "\\" + c.folderAtCopy)); }
        TempFolder::RemoveTree(Utf8ToUtf16(destination));
        CreateDirectoryW(Utf8ToUtf16(destination).c_str(), nullptr);
    }
}

// A host may die at any moment of a move: at every step the preferences as the next start reads
// them name a library that is whole, the old one until the new one is, and the move underway
// while it has copies to clear.
TEST_F(MoveLibraryTest, AtEveryMomentOfAMoveThePreferencesNameAWholeLibrary) {
    TestLibraries libraries(callNumber, preferences);
    std::vector<std::string> seen;
    bool namedOld = false, namedNew = false;
    const auto check = [&](const std::string& moment) {
        const StoredPlace place = ReadPlace(preferences);
        const std::string folder = LibraryFolders::ParentOf(place.library);
        std::string missing;
        EXPECT_TRUE(LibraryWholeAt(folder, missing)) << "at " << moment << ", " << place.library << " lacks" << missing;
        namedOld = namedOld || place.library == databaseFile;
        namedNew = namedNew || place.library == destination + "\\Quorvel.sdb";
        // Until the move is over, the next start knows where its copies are.
        if (place.library == databaseFile && moment != "the end") {
            EXPECT_EQ(place.moveUnderway, destination) << moment;
        }
        seen.push_back(moment + ": " + (place.library == databaseFile ? "old" : "new"));
    };
    MoveWindowLog log;
    log.onStage = [&](HWND, const std::string& stage) { check(stage); };
    log.onCount = [&](HWND, const std::string& count) { check(count); };
    bool started = false;
    libraries.onMoment = [&](const std::string& moment) {
        // The first write notes the move; the moments before it have nothing of the move yet.
        if (moment == "written") started = true;
        if (started) check(moment);
    };
    {
        const TextWatch watch(log);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Moved);
    }
    check("the end");
    EXPECT_TRUE(namedOld && namedNew);
    // The moments looked at: the note, every stage, the switch's write and the last one.
    for (const char* moment : {"written: old", "Moving Library Database File: old", "closed: old",
                               "Moving Library Frame Files: old", "pointed: old", "written: new",
                               "Deleting Library Frame Files: new", "the end: new"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), moment), seen.end()) << moment;
    EXPECT_EQ(ReadPlace(preferences).moveUnderway, "");
}

// The preferences file at path, as a start's clean-up writes it: the move's note changed, the rest
// as the file holds it.
class PreferencesAt final : public LibrarySwitch {
public:
    explicit PreferencesAt(std::string path) : path_(std::move(path)) {}
    std::string FramesLibraryFile() override { return {}; }
    void CloseFramesLibrary() override {}
    void ReopenFramesLibrary() override {}
    void PointAt(std::string_view) override { ADD_FAILURE() << "switched"; }
    bool WritePreferences(std::string_view underway) override {
        written.emplace_back(underway);
        PreferenceSettings settings{};
        PreferencesFile::Context context = LoadedPreferences(path_, settings);
        context.libraryMove = std::string(underway);
        return PreferencesFile::Save(context);
    }
    std::vector<std::string> FilesKeptInPlace() override { return {}; }
    std::vector<std::string> written;

private:
    std::string path_;
};

// Every file (hidden ones too) and folder under folder, relative to it, with each file's bytes.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
    std::map<std::string, std::string> tree;
    std::vector<std::string> files, folders;
    if (!LibraryFolders::CollectFiles(folder, files, folders)) return tree;
    for (const std::string& sub : folders)
        if (sub.size() > folder.size()) tree[sub.substr(folder.size() + 1) + "\\"] = "";
    for (const std::string& file : files) {
        // Read as another program may while the move holds its files.
        const OwnedFile in(CreateFileW(Utf8ToUtf16(file).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
        std::string bytes;
        char chunk[65536];
        DWORD read = 0;
        while (in && ReadFile(in.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
        tree[file.substr(folder.size() + 1)] = bytes;
    }
    return tree;
}

// A folder put back as a tree had it (none: no folder there).
void PutBack(const std::string& folder, const std::optional<std::map<std::string, std::string>>& tree) {
    TempFolder::RemoveTree(Utf8ToUtf16(folder));
    RemoveDirectoryW(Utf8ToUtf16(folder).c_str());
    if (!tree) return;
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr)) << folder;
    for (const auto& [relative, bytes] : *tree) {
        const std::string path = folder + "\\" + relative;
        if (relative.back() == '\\') ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(path).c_str(), nullptr)) << path;
        else ASSERT_TRUE(WriteTextFile(path, bytes)) << path;
    }
}

// A host may die at any moment of a move. Each moment is taken as the disk stood then (the old
// folder, the destination and the preferences file), and a start over it must leave one whole
// library where the preferences name it, no move noted, and nothing else of the move anywhere: no
// copy, record or folder of it at a destination it did not switch to (the destination itself gone
// when the move made it), no old file or folder once it switched. A death in the deletion is taken
// as the switch's moment with the first old files, or all of them, already gone.
TEST_F(MoveLibraryTest, AStartAfterAHostDiedAtAnyMomentLeavesOneWholeLibraryAndNothingOfTheMove) {
    using Tree = std::optional<std::map<std::string, std::string>>;
    struct Moment {
        std::string name;
        Tree library, destination;
        std::string preferences;
    };
    const auto treeAt = [](const std::string& folder) -> Tree {
        if (GetFileAttributesW(Utf8ToUtf16(folder).c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return TreeOf(folder);
    };
    const Tree pristine = treeAt(library);
    for (const bool destinationThere : {true, false}) {
        SCOPED_TRACE(destinationThere ? "into an empty folder" : "into a folder the move makes");
        if (!destinationThere) {
            ASSERT_TRUE(RemoveDirectoryW(Utf8ToUtf16(destination).c_str()));
        }
        std::vector<Moment> moments;
        const auto take = [&](const std::string& name) {
            moments.push_back({name, treeAt(library), treeAt(destination), ReadTextFile(preferences)});
        };
        TestLibraries libraries(callNumber, preferences);
        bool started = false;
        libraries.onMoment = [&](const std::string& moment) {
            started = started || moment == "written";
            if (started) take(moment + " " + std::to_string(libraries.writes));
        };
        MoveWindowLog log;
        log.onStage = [&](HWND, const std::string& stage) { take(stage); };
        log.onCount = [&](HWND, const std::string& count) { take(count); };
        {
            const TextWatch watch(log);
            ASSERT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Moved);
        }
        CloseLibraries();
        // The switch's moment, with the deletion cut short after its first file and after its last.
        const auto at = std::find_if(moments.begin(), moments.end(), [](const Moment& m) { return m.name == "written 2"; });
        ASSERT_NE(at, moments.end());
        const Moment switched = *at;
        for (const size_t gone : {size_t{1}, size_t{5}}) {
            Moment cut = switched;
            cut.name += ", " + std::to_string(gone) + " old files deleted";
            size_t n = 0;
            PutBack(library, switched.library);
            const std::optional<MoveRecord::Contents> leaving = MoveRecord::Read(library);
            ASSERT_TRUE(leaving.has_value()) << "no record of what goes at the switch";
            for (const MoveRecord::Entry& entry : leaving->entries)
                if (entry.what == MoveRecord::What::File && n++ < gone) cut.library->erase(entry.relative);
            moments.push_back(cut);
        }
        ASSERT_GT(moments.size(), 12u);
        for (const Moment& moment : moments) {
            SCOPED_TRACE(moment.name);
            PutBack(library, moment.library);
            PutBack(destination, moment.destination);
            ASSERT_TRUE(WriteTextFile(preferences, moment.preferences));
            const StoredPlace before = ReadPlace(preferences);
            PreferencesAt start(preferences);
            ClearInterruptedMove(start, before.moveUnderway, before.library);
            const StoredPlace after = ReadPlace(preferences);
            EXPECT_EQ(after.library, before.library);
            EXPECT_EQ(after.moveUnderway, "");
            std::string missing;
            EXPECT_TRUE(LibraryWholeAt(LibraryFolders::ParentOf(after.library), missing)) << missing;
            if (after.library == databaseFile) {
                EXPECT_EQ(SortedFilesUnder(library), LibraryFiles());
                if (destinationThere) {
                    EXPECT_EQ(TreeOf(destination).size(), 0u) << "left at the destination";
                } else {
                    EXPECT_FALSE(Exists(destination)) << "the folder the move made stays";
                }
            } else {
                EXPECT_EQ(after.library, destination + "\\Quorvel.sdb");
                EXPECT_EQ(SortedFilesUnder(destination), LibraryFiles());
                EXPECT_FALSE(Exists(library)) << "the old library folder stays";
            }
        }
        PutBack(library, pristine);
        PutBack(destination, destinationThere ? Tree(std::map<std::string, std::string>{}) : Tree());
        Open(library);
    }
}

// What a start finds in a folder the preferences name as a move's, when no move of this system
// left a record there: a user's folder with a library's names and sizes, ".qvmove" files and empty
// folders; a file of the record's name that is no record; a record whose entries would reach out
// of its folder. Everything of the user's stays as it was, inside the folder and beside it, and the
// note goes. A record that a live move holds keeps the note too.
TEST(InterruptedMove, ANoteNamingAFolderOfTheUsersTouchesNothingOfTheirs) {
    const TempFolder root;
    const std::string work = root / "Work";
    const std::string libraryFolder = root / "Library";
    const std::string preferences = root / "Quorvel 4.6.prf";
    for (const std::string& folder : {work, work + "\\Frames", work + "\\Frames\\User", work + "\\Empty",
                                      work + "\\Sub", work + "\\Sub\\Empty", libraryFolder, libraryFolder + "\\Frames",
                                      libraryFolder + "\\Frames\\User"})
        ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr));
    // The library in use, and the user's files of the same paths and sizes beside it.
    for (const char* file : {"Quorvel.sdb", "Frames\\User\\Carved.FRR"}) {
        ASSERT_TRUE(WriteTextFile(libraryFolder + "\\" + file, "library's"));
        ASSERT_TRUE(WriteTextFile(work + "\\" + file, "theirs ab"));
    }
    for (const char* file : {"report.qvmove7", "notes.qvmove", "~library move.qvmove", "Frames\\User\\Carved.FRR.qvmove",
                             "Frames\\Deckle.AFX.qvmove.qvmove0"})
        ASSERT_TRUE(WriteTextFile(work + "\\" + file, "theirs"));
    ASSERT_TRUE(WriteTextFile(root / "Outside.txt", "outside"));
    const std::map<std::string, std::string> theirs = TreeOf(work);
    const std::string record = work + "\\" + std::string(MoveRecord::kFileName);
    struct Case {
        const char* what;
        std::string recordText;   // empty: no file of the record's name
    };
    const Case cases[] = {
        {"no record", ""},
        {"a file of the record's name that is no record", "my own notes\nmade\n"},
        {"a record whose entries reach outside its folder",
         "Quorvel library move record\nmade\n" + libraryFolder + "\nstays\ncopy\t..\\Outside.txt\nnamed\t" + root.Path() +
             "\\Outside.txt\nfolder\tSub\\..\\..\\Work\ncopy\tFrames\\..\\..\\Outside.txt\ncopy\t\\Outside.txt\n"},
        {"a record of what goes, with the library in use elsewhere",
         "Quorvel library move record\nleaving\n" + libraryFolder + "\ngoes\nfile\tFrames\\User\\Carved.FRR\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.recordText.empty()) {
            ASSERT_TRUE(WriteTextFile(record, c.recordText));
        }
        PreferencesAt start(preferences);
        ClearInterruptedMove(start, work, root / "Elsewhere\\Quorvel.sdb");
        EXPECT_EQ(start.written, std::vector<std::string>{""}) << "the note stays";
        std::map<std::string, std::string> now = TreeOf(work);
        // A record the plug-in wrote may go; one that is no record stays as the user's file.
        if (!c.recordText.empty() && c.recordText.rfind("Quorvel library move record", 0) != 0) {
            EXPECT_EQ(now[std::string(MoveRecord::kFileName)], c.recordText) << "their file changed";
        }
        now.erase(std::string(MoveRecord::kFileName));
        EXPECT_EQ(now, theirs);
        EXPECT_EQ(ReadTextFile(root / "Outside.txt"), "outside");
        EXPECT_EQ(ReadTextFile(libraryFolder + "\\Frames\\User\\Carved.FRR"), "library's");
        DeleteFileW(Utf8ToUtf16(record).c_str());
    }
    // A move that lives holds its record: its folder is its own to finish, and the note stays.
    {
        const std::unique_ptr<MoveRecord::Writer> live =
            MoveRecord::Writer::Create(work, MoveRecord::Kind::Made, libraryFolder, false);
        ASSERT_TRUE(live);
        ASSERT_TRUE(live->Note(MoveRecord::What::Copy, "notes.qvmove"));
        PreferencesAt start(preferences);
        ClearInterruptedMove(start, work, libraryFolder + "\\Quorvel.sdb");
        EXPECT_TRUE(start.written.empty());
        EXPECT_EQ(ReadTextFile(work + "\\notes.qvmove"), "theirs");
        live->Remove();
    }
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
    TestLibraries libraries(callNumber, preferences);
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
    TestLibraries libraries(callNumber, preferences, [&](std::string_view folder) {
        // The destination's library cannot be opened: the one that opens is the old one.
        Open(LibraryFolders::IdentityOf(folder) == LibraryFolders::IdentityOf(destination) ? library : std::string(folder));
    });
    EXPECT_EQ(MoveLibrary(nullptr, libraries, destination), MoveOutcome::Failed);
    EXPECT_NE(Alerts().find(kFailedNote), std::string::npos) << Alerts();
    ExpectOldLibraryWhole();
    ExpectDestinationEmpty();
}

// A folder that holds other things (Documents) gets a folder of the library's own, and the library
// moves on from there: both moves succeed, the frames resolve at each place, and what the folders
// held stays as it was; a folder of that name that holds something already gets the next name.
TEST_F(MoveLibraryTest, TheLibraryMovesIntoAFolderOfItsOwnAndOnFromThere) {
    const std::string documents = root / "Documents";
    const std::string shared = root / "Shared";
    for (const std::string& folder : {documents, documents + "\\Photos", shared, shared + "\\Quorvel Library"})
        ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(documents + "\\Letter.txt", "letter"));
    ASSERT_TRUE(WriteTextFile(documents + "\\Photos\\Beach.jpg", "beach"));
    ASSERT_TRUE(WriteTextFile(shared + "\\Quorvel Library\\Theirs.txt", "theirs"));

    struct Step {
        std::string chosen;
        std::string lands;
    };
    for (const Step& step : {Step{documents, documents + "\\Quorvel Library"}, Step{shared, shared + "\\Quorvel Library 2"}}) {
        SCOPED_TRACE(step.chosen);
        TestLibraries libraries(callNumber, preferences);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, step.chosen), MoveOutcome::Moved);
        EXPECT_EQ(Alerts(), "");
        EXPECT_TRUE(LibraryFolders::IdentityOf(OpenFolder()) == LibraryFolders::IdentityOf(step.lands)) << OpenFolder();
        EXPECT_EQ(ReadPlace(preferences).library, step.lands + "\\Quorvel.sdb");
        ExpectFramesResolve();
    }
    EXPECT_FALSE(Exists(library));
    EXPECT_FALSE(Exists(documents + "\\Quorvel Library")) << "the folder the library left stays";
    EXPECT_EQ(FilesUnder(documents), (std::vector<std::string>{"Letter.txt", "Photos\\Beach.jpg"}));
    EXPECT_EQ(ReadTextFile(shared + "\\Quorvel Library\\Theirs.txt"), "theirs");
    std::string missing;
    EXPECT_TRUE(LibraryWholeAt(shared + "\\Quorvel Library 2", missing)) << missing;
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
        TestLibraries libraries(callNumber, preferences);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, spelling), MoveOutcome::Refused);
        EXPECT_NE(Alerts().find("cannot be moved into its own folder"), std::string::npos) << Alerts();
        ExpectOldLibraryWhole();
    }
    EXPECT_FALSE(Exists(library + "\\Not Yet Made"));
}

// A library an older version left loose among the user's own files (here the temporary folder, one
// of the folders that hold far more than a library) is its library file and its frames' folder
// alone. Chosen where it lies, it is gathered into a folder of its own there, and moves on from
// that like any other; whatever else lay beside it stays, and the folder it lay in is never removed.
class LooseLibraryTest : public MoveLibraryTest {
protected:
    LooseLibraryTest() {
        wchar_t temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        library = LibraryFolders::FullPath(Utf16ToUtf8(std::wstring(temporary, length)));
        databaseFile = library + "\\Quorvel.sdb";
        ClearOwnNames();  // what a killed earlier run may have left
    }
    void TearDown() override {
        MoveLibraryTest::TearDown();
        ClearOwnNames();
    }
    // The names this test puts loose in the shared folder, and nothing else of it.
    void ClearOwnNames() {
        for (const char* name : {"Quorvel.sdb", "Notes.txt"}) DeleteFileW(Utf8ToUtf16(library + "\\" + name).c_str());
        for (const char* name : {"Frames", "Quorvel Library"}) TempFolder::RemoveTree(Utf8ToUtf16(library + "\\" + name));
    }
};

TEST_F(LooseLibraryTest, MovesItsOwnFilesOnlyGatheredWhereItLiesAndOnFromThere) {
    ASSERT_TRUE(LibraryFolders::LibraryIsLoose(library)) << library;
    // A destination inside its frames' folder is still inside the library.
    std::string refusal;
    {
        TestLibraries libraries(callNumber, preferences);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, library + "\\Frames\\Nested"), MoveOutcome::Refused);
        refusal = Alerts();
        EXPECT_NE(refusal.find("cannot be moved into its own folder"), std::string::npos) << refusal;
    }
    const std::string gathered = library + "\\Quorvel Library";
    ASSERT_FALSE(Exists(gathered));
    struct Step {
        std::string chosen;
        std::string lands;
    };
    for (const Step& step : {Step{library, gathered}, Step{destination, destination}}) {
        SCOPED_TRACE(step.chosen);
        TestLibraries libraries(callNumber, preferences);
        EXPECT_EQ(MoveLibrary(nullptr, libraries, step.chosen), MoveOutcome::Moved);
        EXPECT_TRUE(LibraryFolders::IdentityOf(OpenFolder()) == LibraryFolders::IdentityOf(step.lands)) << OpenFolder();
        EXPECT_EQ(ReadPlace(preferences).library, step.lands + "\\Quorvel.sdb");
        ExpectFramesResolve();
        EXPECT_FALSE(Exists(library + "\\Quorvel.sdb"));
        EXPECT_FALSE(Exists(library + "\\Frames"));
        EXPECT_EQ(ReadTextFile(library + "\\Notes.txt"), "kept with the library") << "a file of the user's beside it";
    }
    EXPECT_EQ(Alerts(), refusal) << "no alert but the refusal";
    EXPECT_FALSE(Exists(gathered)) << "the folder the library was gathered into goes with it";
    EXPECT_TRUE(Exists(library)) << "the folder it lay in stays";
    std::vector<std::string> moved = FilesUnder(destination);
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(moved, (std::vector<std::string>{"Frames\\Carved.FRR", "Frames\\Deckle.AFX", "Frames\\Nested\\Deep\\Oval Mat.jpg",
                                               "Quorvel.sdb"}));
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
    TestLibraries libraries(callNumber, preferences);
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
