// What the library browser shows, apart from how it is drawn: in each of its two modes (the
// frames library, the presets library) the helper that queries the table, the records the grid
// shows, the search text, and the favourite and rating filters and sort order both modes share.
// Every query goes through the helper of the mode and is then copied into the shown set, which
// the browser may trim further (hiding records) without touching the database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Categories.h"
#include "CategoryTree.h"
#include "File.h"
#include "FileImporter.h"
#include "GridRenderCache.h"
#include "LibraryWindowState.h"
#include "QVDatabaseRecordSet.h"

class DatabaseHelper;
class DatabaseProgress;
class FramesDatabaseHelper;
class PresetsDatabaseHelper;
class QVDatabase;

// The columns of a mode's table the browser reads and writes.
struct LibraryColumns {
    int32_t name;
    int32_t favorite;
    int32_t rating;
};

class LibraryModel {
public:
    // Makes the progress display of a long operation (an import, a removal), showing the stage's
    // text; none for the helpers' silent ones.
    using ProgressFactory = std::function<std::unique_ptr<DatabaseProgress>(const char* stage)>;

    // Either library may be missing: its mode then shows nothing.
    LibraryModel(QVDatabase* frames, QVDatabase* presets, std::optional<std::string> presetsFolder = std::nullopt);
    void SetProgressFactory(ProgressFactory factory) { progressFactory_ = std::move(factory); }
    ~LibraryModel();
    LibraryModel(const LibraryModel&) = delete;
    LibraryModel& operator=(const LibraryModel&) = delete;

    static LibraryColumns Columns(LibraryMode mode);

    FramesDatabaseHelper* Frames() const { return frames_.get(); }
    PresetsDatabaseHelper* Presets() const { return presets_.get(); }
    DatabaseHelper* Helper(LibraryMode mode) const;
    QVDatabase* Database(LibraryMode mode) const;

    // ---- Queries of a mode. Each reselects the helper's set and copies it into the shown set;
    // a query the database refuses shows nothing (never raises).
    void ShowAll(LibraryMode mode);
    void ShowCategory(LibraryMode mode, const std::string& category);
    // Records in any of the categories; an empty list shows nothing.
    void ShowCategories(LibraryMode mode, std::span<const std::string> categories);
    // Records whose name holds the text (case-blind, literal), within the filters. The text is
    // kept as the mode's search text.
    void Search(LibraryMode mode, const std::string& text);
    const std::string& SearchText(LibraryMode mode) const { return search_[Index(mode)]; }
    void ClearSearchText(LibraryMode mode) { search_[Index(mode)].clear(); }

    // ---- Filters and order, for both modes (the next query applies them).
    void SetFilters(int32_t favorite, int32_t rating);
    int32_t FavoriteFilter() const { return favorite_; }
    int32_t RatingFilter() const { return rating_; }
    void SetSort(LibrarySortOrder sort);
    LibrarySortOrder Sort() const { return sort_; }

    // ---- The shown records
    const QVDatabaseRecordSet& Shown(LibraryMode mode) const { return *shown_[Index(mode)]; }
    int32_t ShownCount(LibraryMode mode) const { return shown_[Index(mode)]->Count(); }
    int32_t ShownRid(LibraryMode mode, int32_t index) const { return shown_[Index(mode)]->RidAt(index); }
    std::vector<int32_t> ShownRids(LibraryMode mode) const;
    // Takes the records at those shown indexes out of the shown set only: the database keeps them.
    void HideShown(LibraryMode mode, const std::vector<int32_t>& indexes);

    // ---- Changes to records, by record id
    void SetFavorite(LibraryMode mode, std::span<const int32_t> rids, bool favorite);
    void SetRating(LibraryMode mode, std::span<const int32_t> rids, int32_t rating);
    // Deletes the records (frames with their previews and companion files, presets with their
    // files) and answers how many went. Ids the helper's current set does not hold are passed over:
    // a record hidden from the grid is still found by its id, never by a position.
    int32_t Remove(LibraryMode mode, std::span<const int32_t> rids, DatabaseProgress* progress);
    // The files of the presets with those ids, in that order; a preset whose path cannot be
    // resolved is passed over.
    std::vector<std::string> PresetPaths(std::span<const int32_t> rids);
    // Imports files (with their folders' files) into the mode's library: what the import did,
    // the records made and why the files that failed failed.
    ImportReport Import(LibraryMode mode, const std::vector<FileSpec>& paths, bool copy);

    // The category names of the mode (the frames' from the category file, the presets' folders).
    std::vector<std::string> CategoryNames(LibraryMode mode);
    // The frames library's category tree as the browser shows it: the category file at
    // categoriesPath in its order, then the category of the frames no category names ("User",
    // shown as userLabel, unless the file names it), keeping only the categories that lead to
    // frames. One query of the library, whatever the file's size. A file taken for a damaged one
    // (Categories::Damaged) gives the tree without its categories, and *fileFault says why.
    std::vector<CategoryNode> FrameCategoryTree(const std::string& categoriesPath, const std::string& userLabel,
                                                CategoryFileFault* fileFault = nullptr);

private:
    static size_t Index(LibraryMode mode) { return mode == LibraryMode::Presets ? 1 : 0; }
    // Runs the query on the mode's helper and copies its result; an error shows no records.
    template <typename Query>
    void Reselect(LibraryMode mode, Query query);
    void ApplySort(LibraryMode mode);

    ProgressFactory progressFactory_;
    std::unique_ptr<FramesDatabaseHelper> frames_;
    std::unique_ptr<PresetsDatabaseHelper> presets_;
    std::unique_ptr<QVDatabaseRecordSet> shown_[2];
    std::string search_[2];
    int32_t favorite_ = 0;
    int32_t rating_ = 0;
    LibrarySortOrder sort_ = LibrarySortOrder::kAlphabetical;
};

// What the user is told of a category file that is there and shows no categories: the file, what
// is wrong with it and what the library shows instead.
std::string CategoryFileMessage(const std::string& path, const CategoryFileFault& fault);
