// The library browser's model in frames mode: the Frames table of the frames library, and the
// delegate of the frame importer that writes a frame's row, its thumbnail and its previews.
//
// A frame is filed under the category whose name its file name holds; the helper keeps the
// category names, the browser's favourite and rating filters, and deletes frames together with
// the files of theirs that are the library's own (RemoveFilesOfFrame).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "DatabaseHelper.h"
#include "FileImporter.h"

class QVDatabase;
class QVDatabaseRecord;
struct LayerState;

// The frame importer: loads each accepted frame file, makes its thumbnail and previews (for a
// three-file frame its two mask previews too), and has the delegate record them as one: a frame
// the library takes shows its cell, and one it cannot take leaves neither records nor a copy.
class FramesFileImporter : public FileImporter {
public:
    FramesFileImporter(FramesFileImporterDelegate* delegate, std::vector<FileSpec> paths, const Rect16& thumbnail,
                       bool copy, const Rect16& preview);

protected:
    void ImportFile(uint32_t index, const std::string& entry) override;

private:
    FramesFileImporterDelegate* frames_;
    Rect16 preview_;
};

class FramesDatabaseHelper : public DatabaseHelper, public FramesFileImporterDelegate {
public:
    // The columns of the frames table that the browser reads and writes.
    static constexpr int32_t kFilenameColumn = 1;
    static constexpr int32_t kCategoryColumn = 4;
    static constexpr int32_t kFavoriteColumn = 5;
    static constexpr int32_t kRatingColumn = 8;
    static constexpr Rect16 kThumbnailRect{0, 0, 128, 128};
    static constexpr Rect16 kPreviewRect{0, 0, 512, 512};
    // Paths this long or longer are not imported: they would not fit a file spec.
    static constexpr size_t kMaxImportPath = 1024;
    // The destination folder is handed to the importer as a text of at most this many bytes
    // (terminator included); a library folder that would give a longer one copies nothing.
    static constexpr size_t kDestinationCapacity = 512;
    // The sub-folder of the library folder that takes copied frames.
    static constexpr std::string_view kUserFramesFolder = "Frames\\User\\";
    // The category of a frame whose name holds no category name.
    static constexpr std::string_view kUserCategory = "User";
    // Given the library's folder, the folder whose every file is the library's own: the library
    // folder itself, or only its frames' folder for a library loose among the user's files
    // (LibraryFolders::FolderThatMoves, which the browser hands over). Empty: none.
    using OwnedFolderRule = std::string (*)(std::string_view libraryFolder);

    // The helper of a table of the frames library (the browser passes "Frames"); ownedFolder says
    // where the files lie that a removed frame may take along.
    FramesDatabaseHelper(QVDatabase* database, const char* table, OwnedFolderRule ownedFolder);
    ~FramesDatabaseHelper() override;

    // ---- import
    // Imports every frame file of the folders and files named; with copy set, each is first copied
    // into the library's user frames folder. The number of frames imported; 0 while an import
    // runs or without a database.
    int32_t ImportFolder(const std::vector<FileSpec>& paths, bool copy) override;
    // The files the user chose, imported as ImportFolder imports them.
    int32_t ImportFiles(const std::vector<FileSpec>& paths, bool copy) override;
    bool Importing() const { return importing_ != 0; }
    // What the last import did, the reasons its failed files failed for included.
    const ImportReport& LastImport() const { return lastImport_; }

    // Finishes what imports cut off by a dying host left in the user frames folder: a copy still
    // under its unfinished name (FrameFileCopy::kUnfinishedMark) takes its final name when a frame
    // of the library names it (the records were written) and no file holds that name; any other
    // is removed (its records never were). Only a frame file's name with the mark counts as such a
    // copy: nothing else of the folder is touched, and no link is followed; a copy whose import
    // still runs (its host holds it, FileSpec::HoldOpenFile) is left alone. Runs when the library
    // is opened.
    void FinishInterruptedImports() noexcept;

    // ---- categories
    // Reads the category file once (the frames library's, or the one at path) into the sorted
    // name list; the names sort byte-wise. Without a readable file the list stays as it was.
    void InitCategories();
    void InitCategories(const std::string& path);
    // Replaces the name list (sorted here), for a browser that keeps its own tree.
    void SetCategoryNames(std::vector<std::string> names);
    const std::vector<std::string>& CategoryNames() const { return categoryNames_; }
    // The category of a frame file name: the nearest name below it in sort order that it holds,
    // searched back while the names share its first character; the user category when none does.
    std::string CategoryForName(std::string_view name) const;

    // ---- order and filters
    void SortFavoritesFirst() { SetSortOrder("Favorite", "Filename", false); }
    void SortByRating() { SetSortOrder("Rating", "Filename", false); }
    // 0 clears the filter; any other value restricts the reselects to rows holding it.
    void SetFavoriteFilter(int32_t value);
    void SetRatingFilter(int32_t value);
    void FilterByCategory(const char* category);
    void FilterByCategories(std::span<const std::string> categories);
    void ShowAll();

    // ---- deletion
    // Deletes the frames at those indexes of the record set with a progress display.
    void DeleteFrames(const std::set<int32_t>& selection);
    // Deletes the frames at those indexes (each row, its previews and its own files); false
    // when the progress asked to stop, which ends the deletion after the frame in hand.
    bool DeleteFrameRecords(const std::set<int32_t>& selection, DatabaseProgress* progress);
    // The one rule by which a frame whose rows are gone takes files along. Its files are the file
    // at path (the one its row named) and, for a three-file set, the set's two masks
    // (FrameFileCopy::FilesOf); no other file of the same name. They go only when they lie in the
    // folder the library owns (OwnedFolder) and no frame of the library names any of them (as its
    // file or one of its set's), ignoring case as the file system does; a set goes whole or stays
    // whole. Nothing goes when the library cannot say. A copy an import made goes so with its row.
    void RemoveFilesOfFrame(const std::string& path);
    // The folder whose files are the library's own (see OwnedFolderRule); empty without a library.
    std::string OwnedFolder() const;

    // ---- the importer's delegate
    bool AcceptFile(const std::string& path) override;
    bool ForgetRecord(int32_t rid) override;
    int32_t AddFileRecord(const std::string& path, const uint8_t* thumbnail, uint32_t thumbnailSize) override;
    bool ReportProgress(uint32_t current, uint32_t total) override;
    void ImportFinished(const std::vector<int32_t>& rids, int32_t imported, int32_t skipped, int32_t failed) override;
    bool ShouldCopyFile(const std::string& path) override;
    void GetDestinationFolder(std::string& folder) override;
    bool ConfirmImport(const std::string& destination) override;
    uint32_t CopyFrameFile(const std::string& source, const std::string& destination, OwnedFile* made) override;
    std::string DescribeCopyFailure(uint32_t error) override;
    void StoreRGBPreview(int32_t rid, const uint8_t* bytes, uint32_t size) override;
    void StoreInMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) override;
    void StoreOutMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) override;
    RecordedFrame RecordFrame(const FrameRecords& frame) override;
    void TakeOverName(int32_t rid, FrameFileCopy& copy, const std::string& replaced) override;

    // The window that owns the helper's alerts; none asks nothing and replaces without asking.
    void SetAlertOwner(HWND owner) { alertOwner_ = owner; }

protected:
    // The progress display of an import or a deletion, showing the stage text. The browser's
    // dialog overrides it; the plain one reports and never asks to stop.
    virtual std::unique_ptr<DatabaseProgress> CreateProgress(const char* stage);
    // Asks the alert owner whether a frame already in the library is to be replaced.
    virtual bool ConfirmReplace();

private:
    // The stored form of a path, or none when it has none.
    std::optional<std::string> StoredPath(const std::string& path, int32_t& pathType) const;
    // The RIDs of the rows whose Path is the stored path; ignoring case, as the file system does.
    std::vector<int32_t> RowsWithPath(const std::string& stored, bool ignoreCase = false);
    // Whether a frame of the library names the file at path, as its main file or a companion.
    bool FrameNamesFile(const std::string& path);
    void DeleteRows(const std::vector<int32_t>& rids);
    void StorePreview(int table, int32_t rid, const uint8_t* bytes, uint32_t size);
    // Writes the Preview row of table for rid, raising what the library says.
    void WritePreview(int table, int32_t rid, const std::vector<uint8_t>& bytes);
    // RemoveFilesOfFrame with the folder the library owns already known. Never raises.
    void RemoveFilesOfFrame(const std::string& path, const std::string& owned);
    // Fills a new Frames row for the frame file at path; false when its path has no stored form.
    bool FillFrameRow(QVDatabaseRecord& record, const std::string& path, const uint8_t* thumbnail,
                      uint32_t thumbnailSize) const;

    HWND alertOwner_ = nullptr;
    OwnedFolderRule ownedFolder_;
    std::unique_ptr<DatabaseProgress> progress_;
    int32_t importing_ = 0;
    ImportReport lastImport_;

    bool categoriesLoaded_ = false;
    int32_t favoriteFilter_ = 0;
    std::optional<std::string> favoriteFilterText_;
    int32_t ratingFilter_ = 0;
    std::optional<std::string> ratingFilterText_;
    std::string destinationFolder_;
    uint32_t destinationError_ = 0;  // why the destination folder could not be made, when it could not
    std::string destinationInTheWay_;  // a file that stands where a folder of the destination belongs
    std::vector<std::string> categoryNames_;
    std::string userCategory_;
};
