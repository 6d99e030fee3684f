/*
 * Tests LibraryModel against a temporary frames database that SetUp fills with the five rows of
 * kFrames, remembering each row id by name. Queries, filters and sort orders are checked through
 * Shown, which turns the model's shown record set back into names in shown order. The
 * category-tree tests write property-list files into the same temporary folder and read the tree
 * or the fault back. Hiding and removal are told apart by RowExists, which asks the table directly
 * rather than the model. Two tests build their own models, one over a presets database and one
 * over no database at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LibraryGrid.h"
#include "LibraryModel.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "TempFolder.h"
#include "Utf.h"

namespace {

// Field numbers handed to SetText and SetInteger; the presets test uses the same positions as bare
// numbers, with 8 holding the category there.
enum FramesField { Filename = 1, PathTypeField = 2, Path = 3, Category = 4, Favorite = 5, Rating = 8 };

struct Frame {
    const char* name;
    const char* category;
    int32_t favorite;
    int32_t rating;
};

// Names are already in alphabetical order, so alphabetical results read in array order; Birch,
// Chrome and Oak are favourites, and Brass and Chrome are the two rated 5.
constexpr Frame kFrames[] = {
    {"Birch", "Wood", 1, 3}, {"Brass", "Metal", 0, 5}, {"Cedar", "Wood", 0, 2},
    {"Chrome", "Metal", 1, 5}, {"Oak", "Wood", 1, 1},
};

class LibraryModelTest : public testing::Test {
protected:
    // An ASSERT inside the loop ends SetUp at the first row that fails to save; rids keeps each
    // row id so that later checks can speak in names.
    void SetUp() override {
        ASSERT_EQ(frames.OpenAt((folder / "Quorvel.sdb").c_str()), 0);
        for (const Frame& frame : kFrames) {
            QVFrameDatabaseRecord record(&frames);
            record.SetText(Filename, frame.name);
            record.SetInteger(PathTypeField, PathType::RelativePath);
            record.SetText(Path, (std::string(frame.name) + ".jpg").c_str());
            record.SetText(Category, frame.category);
            record.SetInteger(Favorite, frame.favorite);
            record.SetInteger(Rating, frame.rating);
            record.Save();
            ASSERT_GT(record.Rid(), 0);
            rids[frame.name] = record.Rid();
        }
    }

    // For each shown position, in order, scans rids for the matching id, so the result follows the
    // model's order and not the map's.
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        const QVDatabaseRecordSet& shown = model.Shown(LibraryMode::Frames);
        for (int32_t i = 0; i < shown.Count(); ++i)
            for (const auto& [name, rid] : rids)
                if (rid == shown.RidAt(i)) names.push_back(name);
        return names;
    }

    // Reads the Frames table itself, so a record the model only hid still counts as existing.
    bool RowExists(const char* name) {
        QVDatabaseRecord record(&frames, "Frames");
        return record.Exists(rids.at(name));
    }

    TempFolder folder;
    QVDatabase frames;
    // A frames library with no presets library.
    LibraryModel model{&frames, nullptr};
    std::map<std::string, int32_t> rids;
};

using Names = std::vector<std::string>;

// The frame tree keeps what leads to frames: a category that holds some, a parent of one that
// does (or that holds some itself once its children went), in the file's order, with "User" at the
// end when frames are filed under it; one query answers for every category of the file.
TEST_F(LibraryModelTest, TheFrameTreeKeepsTheCategoriesThatLeadToFrames) {
    // Adds Loose under "User" and Pine under "Wood", neither with a favourite or a rating set.
    for (const char* name : {"Loose", "Pine"}) {
        QVFrameDatabaseRecord record(&frames);
        record.SetText(Filename, name);
        record.SetInteger(PathTypeField, PathType::RelativePath);
        record.SetText(Path, (std::string(name) + ".jpg").c_str());
        record.SetText(Category, name == std::string("Loose") ? "User" : "Wood");
        record.Save();
    }
    // Builds one plist dict with a name and, when children are given, a nested categories array.
    const auto entry = [](const std::string& name, const std::string& children = "") {
        return "<dict><key>name</key><string>" + name + "</string>" +
               (children.empty() ? "" : "<key>categories</key><array>" + children + "</array>") + "</dict>";
    };
    const std::string path = folder / "QuorvelCategories.xml";
    // Empty has no frames and is dropped, and so are Stone, Gold with Rose Gold, and Bare with
    // Nothing; Natural stays for Wood, and Metal stays for Brass and Chrome after losing its
    // child.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" +
                            entry("Empty") + entry("Natural", entry("Wood") + entry("Stone")) +
                            entry("Metal", entry("Gold", entry("Rose Gold"))) + entry("Bare", entry("Nothing")) +
                            "</array></plist>\n";
    if (FILE* out = _wfopen(Utf8ToUtf16(path).c_str(), L"wb")) {
        std::fwrite(xml.data(), 1, xml.size(), out);
        std::fclose(out);
    }
    // Flattens the tree depth-first into "depth:name|label" strings so the whole shape compares as
    // one vector.
    const auto lines = [](const std::vector<CategoryNode>& tree) {
        std::vector<std::string> out;
        const std::function<void(const std::vector<CategoryNode>&, int)> walk = [&](const auto& nodes, int depth) {
            for (const CategoryNode& node : nodes) {
                out.push_back(std::to_string(depth) + ":" + node.name + "|" + node.label);
                walk(node.children, depth + 1);
            }
        };
        walk(tree, 1);
        return out;
    };
    // Starts from a stale fault, so the kNone check below proves a good file resets it.
    CategoryFileFault fault{CategoryFileFault::Kind::kTooMany, "left from before"};
    EXPECT_EQ(lines(model.FrameCategoryTree(path, "Mine", &fault)),
              (Names{"1:Natural|Natural", "2:Wood|Wood", "1:Metal|Metal", "1:User|Mine"}));
    EXPECT_EQ(fault.kind, CategoryFileFault::Kind::kNone);
    // Without a file only "User" can show; without a library nothing does.
    EXPECT_EQ(lines(model.FrameCategoryTree(folder / "none.xml", "")), (Names{"1:User|User"}));
    LibraryModel none(nullptr, nullptr);
    EXPECT_TRUE(none.FrameCategoryTree(path, "Mine").empty());
}

// A category file that shows no categories is told alike whatever is wrong with it: the file,
// why, and that the frames show without its categories. A name or a reason holding "%s" or "%r"
// of its own shows as it is.
TEST_F(LibraryModelTest, ACategoryFileThatShowsNothingIsToldWhy) {
    // Ten thousand nested arrays, a file the reader rejects for its nesting depth.
    const std::string deep = [] {
        std::string xml;
        for (int level = 0; level < 10000; ++level) xml += "<array>";
        for (int level = 0; level < 10000; ++level) xml += "</array>";
        return "<plist version=\"1.0\">" + xml + "</plist>";
    }();
    const std::string tail = ". The library shows its frames without the file's categories.";
    const struct {
        const char* what;
        std::string xml;
        std::string reason;
    } kCases[] = {
        {"10,000 levels deep", deep,
         "it is not a property list the plug-in reads (containers nested too deeply (at byte 470))"},
        {"a Latin-1 byte", "<plist version=\"1.0\"><array><dict><key>name</key><string>Caf\xE9 %s</string></dict></array></plist>",
         "it is not a property list the plug-in reads (a string that is not UTF-8 text (at byte 50))"},
        {"a root that is no array", "<plist version=\"1.0\"><dict/></plist>", "it holds no list of categories"},
        {"larger than 4 MB", "<plist><array/></plist><!--" + std::string(CategoryTree::kMaxFileBytes, ' ') + "-->",
         "it is larger than 4 MB"},
    };
    // The "%r" in the path, like the "%s" in the Latin-1 case, checks that the message copies such
    // text literally.
    const std::string path = folder / "Categories %r.xml";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (FILE* out = _wfopen(Utf8ToUtf16(path).c_str(), L"wb")) {
            std::fwrite(c.xml.data(), 1, c.xml.size(), out);
            std::fclose(out);
        }
        CategoryFileFault fault;
        // Every case must give an empty tree and a fault that CategoryFileMessage turns into the
        // shared sentence.
        EXPECT_TRUE(model.FrameCategoryTree(path, "Mine", &fault).empty()) << "no category of the file shows";
        EXPECT_EQ(CategoryFileMessage(path, fault),
                  "The category file \"" + path + "\" appears to be damaged: " + c.reason + tail);
    }
}

TEST_F(LibraryModelTest, QueriesShowTheRecordsTheyNameInTheChosenOrder) {
    model.SetSort(LibrarySortOrder::kAlphabetical);
    model.ShowAll(LibraryMode::Frames);
    EXPECT_EQ(Shown(), (Names{"Birch", "Brass", "Cedar", "Chrome", "Oak"}));

    model.ShowCategory(LibraryMode::Frames, "Wood");
    EXPECT_EQ(Shown(), (Names{"Birch", "Cedar", "Oak"}));

    // An empty list of categories is no category at all, not every record.
    model.ShowCategories(LibraryMode::Frames, {});
    EXPECT_TRUE(Shown().empty());

    // The match ignores case and looks inside names: "CH" finds Birch and Chrome.
    model.Search(LibraryMode::Frames, "CH");
    EXPECT_EQ(Shown(), (Names{"Birch", "Chrome"}));
    EXPECT_EQ(model.SearchText(LibraryMode::Frames), "CH");

    // The filters narrow every query of both kinds.
    model.SetFilters(1, 5);
    model.Search(LibraryMode::Frames, "ch");
    EXPECT_EQ(Shown(), (Names{"Chrome"}));
    model.SetFilters(1, 0);
    model.ShowAll(LibraryMode::Frames);
    EXPECT_EQ(Shown(), (Names{"Birch", "Chrome", "Oak"}));
    model.SetFilters(0, 5);
    model.ShowAll(LibraryMode::Frames);
    EXPECT_EQ(Shown(), (Names{"Brass", "Chrome"}));

    model.SetFilters(0, 0);
    model.SetSort(LibrarySortOrder::kByRating);
    model.ShowAll(LibraryMode::Frames);
    // Brass and Chrome (5) come before Birch (3), Cedar (2) and Oak (1), and the two rated 5 stay
    // in name order.
    EXPECT_EQ(Shown(), (Names{"Brass", "Chrome", "Birch", "Cedar", "Oak"}));
    model.SetSort(LibrarySortOrder::kFavoritesFirst);
    model.ShowAll(LibraryMode::Frames);
    // The favourites Birch, Chrome and Oak come first, then Brass and Cedar, each group in name
    // order.
    EXPECT_EQ(Shown(), (Names{"Birch", "Chrome", "Oak", "Brass", "Cedar"}));
}

// Hiding trims only what the grid shows; removing afterwards removes exactly the records selected
// in the grid, found by their ids in the helper's set, whose positions the hide has shifted.
TEST_F(LibraryModelTest, RemovingAfterAHideRemovesTheSelectedRecordsOnly) {
    model.SetSort(LibrarySortOrder::kAlphabetical);
    model.ShowAll(LibraryMode::Frames);
    LibraryGrid grid;
    grid.Layout(Rect16{0, 0, 600, 600}, 3);
    grid.Refresh(model.ShownCount(LibraryMode::Frames));

    // Positions 0 and 1 are Birch and Brass in alphabetical order.
    model.HideShown(LibraryMode::Frames, {0, 1});  // Birch and Brass leave the grid only
    EXPECT_EQ(Shown(), (Names{"Cedar", "Chrome", "Oak"}));
    EXPECT_TRUE(RowExists("Birch"));

    // The grid must learn the new count of three before a click, or its positions would still
    // count five.
    grid.Refresh(model.ShownCount(LibraryMode::Frames));
    grid.Click(1, 0);  // Chrome
    // Grid positions become ids through ShownRid, so they are read after the hide has shifted
    // them.
    const std::vector<int32_t> chosen =
        grid.SelectedRecordIds([&](int32_t index) { return model.ShownRid(LibraryMode::Frames, index); });
    ASSERT_EQ(chosen, std::vector<int32_t>{rids.at("Chrome")});

    // Removing by id deletes the Chrome row and reports a count of 1.
    EXPECT_EQ(model.Remove(LibraryMode::Frames, chosen, nullptr), 1);
    EXPECT_FALSE(RowExists("Chrome"));
    for (const char* kept : {"Birch", "Brass", "Cedar", "Oak"}) EXPECT_TRUE(RowExists(kept)) << kept;

    // An id the helper no longer holds removes nothing.
    EXPECT_EQ(model.Remove(LibraryMode::Frames, chosen, nullptr), 0);
}

// The values are read back from the table row itself, not from the model's record set.
TEST_F(LibraryModelTest, FavouritesAndRatingsAreWrittenByRecordId) {
    model.ShowAll(LibraryMode::Frames);
    const int32_t cedar = rids.at("Cedar");
    model.SetFavorite(LibraryMode::Frames, std::vector<int32_t>{cedar}, true);
    model.SetRating(LibraryMode::Frames, std::vector<int32_t>{cedar}, 4);
    QVDatabaseRecord record(&frames, "Frames");
    record.SetRid(cedar);
    // Only the two fields are loaded, and FindField finds them by name.
    record.Load({"Favorite", "Rating"});
    EXPECT_EQ(record.FindField("Favorite")->Integer(), 1);
    EXPECT_EQ(record.FindField("Rating")->Integer(), 4);
}

TEST(LibraryModelOfPresets, ShowsThePresetsOfTheLibrary) {
    TempFolder folder;
    QVPresetsDatabase presets;
    ASSERT_EQ(presets.OpenAt((folder / "QuorvelPresets.sdb").c_str()), 0);
    for (const char* name : {"Wedding.qvo", "Autumn.qvo"}) {
        QVPresetDatabaseRecord record(&presets);
        record.SetText(1, name);
        record.SetInteger(2, PathType::RelativePath);
        record.SetText(3, name);
        record.SetText(8, "Seasons");
        record.Save();
        ASSERT_GT(record.Rid(), 0);
    }
    // No frames library; the third argument is the temporary folder.
    LibraryModel model(nullptr, &presets, folder.Path());
    model.SetSort(LibrarySortOrder::kAlphabetical);
    model.ShowAll(LibraryMode::Presets);
    EXPECT_EQ(model.ShownCount(LibraryMode::Presets), 2);
    model.ShowCategory(LibraryMode::Presets, "Seasons");
    EXPECT_EQ(model.ShownCount(LibraryMode::Presets), 2);
    // "wed" matches Wedding.qvo regardless of case, and Autumn.qvo drops out.
    model.Search(LibraryMode::Presets, "wed");
    EXPECT_EQ(model.ShownCount(LibraryMode::Presets), 1);
}

TEST(LibraryModelWithoutLibraries, EveryModeShowsNothing) {
    // With neither database, every mode answers with zero or empty and nothing fails.
    LibraryModel model(nullptr, nullptr);
    for (LibraryMode mode : {LibraryMode::Frames, LibraryMode::Presets}) {
        model.ShowAll(mode);
        model.Search(mode, "x");
        EXPECT_EQ(model.ShownCount(mode), 0);
        EXPECT_EQ(model.Remove(mode, std::vector<int32_t>{1}, nullptr), 0);
        EXPECT_TRUE(model.CategoryNames(mode).empty());
    }
}

}  // namespace
