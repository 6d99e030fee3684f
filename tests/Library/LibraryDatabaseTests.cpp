/*
 * Checks how QVDatabase and QVPresetsDatabase create, reopen and refuse their SQLite library
 * files, and how they hand out record ids. The expected schemas are kept as sqlite_master rows.
 * AsStored and CreationStatements derive from them the stored rows and the exact statement
 * sequence an open must run, so one list drives both checks. TracedLibrary exposes
 * trace.statements for those sequence checks, and ReadBytes compares a file before and after to
 * show that an open wrote nothing or left a refused file untouched. Record ids come from the Base
 * table's NextRecordID counter, which the tests expect an open to raise above the highest RID in
 * the record tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LibraryTestSupport.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "Utf.h"

namespace {

// The schema as sqlite_master keeps it: type|name|table|SQL, in creation order.
const std::vector<std::string> kFramesSchema = {
    "table|Base|Base|create table Base (NextRecordID Integer, Version Integer)",
    "table|Frames|Frames|create table Frames (RID Integer Primary Key, Filename Text, PathType Integer, Path Text, "
    "Category Text null, Favorite Boolean null, Missing Boolean null, Thumbnail Blob null, Rating Integer null)",
    "index|Frames_RID|Frames|create unique index Frames_RID on Frames (RID)",
    "index|Frames_Filename|Frames|create index Frames_Filename on Frames (Filename)",
    "table|Textures|Textures|create table Textures (RID Integer Primary Key, Filename Text, PathType Integer, Path Text, "
    "Category Text null, Favorite Boolean null, Missing Boolean null, Thumbnail Blob null)",
    "index|Textures_RID|Textures|create unique index Textures_RID on Textures (RID)",
    "index|Textures_Filename|Textures|create index Textures_Filename on Textures (Filename)",
    "table|Presets|Presets|create table Presets (RID Integer Primary Key, name Text, PathType Integer, Path Text, "
    "Favorite Boolean null, LastUsed Boolean null, Definition Blob null, Thumbnail Blob null, Category Text null, "
    "Rating Integer null, modification Unsigned Long null)",
    "index|Presets_RID|Presets|create unique index Presets_RID on Presets (RID)",
    "index|Presets_name|Presets|create index Presets_name on Presets (name)",
    "table|RGBPreviews|RGBPreviews|create table RGBPreviews (RID Integer, Preview Blob null)",
    "index|RGBPreviews_RID|RGBPreviews|create unique index RGBPreviews_RID on RGBPreviews (RID)",
    "table|InMaskPreviews|InMaskPreviews|create table InMaskPreviews (RID Integer, Preview Blob null)",
    "index|InMaskPreviews_RID|InMaskPreviews|create unique index InMaskPreviews_RID on InMaskPreviews (RID)",
    "table|OutMaskPreviews|OutMaskPreviews|create table OutMaskPreviews (RID Integer, Preview Blob null)",
    "index|OutMaskPreviews_RID|OutMaskPreviews|create unique index OutMaskPreviews_RID on OutMaskPreviews (RID)",
    "trigger|framedeleter|Frames|create trigger framedeleter delete on Frames begin delete from RGBPreviews where "
    "rid = old.rid; delete from InMaskPreviews where rid = old.rid; delete from OutMaskPreviews where rid = old.rid; end",
    "index|Frames_Category|Frames|create index Frames_Category on Frames (Category)",
};

// The presets library holds only the counter, Presets and Settings. Settings is keyed by table
// name and holds no RID.
const std::vector<std::string> kPresetsSchema = {
    "table|Base|Base|create table Base (NextRecordID Integer, Version Integer)",
    "table|Presets|Presets|create table Presets (RID Integer Primary Key, name Text, PathType Integer, Path Text, "
    "Favorite Boolean null, LastUsed Boolean null, Definition Blob null, Thumbnail Blob null, Category Text null, "
    "Rating Integer null, modification Unsigned Long null)",
    "index|Presets_RID|Presets|create unique index Presets_RID on Presets (RID)",
    "index|Presets_name|Presets|create index Presets_name on Presets (name)",
    "table|Settings|Settings|create table Settings (TableName Text, Category Text null, Search Text null, Selection Blob null)",
    "index|Settings_TableName|Settings|create unique index Settings_TableName on Settings (TableName)",
};

// Ordering by rowid returns rows in creation order. That is why each expected list is in creation
// order and why the Frames_Category index, created after the trigger, comes last.
const char* const kSchemaQuery = "select type, name, tbl_name, sql from sqlite_master order by rowid;";

// sqlite_master keeps each statement as executed, with SQLite writing its leading keywords in
// capitals.
std::vector<std::string> AsStored(const std::vector<std::string>& schema) {
    // Each pattern starts with the '|' before the SQL field, so only the leading keywords change
    // and later lower-case words, such as the trigger body, stay as written. For example
    // "table|Base|Base|create table Base (...)" becomes "table|Base|Base|CREATE TABLE Base (...)".
    const std::pair<std::string, std::string> keywords[] = {{"|create table ", "|CREATE TABLE "},
                                                            {"|create unique index ", "|CREATE UNIQUE INDEX "},
                                                            {"|create index ", "|CREATE INDEX "},
                                                            {"|create trigger ", "|CREATE TRIGGER "}};
    std::vector<std::string> stored;
    // entry is a copy, so the replacements edit a local string and the schema list stays
    // unchanged.
    for (std::string entry : schema) {
        for (const auto& [written, kept] : keywords) {
            if (const size_t at = entry.find(written); at != std::string::npos) entry.replace(at, written.size(), kept);
        }
        stored.push_back(entry);
    }
    return stored;
}

// The look for the highest record id among the tables of a file that hold records.
const char* const kFramesHighestId =
    "select max(RID) from Frames union all select max(RID) from Textures union all select max(RID) from Presets "
    "union all select max(RID) from RGBPreviews union all select max(RID) from InMaskPreviews union all "
    "select max(RID) from OutMaskPreviews;";
// In a presets library only Presets holds record ids.
const char* const kPresetsHighestId = "select max(RID) from Presets;";

// What every open runs to check the counter row of a sound file.
std::vector<std::string> CounterCheck(const char* highestId) {
    // No insert: with the counter row present and not behind the records, a reopen only reads.
    return {"savepoint InitBase;", "select * from Base;", highestId, "release InitBase;"};
}

// The SQL a new file receives: the schema's statements as executed, then the counter row.
std::vector<std::string> CreationStatements(const std::vector<std::string>& schema, bool withTrigger) {
    std::vector<std::string> statements;
    for (const std::string& entry : schema) {
        // The statement is everything after the last '|', plus the ';' the trace shows.
        const std::string sql = entry.substr(entry.rfind('|') + 1) + ";";
        // The trigger and the Frames_Category index are skipped here because they are created
        // after the counter row, below.
        if (entry.rfind("trigger|", 0) == 0 || entry.find("_Category|") != std::string::npos) continue;
        statements.push_back(sql);
    }
    statements.push_back("savepoint InitBase;");
    statements.push_back("select * from Base;");
    // withTrigger also picks the highest-id query, so true stands for the frames library and false
    // for the presets one.
    statements.push_back(withTrigger ? kFramesHighestId : kPresetsHighestId);
    // A new file's counter row starts at 10001 with version 1.
    statements.push_back("insert into Base values(10001, 1);");
    statements.push_back("release InitBase;");
    if (withTrigger) {
        // This takes the trigger as the second-to-last kFramesSchema entry, just before the
        // Frames_Category index, so it depends on that order.
        statements.push_back(schema[schema.size() - 2].substr(schema[schema.size() - 2].rfind('|') + 1) + ";");
        statements.push_back("create index Frames_Category on Frames (Category);");
    }
    return statements;
}

}  // namespace

TEST(LibraryDatabase, NewFramesLibraryHoldsExactlyTheSchemaAndTheCounterRow) {
    ScratchFolder folder;
    const std::string file = folder.File("Quorvel.sdb");
    {
        TracedLibrary<QVDatabase> db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        EXPECT_EQ(db.BusyTimeout(), 60000);
        // The first open of an absent file runs the whole creation list. The stored schema and
        // counter row must then match exactly, with no extra rows.
        EXPECT_EQ(db.trace.statements, CreationStatements(kFramesSchema, true));
        EXPECT_EQ(QueryRows(db, kSchemaQuery), AsStored(kFramesSchema));
        EXPECT_EQ(QueryRows(db, "select * from Base;"), std::vector<std::string>{"10001|1"});
        // Once open, the path is the library folder.
        EXPECT_EQ(std::string(db.Path()), folder.Path());
    }
    // Reopening runs the creation again, finds everything there and writes nothing.
    const std::vector<unsigned char> before = ReadBytes(file);
    // The first library went out of scope at the end of the block, so before holds the file as
    // that library left it.
    TracedLibrary<QVDatabase> again;
    ASSERT_EQ(again.OpenAt(file.c_str()), 0);
    // Only the four counter-check statements run: no create and no insert.
    EXPECT_EQ(again.trace.statements, CounterCheck(kFramesHighestId));
    EXPECT_EQ(QueryRows(again, kSchemaQuery), AsStored(kFramesSchema));
    EXPECT_EQ(QueryRows(again, "select * from Base;"), std::vector<std::string>{"10001|1"});
    again.Close();
    // Identical bytes after Close show the reopen changed nothing on disk.
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(LibraryDatabase, NewPresetsLibraryHoldsExactlyItsSchema) {
    ScratchFolder folder;
    const std::string file = folder.File("QuorvelPresets.sdb");
    TracedLibrary<QVPresetsDatabase> db;
    ASSERT_EQ(db.OpenAt(file.c_str()), 0);
    // For presets, no trigger and no category index follow the counter row.
    EXPECT_EQ(db.trace.statements, CreationStatements(kPresetsSchema, false));
    EXPECT_EQ(QueryRows(db, kSchemaQuery), AsStored(kPresetsSchema));
    db.Close();
    const std::vector<unsigned char> before = ReadBytes(file);
    // The second open is untraced; equal bytes afterwards show it added nothing.
    QVPresetsDatabase again;
    ASSERT_EQ(again.OpenAt(file.c_str()), 0);
    EXPECT_EQ(QueryRows(again, kSchemaQuery), AsStored(kPresetsSchema));
    again.Close();
    EXPECT_EQ(ReadBytes(file), before);
}

TEST(LibraryDatabase, RecordIdsCountUpFromTheCounterAndSurviveReopening) {
    ScratchFolder folder;
    const std::string file = folder.File("Quorvel.sdb");
    {
        TracedLibrary<QVDatabase> db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        // Clearing the trace after the open leaves only NewRecordID's own statements.
        db.trace.statements.clear();
        // NewRecordID returns the current counter and stores it plus one inside a savepoint. 10001
        // is returned here and the counter becomes 10002; the next call returns 10002 and leaves
        // 10003.
        EXPECT_EQ(db.NewRecordID(), 10001);
        EXPECT_EQ(db.trace.statements, (std::vector<std::string>{"savepoint NewRecordID;", "select * from Base;",
                                                                 "update Base set NextRecordID = NextRecordID + 1;",
                                                                 "release NewRecordID;"}));
        EXPECT_EQ(db.NewRecordID(), 10002);
        EXPECT_EQ(QueryRows(db, "select NextRecordID from Base;"), std::vector<std::string>{"10003"});
    }
    QVDatabase db;
    ASSERT_EQ(db.OpenAt(file.c_str()), 0);
    // The counter persisted in the file, so a new object continues at 10003.
    EXPECT_EQ(db.NewRecordID(), 10003);
    // A counter that a damaged file lost is reported, never handed out as id 0.
    db.ExecDML("update Base set NextRecordID = NULL;");
    EXPECT_THROW(db.NewRecordID(), CppSQLiteException);
    db.ExecDML("delete from Base;");
    EXPECT_THROW(db.NewRecordID(), CppSQLiteException);
}

TEST(LibraryDatabase, OpenResultsReportWhatStoppedTheOpen) {
    ScratchFolder folder;
    // A garbage file and an old SQLite 2 library are refused, each for what it is, and left as
    // they were.
    const std::string oldFile = folder.File("Old.sdb");
    // 2048 bytes starting with the old format's signature text, padded with one repeated byte.
    std::vector<unsigned char> old(2048, 0x20);
    const std::string signature = "** This file contains an SQLite 2.1 database **";
    std::copy(signature.begin(), signature.end(), old.begin());
    WriteBytes(oldFile, old);
    QVDatabase frames;
    // The old format gets its own result, LibraryOpen::OldFormat, rather than a plain error code.
    EXPECT_EQ(frames.OpenAt(oldFile.c_str()), LibraryOpen::OldFormat);
    EXPECT_EQ(ReadBytes(oldFile), old);

    const std::string garbageFile = folder.File("Garbage.sdb");
    const std::vector<unsigned char> garbage(700, 0xA5);
    WriteBytes(garbageFile, garbage);
    QVPresetsDatabase presets;
    // Content with no recognisable header gives a plain numeric code, not OldFormat.
    EXPECT_EQ(presets.OpenAt(garbageFile.c_str()), 26);
    EXPECT_EQ(ReadBytes(garbageFile), garbage);

    // A path the path field cannot hold is refused before anything is opened.
    QVDatabase longPath;
    // The file name alone holds kPathCapacity characters, so with the folder and extension the
    // path exceeds the capacity whatever the folder.
    const std::string tooLong = folder.Path() + "\\" + std::string(QVDatabase::kPathCapacity, 'a') + ".sdb";
    EXPECT_EQ(longPath.OpenAt(tooLong.c_str()), 14);
    EXPECT_FALSE(longPath.IsOpen());
}

// Only a library, a file that is not there yet, or an empty one, is opened as a library: any other
// file at the library's path is refused and keeps every byte, whichever library is asked to open
// it.
TEST(LibraryDatabase, AFileThatIsNoLibraryIsRefusedAndLeftAsItWas) {
    ScratchFolder folder;
    std::vector<unsigned char> otherProgram;
    {
        const std::string file = folder.File("Other.db");
        // A well-formed SQLite file with no Base table, so it is refused for its content rather
        // than its format.
        CppSQLiteDB other;
        other.Open(file.c_str());
        other.ExecDML("create table Customers (Name Text, Town Text);");
        other.ExecDML("insert into Customers values ('Ada', 'Bern');");
        other.Close();
        otherProgram = ReadBytes(file);
        ASSERT_FALSE(otherProgram.empty());
    }
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
    } files[] = {
        {"a text file", {'n', 'o', 't', 'e', 's', '\r', '\n'}},
        {"another program's database", otherProgram},
    };
    // Both library types try every file through a QVDatabase pointer, which QVPresetsDatabase
    // converts to.
    for (const bool presets : {false, true}) {
        for (const auto& file : files) {
            SCOPED_TRACE(std::string(file.what) + (presets ? ", presets library" : ", frames library"));
            // Each case rewrites the same path, so no case sees bytes left by another.
            const std::string path = folder.File("Library.sdb");
            WriteBytes(path, file.bytes);
            std::unique_ptr<QVDatabase> db = presets ? std::make_unique<QVPresetsDatabase>() : std::make_unique<QVDatabase>();
            // A text file and another program's database both give NotADatabase, whichever library
            // opens them.
            EXPECT_EQ(db->OpenAt(path.c_str()), SqlCode::NotADatabase);
            EXPECT_FALSE(db->IsOpen());
            EXPECT_EQ(ReadBytes(path), file.bytes);
            EXPECT_EQ(std::string(db->Path()), path);  // the file the alert names
        }
    }
}

// A library that holds its counter but lacks tables of a newer make is a library: it gets them.
// A new library leaves nothing beside it.
TEST(LibraryDatabase, ALibraryWithoutSomeTablesGetsThemAndANewOneLeavesNothingBeside) {
    ScratchFolder folder;
    const std::string path = folder.File("Quorvel.sdb");
    {
        CppSQLiteDB older;
        older.Open(path.c_str());
        // The file holds only the Base table and a counter of 10005.
        older.ExecDML("create table Base (NextRecordID Integer, Version Integer);");
        older.ExecDML("insert into Base values(10005, 1);");
    }
    {
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(path.c_str()), 0);
        // Opening adds every missing table, index and trigger, so the schema matches a new file's
        // exactly. The counter keeps 10005 because no record lies above it.
        EXPECT_EQ(QueryRows(db, kSchemaQuery), AsStored(kFramesSchema));
        EXPECT_EQ(QueryRows(db, "select * from Base;"), std::vector<std::string>{"10005|1"});
    }
    const std::string fresh = folder.File("QuorvelPresets.sdb");
    {
        QVPresetsDatabase db;
        ASSERT_EQ(db.OpenAt(fresh.c_str()), 0);
    }
    std::vector<std::string> names;
    // The folder is listed through UTF-16 paths and the names converted back, so the check holds
    // for any folder name. Exactly the two library files must remain, with nothing else beside
    // them.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(Utf8ToUtf16(folder.Path()))))
        names.push_back(Utf16ToUtf8(entry.path().filename().wstring()));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Quorvel.sdb", "QuorvelPresets.sdb"}));
}

TEST(LibraryDatabase, DefaultPlacesAreTheApplicationDataFolders) {
    QVDatabase frames;
    // Before any open, BuildPath fills Path() with the full default file path, file name included.
    ASSERT_EQ(frames.BuildPath(), 0);
    const std::string framesPath = frames.Path();
    EXPECT_NE(framesPath.find("\\Vantrel Software\\Quorvel 4.6\\Quorvel.sdb"), std::string::npos) << framesPath;
    QVPresetsDatabase presets;
    ASSERT_EQ(presets.BuildPath(), 0);
    const std::string presetsPath = presets.Path();
    EXPECT_NE(presetsPath.find("\\Vantrel Software\\Quorvel 4.6\\QuorvelPresets.sdb"), std::string::npos) << presetsPath;
    // The frames library is shared by all users, the presets library is the user's own.
    EXPECT_NE(framesPath.substr(0, framesPath.find("\\Vantrel")), presetsPath.substr(0, presetsPath.find("\\Vantrel")));

    // An empty path opens the default file, exactly as OpenDefault does.
    QVDatabase byEmptyPath;
    // After the open, Path() holds only the folder, so appending the file name must give
    // BuildPath's path.
    ASSERT_EQ(byEmptyPath.OpenAt(""), 0);
    EXPECT_EQ(std::string(byEmptyPath.Path()) + "\\Quorvel.sdb", framesPath);
    EXPECT_EQ(QueryRows(byEmptyPath, kSchemaQuery), AsStored(kFramesSchema));
}

TEST(LibraryDatabase, LibrariesLiveInFoldersOfAnyName) {
    ScratchFolder folder;
    // The folder name is UTF-8 text with non-ASCII characters.
    const std::string library = folder.File("Biblioth\xC3\xA8que \xE5\x9B\xBE");
    // The directory is made through a UTF-16 path so the name reaches the file system intact.
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(Utf8ToUtf16(library))));
    const std::string file = library + "\\Quorvel.sdb";
    {
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        // Path() gives the folder back unchanged as UTF-8.
        EXPECT_EQ(std::string(db.Path()), library);
        EXPECT_EQ(db.NewRecordID(), 10001);
    }
    // The library file exists under that exact name once the first object is gone.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(Utf8ToUtf16(file))));
    QVDatabase again;
    ASSERT_EQ(again.OpenAt(file.c_str()), 0);
    // The counter persisted in the non-ASCII folder, so the second id follows the first.
    EXPECT_EQ(again.NewRecordID(), 10002);
}

TEST(LibraryDatabase, FindTableKnowsTheEightTablesExactly) {
    const char* const names[] = {"Base",           "Frames",         "Textures",        "Presets",
                                 "RGBPreviews",    "InMaskPreviews", "OutMaskPreviews", "Settings"};
    // Ids run from 0 in the order of names. The loop indexes names by id, so LibraryTable::Count
    // must not exceed its eight entries.
    for (int id = 0; id < LibraryTable::Count; ++id) EXPECT_EQ(QVDatabase::FindTable(names[id]), id);
    // Lookup is case-sensitive: "frames" does not match "Frames".
    EXPECT_EQ(QVDatabase::FindTable("frames"), -1);
    EXPECT_EQ(QVDatabase::FindTable(""), -1);
    // A null name gives -1, as an empty one does.
    EXPECT_EQ(QVDatabase::FindTable(nullptr), -1);
}

// A counter row that was lost, or a counter that lags behind the records, would hand out ids
// that records already carry. Opening the file puts the counter above the highest id of every
// table that holds record ids, and the next new record gets an id no row has.
TEST(LibraryDatabase, ALostOrLaggingCounterStartsAboveTheHighestRecordId) {
    // Each damage leaves the counter missing, NULL, or at or below the highest id.
    const struct {
        const char* what;
        const char* sql;
    } damages[] = {
        {"the counter row deleted", "delete from Base;"},
        {"the counter NULL", "update Base set NextRecordID = NULL;"},
        {"the counter back at the first id", "update Base set NextRecordID = 10001;"},
        {"the counter at the highest id", "update Base set NextRecordID = 20200;"},
    };
    // Each holder puts the highest id, 20200, in a different RID table, so every table in the
    // highest-id query is shown to count.
    const struct {
        bool presetsLibrary;
        const char* table;  // the table that holds the highest id
    } holders[] = {
        {false, "Frames"},         {false, "Textures"},       {false, "Presets"}, {false, "RGBPreviews"},
        {false, "InMaskPreviews"}, {false, "OutMaskPreviews"}, {true, "Presets"},
    };
    for (const auto& holder : holders) {
        for (const auto& damage : damages) {
            SCOPED_TRACE(std::string(holder.presetsLibrary ? "presets library, " : "frames library, ") + holder.table +
                         ", " + damage.what);
            // Each of the 28 combinations gets its own folder and file.
            ScratchFolder folder;
            const std::string file = folder.File("Library.sdb");
            std::unique_ptr<QVDatabase> db = holder.presetsLibrary ? std::make_unique<QVPresetsDatabase>()
                                                                   : std::make_unique<QVDatabase>();
            ASSERT_EQ(db->OpenAt(file.c_str()), 0);
            const char* mainTable = holder.presetsLibrary ? "Presets" : "Frames";
            // The main table always gets a row at 10001 and the holder table one at 20200; when
            // the holder is the main table, it gets both.
            db->ExecDML((std::string("insert into ") + mainTable + " (RID) values (10001);").c_str());
            db->ExecDML((std::string("insert into ") + holder.table + " (RID) values (20200);").c_str());
            db->ExecDML(damage.sql);
            db->Close();

            std::unique_ptr<QVDatabase> reopened = holder.presetsLibrary ? std::make_unique<QVPresetsDatabase>()
                                                                         : std::make_unique<QVDatabase>();
            ASSERT_EQ(reopened->OpenAt(file.c_str()), 0);
            // In every case the highest id is 20200, so the counter becomes 20201. The version
            // stays 1 even when the row was deleted.
            EXPECT_EQ(QueryRows(*reopened, "select * from Base;"), std::vector<std::string>{"20201|1"});
            // Column 1 is Filename in Frames and name in Presets.
            QVDatabaseRecord record(reopened.get(), mainTable);
            record.SetText(1, "new");
            record.Save();
            // Save takes its id from the counter, so the new row gets 20201 and the counter moves
            // to 20202.
            EXPECT_EQ(record.Rid(), 20201);
            EXPECT_EQ(QueryRows(*reopened, (std::string("select count(*) from ") + mainTable + ";").c_str()),
                      std::vector<std::string>{holder.table == std::string(mainTable) ? "3" : "2"});
            EXPECT_EQ(reopened->NewRecordID(), 20202);
        }
    }
}

TEST(LibraryDatabase, ACounterAheadOfTheRecordsIsLeftAsItIs) {
    ScratchFolder folder;
    const std::string file = folder.File("Quorvel.sdb");
    {
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        // The counter, 30000, is set above the highest id, 20200.
        db.ExecDML("insert into RGBPreviews (RID) values (20200);");
        db.ExecDML("update Base set NextRecordID = 30000;");
    }
    const std::vector<unsigned char> before = ReadBytes(file);
    {
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        // The counter stays at 30000 and is not lowered to 20201.
        EXPECT_EQ(QueryRows(db, "select * from Base;"), std::vector<std::string>{"30000|1"});
    }
    // Unchanged bytes show this open wrote nothing.
    EXPECT_EQ(ReadBytes(file), before);
}

// Record ids are 32-bit: a counter past them is reported, never wrapped round onto ids in use.
TEST(LibraryDatabase, ACounterPastThirtyTwoBitsIsReported) {
    ScratchFolder folder;
    const std::string file = folder.File("Quorvel.sdb");
    {
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), 0);
        db.ExecDML("insert into RGBPreviews (RID) values (4294977296);");  // 2^32 + 10000
        // With the counter row gone, the reopen must rebuild it from that highest id.
        db.ExecDML("delete from Base;");
    }
    QVDatabase db;
    ASSERT_EQ(db.OpenAt(file.c_str()), 0);
    // The rebuilt counter is 4294977296 + 1, kept as a 64-bit value rather than wrapped to a small
    // number.
    EXPECT_EQ(QueryRows(db, "select NextRecordID from Base;"), std::vector<std::string>{"4294977297"});
    // A counter past 32 bits is refused when an id is asked for.
    EXPECT_THROW(db.NewRecordID(), CppSQLiteException);
    // 2147483647 is the largest signed 32-bit value. It is handed out once, and the next call,
    // which would give 2147483648, throws.
    db.ExecDML("update Base set NextRecordID = 2147483647;");
    EXPECT_EQ(db.NewRecordID(), 2147483647);
    EXPECT_THROW(db.NewRecordID(), CppSQLiteException);
}
