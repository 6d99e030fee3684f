#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FrameFileCopy.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "JpegFixtures.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "TempFolder.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"

namespace {

// A progress display that records what it is told and asks to stop at one step.
class RecordingProgress : public DatabaseProgress {
public:
    // The steps go to log (the progress's own when null), which outlives a display the helper
    // made and let go.
    explicit RecordingProgress(int32_t stopAt, std::vector<int32_t>* log = nullptr)
        : stopAt_(stopAt), log_(log ? log : &steps) {}
    bool SetProgress(int32_t current) override {
        log_->push_back(current);
        return current == stopAt_;
    }
    std::vector<int32_t> steps;

private:
    int32_t stopAt_;
    std::vector<int32_t>* log_;
};

// The helper with its dialogs replaced: the progress displays it makes and the phases it hears
// are recorded, and the replace question answers as the test says.
class TestHelper : public FramesDatabaseHelper {
public:
    using FramesDatabaseHelper::FramesDatabaseHelper;

    void Notify(int32_t phase) override { phases.push_back(phase); }
    void ImportFinished(const std::vector<int32_t>& rids, int32_t imported, int32_t skipped, int32_t failed) override {
        finished.push_back({imported, skipped, failed});
        finishedRids = rids;
        FramesDatabaseHelper::ImportFinished(rids, imported, skipped, failed);
    }

    // Copies as the helper does, but a file whose name ends as failOn says fails as the system
    // reports failError, after writing half of itself, as a full disk leaves a copy; the cut
    // copy is removed again, as the system's copy removes it.
    uint32_t CopyFrameFile(const std::string& source, const std::string& destination, OwnedFile* made) override {
        // A copy is made under its final name with the unfinished mark after it.
        std::string named = FrameFileCopy::FinalNameOf(destination);
        if (named.empty()) named = destination;
        if (failOn.empty() || named.size() < failOn.size() ||
            named.compare(named.size() - failOn.size(), failOn.size(), failOn) != 0) {
            const uint32_t error = FramesDatabaseHelper::CopyFrameFile(source, destination, made);
            if (error == 0 && afterCopy) afterCopy(destination);
            return error;
        }
        const Bytes bytes = ReadBytes(source);
        EXPECT_TRUE(WriteBytes(destination, Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2)));
        cutCopies.push_back(destination);
        DeleteFileW(Utf8ToUtf16(destination).c_str());
        return failError;
    }

    std::vector<int32_t> phases, finishedRids;
    std::vector<std::vector<int32_t>> finished;
    std::vector<std::string> stages;
    std::vector<int32_t> lastSteps;  // of the last progress display made
    int32_t stopAt = 0;
    bool replace = true;
    int replaceQuestions = 0;
    std::string failOn;
    uint32_t failError = ERROR_DISK_FULL;
    std::vector<std::string> cutCopies;
    // What happens in the world right after each copy is made, the copy's path given.
    std::function<void(const std::string& copy)> afterCopy;

protected:
    std::unique_ptr<DatabaseProgress> CreateProgress(const char* stage) override {
        stages.push_back(stage);
        lastSteps.clear();
        return std::make_unique<RecordingProgress>(stopAt, &lastSteps);
    }
    bool ConfirmReplace() override {
        ++replaceQuestions;
        return replace;
    }
};

// What a picture blob's header says.
PictureHeader::Layout Describe(const uint8_t* bytes, uint32_t size) {
    PictureHeader::Layout layout;
    if (!bytes || !PictureHeader::Describe(bytes, size, layout)) return {};
    return layout;
}

class FramesLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db.OpenAt((library / "Quorvel.sdb").c_str()), 0);
        CreateDirectoryW(Utf8ToUtf16(library / "in").c_str(), nullptr);
        helper.SetCategoryNames({"Grunge", "Artistic", "Edges"});
    }

    std::string In(const std::string& name) const { return library / ("in\\" + name); }
    void Folder(const std::string& name) { CreateDirectoryW(Utf8ToUtf16(In(name)).c_str(), nullptr); }
    std::string Write(const std::string& name, const JpegImage& image) {
        const std::string path = In(name);
        EXPECT_TRUE(WriteBytes(path, EncodeJpeg(image))) << path;
        return path;
    }
    // A colour image of width x height with a gradient, so that no sampler can get away with one
    // value.
    static JpegImage Colour(int width, int height) {
        return MakeImage(width, height, 3, [](int x, int y, uint8_t* pixel) {
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 90;
        });
    }
    // A mask dark over a rectangle inset by `inset` pixels (or outside it when `outside`).
    static JpegImage Mask(int width, int height, int inset, bool outside) {
        return MakeImage(width, height, 1, [=](int x, int y, uint8_t* pixel) {
            const bool inside = x >= inset && y >= inset && x < width - inset && y < height - inset;
            pixel[0] = inside != outside ? 0 : 255;
        });
    }
    // The carved three-file frame: a colour image and its inner and outer masks.
    void WriteSet(const std::string& name, int width, int height) {
        Write(name + ".FRR", Colour(width, height));
        Write(name + ".FRI", Mask(width, height, 96, false));
        Write(name + ".FRO", Mask(width, height, 16, true));
    }
    // The fixture folder: a three-file set, a single colour frame, a grey frame two folders down,
    // a broken JPEG and a file that is no frame.
    void WriteFixture() {
        WriteSet("Carved", 1024, 768);
        Write("Edges 01.jpg", Colour(256, 192));
        Folder("sub");
        Folder("sub\\deeper");
        Write("sub\\deeper\\Grunge 02.jpg", Mask(600, 300, 40, false));
        ASSERT_TRUE(WriteBytes(In("broken.jpg"), Bytes{0xFF, 0xD8, 'n', 'o', 't'}));
        ASSERT_TRUE(WriteBytes(In("notes.txt"), Bytes{'h', 'i'}));
    }

    int32_t Import(const std::vector<std::string>& paths, bool copy = false) {
        std::vector<FileSpec> specs;
        for (const std::string& path : paths) specs.push_back(FileSpec::FromPath(path));
        return helper.ImportFolder(specs, copy);
    }

    // The RIDs of a table's rows, in RID order.
    std::vector<int32_t> Rows(int table) {
        QVDatabaseRecordSet rows(&db, LibraryTableDef(table).name);
        rows.SelectAll("RID", nullptr, true, false);
        std::vector<int32_t> rids;
        for (int32_t i = 0; i < rows.Count(); ++i) rids.push_back(rows.RidAt(i));
        return rids;
    }
    // The Frames row stored for a file name: its RID and category, read back.
    struct Row {
        int32_t rid = 0;
        std::string category, path;
        std::vector<uint8_t> thumbnail;
    };
    Row RowNamed(const std::string& name) {
        QVDatabaseRecordSet rows(&db, "Frames");
        const std::string texts[] = {name};
        rows.SelectWhere(DatabaseHelper::BuildWhereList("Filename", texts).c_str(), nullptr, nullptr, true);
        Row row;
        if (rows.Count() != 1) return row;
        QVDatabaseRecord record(&db, "Frames");
        record.SetRid(rows.RidAt(0));
        record.Load({"Category", "Path", "Thumbnail"});
        row.rid = rows.RidAt(0);
        row.category = record.Field(0)->Text() ? record.Field(0)->Text() : "";
        row.path = record.Field(1)->Text() ? record.Field(1)->Text() : "";
        const std::span<const uint8_t> thumbnail = record.Field(2)->Blob();
        row.thumbnail.assign(thumbnail.begin(), thumbnail.end());
        return row;
    }
    std::vector<int32_t> RecordSetRids() {
        std::vector<int32_t> rids;
        for (int32_t i = 0; i < helper.RecordSet()->Count(); ++i) rids.push_back(helper.RecordSet()->RidAt(i));
        return rids;
    }
    int32_t IndexOf(int32_t rid) { return helper.RecordSet()->IndexOfRid(rid); }

    TempFolder library;
    QVDatabase db;
    TestHelper helper{&db, "Frames", &LibraryFolders::FolderThatMoves};
};

TEST_F(FramesLibraryTest, ImportsAFixtureFolderWithItsCountsCategoriesThumbnailsAndPreviews) {
    WriteFixture();
    EXPECT_EQ(Import({In("")}), 3);

    // Seven files walked: the set's two masks and the text file are skipped, the broken JPEG fails
    // alone and the run goes on.
    EXPECT_EQ(helper.phases, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(helper.finished.size(), 1u);
    EXPECT_EQ(helper.finished[0], (std::vector<int32_t>{3, 3, 1}));
    ASSERT_EQ(helper.stages, (std::vector<std::string>{"Importing Frames"}));
    EXPECT_EQ(helper.lastSteps, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(helper.Importing());

    struct Expected {
        const char* name;
        const char* category;
        const char* storedPath;  // relative to the library's folder
        int thumbnailWidth, thumbnailHeight, channels;  // the preview's channels too
        int previewWidth, previewHeight;
        bool masks;
    };
    // A single-image frame is a mask, grey in one plane whatever the colours of its file; a
    // three-file frame keeps the colours of its colour image.
    const Expected cases[] = {
        {"Carved.FRR", "User", "in\\Carved.FRR", 128, 96, 3, 512, 384, true},
        {"Edges 01.jpg", "Edges", "in\\Edges 01.jpg", 128, 96, 1, 512, 384, false},
        {"Grunge 02.jpg", "Grunge", "in\\sub\\deeper\\Grunge 02.jpg", 128, 64, 1, 512, 256, false},
    };
    std::vector<int32_t> rids;
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row = RowNamed(c.name);
        ASSERT_GT(row.rid, 0);
        rids.push_back(row.rid);
        EXPECT_EQ(row.category, c.category);
        EXPECT_EQ(row.path, c.storedPath);
        const PictureHeader::Layout thumbnail = Describe(row.thumbnail.data(), static_cast<uint32_t>(row.thumbnail.size()));
        EXPECT_EQ(thumbnail.width, c.thumbnailWidth);
        EXPECT_EQ(thumbnail.height, c.thumbnailHeight);
        EXPECT_EQ(thumbnail.channels, c.channels);

        QVFrameDatabaseRecord frame(&db);
        frame.SetRid(row.rid);
        // Each getter before its size: the size is of the picture the getter loaded.
        const uint8_t* rgb = frame.GetRGBPreview();
        const PictureHeader::Layout preview = Describe(rgb, frame.RGBPreviewSize());
        EXPECT_EQ(preview.width, c.previewWidth);
        EXPECT_EQ(preview.height, c.previewHeight);
        EXPECT_EQ(preview.channels, c.channels);
        const uint8_t* innerBytes = frame.GetInMaskPreview();
        const PictureHeader::Layout inner = Describe(innerBytes, frame.InMaskPreviewSize());
        const uint8_t* outerBytes = frame.GetOutMaskPreview();
        const PictureHeader::Layout outer = Describe(outerBytes, frame.OutMaskPreviewSize());
        EXPECT_EQ(inner.width, c.masks ? c.previewWidth : 0);
        EXPECT_EQ(inner.height, c.masks ? c.previewHeight : 0);
        EXPECT_EQ(outer.width, c.masks ? c.previewWidth : 0);
        if (c.masks) {
            EXPECT_EQ(inner.channels, 1);
        }
    }
    EXPECT_EQ(std::set<int32_t>(helper.finishedRids.begin(), helper.finishedRids.end()),
              std::set<int32_t>(rids.begin(), rids.end()));
    EXPECT_EQ(Rows(LibraryTable::Frames).size(), 3u);
    EXPECT_EQ(Rows(LibraryTable::RGBPreviews).size(), 3u);
    EXPECT_EQ(Rows(LibraryTable::InMaskPreviews), (std::vector<int32_t>{RowNamed("Carved.FRR").rid}));
    EXPECT_EQ(Rows(LibraryTable::OutMaskPreviews), (std::vector<int32_t>{RowNamed("Carved.FRR").rid}));
}

TEST_F(FramesLibraryTest, AFrameImportedAgainReplacesItsRowUnderANewRid) {
    WriteFixture();
    ASSERT_EQ(Import({In("")}), 3);
    const int32_t before = RowNamed("Carved.FRR").rid;
    ASSERT_EQ(Import({In("Carved.FRR")}), 1);

    const int32_t after = RowNamed("Carved.FRR").rid;  // RowNamed finds exactly one row or none
    EXPECT_GT(after, before);
    EXPECT_EQ(Rows(LibraryTable::Frames).size(), 3u);
    // The old row's previews went with it; the new row has its own.
    for (const int table : {LibraryTable::RGBPreviews, LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews}) {
        const std::vector<int32_t> rows = Rows(table);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), before), 0) << table;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), after), 1) << table;
    }
    EXPECT_EQ(Rows(LibraryTable::RGBPreviews).size(), 3u);
}

TEST_F(FramesLibraryTest, AnImportIntoTheLibraryCopiesTheSetIntoTheUserFramesFolder) {
    WriteSet("Copied", 64, 48);
    std::string folder;
    helper.GetDestinationFolder(folder);
    EXPECT_EQ(folder, library / "Frames\\User\\");
    EXPECT_NE(GetFileAttributesW(Utf8ToUtf16(folder).c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_EQ(Import({In("Copied.FRR")}, true), 1);
    EXPECT_EQ(RowNamed("Copied.FRR").path, "Frames\\User\\Copied.FRR");
    for (const char* name : {"Copied.FRR", "Copied.FRI", "Copied.FRO"}) EXPECT_TRUE(FileExists(folder + name)) << name;
    EXPECT_EQ(helper.replaceQuestions, 0);

    // Once it is there, a second copy asks the alert's owner; no replaces nothing.
    helper.SetAlertOwner(GetDesktopWindow());
    helper.replace = false;
    EXPECT_EQ(Import({In("Copied.FRR")}, true), 0);
    EXPECT_EQ(helper.replaceQuestions, 1);
    EXPECT_EQ(helper.finished.back(), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_GT(RowNamed("Copied.FRR").rid, 0);
    helper.replace = true;
    const int32_t before = RowNamed("Copied.FRR").rid;
    EXPECT_EQ(Import({In("Copied.FRR")}, true), 1);
    EXPECT_GT(RowNamed("Copied.FRR").rid, before);
}

TEST_F(FramesLibraryTest, ASecondImportIsRefusedWhileOneRuns) {
    // An import that starts another from its own progress report gets nothing from the second.
    class Reentrant : public TestHelper {
    public:
        using TestHelper::TestHelper;
        bool ReportProgress(uint32_t current, uint32_t total) override {
            inner = ImportFolder({FileSpec::FromPath(path)}, false);
            return TestHelper::ReportProgress(current, total);
        }
        std::string path;
        int32_t inner = -1;
    } reentrant(&db, "Frames", &LibraryFolders::FolderThatMoves);
    reentrant.path = Write("Edges 01.jpg", Colour(32, 32));
    EXPECT_EQ(reentrant.ImportFolder({FileSpec::FromPath(reentrant.path)}, false), 1);
    EXPECT_EQ(reentrant.inner, 0);
    EXPECT_FALSE(reentrant.Importing());
}

TEST_F(FramesLibraryTest, CategoriesAreTheNearestNameBelowThatTheFileNameHolds) {
    struct Case {
        std::vector<std::string> names;
        const char* file;
        const char* category;
    };
    const Case cases[] = {
        {{"Artistic", "Edges", "Grunge"}, "Edges 01.frm", "Edges"},
        {{"Artistic", "Edges", "Grunge"}, "Zebra.frm", "User"},
        {{"Artistic", "Edges", "Grunge"}, "Abstract.frm", "User"},
        // The first name of the list is found like any other, next to the name or further back.
        {{"Artistic", "Edges", "Grunge"}, "Artistic 01.frm", "Artistic"},
        {{"Abstract", "Antique", "Art Deco", "Baroque"}, "Aztec Abstract.frm", "Abstract"},
        {{"Edges"}, "Edges 01.frm", "Edges"},
        {{"Artistic", "Edges", "Edges Grunge"}, "Edges Grunge 02.frm", "Edges Grunge"},
        // Searched back while the names share the file's first letter.
        {{"Artistic", "Edges", "Edges Grunge", "Eggs"}, "Edges of Eggs.frm", "Edges"},
        {{"Artistic", "Bold", "Ex Old", "Ey"}, "Exa Bold.frm", "User"},
        {{}, "Edges 01.frm", "User"},
        {{"Artistic", "Edges"}, "", "User"},
    };
    for (const Case& c : cases) {
        helper.SetCategoryNames(c.names);
        EXPECT_EQ(helper.CategoryForName(c.file), c.category) << c.file;
    }
}

TEST_F(FramesLibraryTest, FiltersSelectByCategoryFavouriteAndRating) {
    WriteFixture();
    Write("Edges 02.jpg", Colour(32, 32));
    Write("Grunge 03.jpg", Colour(32, 32));
    ASSERT_EQ(Import({In("")}), 5);
    const int32_t carved = RowNamed("Carved.FRR").rid, edges1 = RowNamed("Edges 01.jpg").rid,
                  edges2 = RowNamed("Edges 02.jpg").rid, grunge2 = RowNamed("Grunge 02.jpg").rid,
                  grunge3 = RowNamed("Grunge 03.jpg").rid;
    helper.ShowAll();
    // Favourites: Edges 01, Grunge 02, Carved; ratings: Edges 01 and Grunge 03 have 4.
    for (const int32_t rid : {edges1, grunge2, carved}) helper.SetFieldFlagOn(rid, 5);
    for (const int32_t rid : {edges1, grunge3}) helper.SetFieldValue(rid, 4, 8);

    struct Case {
        int32_t favorite, rating;
        std::vector<int32_t> edges, edgesOrGrunge, all;
    };
    const Case cases[] = {
        {0, 0, {edges1, edges2}, {edges1, edges2, grunge2, grunge3}, {carved, edges1, edges2, grunge2, grunge3}},
        {1, 0, {edges1}, {edges1, grunge2}, {carved, edges1, grunge2}},
        {0, 4, {edges1}, {edges1, grunge3}, {edges1, grunge3}},
        {1, 4, {edges1}, {edges1}, {edges1}},
    };
    const std::vector<std::string> edgesOrGrunge = {"Edges", "Grunge"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "favourite " << c.favorite << " rating " << c.rating);
        helper.SetFavoriteFilter(c.favorite);
        helper.SetRatingFilter(c.rating);
        helper.FilterByCategory("Edges");
        EXPECT_EQ(RecordSetRids(), c.edges);
        helper.FilterByCategories(edgesOrGrunge);
        EXPECT_EQ(RecordSetRids(), c.edgesOrGrunge);
        helper.ShowAll();
        EXPECT_EQ(RecordSetRids(), c.all);
    }

    // Favourites first, then by name.
    helper.SetFavoriteFilter(0);
    helper.SetRatingFilter(0);
    helper.SortFavoritesFirst();
    helper.ShowAll();
    EXPECT_EQ(RecordSetRids(), (std::vector<int32_t>{carved, edges1, grunge2, edges2, grunge3}));
    helper.SortByRating();
    helper.ShowAll();
    EXPECT_EQ(RecordSetRids(), (std::vector<int32_t>{edges1, grunge3, carved, edges2, grunge2}));
}

// The files of a folder, by name in lower case (as the file system compares them), with their bytes.
std::map<std::string, Bytes> FilesIn(const std::string& folder) {
    std::map<std::string, Bytes> files;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Utf8ToUtf16(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = Utf16ToUtf8(found.cFileName);
        const Bytes bytes = ReadBytes(folder + "\\" + name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        files[name] = bytes;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

TEST_F(FramesLibraryTest, DeletingFramesRemovesTheirRowsPreviewsAndOwnFiles) {
    WriteSet("a", 32, 32);
    Write("b.frm", Colour(32, 32));
    for (const char* companion : {"b.frr", "b.fri"}) ASSERT_TRUE(WriteBytes(In(companion), Bytes{1}));
    Write("c.jpg", Colour(32, 32));
    // A three-file frame of its own whose files share c.jpg's name: they are not c's to delete.
    WriteSet("c", 32, 32);
    ASSERT_EQ(Import({In("a.FRR"), In("b.frm"), In("c.jpg"), In("c.frr")}), 4);
    const int32_t a = RowNamed("a.FRR").rid, b = RowNamed("b.frm").rid, c = RowNamed("c.jpg").rid;
    helper.ShowAll();

    helper.DeleteFrames({IndexOf(a), IndexOf(b), IndexOf(c)});
    EXPECT_EQ(helper.stages.back(), "Deleting Records");
    EXPECT_EQ(helper.lastSteps, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(RecordSetRids(), (std::vector<int32_t>{RowNamed("c.frr").rid}));
    EXPECT_EQ(Rows(LibraryTable::Frames).size(), 1u);
    EXPECT_EQ(Rows(LibraryTable::RGBPreviews).size(), 1u);
    EXPECT_EQ(Rows(LibraryTable::InMaskPreviews), Rows(LibraryTable::Frames));

    for (const char* gone : {"a.FRR", "a.FRI", "a.FRO", "b.frm", "c.jpg"}) EXPECT_FALSE(FileExists(In(gone))) << gone;
    for (const char* kept : {"b.frr", "b.fri", "c.frr", "c.fri", "c.fro"}) EXPECT_TRUE(FileExists(In(kept))) << kept;
}

// A removed frame takes exactly its own files: the file its row names and, for a three-file set,
// the set's two masks; only from the folder the library owns (all of a library folder of its own,
// only the frames' folder of a library loose among the user's files), and none that another row
// names. Whatever else shares the frame's name stays, whoever put it there.
TEST_F(FramesLibraryTest, ARemovedFrameTakesExactlyItsOwnFiles) {
    TempFolder sources("Quorvel frame sources");
    ASSERT_TRUE(WriteBytes(sources / "Yacht.jpg", EncodeJpeg(Colour(32, 32))));
    ASSERT_TRUE(WriteBytes(sources / "Carved.FRR", EncodeJpeg(Colour(32, 32))));
    ASSERT_TRUE(WriteBytes(sources / "Carved.FRI", EncodeJpeg(Mask(32, 32, 8, false))));
    ASSERT_TRUE(WriteBytes(sources / "Carved.FRO", EncodeJpeg(Mask(32, 32, 2, true))));
    // What a library loose in a shared folder owns (LibraryFolders::FolderThatMoves of such a
    // folder): its frames' folder alone.
    const FramesDatabaseHelper::OwnedFolderRule loose = [](std::string_view folder) {
        return std::string(folder) + "\\Frames";
    };
    struct Case {
        const char* what;
        const char* frame;                // in the sources folder
        bool copy;                        // copied into Frames\User, else recorded in the library's in\ folder
        bool isLoose;                     // the library lies loose
        bool namedTwice;                  // another row names the frame's file too
        std::vector<const char*> beside;  // the user's files laid beside the recorded frame afterwards
        std::set<std::string> remain;     // the files of that folder after the removal
    };
    const Case cases[] = {
        {"a one-file copy beside the user's files of its name", "Yacht.jpg", true, false, false,
         {"Yacht.fro", "Yacht.FRI", "Yacht.frr", "Yacht.jp3"}, {"yacht.fro", "yacht.fri", "yacht.frr", "yacht.jp3"}},
        {"a three-file copy beside the user's file of its name", "Carved.FRR", true, false, false, {"Carved.jpg"},
         {"carved.jpg"}},
        {"a one-file frame in a library folder of its own", "Yacht.jpg", false, false, false, {"Yacht.fro"},
         {"yacht.fro"}},
        {"a frame of a loose library recorded outside its frames' folder", "Yacht.jpg", false, true, false,
         {"Yacht.fro"}, {"yacht.jpg", "yacht.fro"}},
        {"a three-file set of a loose library outside its frames' folder", "Carved.FRR", false, true, false, {},
         {"carved.frr", "carved.fri", "carved.fro"}},
        {"a copy in a loose library's frames' folder", "Carved.FRR", true, true, false, {"Carved.jpg"}, {"carved.jpg"}},
        {"a file another row names", "Yacht.jpg", true, false, true, {}, {"yacht.jpg"}},
        {"a set whose colour image another row names", "Carved.FRR", false, false, true, {},
         {"carved.frr", "carved.fri", "carved.fro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder place("Quorvel removal library");
        QVDatabase library;
        ASSERT_EQ(library.OpenAt((place / "Quorvel.sdb").c_str()), 0);
        TestHelper frames(&library, "Frames", c.isLoose ? loose : &LibraryFolders::FolderThatMoves);
        const std::string base(c.frame, std::string(c.frame).rfind('.'));
        std::string folder = place / "in";
        if (c.copy) {
            frames.GetDestinationFolder(folder);
            folder.pop_back();
        } else {
            ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr));
            for (const std::string extension : {".jpg", ".FRR", ".FRI", ".FRO"}) {
                if (!FileExists(sources / (base + extension))) continue;
                ASSERT_TRUE(CopyFileW(Utf8ToUtf16(sources / (base + extension)).c_str(),
                                      Utf8ToUtf16(folder + "\\" + base + extension).c_str(), TRUE));
            }
        }
        const std::string recorded = folder + "\\" + c.frame;
        ASSERT_EQ(frames.ImportFolder({FileSpec::FromPath(c.copy ? sources / c.frame : recorded)}, c.copy), 1);
        ASSERT_EQ(frames.finishedRids.size(), 1u);
        const int32_t rid = frames.finishedRids.front();
        ASSERT_TRUE(FileExists(recorded));
        if (c.namedTwice) {
            ASSERT_GT(frames.AddFileRecord(recorded, nullptr, 0), 0);
        }
        for (const char* name : c.beside) ASSERT_TRUE(WriteBytes(folder + "\\" + name, Bytes{'u', 's', 'e', 'r'}));

        frames.ShowAll();
        frames.DeleteFrames({frames.RecordSet()->IndexOfRid(rid)});
        std::set<std::string> there;
        for (const auto& [name, bytes] : FilesIn(folder)) there.insert(name);
        EXPECT_EQ(there, c.remain);
        for (const char* name : c.beside) EXPECT_EQ(ReadBytes(folder + "\\" + name), (Bytes{'u', 's', 'e', 'r'})) << name;
    }
}

// The copy a one-file frame's import made goes with its row: imported again, the frame takes its
// own name, not a second one beside a copy nothing names.
TEST_F(FramesLibraryTest, AFrameRemovedAndImportedAgainTakesItsOwnName) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    Write("Oval Mat.jpg", Colour(40, 30));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(Import({In("Oval Mat.jpg")}, true), 1);
        EXPECT_EQ(RowNamed("Oval Mat.jpg").path, "Frames\\User\\Oval Mat.jpg");
        std::set<std::string> there;
        for (const auto& [name, bytes] : FilesIn(userFrames)) there.insert(name);
        EXPECT_EQ(there, std::set<std::string>{"oval mat.jpg"});
        helper.ShowAll();
        helper.DeleteFrames({IndexOf(RowNamed("Oval Mat.jpg").rid)});
        EXPECT_TRUE(FilesIn(userFrames).empty());
    }
}

// A frame recorded where the user keeps it, outside the library's folder, keeps its files when its
// record is removed: only the library's own copies go with their records.
TEST_F(FramesLibraryTest, RemovingAFrameImportedInPlaceKeepsTheUsersFiles) {
    TempFolder outside;
    const std::string kept = outside / "Own.FRR";
    ASSERT_TRUE(WriteBytes(kept, EncodeJpeg(Colour(32, 32))));
    ASSERT_TRUE(WriteBytes(outside / "Own.FRI", EncodeJpeg(Mask(32, 32, 8, false))));
    ASSERT_TRUE(WriteBytes(outside / "Own.FRO", EncodeJpeg(Mask(32, 32, 2, true))));
    ASSERT_EQ(Import({kept}), 1);
    helper.ShowAll();
    helper.DeleteFrames({IndexOf(RowNamed("Own.FRR").rid)});
    EXPECT_TRUE(Rows(LibraryTable::Frames).empty());
    for (const char* name : {"Own.FRR", "Own.FRI", "Own.FRO"}) EXPECT_TRUE(FileExists(outside / name)) << name;
}

TEST_F(FramesLibraryTest, AFrameFilesNameIsTakenFromTheDotInTheFileName) {
    // A dot in the folder's name is no extension: a frame file without one has no set, and nothing
    // of the folder's name beside it is the frame's.
    const std::string folder = library / "set.d";
    CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr);
    for (const char* decoy : {"set.frr", "set.fro", "set.fri"}) ASSERT_TRUE(WriteBytes(library / decoy, Bytes{1}));
    ASSERT_TRUE(WriteBytes(folder + "\\frame", Bytes{1}));

    helper.RemoveFilesOfFrame(folder + "\\frame");
    for (const char* decoy : {"set.frr", "set.fro", "set.fri"}) EXPECT_TRUE(FileExists(library / decoy)) << decoy;
    EXPECT_FALSE(FileExists(folder + "\\frame")) << "the file a removed row named, in the library's folder";
}

TEST_F(FramesLibraryTest, StopAfterTheFirstDeletionLeavesTheOthers) {
    for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) Write(name, Colour(32, 32));
    ASSERT_EQ(Import({In("")}), 3);
    const int32_t x = RowNamed("x.jpg").rid, y = RowNamed("y.jpg").rid, z = RowNamed("z.jpg").rid;
    helper.ShowAll();

    RecordingProgress progress(1);
    EXPECT_FALSE(helper.DeleteFrameRecords({0, 1, 2, 7}, &progress));
    EXPECT_EQ(progress.GetTotal(), 3);
    EXPECT_EQ(RecordSetRids(), (std::vector<int32_t>{y, z}));
    EXPECT_EQ(Rows(LibraryTable::Frames), (std::vector<int32_t>{y, z}));
    EXPECT_GT(x, 0);

    // Without a stop the rest go; indexes outside the set are passed over.
    RecordingProgress all(0);
    EXPECT_TRUE(helper.DeleteFrameRecords({0, 1, 9}, &all));
    EXPECT_TRUE(Rows(LibraryTable::Frames).empty());
}

// A frame copied into the library whose name a file there already holds, that no frame of the
// library names (the user's own, or a three-file set's companion left alone), keeps that file as it
// was: the copy takes the first free name, its companions with it, and loads as the frame it was.
TEST_F(FramesLibraryTest, ACopyNeverReplacesAFileTheLibraryDoesNotName) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Carved", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    Write("Plain.jpg", Colour(40, 30));
    struct Case {
        const char* name;
        std::vector<const char*> there;  // files of the user's in the library's folder before
        const char* copiedAs;            // the copy's main file
        std::vector<const char*> copied;  // the copy's files, each with the bytes of its source's
        bool masks;                       // whether it was recorded as a three-file frame
    };
    const Case cases[] = {
        // The user's own file of that name.
        {"Edges 01.jpg", {"Edges 01.jpg"}, "Edges 01 (2).jpg", {"Edges 01 (2).jpg"}, false},
        // A companion left alone: the whole set moves on to a name whose three files are free.
        {"Carved.FRR", {"Carved.FRI"}, "Carved (2).FRR", {"Carved (2).FRR", "Carved (2).FRi", "Carved (2).FRo"}, true},
        // Masks of the user's that would make a single image a three-file frame of theirs.
        {"Plain.jpg", {"Plain.jp1", "Plain.jp2"}, "Plain (2).jpg", {"Plain (2).jpg"}, false},
    };
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : c.there) ASSERT_TRUE(WriteBytes(userFrames + name, theirs));
        helper.SetAlertOwner(GetDesktopWindow());
        ASSERT_EQ(Import({In(c.name)}, true), 1);
        EXPECT_EQ(helper.replaceQuestions, 0) << "no frame of the library was there to replace";
        for (const char* name : c.there) EXPECT_EQ(ReadBytes(userFrames + name), theirs) << name;
        const Row row = RowNamed(c.copiedAs);
        ASSERT_GT(row.rid, 0);
        EXPECT_EQ(row.path, std::string("Frames\\User\\") + c.copiedAs);
        for (const char* name : c.copied) {
            const std::string source = In(std::string(c.name).substr(0, std::string(c.name).rfind('.')) +
                                          std::string(name).substr(std::string(name).rfind('.')));
            EXPECT_EQ(ReadBytes(userFrames + name), ReadBytes(source)) << name;
        }
        QVFrameDatabaseRecord frame(&db);
        frame.SetRid(row.rid);
        EXPECT_EQ(frame.GetInMaskPreview() != nullptr, c.masks);
    }
}

// A copy is made under a marked name and takes the frame's own only once the frame's records are
// written: a finished import leaves no marked file, and its frame is found under the name its row
// holds.
TEST_F(FramesLibraryTest, AFinishedImportLeavesNoUnfinishedCopy) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Big", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    ASSERT_EQ(Import({In("Big.FRR"), In("Edges 01.jpg")}, true), 2);
    const std::map<std::string, Bytes> files = FilesIn(userFrames);
    for (const auto& [name, bytes] : files) EXPECT_EQ(name.find(".qvimport"), std::string::npos) << name;
    EXPECT_EQ(files.size(), 4u);
    for (const char* name : {"Big.FRR", "Big.FRI", "Big.FRO", "Edges 01.jpg"})
        EXPECT_EQ(ReadBytes(userFrames + name), ReadBytes(In(name))) << name;
    const Row row = RowNamed("Big.FRR");
    ASSERT_GT(row.rid, 0);
    EXPECT_EQ(row.path, "Frames\\User\\Big.FRR");
    QVFrameDatabaseRecord frame(&db);
    frame.SetRid(row.rid);
    EXPECT_NE(frame.GetInMaskPreview(), nullptr) << "recorded as the three-file frame it is";
    EXPECT_EQ(FrameFileCopy::FilesOf(userFrames + "Big.FRR").size(), 3u);
}

// An import's copy is held from the moment it is made until it takes its name: a second host
// opening the library meanwhile (which clears what dead imports left) cannot sweep it away, nor can
// anyone remove or rename it, and the frame's row names a file that is there.
TEST_F(FramesLibraryTest, AnImportsCopyIsHeldFromItsMaking) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Carved", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    QVDatabase second;
    ASSERT_EQ(second.OpenAt((library / "Quorvel.sdb").c_str()), 0);
    TestHelper otherHost(&second, "Frames", &LibraryFolders::FolderThatMoves);
    int copies = 0;
    helper.afterCopy = [&](const std::string& copy) {
        ++copies;
        otherHost.FinishInterruptedImports();
        EXPECT_TRUE(FileExists(copy)) << copy << " was swept away";
        EXPECT_FALSE(DeleteFileW(Utf8ToUtf16(copy).c_str())) << copy;
        EXPECT_FALSE(MoveFileExW(Utf8ToUtf16(copy).c_str(), Utf8ToUtf16(copy + " moved").c_str(), 0)) << copy;
    };
    ASSERT_EQ(Import({In("Carved.FRR"), In("Edges 01.jpg")}, true), 2);
    EXPECT_EQ(copies, 4);
    const std::map<std::string, Bytes> files = FilesIn(userFrames);
    EXPECT_EQ(files.size(), 4u);
    for (const char* name : {"Carved.FRR", "Carved.FRI", "Carved.FRO", "Edges 01.jpg"})
        EXPECT_EQ(ReadBytes(userFrames + name), ReadBytes(In(name))) << name;
    EXPECT_EQ(RowNamed("Carved.FRR").path, "Frames\\User\\Carved.FRR");
    EXPECT_EQ(RowNamed("Edges 01.jpg").path, "Frames\\User\\Edges 01.jpg");
}

// A copy whose name a file took while the frame's records were written is not imported: its
// records go again and the copy with them (a set whole), the file that took the name stays as it
// was, and the run says which frame and why.
TEST_F(FramesLibraryTest, ACopyThatCannotTakeItsNameIsToldAndLeavesNothing) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Carved", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    struct Case {
        const char* frame;
        const char* taken;  // the name a file takes right after the copy of that file is made
    };
    const Case cases[] = {
        {"Edges 01.jpg", "Edges 01.jpg"},
        // After both masks: they took their names before the colour image could not.
        {"Carved.FRR", "Carved.FRR"},
        // Between the masks: the first took its name, the second could not.
        {"Carved.FRR", "Carved.FRo"},
    };
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        helper.afterCopy = [&](const std::string& copy) {
            const std::string final = FrameFileCopy::FinalNameOf(copy);
            if (final == userFrames + c.taken) {
                EXPECT_TRUE(WriteBytes(final, theirs));
            }
        };
        EXPECT_EQ(Import({In(c.frame)}, true), 0);
        helper.afterCopy = nullptr;
        const ImportReport& report = helper.LastImport();
        EXPECT_EQ(report.failed, 1);
        const ImportReport::Failures& failed = report.Of(ImportFailure::kCopyFailed);
        EXPECT_EQ(failed.count, 1);
        EXPECT_EQ(failed.first, c.frame);
        EXPECT_NE(failed.detail.find(std::string("could not take the name \"") + c.frame + "\""), std::string::npos)
            << failed.detail;
        EXPECT_TRUE(Rows(LibraryTable::Frames).empty());
        EXPECT_TRUE(Rows(LibraryTable::RGBPreviews).empty());
        EXPECT_TRUE(Rows(LibraryTable::InMaskPreviews).empty());
        std::string taken = c.taken;
        std::transform(taken.begin(), taken.end(), taken.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(FilesIn(userFrames), (std::map<std::string, Bytes>{{taken, theirs}}));
        DeleteFileW(Utf8ToUtf16(userFrames + c.taken).c_str());
    }
}

// What a host that died in an import leaves is finished when the library is next opened: marked
// copies whose frame's records were written take their names, those whose records never were go,
// and nothing else of the folder is touched.
TEST_F(FramesLibraryTest, OpeningTheLibraryFinishesOrRemovesWhatADeadImportLeft) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    // A frame whose records were written before its host died: a row names Kept.FRR.
    WriteSet("Kept", 64, 48);
    ASSERT_EQ(Import({In("Kept.FRR")}, true), 1);
    for (const char* name : {"Kept.FRR", "Kept.FRI", "Kept.FRO"})
        ASSERT_TRUE(MoveFileW(Utf8ToUtf16(userFrames + name).c_str(),
                              Utf8ToUtf16(userFrames + name + ".qvimport").c_str()));
    const Bytes mine = {'m', 'i', 'n', 'e'};
    struct Case {
        const char* name;    // as laid in the folder
        const char* after;   // what stands there after the opening; null when nothing does
        Bytes bytes;         // its bytes after
    };
    const Case cases[] = {
        // Records never written: the copies go.
        {"Lost.FRR.qvimport", nullptr, {}},
        {"Lost.FRI.qvimport", nullptr, {}},
        {"Lone.jpg.QVIMPORT", nullptr, {}},
        // Records written, renames not made: into place, bytes kept.
        {"Kept.FRR.qvimport", "Kept.FRR", ReadBytes(In("Kept.FRR"))},
        {"Kept.FRI.qvimport", "Kept.FRI", ReadBytes(In("Kept.FRI"))},
        {"Kept.FRO.qvimport", "Kept.FRO", ReadBytes(In("Kept.FRO"))},
        // The user's own files, which no row names: untouched.
        {"Mine.jpg", "Mine.jpg", mine},
        {"x.qvimport.txt", "x.qvimport.txt", mine},
        {"notes.qvimport", "notes.qvimport", mine},
    };
    for (const Case& c : cases) {
        if (!FileExists(userFrames + c.name)) {
            ASSERT_TRUE(WriteBytes(userFrames + c.name, mine)) << c.name;
        }
    }

    // A copy another host is still making, which it holds as the importer does: it stays.
    ASSERT_TRUE(WriteBytes(library / "mine", mine));
    OwnedFile busy;
    ASSERT_EQ(FileSpec::CopyAsNewFile(library / "mine", userFrames + "Busy.jpg.qvimport", &busy), 0u);

    // One whose host's share modes are not seen here (a host of another Wine server): its hold
    // alone keeps it.
    ASSERT_TRUE(WriteBytes(userFrames + "Held.jpg.qvimport", mine));
    OwnedFile held(CreateFileW(Utf8ToUtf16(userFrames + "Held.jpg.qvimport").c_str(), GENERIC_READ | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    ASSERT_TRUE(FileSpec::HoldOpenFile(held.Get()));

    helper.FinishInterruptedImports();
    busy.Reset();
    held.Reset();

    std::map<std::string, Bytes> expected = {{"busy.jpg.qvimport", mine}, {"held.jpg.qvimport", mine}};
    for (const Case& c : cases) {
        if (!c.after) continue;
        std::string name = c.after;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        expected[name] = c.bytes;
    }
    EXPECT_EQ(FilesIn(userFrames), expected);
    // The finished frame loads whole again.
    const Row row = RowNamed("Kept.FRR");
    ASSERT_GT(row.rid, 0);
    EXPECT_EQ(FrameFileCopy::FilesOf(userFrames + "Kept.FRR").size(), 3u);
}

// A frame of the library replaced by a new copy of the same name (the user said so) keeps its
// name: the old files go, the new ones take their place, and no second copy stays beside them.
TEST_F(FramesLibraryTest, AReplacedFrameKeepsItsNameAndLeavesNoSecondCopy) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Copied", 64, 48);
    ASSERT_EQ(Import({In("Copied.FRR")}, true), 1);
    const int32_t before = RowNamed("Copied.FRR").rid;
    WriteSet("Copied", 80, 60);  // the frame changed where it came from
    helper.SetAlertOwner(GetDesktopWindow());
    helper.replace = true;
    ASSERT_EQ(Import({In("Copied.FRR")}, true), 1);
    EXPECT_EQ(helper.replaceQuestions, 1);
    const Row row = RowNamed("Copied.FRR");
    EXPECT_GT(row.rid, before);
    EXPECT_EQ(row.path, "Frames\\User\\Copied.FRR");
    const std::map<std::string, Bytes> files = FilesIn(userFrames);
    ASSERT_EQ(files.size(), 3u) << ::testing::PrintToString(files.size());
    for (const char* name : {"copied.frr", "copied.fri", "copied.fro"}) {
        ASSERT_EQ(files.count(name), 1u) << name;
        EXPECT_EQ(files.at(name), ReadBytes(In(name))) << name;
    }
    EXPECT_EQ(Rows(LibraryTable::Frames).size(), 1u);
    for (const int table : {LibraryTable::RGBPreviews, LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews})
        EXPECT_EQ(Rows(table), std::vector<int32_t>{row.rid}) << table;
}

// A frame whose copy or records cannot be written is not imported at all: no row, no thumbnail,
// no preview and no copy in the library's folder, the frames that were there stay as they were,
// and the run says why and goes on with the next frame.
TEST_F(FramesLibraryTest, AFrameThatCannotBeWrittenWholeLeavesNothingAndSaysWhy) {
    std::string userFrames;
    helper.GetDestinationFolder(userFrames);
    WriteSet("Carved", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    Write("Kept.jpg", Colour(40, 30));
    struct Case {
        const char* name;
        const char* refuse;  // the SQL that makes the library refuse, and the SQL that undoes it
        const char* undo;
        const char* failOn;  // the copy that fails (the end of its name), as the system says failError
        uint32_t failError;
        ImportFailure reason;
        const char* detail;        // part of what the first failure's detail says
        const char* firstFailed;   // the first file that failed; with one failure, the only one
        int failed;                // of the two frames imported
        bool keptRefusedToo;       // whether the library refuses the frame that was there, imported again
    };
    const Case cases[] = {
        // (A library that holds no more pages than it has: a frame imported again would fit into
        // the room its old row leaves.)
        {"disk full under the library", "PRAGMA max_page_count = 1;", "PRAGMA max_page_count = 1073741823;", "", 0,
         ImportFailure::kDiskFull, "SQLITE_FULL", "Carved.FRR", 2, false},
        {"read-only library", "PRAGMA query_only = ON;", "PRAGMA query_only = OFF;", "", 0, ImportFailure::kReadOnly,
         "SQLITE_READONLY", "Carved.FRR", 2, true},
        {"a trigger that refuses the row",
         "create trigger refuse before insert on Frames begin select raise(abort, 'no frames today'); end;",
         "drop trigger refuse;", "", 0, ImportFailure::kRecordsRefused, "no frames today", "Carved.FRR", 2, true},
        // The row and the colour preview are written before the masks: they go back with them.
        {"a trigger that refuses the masks after the row",
         "create trigger refuse before insert on InMaskPreviews begin select raise(abort, 'no masks'); end;",
         "drop trigger refuse;", "", 0, ImportFailure::kRecordsRefused, "no masks", "Carved.FRR", 1, false},
        // The companions are copied first: the main file failing takes them back.
        {"disk full while copying", "", "", ".FRR", ERROR_DISK_FULL, ImportFailure::kDiskFull, "", "Carved.FRR", 1, false},
        {"disk full on a single frame", "", "", ".jpg", ERROR_DISK_FULL, ImportFailure::kDiskFull, "", "Edges 01.jpg", 1,
         false},
        {"read-only folder", "", "", ".FRi", ERROR_ACCESS_DENIED, ImportFailure::kReadOnly, "", "Carved.FRR", 1, false},
        {"another failure of the copy", "", "", ".FRR", ERROR_SHARING_VIOLATION, ImportFailure::kCopyFailed, "violation",
         "Carved.FRR", 1, false},
    };
    // A frame of the library before, recorded where it lies.
    ASSERT_EQ(Import({In("Kept.jpg")}), 1);
    const int32_t kept = RowNamed("Kept.jpg").rid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.refuse) db.ExecDML(c.refuse);
        helper.failOn = c.failOn;
        helper.failError = c.failError;
        helper.cutCopies.clear();
        const int32_t imported = Import({In("Carved.FRR"), In("Edges 01.jpg")}, true);
        const ImportReport report = helper.LastImport();
        // Imported again, the frame that was there gives way only to a row that is written.
        const int32_t again = c.keptRefusedToo ? Import({In("Kept.jpg")}) : 0;
        if (*c.undo) db.ExecDML(c.undo);
        helper.failOn.clear();

        EXPECT_EQ(imported, 2 - c.failed);
        EXPECT_EQ(again, 0);
        EXPECT_EQ(report.imported, 2 - c.failed);
        EXPECT_EQ(report.failed, c.failed);
        EXPECT_EQ(report.Of(c.reason).count, c.failed);
        EXPECT_EQ(report.Of(c.reason).first, c.firstFailed);
        EXPECT_NE(report.Of(c.reason).detail.find(c.detail), std::string::npos) << report.Of(c.reason).detail;
        if (*c.failOn) {
            EXPECT_FALSE(helper.cutCopies.empty()) << "the copy failed where it was told to";
        }
        EXPECT_EQ(RowNamed("Kept.jpg").rid, kept) << "the frame that was there stays";

        // Every frame recorded has its row, its thumbnail and its previews; none other has any.
        helper.ShowAll();
        const std::vector<int32_t> rows = Rows(LibraryTable::Frames);
        EXPECT_EQ(rows.size(), static_cast<size_t>(1 + 2 - c.failed));
        EXPECT_EQ(Rows(LibraryTable::RGBPreviews), rows);
        // The copies in the library's folder are those of the frames imported, whole.
        std::set<std::string> expected;
        const bool carvedIn = std::string(c.firstFailed) != "Carved.FRR";
        const bool edgesIn = c.failed == 1 && std::string(c.firstFailed) != "Edges 01.jpg";
        if (carvedIn) expected = {"carved.frr", "carved.fri", "carved.fro"};
        if (edgesIn) expected.insert("edges 01.jpg");
        std::set<std::string> there;
        for (const auto& [name, bytes] : FilesIn(userFrames)) there.insert(name);
        EXPECT_EQ(there, expected);
        EXPECT_EQ(Rows(LibraryTable::InMaskPreviews).size(), carvedIn ? 1u : 0u);

        // What one case imported does not stand in the next one's way.
        std::set<int32_t> others;
        for (int32_t rid : RecordSetRids())
            if (rid != kept) others.insert(IndexOf(rid));
        helper.DeleteFrameRecords(others, nullptr);
        for (const std::string& name : there) DeleteFileW(Utf8ToUtf16(userFrames + name).c_str());
    }
}

// A file of the user's where the library keeps the frames' folder (Frames, or User in it) stops
// the copies: each frame fails as a copy that failed, with that file named, the file keeps its
// bytes, and nothing is recorded. Once it is out of the way, the same import goes in.
TEST_F(FramesLibraryTest, AFileWhereTheFramesFolderBelongsIsNamedAndLeftAsItIs) {
    WriteSet("Carved", 64, 48);
    Write("Edges 01.jpg", Colour(40, 30));
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const std::string inTheWay : {"Frames", "Frames\\User"}) {
        SCOPED_TRACE(inTheWay);
        const std::string file = library / inTheWay;
        if (inTheWay == "Frames\\User") CreateDirectoryW(Utf8ToUtf16(library / "Frames").c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(file, mine));
        EXPECT_EQ(Import({In("Carved.FRR"), In("Edges 01.jpg")}, true), 0);
        const ImportReport report = helper.LastImport();
        EXPECT_EQ(report.failed, 2);
        const ImportReport::Failures& copies = report.Of(ImportFailure::kCopyFailed);
        EXPECT_EQ(copies.count, 2);
        EXPECT_EQ(copies.first, "Carved.FRR");
        EXPECT_EQ(copies.detail, "the file \"" + file + "\" stands where the library keeps a folder; move or rename it, "
                                 "then import again");
        EXPECT_EQ(ReadBytes(file), mine);
        EXPECT_TRUE(Rows(LibraryTable::Frames).empty());
        DeleteFileW(Utf8ToUtf16(file).c_str());
    }
    EXPECT_EQ(Import({In("Carved.FRR"), In("Edges 01.jpg")}, true), 2);
}

}  // namespace

namespace {

TEST_F(FramesLibraryTest, TheCategoryFileIsReadOnceIntoOneSortedListOfEveryDepth) {
    const auto entry = [](const std::string& name, const std::string& children = "") {
        return "<dict><key>name</key><string>" + name + "</string>" +
               (children.empty() ? "" : "<key>categories</key><array>" + children + "</array>") + "</dict>";
    };
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" +
                            entry("Grunge", entry("Grunge Dark") + entry("Edges", entry("Edges Thin"))) +
                            "<dict><key>separator</key><true/></dict>" + entry("Artistic") + "</array></plist>\n";
    const std::string file = library / "QuorvelCategories.xml";
    ASSERT_TRUE(WriteBytes(file, Bytes(xml.begin(), xml.end())));

    helper.SetCategoryNames({});
    helper.InitCategories(file);
    EXPECT_EQ(helper.CategoryNames(),
              (std::vector<std::string>{"Artistic", "Edges", "Edges Thin", "Grunge", "Grunge Dark"}));
    EXPECT_EQ(helper.CategoryForName("Edges Thin 3.frm"), "Edges Thin");
    EXPECT_EQ(helper.CategoryForName("Grunge Dark 1.jpg"), "Grunge Dark");

    // Read once: a second call keeps the names it has.
    const std::string other = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>" + entry("Zen") + "</array></plist>";
    ASSERT_TRUE(WriteBytes(file, Bytes(other.begin(), other.end())));
    helper.InitCategories(file);
    EXPECT_EQ(helper.CategoryNames().size(), 5u);
}

TEST(FramesLibraryFolder, ADestinationFolderTooLongForTheImporterIsRefused) {
    // A library folder so deep that its user frames folder does not fit the importer's text.
    TempFolder root;
    std::string folder = root.Path();
    while (folder.size() + 1 + FramesDatabaseHelper::kUserFramesFolder.size() < FramesDatabaseHelper::kDestinationCapacity) {
        folder += "\\" + std::string(60, 'd');
        ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder).c_str(), nullptr)) << folder.size();
    }
    QVDatabase db;
    ASSERT_EQ(db.OpenAt((folder + "\\Quorvel.sdb").c_str()), 0);
    FramesDatabaseHelper helper(&db, "Frames", &LibraryFolders::FolderThatMoves);
    std::string destination = "left over";
    helper.GetDestinationFolder(destination);
    EXPECT_EQ(destination, "");
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(folder + "\\Frames").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
