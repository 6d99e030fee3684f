/*
 * Keeps, for each library mode, a helper that queries its table and a shown record set that the
 * grid reads. Each query runs through Reselect, which calls the mode's helper and then copies the
 * helper's resulting set into the shown set, or empties the shown set when the database throws.
 * Favourites, ratings and removals take record ids and resolve them against the helper's own
 * current set, so records hidden from the grid are still reached. The category tree is built from
 * the category file, then trimmed to the categories whose names appear in the frames table. The
 * category-file message is assembled from resource texts by single-pass token filling.
 */
#include "LibraryModel.h"

#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "Alerts.h"
#include "Categories.h"
#include "CppSQLite.h"
#include "FramesDatabaseHelper.h"
#include "LibraryFolders.h"
#include "PresetsDatabaseHelper.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "Utf.h"

namespace {

// The same table names go to the helpers, the shown sets and the SQL in FrameCategoryTree.
constexpr const char* kFramesTable = "Frames";
constexpr const char* kPresetsTable = "Presets";

// A filter value as the helpers take it: its decimal text, none for 0.
const char* FilterText(int32_t value, std::string& text) {
    // A filter of 0 means no filter, so no text is passed; otherwise 3 becomes "3". The pointer
    // lives in the caller's string, which must outlive its use.
    if (value == 0) return nullptr;
    text = std::to_string(value);
    return text.c_str();
}

// The frames helper whose imports report to the model's progress display.
class ReportingFramesHelper final : public FramesDatabaseHelper {
public:
    ReportingFramesHelper(QVDatabase* database, const LibraryModel::ProgressFactory& factory)
        : FramesDatabaseHelper(database, kFramesTable, &LibraryFolders::FolderThatMoves), factory_(factory) {}

protected:
    // A factory that is unset, or that answers null for this stage, falls back to the base
    // helper's own progress display.
    std::unique_ptr<DatabaseProgress> CreateProgress(const char* stage) override {
        if (factory_)
            if (std::unique_ptr<DatabaseProgress> progress = factory_(stage)) return progress;
        return FramesDatabaseHelper::CreateProgress(stage);
    }

private:
    // This is a reference to the model's progressFactory_, so a factory set after construction is
    // still seen. That member is declared before frames_, so it is destroyed after the helper that
    // refers to it.
    const LibraryModel::ProgressFactory& factory_;
};

constexpr const char* kImportingPresets = "Importing Presets";

}  // namespace

LibraryModel::LibraryModel(QVDatabase* frames, QVDatabase* presets, std::optional<std::string> presetsFolder) {
    if (frames) {
        frames_ = std::make_unique<ReportingFramesHelper>(frames, progressFactory_);
        // Imports left unfinished by an earlier run are completed here, before any query reads the
        // table.
        frames_->FinishInterruptedImports();
    }
    if (presets) presets_ = std::make_unique<PresetsDatabaseHelper>(presets, kPresetsTable, std::move(presetsFolder));
    // Both shown sets exist even when a database is missing, so Shown() can always dereference.
    // Slot 0 is frames and slot 1 is presets, matching Index().
    shown_[0] = std::make_unique<QVDatabaseRecordSet>(frames, kFramesTable);
    shown_[1] = std::make_unique<QVDatabaseRecordSet>(presets, kPresetsTable);
}

LibraryModel::~LibraryModel() = default;

LibraryColumns LibraryModel::Columns(LibraryMode mode) {
    if (mode == LibraryMode::Presets)
        return {PresetsDatabaseHelper::kNameColumn, PresetsDatabaseHelper::kFavoriteColumn,
                PresetsDatabaseHelper::kRatingColumn};
    return {FramesDatabaseHelper::kFilenameColumn, FramesDatabaseHelper::kFavoriteColumn,
            FramesDatabaseHelper::kRatingColumn};
}

DatabaseHelper* LibraryModel::Helper(LibraryMode mode) const {
    // The answer is null for a mode whose database was not given, and every caller checks for
    // that.
    if (mode == LibraryMode::Presets) return presets_.get();
    return frames_.get();
}

QVDatabase* LibraryModel::Database(LibraryMode mode) const {
    const DatabaseHelper* helper = Helper(mode);
    return helper ? helper->Database() : nullptr;
}

// ---- queries

template <typename Query>
void LibraryModel::Reselect(LibraryMode mode, Query query) {
    // With no helper the shown set becomes an empty set over no database. When the helper yields
    // no record set, the shown set keeps what it held.
    QVDatabaseRecordSet& shown = *shown_[Index(mode)];
    DatabaseHelper* helper = Helper(mode);
    if (!helper) {
        shown.Assign(QVDatabaseRecordSet(nullptr, nullptr));
        return;
    }
    try {
        query();
    } catch (const CppSQLiteException& e) {
            // A query the database refuses shows nothing rather than what an earlier query found.
        shown.Assign(QVDatabaseRecordSet(helper->Database(), helper->TableName()));
        return;
    }
    if (const QVDatabaseRecordSet* result = helper->RecordSet()) shown.Assign(*result);
}

void LibraryModel::ShowAll(LibraryMode mode) {
    // The lambda dereferences the helper unchecked; Reselect runs it only after finding the mode's
    // helper.
    Reselect(mode, [&] {
        if (mode == LibraryMode::Presets) presets_->ShowAll();
        else frames_->ShowAll();
    });
}

void LibraryModel::ShowCategory(LibraryMode mode, const std::string& category) {
    Reselect(mode, [&] {
        if (mode == LibraryMode::Presets) presets_->FilterByCategory(category.c_str());
        else frames_->FilterByCategory(category.c_str());
    });
}

void LibraryModel::ShowCategories(LibraryMode mode, std::span<const std::string> categories) {
    // The helpers take an empty list as no restriction at all: here it means no category.
    if (categories.empty()) {
        // The empty set is assigned directly, without calling the helper.
        shown_[Index(mode)]->Assign(QVDatabaseRecordSet(Database(mode), mode == LibraryMode::Presets ? kPresetsTable : kFramesTable));
        return;
    }
    if (mode == LibraryMode::Presets) {
        // The presets' categories are one level of folders: only one is ever chosen at a time.
        ShowCategory(mode, categories.front());
        return;
    }
    Reselect(mode, [&] { frames_->FilterByCategories(categories); });
}

void LibraryModel::Search(LibraryMode mode, const std::string& text) {
    // The text is kept even when the mode has no library, so the search box can show it again
    // later.
    search_[Index(mode)] = text;
    const LibraryColumns columns = Columns(mode);
    // These strings live outside the lambda so that the filter pointers stay valid while the query
    // runs.
    std::string favoriteText, ratingText;
    const char* favorite = FilterText(favorite_, favoriteText);
    const char* rating = FilterText(rating_, ratingText);
    Reselect(mode, [&] {
        DatabaseHelper& helper = *Helper(mode);
        // Each active filter adds one column condition. For example, favourite 1 and rating 0 give
        // SearchAnd on the name and the favourite column with "1".
        if (favorite && rating) helper.SearchAnd2(columns.name, text.c_str(), columns.favorite, favorite, columns.rating, rating);
        else if (favorite) helper.SearchAnd(columns.name, text.c_str(), columns.favorite, favorite);
        else if (rating) helper.SearchAnd(columns.name, text.c_str(), columns.rating, rating);
        else helper.Search(columns.name, text.c_str());
    });
}

void LibraryModel::SetFilters(int32_t favorite, int32_t rating) {
    // Only the filters are stored and handed to the helpers; nothing is queried again until the
    // next query.
    favorite_ = favorite;
    rating_ = rating;
    if (frames_) {
        frames_->SetFavoriteFilter(favorite);
        frames_->SetRatingFilter(rating);
    }
    if (presets_) {
        // The presets helper takes an optional value, with 0 mapped to no filter. The frames
        // helper takes the integer as it is.
        presets_->SetFavoriteFilter(favorite != 0 ? std::optional<int32_t>(favorite) : std::nullopt);
        presets_->SetRatingFilter(rating != 0 ? std::optional<int32_t>(rating) : std::nullopt);
    }
}

void LibraryModel::SetSort(LibrarySortOrder sort) {
    // Both modes are sorted at once because the sort order is shared by both.
    sort_ = sort;
    ApplySort(LibraryMode::Frames);
    ApplySort(LibraryMode::Presets);
}

void LibraryModel::ApplySort(LibraryMode mode) {
    if (mode == LibraryMode::Frames && frames_) {
        switch (sort_) {
            case LibrarySortOrder::kFavoritesFirst: frames_->SortFavoritesFirst(); break;
            case LibrarySortOrder::kByRating: frames_->SortByRating(); break;
            // Alphabetical order names each table's own column: "Filename" for frames and "name"
            // for presets.
            case LibrarySortOrder::kAlphabetical: frames_->SetSortOrder("Filename", nullptr, true); break;
        }
    }
    if (mode == LibraryMode::Presets && presets_) {
        switch (sort_) {
            case LibrarySortOrder::kFavoritesFirst: presets_->SortFavoritesFirst(); break;
            case LibrarySortOrder::kByRating: presets_->SortByRating(); break;
            case LibrarySortOrder::kAlphabetical: presets_->SetSortOrder("name", nullptr, true); break;
        }
    }
}

std::vector<int32_t> LibraryModel::ShownRids(LibraryMode mode) const {
    const QVDatabaseRecordSet& shown = Shown(mode);
    std::vector<int32_t> rids;
    rids.reserve(static_cast<size_t>(shown.Count()));
    // Element i holds the id of shown index i, which is the index-by-index id list that
    // LibraryGrid::FollowRecords and SelectedRecordIds take.
    for (int32_t i = 0; i < shown.Count(); ++i) rids.push_back(shown.RidAt(i));
    return rids;
}

void LibraryModel::HideShown(LibraryMode mode, const std::vector<int32_t>& indexes) {
    // Putting the indexes in a set orders them and merges duplicates before removal.
    shown_[Index(mode)]->RemoveIndexes(std::set<int32_t>(indexes.begin(), indexes.end()));
}

// ---- changes

void LibraryModel::SetFavorite(LibraryMode mode, std::span<const int32_t> rids, bool favorite) {
    DatabaseHelper* helper = Helper(mode);
    if (!helper) return;
    const int32_t column = Columns(mode).favorite;
    // Each id is written on its own, in the order given.
    for (const int32_t rid : rids) helper->SetFieldFlag(rid, column, favorite);
}

void LibraryModel::SetRating(LibraryMode mode, std::span<const int32_t> rids, int32_t rating) {
    DatabaseHelper* helper = Helper(mode);
    if (!helper) return;
    const int32_t column = Columns(mode).rating;
    for (const int32_t rid : rids) helper->SetFieldValue(rid, rating, column);
}

int32_t LibraryModel::Remove(LibraryMode mode, std::span<const int32_t> rids, DatabaseProgress* progress) {
    DatabaseHelper* helper = Helper(mode);
    // Ids are resolved against the helper's set, not the shown set, so records hidden with
    // HideShown are still found.
    const QVDatabaseRecordSet* current = helper ? helper->RecordSet() : nullptr;
    if (!current) return 0;
    std::set<int32_t> indexes;
    for (const int32_t rid : rids)
        if (const int32_t index = current->IndexOfRid(rid); index >= 0) indexes.insert(index);
    if (indexes.empty()) return 0;
    // The result is the drop in the set's count. For example, 5 ids of which 4 are found, in a set
    // of 100 that ends with 96, gives 4.
    const int32_t before = current->Count();
    try {
        if (mode == LibraryMode::Presets) presets_->DeletePresets(indexes, true, progress);
        else frames_->DeleteFrameRecords(indexes, progress);
    } catch (const CppSQLiteException&) {
        // What was deleted before the failure stays deleted; the count below tells how much.
    }
    // This count is also taken after a failed delete, so records that went before the failure are
    // counted.
    const QVDatabaseRecordSet* after = helper->RecordSet();
    return after ? before - after->Count() : 0;
}

std::vector<std::string> LibraryModel::PresetPaths(std::span<const int32_t> rids) {
    std::vector<std::string> paths;
    QVDatabase* database = Database(LibraryMode::Presets);
    if (!database) return paths;
    for (const int32_t rid : rids) {
        // A fresh record object is used per id, so a row that fails to read leaves nothing behind
        // for the next one.
        QVPresetDatabaseRecord record(database);
        record.SetRid(rid);
        try {
            // A null path is skipped the same way as a row that throws; the paths keep the order
            // of the ids.
            if (const char* path = record.GetPath()) paths.emplace_back(path);
        } catch (const CppSQLiteException&) {
            // A row that cannot be read names no file: the next one is tried.
        }
    }
    return paths;
}

ImportReport LibraryModel::Import(LibraryMode mode, const std::vector<FileSpec>& paths, bool copy) {
    DatabaseHelper* helper = Helper(mode);
    if (!helper || paths.empty()) return {};
    // The presets helper reports to a display it is handed; the frames helper makes its own.
    std::unique_ptr<DatabaseProgress> progress;
    // Only the presets helper is handed a display, and only when a factory gives one for this
    // stage.
    if (mode == LibraryMode::Presets && progressFactory_) progress = progressFactory_(kImportingPresets);
    if (progress) presets_->SetImportProgress(progress.get());
    int32_t imported = 0;
    try {
        // This throws only CppSQLite errors, which are caught and reported as 0 records made.
        imported = helper->ImportFolder(paths, copy);
    } catch (const CppSQLiteException&) {
        imported = 0;
    }
    // The helper lets go of the display before the unique_ptr destroys it on return.
    if (progress) presets_->SetImportProgress(nullptr);
    // The frames helper tells why each file failed; of a presets import the count is known.
    if (mode == LibraryMode::Frames) {
        // The helper's report supplies the per-file failures; its count is replaced by the one
        // returned from ImportFolder.
        ImportReport report = frames_->LastImport();
        report.imported = imported;
        return report;
    }
    ImportReport report;
    report.imported = imported;
    return report;
}

std::vector<std::string> LibraryModel::CategoryNames(LibraryMode mode) {
    if (mode == LibraryMode::Presets) {
        if (!presets_) return {};
        // The categories are read again before the names are taken, so each call reflects the
        // current library.
        presets_->InitCategories();
        return presets_->CategoryNames();
    }
    if (!frames_) return {};
    frames_->InitCategories();
    return frames_->CategoryNames();
}

std::vector<CategoryNode> LibraryModel::FrameCategoryTree(const std::string& categoriesPath, const std::string& userLabel,
                                                          CategoryFileFault* fileFault) {
    Categories file;
    // An empty path loads nothing, and the fault and tree come from an unloaded Categories object.
    if (!categoriesPath.empty()) file.LoadCategories(categoriesPath);
    if (fileFault) *fileFault = file.Fault();
    std::vector<CategoryNode> tree = file.Tree();
    const std::string user(FramesDatabaseHelper::kUserCategory);
    // The user category is appended only when the file does not already name it, and an empty
    // label falls back to the category's own name.
    if (!ContainsCategory(tree, user)) tree.push_back(CategoryNode{user, userLabel.empty() ? user : userLabel, {}});
    // The categories that hold frames, in one pass over the table's category index.
    std::unordered_set<std::string> inUse;
    if (frames_) {
        try {
            const char* column = frames_->ColumnName(FramesDatabaseHelper::kCategoryColumn);
            CppSQLiteBuffer sql;
            CppSQLiteQuery rows = frames_->Database()->ExecQuery(
                sql.Format("select distinct %s from %s;", column ? column : "Category", kFramesTable));
            for (; !rows.Eof(); rows.NextRow())
                if (const char* name = rows.FieldValue(0)) inUse.insert(name);
        } catch (const CppSQLiteException&) {
            inUse.clear();  // a library that cannot say shows no category, as before
        }
    }
    // Every category whose name is not a value in that column is pruned.
    PruneCategories(tree, [&](const std::string& name) { return inUse.count(name) > 0; });
    return tree;
}

namespace {

constexpr int kDamagedCategoryFileText = 18923;  // "%s": the category file, "%r" why it shows nothing
// Why, by CategoryFileFault::Kind from kUnreadable on; "%s" in the reader's own reason.
constexpr int kCategoryFileFaultTexts[] = {18924, 18925, 18926, 18927, 18928};
// The reader's reason names what it met in the file, which may be long: a sentence's worth is kept.
constexpr size_t kMaxFaultDetailBytes = 120;

std::string LoadedText(int id) {
    // A string that fails to load gives empty text, and so a message without that part.
    char text[512];
    return LoadResourceString(id, text, sizeof text) ? std::string(text) : std::string();
}

// The text with each token replaced by its value, in one pass: a value is never looked through for
// tokens, so a path or a reason holding "%s" of its own shows as it is.
std::string FillTokens(const std::string& text, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto& [token, value] : values) {
            if (text.compare(at, token.size(), token) != 0) continue;
            out += value;
            at += token.size();
            replaced = true;
            break;
        }
        // Text that matches no token is copied one character at a time.
        if (!replaced) out += text[at++];
    }
    return out;
}

}  // namespace

std::string CategoryFileMessage(const std::string& path, const CategoryFileFault& fault) {
    // The kind is counted from kUnreadable in unsigned arithmetic. kUnreadable gives 0, the first
    // text, while any kind declared before it wraps to a huge value and fails the bound check,
    // giving an empty reason.
    const auto kind = static_cast<size_t>(fault.kind) - static_cast<size_t>(CategoryFileFault::Kind::kUnreadable);
    const std::string reason = kind < std::size(kCategoryFileFaultTexts)
                                   ? FillTokens(LoadedText(kCategoryFileFaultTexts[kind]),
                                                {{"%s", Utf8Prefix(fault.detail, kMaxFaultDetailBytes)}})
                                   : std::string();
    // The path and the reason are filled in one pass, so a "%r" inside the path is not replaced by
    // the reason.
    return FillTokens(LoadedText(kDamagedCategoryFileText), {{"%s", path}, {"%r", reason}});
}
