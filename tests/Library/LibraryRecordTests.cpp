/*
 * Tests the record layer of the library database. Single-row records save only their dirty fields
 * and load the columns they are asked for, and record sets hold a list of RIDs chosen by SQL
 * selects. Each test opens a fresh database file in a scratch folder through the LibraryRecords
 * fixture. Its traced database collects every statement SQLite runs, so tests compare the exact
 * SQL text as well as the stored results. Executed() drains that trace, so a test calls it just
 * before the steps whose statements it wants to check on their own.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"

namespace {

// Frames columns by position.
enum FramesField { Rid = 0, Filename = 1, PathTypeField = 2, Path = 3, Category = 4, Favorite = 5, Missing = 6,
                   Thumbnail = 7, Rating = 8 };

// The trace is emptied right after opening, so statements run by OpenAt are never counted by
// Executed().
class LibraryRecords : public testing::Test {
protected:
    void SetUp() override {
        // OpenAt answers 0 on success, and a fatal failure in SetUp keeps the test body from
        // running against an unopened database.
        ASSERT_EQ(db.OpenAt(folder.File("Quorvel.sdb").c_str()), 0);
        db.trace.statements.clear();
    }

    // Stores a frame row and answers its RID.
    int32_t AddFrame(const char* name, int32_t rating = 0, const char* category = nullptr) {
        QVFrameDatabaseRecord frame(&db);
        frame.SetText(Filename, name);
        frame.SetInteger(PathTypeField, PathType::RelativePath);
        frame.SetText(Path, name);
        // A null category is stored as SQL NULL, as the insert in the first test shows.
        frame.SetText(Category, category);
        frame.SetInteger(Rating, rating);
        frame.Save();
        // Rid is 0 when the insert failed (see IdsAreNeverReused), so callers compare it with an
        // expected id.
        return frame.Rid();
    }

    // Copies the RIDs in set order, so a whole result is checked with one EXPECT_EQ.
    std::vector<int32_t> Rids(const QVDatabaseRecordSet& set) {
        std::vector<int32_t> rids;
        for (int32_t i = 0; i < set.Count(); ++i) rids.push_back(set.RidAt(i));
        return rids;
    }

    // The statements run since the last call.
    std::vector<std::string> Executed() {
        std::vector<std::string> statements;
        // Swapping hands back the collected statements and leaves the trace empty in one step, so
        // the next call sees only later statements.
        statements.swap(db.trace.statements);
        return statements;
    }

    ScratchFolder folder;
    TracedLibrary<QVDatabase> db;
};

// Every byte value from 0 to 255 in order, used as a blob that holds zero, quote and high bytes
// alike.
std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

}  // namespace

// A new frame's first Save takes an id inside its own savepoint, inserts the scalar fields that
// were set, then writes the blob with a separate update. A repeated Save with nothing changed runs
// no statements.
TEST_F(LibraryRecords, NewRecordInsertsItsValuesThenWritesItsBlobs) {
    QVFrameDatabaseRecord frame(&db);
    // Holds a zero byte and 0x27, the single-quote character, so the blob must survive both inside
    // SQL text.
    const uint8_t thumbnail[] = {0x00, 0x01, 0x27, 0x41};
    // The apostrophe must come out doubled in the generated insert ('O''Neil.frm').
    frame.SetText(Filename, "O'Neil.frm");
    frame.SetInteger(PathTypeField, PathType::RelativePath);
    frame.SetText(Path, "Frames\\O'Neil.frm");
    // Setting a null text still marks the field dirty, so Category appears as NULL in the insert.
    frame.SetText(Category, nullptr);
    frame.SetBlob(Thumbnail, thumbnail, sizeof thumbnail);
    frame.Save();
    EXPECT_EQ(frame.Rid(), 10001);
    // DirtyMask holds one bit per field index, and 0 means every set value reached the database.
    EXPECT_EQ(frame.DirtyMask(), 0u);
    // The expected blob update is built from CppSQLiteBinary's encoding of the same bytes, so the
    // check needs the encoder and the record's blob writer to agree, not a fixed string.
    CppSQLiteBinary encoded;
    encoded.SetBinary(thumbnail, sizeof thumbnail);
    // RecordSave wraps the whole save. NewRecordID reads Base and increments NextRecordID before
    // the insert uses the id. Rating was never set, so it is absent from the insert.
    EXPECT_EQ(Executed(), (std::vector<std::string>{
                              "savepoint RecordSave;", "savepoint NewRecordID;", "select * from Base;",
                              "update Base set NextRecordID = NextRecordID + 1;", "release NewRecordID;",
                              "insert into Frames  (RID, Filename, PathType, Path, Category) values (10001, "
                              "'O''Neil.frm', 50529031, 'Frames\\O''Neil.frm', NULL);",
                              std::string("update Frames set Thumbnail = '") +
                                  reinterpret_cast<const char*>(encoded.GetEncoded()) + "' where rid = 10001;",
                              "release RecordSave;"}));

    // Nothing changed: nothing is executed.
    frame.Save();
    EXPECT_TRUE(Executed().empty());

    frame.SetText(Filename, "b.frm");
    frame.SetText(Category, nullptr);
    frame.SetInteger(Rating, 5);
    // Only the three touched fields appear, all in one update. Category set to null again still
    // counts as a change.
    frame.Save();
    EXPECT_EQ(Executed(), (std::vector<std::string>{
                              "savepoint RecordSave;",
                              "update Frames set Filename = 'b.frm',Category = NULL,Rating = 5 where rid = 10001;",
                              "release RecordSave;"}));

    // A plain QVDatabaseRecord takes its fields from the column list given to Load, so Field(0) is
    // PathType here and not the table's first column.
    QVDatabaseRecord loaded(&db, "Frames");
    loaded.SetRid(10001);
    loaded.Load({"PathType", "Path", "Thumbnail"});
    EXPECT_EQ(Executed(), std::vector<std::string>{"select PathType, Path, Thumbnail from Frames where rid = 10001;"});
    EXPECT_EQ(loaded.Field(0)->Name(), "PathType");
    EXPECT_EQ(loaded.Field(0)->Integer(), PathType::RelativePath);
    EXPECT_STREQ(loaded.Field(1)->Text(), "Frames\\O'Neil.frm");
    EXPECT_EQ(std::vector<uint8_t>(loaded.Field(2)->Blob().begin(), loaded.Field(2)->Blob().end()),
              std::vector<uint8_t>(std::begin(thumbnail), std::end(thumbnail)));
    EXPECT_EQ(loaded.FindField("Path"), loaded.Field(1));
    // Filename exists in the table but was not loaded, so FindField answers null.
    EXPECT_EQ(loaded.FindField("Filename"), nullptr);
}

// Writes one value of each field kind through a frame and reads them back with a generic record,
// which reports Text, Integer, Boolean or Blob for each column.
TEST_F(LibraryRecords, EveryFieldKindRoundTrips) {
    const std::vector<uint8_t> all = AllByteValues();
    QVFrameDatabaseRecord frame(&db);
    // Quote, percent, underscore and double quote in one name check that text is stored verbatim.
    frame.SetText(Filename, "It's 100% a_b \"frame\"");
    frame.SetInteger(PathTypeField, PathType::FullPath);
    frame.SetText(Path, "C:\\x\\a.frm");
    frame.SetInteger(Favorite, 1);
    frame.SetInteger(Missing, 0);
    frame.SetBlob(Thumbnail, all.data(), static_cast<uint32_t>(all.size()));
    // A negative rating must survive the round trip unchanged.
    frame.SetInteger(Rating, -7);
    frame.Save();
    ASSERT_NE(frame.Rid(), 0);

    QVDatabaseRecord row(&db, "Frames");
    row.SetRid(frame.Rid());
    row.Load({"Filename", "PathType", "Favorite", "Missing", "Thumbnail", "Rating", "Category"});
    EXPECT_EQ(row.Field(0)->Kind(), FieldKind::Text);
    EXPECT_STREQ(row.Field(0)->Text(), "It's 100% a_b \"frame\"");
    EXPECT_EQ(row.Field(1)->Kind(), FieldKind::Integer);
    EXPECT_EQ(row.Field(1)->Integer(), PathType::FullPath);
    EXPECT_EQ(row.Field(2)->Kind(), FieldKind::Boolean);
    EXPECT_TRUE(row.Field(2)->Boolean());
    EXPECT_FALSE(row.Field(3)->Boolean());
    EXPECT_EQ(row.Field(4)->Kind(), FieldKind::Blob);
    EXPECT_EQ(std::vector<uint8_t>(row.Field(4)->Blob().begin(), row.Field(4)->Blob().end()), all);
    EXPECT_EQ(row.Field(5)->Integer(), -7);
    EXPECT_EQ(row.Field(6)->Kind(), FieldKind::Text);
    // Category was never set, so it reads back as a null pointer rather than an empty string.
    EXPECT_EQ(row.Field(6)->Text(), nullptr);
    // The row's own blob read back loses nothing either.
    EXPECT_EQ(row.DirtyMask(), 0u);

    QVPresetDatabaseRecord preset(&db);
    preset.SetText(1, "Preset");
    preset.SetInteger(2, PathType::RelativePath);
    preset.SetText(3, "Presets\\p.qvo");
    // 4000000000 is larger than INT32_MAX. The save must write it in full, and Integer() is cast
    // back to uint32_t to compare.
    preset.SetModification(4000000000u);
    preset.Save();
    const std::vector<std::string> presetSave = Executed();
    // presetSave.size() - 2 is the last statement before the closing release, which is where the
    // modification value is written.
    EXPECT_NE(presetSave[presetSave.size() - 2].find("4000000000"), std::string::npos);
    QVDatabaseRecord presetRow(&db, "Presets");
    presetRow.SetRid(preset.Rid());
    presetRow.Load({"modification"});
    EXPECT_EQ(static_cast<uint32_t>(presetRow.Field(0)->Integer()), 4000000000u);
    // PathType is RelativePath, so GetPath joins the scratch folder with the stored path.
    EXPECT_EQ(std::string(preset.GetPath()), folder.Path() + "\\Presets\\p.qvo");
}

// Loading a RID that has no row gives the empty value of each kind instead of failing. Create
// inserts a bare row under a given id only once.
TEST_F(LibraryRecords, ARidWithoutARowLoadsEmptyValues) {
    QVDatabaseRecord row(&db, "Frames");
    row.SetRid(55555);
    row.Load({"Filename", "Rating", "Favorite", "Thumbnail"});
    EXPECT_EQ(row.Field(0)->Text(), nullptr);
    EXPECT_EQ(row.Field(1)->Integer(), 0);
    EXPECT_FALSE(row.Field(2)->Boolean());
    EXPECT_EQ(row.Field(3)->Kind(), FieldKind::Blob);
    EXPECT_EQ(row.Field(3)->Length(), 0u);
    EXPECT_FALSE(row.Exists(55555));
    row.Create(55555);
    EXPECT_TRUE(row.Exists(55555));
    row.Create(55555);  // a second row of that id is refused quietly
    // QueryRows gives each row as text, with fields joined by '|'.
    EXPECT_EQ(QueryRows(db, "select count(*) from Frames;"), std::vector<std::string>{"1"});
    // A malformed stored blob is no blob: it is never read past its end, and the row's other
    // values read on.
    db.ExecDML("update Frames set Thumbnail = 'A\x01', Filename = 'a.frm' where RID = 55555;");
    row.Load({"Thumbnail", "Filename"});
    EXPECT_EQ(row.Field(0)->Kind(), FieldKind::Blob);
    EXPECT_TRUE(row.Field(0)->Blob().empty());
    EXPECT_STREQ(row.Field(1)->Text(), "a.frm");
}

// A save that fails because the database is closed keeps the bits of the fields it did not write.
// The next successful Save then writes both the text and the blob.
TEST_F(LibraryRecords, AFailedSaveKeepsWhatWasNotWritten) {
    QVFrameDatabaseRecord frame(&db);
    frame.SetText(Filename, "a.frm");
    frame.Save();
    ASSERT_EQ(frame.Rid(), 10001);
    frame.SetText(Filename, "b.frm");
    const uint8_t blob[] = {1, 2, 3};
    frame.SetBlob(Thumbnail, blob, sizeof blob);
    db.Close();
    frame.Save();
    // Filename is field 1 and Thumbnail field 7, so the mask is 2 | 128 = 130.
    EXPECT_EQ(frame.DirtyMask(), (1u << Filename) | (1u << Thumbnail));
    ASSERT_EQ(db.OpenAt(folder.File("Quorvel.sdb").c_str()), 0);
    frame.Save();
    EXPECT_EQ(frame.DirtyMask(), 0u);
    // 'b.frm|1' is the new Filename followed by 1 for a non-null Thumbnail.
    EXPECT_EQ(QueryRows(db, "select Filename, Thumbnail is not null from Frames;"), std::vector<std::string>{"b.frm|1"});
}

TEST_F(LibraryRecords, IdsAreNeverReused) {
    // A row that holds the next id already makes that insert fail; the id is spent all the same.
    QVDatabaseRecord(&db, "Frames").Create(10001);
    QVFrameDatabaseRecord blocked(&db);
    blocked.SetText(Filename, "blocked");
    blocked.Save();
    // Rid 0 with the Filename bit still set marks the failed first save. The retry draws 10002
    // because 10001 was already spent.
    EXPECT_EQ(blocked.Rid(), 0);
    EXPECT_EQ(blocked.DirtyMask(), 1u << Filename);
    blocked.Save();
    EXPECT_EQ(blocked.Rid(), 10002);
    db.ExecDML("delete from Frames;");

    // Even with the table emptied, the counter keeps going: 10003 and 10004, not 10001.
    EXPECT_EQ(AddFrame("a"), 10003);
    EXPECT_EQ(AddFrame("b"), 10004);
    QVDatabaseRecordSet set(&db, "Frames");
    set.SelectAll(nullptr, nullptr, true, false);
    // DeleteAll removes the selected rows and empties the set, and the next id is still 10005.
    set.DeleteAll();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(AddFrame("c"), 10005);
}

// Each preview table holds one row per frame RID, with the picture in column 1. The frame reads
// those rows itself, and deleting the frame through a record set removes its preview rows too.
TEST_F(LibraryRecords, FramePreviewsComeFromThePreviewTablesAndGoWithTheirFrame) {
    const int32_t rid = AddFrame("a.frm");
    const std::vector<uint8_t> all = AllByteValues();
    const char* const previewTables[] = {"RGBPreviews", "InMaskPreviews", "OutMaskPreviews"};
    for (const char* table : previewTables) {
        QVDatabaseRecord preview(&db, table);
        // Column 0 holds the frame's RID. Create inserts the row under that id, and SetRid points
        // the record at it so Save updates column 1.
        preview.SetInteger(0, rid);
        preview.Create(rid);
        preview.SetRid(rid);
        preview.SetBlob(1, all.data(), static_cast<uint32_t>(all.size()));
        preview.Save();
    }
    QVFrameDatabaseRecord frame(&db);
    frame.SetRid(rid);
    ASSERT_NE(frame.GetRGBPreview(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(frame.GetRGBPreview(), frame.GetRGBPreview() + frame.RGBPreviewSize()), all);
    EXPECT_EQ(frame.GetInMaskPreview() != nullptr, true);
    // OutMaskPreviewSize stays 0 until GetOutMaskPreview has read that preview. After the call it
    // is 256, the byte count.
    EXPECT_EQ(frame.OutMaskPreviewSize(), 0u);
    EXPECT_NE(frame.GetOutMaskPreview(), nullptr);
    EXPECT_EQ(frame.OutMaskPreviewSize(), 256u);
    EXPECT_EQ(std::string(frame.GetPath()), folder.Path() + "\\a.frm");

    QVDatabaseRecordSet frames(&db, "Frames");
    frames.SelectAll(nullptr, nullptr, true, false);
    // Delete takes set indexes, not RIDs, and index 0 is the only frame.
    frames.Delete({0}, nullptr);
    for (const char* table : previewTables) {
        EXPECT_EQ(QueryRows(db, (std::string("select count(*) from ") + table + ";").c_str()), std::vector<std::string>{"0"});
    }
    EXPECT_EQ(frame.GetRGBPreview(), nullptr);
}

// Every stored blob is read one way: only the encoded text the library writes is a picture; any
// other value a foreign or damaged writer left under a Blob column is none, and no reader runs past
// what the value holds.
TEST_F(LibraryRecords, APreviewIsOnlyTheEncodedTextTheLibraryWrites) {
    // Reference bytes with zero, quote, 0x80 and 0xFF. EncodedBlob gives the text form the library
    // writes for them.
    const std::vector<uint8_t> picture = {0x00, 0x01, 0x27, 0x80, 0xFF};
    FieldValue encoded;
    encoded.SetBlob(picture.data(), static_cast<uint32_t>(picture.size()));
    struct Case {
        const char* what;
        std::string value;  // an SQL literal
        std::vector<uint8_t> read;
    };
    // Each literal is stored straight into RGBPreviews. The frame's preview getter and a generic
    // Load must agree that only the encoded text yields bytes.
    const Case cases[] = {
        {"encoded text", std::string("'") + encoded.EncodedBlob() + "'", picture},
        {"NULL", "NULL", {}},
        {"an integer", "42", {}},
        {"a real", "2.5", {}},
        {"raw bytes", "X'00FF27'", {}},
        {"an empty text", "''", {}},
        {"a text cut in an escape", "'A\x01'", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t rid = AddFrame(c.what);
        // The raw insert bypasses the record layer, so values of other SQLite types can end up
        // under the Blob column.
        db.ExecDML(("insert into RGBPreviews values (" + std::to_string(rid) + ", " + c.value + ");").c_str());
        QVFrameDatabaseRecord frame(&db);
        frame.SetRid(rid);
        const uint8_t* bytes = frame.GetRGBPreview();
        EXPECT_EQ(bytes ? std::vector<uint8_t>(bytes, bytes + frame.RGBPreviewSize()) : std::vector<uint8_t>(), c.read);
        // A preview pointer is null exactly when nothing was read, so callers can test the pointer
        // alone.
        EXPECT_EQ(bytes == nullptr, c.read.empty());

        QVDatabaseRecord row(&db, "RGBPreviews");
        row.SetRid(rid);
        // RID is loaded after Preview to show that a rejected blob does not disturb the columns
        // that follow it.
        row.Load({"Preview", "RID"});
        EXPECT_EQ(std::vector<uint8_t>(row.Field(0)->Blob().begin(), row.Field(0)->Blob().end()), c.read);
        EXPECT_EQ(row.Field(1)->Integer(), rid);
    }
}

// Each select builds "select RID from <table>" with optional where and order by clauses, and the
// traced SQL is checked alongside the resulting order.
TEST_F(LibraryRecords, SelectsRunTheirStatementsAndSortAsAsked) {
    AddFrame("beta", 3);
    AddFrame("Alpha", 5);
    AddFrame("gamma", 5);
    Executed();
    QVDatabaseRecordSet set(&db, "Frames");

    set.SelectAll("Filename", "Filename", true, true);
    // Sorting on lower(Filename) ignores case: Alpha (10002), beta (10001), gamma (10003).
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10001, 10003}));
    set.SelectAll("Rating", "Filename", false, false);
    // Rating descending, then Filename ascending: Alpha and gamma tie at 5 and come before beta at
    // 3.
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10003, 10001}));
    set.SelectAll(nullptr, nullptr, true, true);
    EXPECT_EQ(Executed(), (std::vector<std::string>{"select RID from Frames order by lower(Filename) ASC;",
                                                    "select RID from Frames order by Rating DESC , Filename ASC;",
                                                    "select RID from Frames;"}));

    // Rating > 3 leaves Alpha and gamma. Descending lower(Filename) puts gamma first.
    set.SelectWhere("Rating > 3", "lower(Filename)", "Filename", false);
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10003, 10002}));
    set.SelectEquals("Rating", "5", "Filename", nullptr, true);
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10003}));
    // The extra value is pasted in as an SQL literal, so the caller writes the quotes around
    // gamma.
    set.SelectEqualsAnd("Rating", "5", "Filename", "'gamma'", nullptr, nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10003});
    set.SelectEqualsAnd2("Rating", "5", "PathType", "50529031", "Filename", "'Alpha'", nullptr, nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10002});
    // With a null field name, the second argument becomes the whole where clause.
    set.SelectEquals(nullptr, "RID < 10003", "RID", "RID", false);
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10001}));
    EXPECT_EQ(Executed(),
              (std::vector<std::string>{
                  "select RID from Frames where Rating > 3 order by lower(Filename) DESC , lower(Filename);",
                  "select RID from Frames where Rating = 5 order by Filename ASC;",
                  "select RID from Frames where Rating = 5 and Filename = 'gamma';",
                  "select RID from Frames where Rating = 5 and PathType = 50529031 and Filename = 'Alpha';",
                  "select RID from Frames where RID < 10003 order by RID DESC;"}));

    // SearchLike wraps the text in % and compares lower() of both sides, so ALP matches Alpha.
    set.SearchLike("Filename", "ALP", "Filename", nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10002});
    // 'a' occurs in all three names, and the Rating = 5 term leaves Alpha and gamma.
    set.SearchLikeAnd("Filename", "a", "Rating", "5", "Filename", nullptr, true);
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10003}));
    set.SearchLikeAnd2("Filename", "a", "Rating", "5", "Filename", "'gamma'", nullptr, nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10003});
    EXPECT_EQ(Executed(),
              (std::vector<std::string>{
                  "select RID from Frames where lower(Filename) like lower('%ALP%') escape '\\' order by Filename ASC;",
                  "select RID from Frames where lower(Filename) like lower('%a%') escape '\\' and Rating = 5 order by "
                  "Filename ASC;",
                  "select RID from Frames where lower(Filename) like lower('%a%') escape '\\' and Rating = 5 and "
                  "Filename = 'gamma';"}));
}

// Quotes, LIKE wildcards and backslashes in the search text match only themselves. Quotes are
// doubled, and the pattern carries escape '\\'.
TEST_F(LibraryRecords, SearchTextAndNamesCannotChangeTheMeaningOfAQuery) {
    const char* const names[] = {"O'Neil", "50% off", "50x off", "a_b", "axb", "back\\slash", "x' or '1'='1"};
    for (const char* name : names) AddFrame(name);
    Executed();
    QVDatabaseRecordSet set(&db, "Frames");
    struct SearchCase {
        const char* text;
        std::vector<int32_t> found;
    } cases[] = {
        {"O'Neil", {10001}}, {"%", {10002}},        {"_", {10004}},      {"\\", {10006}},
        {"' or 1=1 --", {}}, {"x' or '1'='1", {10007}}, {"50", {10002, 10003}},
    };
    // '%' finds only '50% off', so the wildcard is escaped. '50' still finds both '50% off' and
    // '50x off' as plain substrings.
    for (const SearchCase& c : cases) {
        set.SearchLike("Filename", c.text, "RID", nullptr, true);
        EXPECT_EQ(Rids(set), c.found) << c.text;
    }
    EXPECT_EQ(Executed().front(),
              "select RID from Frames where lower(Filename) like lower('%O''Neil%') escape '\\' order by RID ASC;");
    // Names that callers quote with %Q are compared as text, whatever they hold.
    CppSQLiteBuffer quoted;
    // SelectEquals pastes its value as given. %Q makes a quoted SQL literal with its inner quotes
    // doubled.
    set.SelectEquals("Filename", quoted.Format("%Q", "x' or '1'='1"), nullptr, nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10007});
    set.SelectEquals("Filename", quoted.Format("%Q", "O'Neil"), nullptr, nullptr, true);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10001});
}

// Delete removes rows from the largest set index down, so smaller indexes stay valid while larger
// ones go. A progress object that answers true stops the run.
TEST_F(LibraryRecords, DeleteRunsFromTheLargestIndexAndStopsWhenAsked) {
    AddFrame("a");
    AddFrame("b");
    AddFrame("c");
    Executed();
    QVDatabaseRecordSet set(&db, "Frames");
    set.SelectAll("RID", nullptr, true, false);
    Executed();
    // Indexes 0 and 2 hold RIDs 10001 and 10003, and the trace shows 10003 deleted first.
    set.Delete({0, 2}, nullptr);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10002});
    EXPECT_EQ(Executed(), (std::vector<std::string>{"delete from Frames where rid = 10003;",
                                                    "delete from Frames where rid = 10001;"}));

    // Answering true from SetProgress asks Delete to stop.
    struct StopAfterFirst : DatabaseProgress {
        bool SetProgress(int32_t current) override {
            counts.push_back(current);
            return true;
        }
        std::vector<int32_t> counts;
    } progress;
    AddFrame("d");
    AddFrame("e");
    set.SelectAll("RID", nullptr, true, false);
    // The set is 10002, 10004, 10005. GetTotal counts all 4 indexes given, even 7, which is past
    // the end. Index 2 (RID 10005) is deleted, SetProgress(1) answers true, and indexes 0 and 1
    // stay.
    set.Delete({0, 1, 2, 7}, &progress);
    EXPECT_EQ(progress.GetTotal(), 4);
    EXPECT_EQ(progress.counts, std::vector<int32_t>{1});
    EXPECT_EQ(Rids(set), (std::vector<int32_t>{10002, 10004}));
    EXPECT_EQ(QueryRows(db, "select count(*) from Frames;"), std::vector<std::string>{"2"});
}

TEST_F(LibraryRecords, SetAccessAndBinding) {
    AddFrame("a");
    AddFrame("b");
    AddFrame("c");
    QVDatabaseRecordSet set(&db, "Frames");
    set.SelectAll("RID", nullptr, true, false);
    // Index lookups outside 0..Count()-1 answer 0, and an unknown RID has index -1.
    EXPECT_EQ(set.RidAt(-1), 0);
    EXPECT_EQ(set.RidAt(3), 0);
    EXPECT_EQ(set.IndexOfRid(10002), 1);
    EXPECT_EQ(set.IndexOfRid(99), -1);

    QVDatabaseRecord record(nullptr, nullptr);
    // Index 3 is past the last index 2, so RecordAt answers nonzero and leaves the record without
    // a RID.
    EXPECT_EQ(set.RecordAt(3, record), 12);
    EXPECT_EQ(record.Rid(), 0);
    // A successful RecordAt binds the record to the set's database, table and the RID at that
    // index.
    EXPECT_EQ(set.RecordAt(2, record), 0);
    EXPECT_EQ(record.Database(), &db);
    EXPECT_STREQ(record.TableName(), "Frames");
    EXPECT_EQ(record.TableId(), LibraryTable::Frames);
    EXPECT_EQ(record.Rid(), 10003);

    QVDatabaseRecordSet copy(nullptr, nullptr);
    copy.Assign(set);
    // Out-of-range indexes 9 and -1 are ignored, and removing 0 and 2 leaves 10002.
    copy.RemoveIndexes({0, 2, 9, -1});
    EXPECT_EQ(Rids(copy), std::vector<int32_t>{10002});
    EXPECT_EQ(set.Count(), 3);
    // AssignRids copies only the RID list, so the table keeps all three rows.
    set.AssignRids(copy);
    EXPECT_EQ(Rids(set), std::vector<int32_t>{10002});
    EXPECT_EQ(QueryRows(db, "select count(*) from Frames;"), std::vector<std::string>{"3"});
}
