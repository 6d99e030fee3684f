// Libraries whose tables are not as the plug-in keeps them, as a crafted file or another program
// leaves them: each damaged schema meets the operations a session runs on a library (open, the
// browser's view of its records, an import, a delete). None may crash; what cannot be done is
// refused whole, and an import refused says which library and what is wrong.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CppSQLite.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "JpegFixtures.h"
#include "PresetsDatabaseHelper.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "TempFolder.h"
#include "Utf.h"

namespace {

// What an import into the damaged library comes to.
enum class Import {
    kGoesOn,   // the file is recorded
    kRefused,  // nothing is recorded, and the alert names the library and what is wrong
    kFails,    // the file fails alone (its record cannot be written), as any failed file does
};

// One table-driven case: the SQL that damages a freshly made library holding one record, and each
// outcome the loop checks for it. A nonzero opened ends the case right after the open, so the
// later fields of such rows are never read.
struct Damage {
    const char* what;
    const char* sql;        // run on a sound library that holds one record
    int32_t opened;         // what the open answers: 0, or why the library is refused
    Import import;
    // This must not be null in a row whose import is kRefused and whose open answers 0, because
    // the loop appends it to a std::string. The rows that are refused and carry null all fail at
    // the open first.
    const char* named;      // what the refusal's alert names beside the library
    bool previewsRead;      // whether the record's stored picture reads back in the view
    bool deleted;           // whether the record's row goes with a delete
};

// Alerts are answered at once in test programs; for the life of this object they are logged
// into a file of its own.
class LoggedAlerts {
public:
    // folder_ is initialised before the constructor body runs, so its path is ready when the
    // variable is set.
    LoggedAlerts() { _putenv_s("QUORVEL_ALERT_LOG", (folder_ / "alerts.log").c_str()); }
    // _putenv_s with an empty value removes the variable from this process's environment.
    ~LoggedAlerts() { _putenv_s("QUORVEL_ALERT_LOG", ""); }
    // Reads the file at the moment of the call. Text taken just after the import and text read
    // after the delete can differ, because the second read also holds what the delete raised.
    std::string Text() const { return ReadTextFile(folder_ / "alerts.log"); }

private:
    TempFolder folder_{"Quorvel alerts"};
};

// Runs the damage's statements on the closed library file.
void DamageLibrary(const std::string& file, const char* sql) {
    // The sound session's scope has already ended, so this raw connection is the only handle the
    // test opens on the file while the damage runs.
    CppSQLiteDB raw;
    raw.Open(file.c_str(), CppSQLiteDB::OpenMode::ExistingOnly);
    raw.ExecDML(sql);
    raw.Close();
}

// Counts in SQL, apart from the helper's record set, so the check sees what the table holds
// whether or not the helper's view was refreshed.
int32_t RowCount(QVDatabase& db, const char* table) {
    CppSQLiteQuery query = db.ExecQuery((std::string("select count(*) from ") + table + ";").c_str());
    return query.GetIntField(0);
}

// 48 by 32 pixels with three channels. Red rises by 5 per column, to 235 at x = 47; green rises by
// 7 per row, to 217 at y = 31; blue stays at 90. No cast truncates at these sizes.
JpegImage Picture() {
    return MakeImage(48, 32, 3, [](int x, int y, uint8_t* pixel) {
        pixel[0] = static_cast<uint8_t>(x * 5);
        pixel[1] = static_cast<uint8_t>(y * 7);
        pixel[2] = 90;
    });
}

// The frames table made again with one column declared otherwise, keeping its rows.
#define FRAMES_AGAIN_WITH(columns)                                                                          \
    "create temp table keep as select * from Frames; drop table Frames; create table Frames (" columns "); " \
    "insert into Frames select * from keep; drop table keep;"
// Copies the rows to a temp table, recreates the table with the new declarations and copies the
// rows back. SQLite's insert from select * matches columns by position, so each column list given
// must keep the old count and order.
#define PREVIEWS_AGAIN_WITH(table, columns)                                                                  \
    "create temp table keep as select * from " table "; drop table " table "; create table " table " (" columns \
    "); insert into " table " select * from keep; drop table keep;"

// In the first row the three macro expansions are adjacent literals and join into one batch of
// statements. Its expected alert names only RGBPreviews, the first table the import objects to.
const Damage kFramesDamages[] = {
    {"previews kept as text",
     PREVIEWS_AGAIN_WITH("RGBPreviews", "RID Integer, Preview Text")
         PREVIEWS_AGAIN_WITH("InMaskPreviews", "RID Integer, Preview Text")
             PREVIEWS_AGAIN_WITH("OutMaskPreviews", "RID Integer, Preview Text"),
     0, Import::kRefused, "the column Preview of its table RGBPreviews keeps Text, not Blob", false, true},
    {"thumbnails kept as text",
     FRAMES_AGAIN_WITH("RID Integer Primary Key, Filename Text, PathType Integer, Path Text, Category Text null, "
                       "Favorite Boolean null, Missing Boolean null, Thumbnail Text, Rating Integer null"),
     0, Import::kRefused, "the column Thumbnail of its table Frames keeps Text, not Blob", true, true},
    {"a preview table without its picture column",
     "drop table RGBPreviews; create table RGBPreviews (RID Integer);", 0, Import::kRefused,
     "its table RGBPreviews has no column Preview", false, true},
    {"previews of raw bytes", "update RGBPreviews set Preview = X'00FF2701';", 0, Import::kGoesOn, nullptr, false,
     true},
    {"previews that are numbers", "update RGBPreviews set Preview = 12345;", 0, Import::kGoesOn, nullptr, false,
     true},
    {"an unused column kept otherwise",
     FRAMES_AGAIN_WITH("RID Integer Primary Key, Filename Text, PathType Integer, Path Text, Category Text null, "
                       "Favorite Boolean null, Missing Blob, Thumbnail Blob null, Rating Integer null"),
     0, Import::kGoesOn, nullptr, true, true},
    {"a trigger that aborts inserts",
     "create trigger refuse before insert on Frames begin select raise(abort, 'no new frames'); end;", 0,
     Import::kFails, nullptr, true, true},
    {"a trigger that aborts deletes",
     "create trigger keep before delete on Frames begin select raise(abort, 'kept'); end;", 0, Import::kGoesOn,
     nullptr, true, false},
    {"a view in place of a preview table",
     "create table Pictures as select * from RGBPreviews; drop table RGBPreviews; "
     "create view RGBPreviews as select RID, Preview from Pictures;",
     LibraryOpen::Damaged, Import::kRefused, nullptr, false, false},
    {"a view in place of the frames",
     "create table Kept as select * from Frames; drop table Frames; create view Frames as select * from Kept;",
     LibraryOpen::Damaged, Import::kRefused, nullptr, false, false},
    {"an index in place of a preview table",
     "drop table OutMaskPreviews; create index OutMaskPreviews on Frames (Rating);", LibraryOpen::Damaged,
     Import::kRefused, nullptr, false, false},
};

// Each damage on a frames library holding one imported frame.
TEST(DamagedFramesLibrary, NoDamagedSchemaCrashesAnOpenAViewAnImportOrADelete) {
    // Each case makes its own folders and library, so no damage carries over into the next.
    for (const Damage& damage : kFramesDamages) {
        SCOPED_TRACE(damage.what);
        // userFiles lies apart from the library's folder, so the frames are recorded outside it
        // and every delete must leave their files in place.
        TempFolder folder, userFiles("Quorvel user files");
        const std::string file = folder / "Quorvel.sdb";
        // Where the user keeps them, outside the library's folder.
        const std::string kept = userFiles / "Kept.jpg", added = userFiles / "Added.jpg";
        // Both files are encoded from the same Picture, so they differ only by name.
        ASSERT_TRUE(WriteBytes(kept, EncodeJpeg(Picture())));
        ASSERT_TRUE(WriteBytes(added, EncodeJpeg(Picture())));
        {
            // The sound session lives in its own scope and is gone before DamageLibrary opens the
            // file.
            QVDatabase sound;
            ASSERT_EQ(sound.OpenAt(file.c_str()), 0);
            FramesDatabaseHelper helper(&sound, "Frames", &LibraryFolders::FolderThatMoves);
            // ImportFolder with false records the file where it lies; the answer 1 confirms the
            // single record every case starts from.
            ASSERT_EQ(helper.ImportFolder({FileSpec::FromPath(kept)}, false), 1);
        }
        DamageLibrary(file, damage.sql);
        // A snapshot of the damaged bytes. After a refused open, comparing against it shows the
        // open wrote nothing.
        const Bytes damaged = ReadBytes(file);

        // Open.
        QVDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), damage.opened);
        // A refused library skips the view, the import and the delete.
        if (damage.opened != 0) {
            EXPECT_EQ(ReadBytes(file), damaged) << "a library refused is left as it is";
            continue;
        }

        // The browser's view of the record: its name and marks, its file and its pictures.
        FramesDatabaseHelper helper(&db, "Frames", &LibraryFolders::FolderThatMoves);
        helper.SetAlertOwner(GetDesktopWindow());
        helper.ShowAll();
        ASSERT_EQ(helper.RecordSet()->Count(), 1);
        // The rid is kept because the import below can add a row; the delete finds this record
        // again by rid, not by index 0.
        const int32_t rid = helper.RecordSet()->RidAt(0);
        QVFrameDatabaseRecord record(&db);
        ASSERT_EQ(helper.RecordSet()->RecordAt(0, record), 0);
        // Field indexes follow this load order, so Field(0) is Filename.
        record.Load({"Filename", "Favorite", "Rating"});
        EXPECT_STREQ(record.Field(0)->Text(), "Kept.jpg");
        ASSERT_NE(record.GetPath(), nullptr);
        EXPECT_EQ(std::string(record.GetPath()), kept);
        // Only the colour preview depends on the damage. The record came from a single JPEG, and
        // both mask getters are expected to answer null in every case.
        EXPECT_EQ(record.GetRGBPreview() != nullptr, damage.previewsRead);
        EXPECT_EQ(record.GetInMaskPreview(), nullptr);
        EXPECT_EQ(record.GetOutMaskPreview(), nullptr);

        // An import.
        const int32_t framesBefore = RowCount(db, "Frames");
        // Made just before the import, so told holds only what the import raised. The same object
        // stays alive through the delete to catch that alert too.
        LoggedAlerts alerts;
        const int32_t imported = helper.ImportFolder({FileSpec::FromPath(added)}, false);
        const std::string told = alerts.Text();
        // Whatever the outcome, the helper must have left its importing state once ImportFolder
        // returns.
        EXPECT_FALSE(helper.Importing());
        switch (damage.import) {
        case Import::kGoesOn:
            EXPECT_EQ(imported, 1);
            EXPECT_EQ(RowCount(db, "Frames"), framesBefore + 1);
            EXPECT_EQ(told, "");
            break;
        case Import::kRefused:
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(RowCount(db, "Frames"), framesBefore);
            EXPECT_NE(told.find("alert 19045 answered 1: The library \"" + file + "\" cannot take new frames: " +
                                damage.named + ". Nothing was imported"),
                      std::string::npos)
                << told;
            break;
        case Import::kFails:
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(RowCount(db, "Frames"), framesBefore);
            // A file that fails alone raises no 19045 alert, so the check looks for that number
            // anywhere in the log.
            EXPECT_EQ(told.find("19045"), std::string::npos) << told;
            break;
        }

        // A delete of the record viewed.
        helper.ShowAll();
        // ShowAll refreshes the record set after the import changed it, and the index is then
        // looked up from the rid.
        const int32_t index = helper.RecordSet()->IndexOfRid(rid);
        ASSERT_GE(index, 0);
        // Expected true even for "a trigger that aborts deletes"; a kept row shows only through
        // Exists and the 19046 alert.
        EXPECT_TRUE(helper.DeleteFrameRecords({index}, nullptr));
        QVDatabaseRecord row(&db, "Frames");
        // With "a trigger that aborts deletes" the row stays and the 19046 alert is expected. For
        // every other library that opened, the row goes and no such alert appears.
        EXPECT_EQ(!row.Exists(rid), damage.deleted);
        EXPECT_TRUE(FileExists(kept)) << "a frame recorded where the user keeps it keeps its file";
        EXPECT_EQ(alerts.Text().find("alert 19046 answered 1: The library \"" + file +
                                     "\" could not remove 1 of the selected frames.") != std::string::npos,
                  !damage.deleted)
            << alerts.Text();
    }
}

// The presets counterpart of FRAMES_AGAIN_WITH. Its column lists keep the eleven columns of
// Presets in order.
#define PRESETS_AGAIN_WITH(columns)                                                                           \
    "create temp table keep as select * from Presets; drop table Presets; create table Presets (" columns "); " \
    "insert into Presets select * from keep; drop table keep;"

// Among rows that open, only "names kept as numbers" expects kRefused, so it alone reaches the
// quiet-import check.
const Damage kPresetsDamages[] = {
    {"thumbnails and settings kept as text",
     PRESETS_AGAIN_WITH("RID Integer Primary Key, name Text, PathType Integer, Path Text, Favorite Boolean null, "
                        "LastUsed Boolean null, Definition Text, Thumbnail Text, Category Text null, "
                        "Rating Integer null, modification Unsigned Long null"),
     0, Import::kGoesOn, nullptr, false, true},
    {"names kept as numbers",
     PRESETS_AGAIN_WITH("RID Integer Primary Key, name Integer, PathType Integer, Path Text, Favorite Boolean null, "
                        "LastUsed Boolean null, Definition Blob null, Thumbnail Blob null, Category Text null, "
                        "Rating Integer null, modification Unsigned Long null"),
     0, Import::kRefused, "the column name of its table Presets keeps Integer, not Text", false, true},
    {"a trigger that aborts inserts",
     "create trigger refuse before insert on Presets begin select raise(abort, 'no new presets'); end;", 0,
     Import::kFails, nullptr, false, true},
    {"a trigger that aborts deletes",
     "create trigger keep before delete on Presets begin select raise(abort, 'kept'); end;", 0, Import::kGoesOn,
     nullptr, false, false},
    {"a view in place of the presets",
     "create table Kept as select * from Presets; drop table Presets; create view Presets as select * from Kept;",
     LibraryOpen::Damaged, Import::kRefused, nullptr, false, false},
};

void WritePreset(const std::string& path) {
    // The Wedding subfolder does not yet exist in the new temp folder, so it is made before the
    // list is saved.
    FileSpec::CreateParentFolder(path);
    PropertyListFile preset(path);
    ASSERT_TRUE(preset.SetString("Category", "Wedding"));
    ASSERT_TRUE(preset.SetInt("Rating", 3));
    // Sixty-four bytes of one value; the test never reads them back.
    ASSERT_TRUE(preset.SetData("QuorvelSettings", std::vector<uint8_t>(64, 0x2A)));
    ASSERT_TRUE(preset.Save()) << path;
}

// Each damage on a presets library holding one preset of its presets folder.
TEST(DamagedPresetsLibrary, NoDamagedSchemaCrashesAnOpenAViewAnImportOrADelete) {
    for (const Damage& damage : kPresetsDamages) {
        SCOPED_TRACE(damage.what);
        TempFolder folder;
        const std::string file = folder / "QuorvelPresets.sdb";
        const std::string presets = folder / "Presets";
        // Both presets lie under the presets folder the helper is given. Unlike in the frames
        // test, a deleted record here is expected to take its file.
        const std::string kept = presets + "\\Wedding\\Kept.qvo", added = presets + "\\Wedding\\Added.qvo";
        WritePreset(kept);
        WritePreset(added);
        {
            QVPresetsDatabase sound;
            ASSERT_EQ(sound.OpenAt(file.c_str()), 0);
            PresetsDatabaseHelper helper(&sound, "Presets", presets);
            ASSERT_EQ(helper.ImportFolder({FileSpec::FromPath(kept)}, true), 1);
        }
        DamageLibrary(file, damage.sql);
        const Bytes damaged = ReadBytes(file);

        QVPresetsDatabase db;
        ASSERT_EQ(db.OpenAt(file.c_str()), damage.opened);
        if (damage.opened != 0) {
            EXPECT_EQ(ReadBytes(file), damaged) << "a library refused is left as it is";
            continue;
        }

        PresetsDatabaseHelper helper(&db, "Presets", presets);
        helper.SetAlertOwner(GetDesktopWindow());
        helper.ShowAll();
        ASSERT_EQ(helper.RecordSet()->Count(), 1);
        const int32_t rid = helper.RecordSet()->RidAt(0);
        QVPresetDatabaseRecord record(&db);
        ASSERT_EQ(helper.RecordSet()->RecordAt(0, record), 0);
        // Field indexes follow this load order: 2 is Rating and 3 is Thumbnail. WritePreset stored
        // the 3 that is expected back.
        record.Load({"name", "Favorite", "Rating", "Thumbnail"});
        EXPECT_EQ(record.Field(2)->Integer(), 3);
        // Empty in every case, so the check holds whether Thumbnail is declared Blob or Text.
        EXPECT_TRUE(record.Field(3)->Blob().empty());
        ASSERT_NE(record.GetPath(), nullptr);
        EXPECT_EQ(std::string(record.GetPath()), kept);

        const int32_t presetsBefore = RowCount(db, "Presets");
        LoggedAlerts alerts;
        const int32_t imported = helper.ImportFolder({FileSpec::FromPath(added)}, true);
        const std::string told = alerts.Text();
        EXPECT_FALSE(helper.Importing());
        switch (damage.import) {
        case Import::kGoesOn:
            EXPECT_EQ(imported, 1);
            EXPECT_EQ(RowCount(db, "Presets"), presetsBefore + 1);
            EXPECT_EQ(told, "");
            break;
        case Import::kRefused:
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(RowCount(db, "Presets"), presetsBefore);
            EXPECT_NE(told.find("alert 19045 answered 1: The library \"" + file + "\" cannot take new presets: " +
                                damage.named + ". Nothing was imported"),
                      std::string::npos)
                << told;
            break;
        case Import::kFails:
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(RowCount(db, "Presets"), presetsBefore);
            EXPECT_EQ(told.find("19045"), std::string::npos) << told;
            break;
        }
        // The builder's quiet import of a library it cannot write says nothing.
        if (damage.import == Import::kRefused) {
            // A second logger of its own, so the earlier refusal in alerts does not count against
            // the quiet import, which must log nothing.
            LoggedAlerts quiet;
            EXPECT_EQ(helper.ImportPresetQuietly(added), 0);
            EXPECT_EQ(quiet.Text(), "");
            // Quiet is expected off again once the call returns, even though the import was
            // refused.
            EXPECT_FALSE(helper.Quiet());
        }

        helper.ShowAll();
        const int32_t index = helper.RecordSet()->IndexOfRid(rid);
        ASSERT_GE(index, 0);
        // No return value is checked; the outcome is read from the row, the file and the alert
        // log.
        helper.DeletePresets({index}, true, nullptr);
        QVDatabaseRecord row(&db, "Presets");
        EXPECT_EQ(!row.Exists(rid), damage.deleted);
        // The preset's file goes with its row, and stays with a row the library kept.
        EXPECT_EQ(!FileExists(kept), damage.deleted);
        // alerts has lived since the import, so its log may also hold the 19045 refusal; find
        // looks only for the 19046 text.
        EXPECT_EQ(alerts.Text().find("alert 19046 answered 1: The library \"" + file +
                                     "\" could not remove 1 of the selected presets.") != std::string::npos,
                  !damage.deleted)
            << alerts.Text();
    }
}

}  // namespace
