#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "LibraryTestSupport.h"
#include "Libraries.h"
#include "HostCall.h"
#include "QVDatabase.h"
#include "Utf.h"

namespace {

// Each case starts and ends with both libraries closed and the default library path.
class CallLibraries : public testing::Test {
protected:
    void SetUp() override { CloseLibraries(); }
    void TearDown() override {
        CloseLibraries();
        SetLibraryPathSetting("");
    }

    static void OpenLibraries() { ::OpenLibraries(HostCall::Current().number); }

    ScratchFolder folder;
};

}  // namespace

TEST_F(CallLibraries, OpensTheFramesLibraryAtTheLibraryPathAndThePresetsLibraryAtItsPlace) {
    SetLibraryPathSetting(folder.File("Quorvel.sdb"));
    OpenLibraries();
    ASSERT_NE(FramesLibrary(), nullptr);
    EXPECT_EQ(std::string(FramesLibrary()->Path()), folder.Path());
    ASSERT_NE(PresetsLibrary(), nullptr);
    EXPECT_NE(std::string(PresetsLibrary()->Path()).find("\\Vantrel Software\\Quorvel 4.6"), std::string::npos);
    // The short wait of the open is over: the libraries' work waits for other processes as ever.
    EXPECT_EQ(FramesLibrary()->BusyTimeout(), CppSQLiteDB::kDefaultBusyTimeoutMs);
    EXPECT_EQ(PresetsLibrary()->BusyTimeout(), CppSQLiteDB::kDefaultBusyTimeoutMs);

    // The libraries outlive the dialog; another dialog keeps the ones that are open.
    QVDatabase* frames = FramesLibrary();
    OpenLibraries();
    EXPECT_EQ(FramesLibrary(), frames);
}

TEST_F(CallLibraries, AnEmptyLibraryPathOpensTheDefaultPlace) {
    OpenLibraries();
    ASSERT_NE(FramesLibrary(), nullptr);
    QVDatabase defaults;
    ASSERT_EQ(defaults.BuildPath(), 0);
    EXPECT_EQ(std::string(FramesLibrary()->Path()) + "\\Quorvel.sdb", defaults.Path());
}

namespace {

// A library of the given kind at path, holding rows enough to span many pages.
template <class Library>
std::vector<unsigned char> MadeLibrary(const std::string& path, int rows = 0) {
    {
        Library library;
        EXPECT_EQ(library.OpenAt(path.c_str()), 0);
        for (int i = 0; i < rows; ++i) {
            CppSQLiteBuffer sql;
            library.ExecDML(sql.Format("insert into Presets (RID, name, Definition) values (%d, 'p%d', '%s');",
                                       20000 + i, i, std::string(3000, 'a' + i % 26).c_str()));
        }
    }
    std::vector<unsigned char> bytes = ReadBytes(path);
    DeleteFileW(Utf8ToUtf16(path).c_str());
    return bytes;
}

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What the alert of each refusal says of the file.
std::string RefusalAlert(int id, const std::string& file) {
    const std::string quoted = "\"" + file + "\"";
    switch (id) {
    case 19020:
        return "alert 19020 answered 1: The file " + quoted +
               " is not a Quorvel library. It was left as it is; the library is not available in this session.";
    case 19021:
        return "alert 19021 answered 1: The file " + quoted +
               " is a library of an older format, which this version cannot open. It was not converted and was "
               "left as it is.";
    case 19022:
        return "alert 19022 answered 1: The library " + quoted + " is damaged and cannot be opened. It was left as it is.";
    case 19023:
        return "alert 19023 answered 1: The file " + quoted +
               " is the presets library, not the frames library. It was left as it is; the frames library is not "
               "available in this session.";
    default:
        return LibraryNotOpenedAlert(file);
    }
}

}  // namespace

// Files that are no frames library stand at its place: each is refused with what is wrong with
// it, and left byte for byte as it was.
TEST_F(CallLibraries, AFileThatIsNoFramesLibraryIsRefusedWithWhatIsWrongAndLeftAlone) {
    std::vector<unsigned char> oldLibrary(2048, 0x20);
    const std::string signature = "** This file contains an SQLite 2.1 database **";
    std::copy(signature.begin(), signature.end(), oldLibrary.begin());
    const std::vector<unsigned char> sound = MadeLibrary<QVDatabase>(folder.File("Sound.sdb"), 40);
    ASSERT_GT(sound.size(), 16u * 1024);
    // A library whose first page, the one that holds the schema, was overwritten behind the
    // file header.
    std::vector<unsigned char> damagedSchema = sound;
    std::fill(damagedSchema.begin() + 100, damagedSchema.begin() + 1024, 0xC3);
    // Files that are no library: they are not made one.
    std::vector<unsigned char> otherProgram;
    {
        const std::string other = folder.File("Other.db");
        CppSQLiteDB database;
        database.Open(other.c_str());
        database.ExecDML("create table Notes (Text Text);");
        database.Close();
        otherProgram = ReadBytes(other);
    }
    std::vector<unsigned char> random(5000);
    for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R',
                                            0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE};
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int alert;
    } cases[] = {
        {"one byte", {0}, 19020},
        {"random bytes", random, 19020},
        {"a PNG picture", png, 19020},
        {"an XML file", Bytes("<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n"), 19020},
        {"another program's database", otherProgram, 19020},
        {"an old SQLite 2 library", oldLibrary, 19021},
        {"a library cut off after half its pages", {sound.begin(), sound.begin() + sound.size() / 2}, 19022},
        {"a library cut off inside a page", {sound.begin(), sound.end() - 700}, 19022},
        {"a library cut off inside its header", {sound.begin(), sound.begin() + 60}, 19022},
        {"a library with a damaged schema page", damagedSchema, 19022},
        {"the presets library", MadeLibrary<QVPresetsDatabase>(folder.File("Presets.sdb")), 19023},
    };
    for (const auto& library : cases) {
        SCOPED_TRACE(library.what);
        CloseLibraries();
        const std::string file = folder.File("Quorvel.sdb");
        WriteBytes(file, library.bytes);
        SetLibraryPathSetting(file);
        AlertLog alerts;
        OpenLibraries();
        EXPECT_EQ(FramesLibrary(), nullptr);
        EXPECT_NE(PresetsLibrary(), nullptr);
        EXPECT_EQ(ReadBytes(file), library.bytes);
        EXPECT_EQ(alerts.Lines(), std::vector<std::string>{RefusalAlert(library.alert, file)});
        for (const char* beside : {"-journal", "-wal", "-shm"})
            EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(file + beside).c_str()), INVALID_FILE_ATTRIBUTES) << beside;
    }

    // Places that name no file at all: a folder, and devices.
    CreateDirectoryW(Utf8ToUtf16(folder.File("Folder.sdb")).c_str(), nullptr);
    const std::string places[] = {folder.File("Folder.sdb"), folder.File("Folder.sdb") + "\\", folder.File("NUL"),
                                  folder.File("nul.sdb"), folder.File("COM1"), folder.File("CON.sdb"), "\\\\.\\NUL",
                                  "\\\\?\\" + folder.File("Quorvel.sdb")};
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        CloseLibraries();
        SetLibraryPathSetting(place);
        AlertLog alerts;
        OpenLibraries();
        EXPECT_EQ(FramesLibrary(), nullptr);
        EXPECT_EQ(alerts.Lines(), std::vector<std::string>{RefusalAlert(19020, place)});
    }
    EXPECT_TRUE(GetFileAttributesW(Utf8ToUtf16(folder.File("Folder.sdb")).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Another program's database caught with a journal pending beside it, as a copy taken while that
// program wrote (or a crash) leaves it: the database and its journal or write-ahead log. In WAL mode
// the rows stand in the log alone; in rollback mode the transaction is cut off with pages of it
// already in the file and the journal that would take them back.
struct PendingDatabase {
    std::vector<unsigned char> file, journal;
    const char* suffix;
};

PendingDatabase DatabaseWithJournalPending(const std::string& scratch, bool wal) {
    PendingDatabase pending{{}, {}, wal ? "-wal" : "-journal"};
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(scratch.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const auto run = [&](const std::string& sql) { EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    if (wal) {
        run("pragma journal_mode=wal; pragma wal_autocheckpoint=0; create table Notes (Text Text);");
    } else {
        run("pragma cache_size=2; create table Notes (Text Text); begin;");
    }
    for (int i = 0; i < 200; ++i) run("insert into Notes values ('" + std::string(500, 'a' + i % 26) + "');");
    pending.file = ReadBytes(scratch);
    pending.journal = ReadBytes(scratch + pending.suffix);
    sqlite3_close_v2(db);
    return pending;
}

}  // namespace

// A database of another program with a journal pending beside it is refused as no library, and
// neither it nor its journal is touched: the journal is not played into it, nor removed.
TEST_F(CallLibraries, AnotherProgramsDatabaseWithAJournalPendingIsLeftAsItWas) {
    for (const bool wal : {true, false}) {
        SCOPED_TRACE(wal ? "write-ahead log" : "rollback journal");
        const PendingDatabase pending = DatabaseWithJournalPending(folder.File(wal ? "Wal.db" : "Rollback.db"), wal);
        ASSERT_FALSE(pending.journal.empty());
        CloseLibraries();
        const std::string file = folder.File("Quorvel.sdb");
        WriteBytes(file, pending.file);
        WriteBytes(file + pending.suffix, pending.journal);
        SetLibraryPathSetting(file);
        AlertLog alerts;
        OpenLibraries();
        EXPECT_EQ(FramesLibrary(), nullptr);
        EXPECT_EQ(ReadBytes(file), pending.file);
        EXPECT_EQ(ReadBytes(file + pending.suffix), pending.journal);
        EXPECT_EQ(alerts.Lines(), std::vector<std::string>{RefusalAlert(19020, file)});
        DeleteFileW(Utf8ToUtf16(file + pending.suffix).c_str());
    }
}

// Each library refuses the other kind's file, and any file that is no library, leaving it as it
// was; each opens its own kind, a new one made where there was none.
TEST(LibraryKinds, EachLibraryOpensItsOwnKindAndRefusesTheOther) {
    ScratchFolder folder;
    const std::vector<unsigned char> frames = MadeLibrary<QVDatabase>(folder.File("Frames.sdb"));
    const std::vector<unsigned char> presets = MadeLibrary<QVPresetsDatabase>(folder.File("Presets.sdb"));
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        int32_t asFrames;
        int32_t asPresets;
    } cases[] = {
        {"a frames library", frames, 0, LibraryOpen::OtherKind},
        {"a presets library", presets, LibraryOpen::OtherKind, 0},
        {"a text", Bytes("Quorvel"), LibraryOpen::NotALibrary, LibraryOpen::NotALibrary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder.File("Library.sdb");
        WriteBytes(file, c.bytes);
        {
            QVDatabase asFrames;
            EXPECT_EQ(asFrames.OpenAt(file.c_str()), c.asFrames);
        }
        EXPECT_EQ(ReadBytes(file), c.bytes);
        {
            QVPresetsDatabase asPresets;
            EXPECT_EQ(asPresets.OpenAt(file.c_str()), c.asPresets);
        }
        EXPECT_EQ(ReadBytes(file), c.bytes);
    }
    // Where there is nothing, each makes its own kind, which the other then refuses.
    const std::string newFrames = folder.File("New frames.sdb");
    const std::string newPresets = folder.File("New presets.sdb");
    QVDatabase madeFrames;
    QVPresetsDatabase madePresets;
    EXPECT_EQ(madeFrames.OpenAt(newFrames.c_str()), 0);
    EXPECT_EQ(madePresets.OpenAt(newPresets.c_str()), 0);
    EXPECT_EQ(QVPresetsDatabase().OpenAt(newFrames.c_str()), LibraryOpen::OtherKind);
    EXPECT_EQ(QVDatabase().OpenAt(newPresets.c_str()), LibraryOpen::OtherKind);
}

// A file of zero bytes at a library's place (a copy that was cut off, a disk that filled) is an
// empty database: either kind becomes an empty library of its own kind there, and is one from then
// on. Only such a file of the library's own name: one byte more, any other file that is no library,
// and an empty file of another name (a preference may name any file) stay refused and as they were;
// so does an empty file beside which a journal stands (it would be played into the library made
// there), or that may not be written. Nothing is left beside the place.
TEST(LibraryKinds, AnEmptyFileBecomesAnEmptyLibraryAndAnyOtherStaysRefusedAsItWas) {
    std::vector<unsigned char> oldLibrary(2048, 0x20);
    const std::string signature = "** This file contains an SQLite 2.1 database **";
    std::copy(signature.begin(), signature.end(), oldLibrary.begin());
    std::vector<unsigned char> garbage(3000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
    const std::vector<unsigned char> journal = Bytes("the journal of another program's database");
    enum class Kind { Frames, Presets };
    const struct {
        const char* what;
        Kind kind;
        std::vector<unsigned char> bytes;
        const char* beside;  // a journal's suffix, or null
        DWORD attributes;
        int32_t result;
        const char* name = nullptr;  // the file's name, when not the library's own
    } cases[] = {
        {"an empty presets library", Kind::Presets, {}, nullptr, 0, 0},
        {"an empty frames library", Kind::Frames, {}, nullptr, 0, 0},
        {"garbage at the presets library's place", Kind::Presets, garbage, nullptr, 0, LibraryOpen::NotALibrary},
        {"garbage at the frames library's place", Kind::Frames, garbage, nullptr, 0, LibraryOpen::NotALibrary},
        {"an SQLite 2 presets library", Kind::Presets, oldLibrary, nullptr, 0, LibraryOpen::OldFormat},
        {"an SQLite 2 frames library", Kind::Frames, oldLibrary, nullptr, 0, LibraryOpen::OldFormat},
        {"one zero byte", Kind::Presets, {0}, nullptr, 0, LibraryOpen::NotALibrary},
        {"an empty file with a journal beside", Kind::Frames, {}, "-journal", 0, LibraryOpen::NotALibrary},
        {"an empty file with a write-ahead log beside", Kind::Presets, {}, "-wal", 0, LibraryOpen::NotALibrary},
        {"a read-only empty file", Kind::Frames, {}, nullptr, FILE_ATTRIBUTE_READONLY, LibraryOpen::Locked},
        {"an empty file of the user's that a preference names", Kind::Frames, {}, nullptr, 0, LibraryOpen::NotALibrary,
         "notes.txt"},
        {"an empty file of another name for the presets", Kind::Presets, {}, nullptr, 0, LibraryOpen::NotALibrary,
         "Library.sdb"},
    };
    const auto libraryOf = [](Kind kind) -> std::unique_ptr<QVDatabase> {
        if (kind == Kind::Frames) return std::make_unique<QVDatabase>();
        return std::make_unique<QVPresetsDatabase>();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder place;
        const std::string name = c.name ? c.name : c.kind == Kind::Frames ? "Quorvel.sdb" : "QuorvelPresets.sdb";
        const std::string file = place.File(name.c_str());
        WriteBytes(file, c.bytes);
        std::vector<std::string> names = {name};
        if (c.beside) {
            WriteBytes(file + c.beside, journal);
            names.push_back(name + c.beside);
        }
        const std::wstring wide = Utf8ToUtf16(file);
        if (c.attributes) SetFileAttributesW(wide.c_str(), c.attributes);
        {
            const std::unique_ptr<QVDatabase> library = libraryOf(c.kind);
            ASSERT_EQ(library->OpenAt(file.c_str()), c.result);
            if (c.result == 0) {
                EXPECT_EQ(library->SchemaFault(), std::nullopt);
                const char* records = c.kind == Kind::Frames ? "select count(*) from Frames;" : "select count(*) from Presets;";
                EXPECT_EQ(QueryRows(*library, records), std::vector<std::string>{"0"});
                EXPECT_EQ(library->NewRecordID(), 10001);
            }
        }
        if (c.result == 0) {
            // A library of its kind from now on, with the id it handed out kept.
            const std::unique_ptr<QVDatabase> again = libraryOf(c.kind);
            ASSERT_EQ(again->OpenAt(file.c_str()), 0);
            EXPECT_EQ(again->NewRecordID(), 10002);
            EXPECT_EQ(libraryOf(c.kind == Kind::Frames ? Kind::Presets : Kind::Frames)->OpenAt(file.c_str()),
                      LibraryOpen::OtherKind);
        } else {
            EXPECT_EQ(ReadBytes(file), c.bytes);
            if (c.beside) {
                EXPECT_EQ(ReadBytes(file + c.beside), journal);
            }
        }
        EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, c.attributes & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::vector<std::string> found = FolderNames(place.Path());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, names);
    }
}

// A frames library file of zero bytes at the library's place opens as an empty library, without a
// word, as a library that was not there yet does.
TEST_F(CallLibraries, AnEmptyFramesLibraryFileOpensAsAnEmptyLibrarySilently) {
    const std::string file = folder.File("Quorvel.sdb");
    WriteBytes(file, {});
    SetLibraryPathSetting(file);
    AlertLog alerts;
    OpenLibraries();
    ASSERT_NE(FramesLibrary(), nullptr);
    EXPECT_EQ(FramesLibrary()->NewRecordID(), 10001);
    EXPECT_EQ(alerts.Lines(), std::vector<std::string>{});
}

// A library whose folder could not be made is left out of the call without a word more (the check
// that found it said why), while the presets library opens; the next call tries it again.
TEST_F(CallLibraries, AFramesLibrarySkippedInACallStaysClosedForItSilently) {
    SetLibraryPathSetting(folder.File("Quorvel.sdb"));
    AlertLog alerts;
    SkipFramesLibrary(HostCall::Current().number);
    OpenLibraries();
    EXPECT_EQ(FramesLibrary(), nullptr);
    EXPECT_NE(PresetsLibrary(), nullptr);
    EXPECT_TRUE(alerts.Lines().empty());
    ::OpenLibraries(HostCall::Current().number + 1);
    EXPECT_NE(FramesLibrary(), nullptr);
}

// ---- A library that another process or connection keeps locked

namespace {

constexpr const char* kLockedLibraryVariable = "QUORVEL_LOCKED_LIBRARY";
constexpr const char* kLockEventsVariable = "QUORVEL_LOCK_EVENTS";

std::wstring LockEventName(const std::string& stem, const wchar_t* which) {
    return L"QuorvelLibraryLock-" + std::wstring(stem.begin(), stem.end()) + L"-" + which;
}

// Holds the library as a writer does between its first write and its commit: nobody else can
// read it meanwhile.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const std::string& file) {
        holder_.Open(file.c_str());
        holder_.ExecDML("begin exclusive;");
    }
    void Release() { holder_.ExecDML("rollback;"); }

private:
    CppSQLiteDB holder_;
};

// Run in a child process: locks the library named by the environment, says so, and keeps the
// lock until it is told to let go.
TEST(LockHolderChild, HoldsTheLibraryLocked) {
    const char* file = std::getenv(kLockedLibraryVariable);
    const char* events = std::getenv(kLockEventsVariable);
    if (!file || !*file || !events || !*events) GTEST_SKIP() << "only run by LockedLibrary";
    HANDLE locked = OpenEventW(EVENT_MODIFY_STATE, FALSE, LockEventName(events, L"locked").c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, LockEventName(events, L"release").c_str());
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(release, nullptr);
    ExclusiveLock lock(file);
    SetEvent(locked);
    EXPECT_EQ(WaitForSingleObject(release, 300000), WAIT_OBJECT_0);
    lock.Release();
    CloseHandle(locked);
    CloseHandle(release);
}

// Who holds the lock: a second connection of this process, or another process.
enum class LockHolder { Connection, Process };

// Keeps the library locked by the holder of the case until Release.
class LockedLibrary {
public:
    LockedLibrary(LockHolder holder, const std::string& file) {
        if (holder == LockHolder::Connection) {
            connection_ = std::make_unique<ExclusiveLock>(file);
            return;
        }
        const std::string stem = std::to_string(GetCurrentProcessId());
        locked_ = CreateEventW(nullptr, TRUE, FALSE, LockEventName(stem, L"locked").c_str());
        release_ = CreateEventW(nullptr, TRUE, FALSE, LockEventName(stem, L"release").c_str());
        process_ = std::make_unique<ChildTestRun>(
            "LockHolderChild.*", ChildTestRun::Environment{{kLockedLibraryVariable, file}, {kLockEventsVariable, stem}});
        holding_ = process_->Started() && WaitForSingleObject(locked_, 30000) == WAIT_OBJECT_0;
    }
    ~LockedLibrary() {
        Release();
        if (locked_) CloseHandle(locked_);
        if (release_) CloseHandle(release_);
    }
    bool Holding() const { return connection_ || holding_; }
    void Release() {
        if (connection_) connection_->Release();
        connection_.reset();
        if (process_) {
            SetEvent(release_);
            EXPECT_EQ(process_->Wait(), 0) << "the lock holder failed";
            process_.reset();
        }
    }

private:
    std::unique_ptr<ExclusiveLock> connection_;
    std::unique_ptr<ChildTestRun> process_;
    HANDLE locked_ = nullptr;
    HANDLE release_ = nullptr;
    bool holding_ = false;
};

class LockedLibraryOpen : public testing::TestWithParam<LockHolder> {
protected:
    void SetUp() override { CloseLibraries(); }
    void TearDown() override {
        CloseLibraries();
        SetLibraryPathSetting("");
    }
    ScratchFolder folder;
};

// Far below the minute that the library's statements wait, far above the few seconds of the
// windowless dialog's open: the bound is what is checked, not how long it took.
constexpr auto kGenerousBound = std::chrono::seconds(30);

}  // namespace

TEST_P(LockedLibraryOpen, FailsWithinTheBoundWithTheAlertOncePerCallAndOpensInTheNextCall) {
    const std::string file = folder.File("Quorvel.sdb");
    {
        QVDatabase library;
        ASSERT_EQ(library.OpenAt(file.c_str()), 0);
        EXPECT_EQ(library.NewRecordID(), 10001);
    }
    SetLibraryPathSetting(file);
    AlertLog alerts;
    LockedLibrary lock(GetParam(), file);
    ASSERT_TRUE(lock.Holding());

    // The start of a host call opens the libraries more than once (script parameters, the start
    // routine): the locked library is waited for once and reported once.
    const auto started = std::chrono::steady_clock::now();
    for (int dialog = 0; dialog < 3; ++dialog) {
        OpenLibraries(HostCall::Current().number);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, kGenerousBound);
    EXPECT_EQ(FramesLibrary(), nullptr);
    EXPECT_NE(PresetsLibrary(), nullptr);
    EXPECT_EQ(alerts.Lines(), std::vector<std::string>{LibraryNotOpenedAlert(file)});

    // Once the lock is gone, the next host call opens the library as it was.
    lock.Release();
    {
        HostCallScope nextCall(HostCall{});
        OpenLibraries(nextCall.Call().number);
    }
    ASSERT_NE(FramesLibrary(), nullptr);
    EXPECT_EQ(FramesLibrary()->NewRecordID(), 10002);
    EXPECT_EQ(alerts.Lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Holders, LockedLibraryOpen, testing::Values(LockHolder::Connection, LockHolder::Process),
                         [](const testing::TestParamInfo<LockHolder>& info) {
                             return info.param == LockHolder::Connection ? "SecondConnection" : "OtherProcess";
                         });
