#include "FramesDatabaseHelper.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "AlertIds.h"
#include "Alerts.h"
#include "Categories.h"
#include "CppSQLite.h"
#include "ErrorCodes.h"
#include "FrameFileCopy.h"
#include "HostMemory.h"
#include "ImageFile.h"
#include "LayerState.h"
#include "Quorvel.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "QVDatabaseRecordSet.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "WindowServices.h"

namespace {

// The Frames columns the helper reads and writes, by position.
namespace FramesColumn {
constexpr int Filename = 1;
constexpr int PathType = 2;
constexpr int Path = 3;
constexpr int Category = 4;
constexpr int Favorite = 5;
constexpr int Thumbnail = 7;
constexpr int Rating = 8;
}  // namespace FramesColumn
// The one column of the preview tables after their RID.
constexpr int kPreviewColumn = 1;

// The stage texts of the progress display.
constexpr const char* kImportingStage = "Importing Frames";
constexpr const char* kDeletingStage = "Deleting Records";

// The alert that asks whether a frame already in the library is to be replaced, its text, and the
// button that says yes.
constexpr const char* kReplaceQuestion =
    "The frame source files is already in the database. would you like to replace the frame?";
constexpr INT_PTR kAlertOk = 1;
// What a failed copy says of a file that stands where a folder of the frames' folder belongs:
// "%s" is its path.
constexpr int kFileInTheWayText = 16689;

const char* FramesTable() { return LibraryTableDef(LibraryTable::Frames).name; }

}  // namespace

// ---- the importer

FramesFileImporter::FramesFileImporter(FramesFileImporterDelegate* delegate, std::vector<FileSpec> paths,
                                       const Rect16& thumbnail, bool copy, const Rect16& preview)
    : FileImporter(delegate, std::move(paths), thumbnail, copy), frames_(delegate), preview_(preview) {}

void FramesFileImporter::ImportFile(uint32_t index, const std::string& entry) {
    if (!frames_) return;
    std::string path = entry;
    LayerState loaded;
    // A single-image frame is a mask: its thumbnail and preview are grey, in one plane, as the
    // renderer reads it and as the browser draws its preview. A three-file frame keeps the
    // colours of its colour image.
    if (!PrepareAndLoad(path, loaded, FrameLayout::kAsRendered)) return;
    const bool threePart = loaded.sourceKind == LayerState::kThreePart;
    BufferRecord& source = loaded.imageBuffers[threePart ? LayerState::kColourImage : LayerState::kFrameImage];
    const ImageInfo& sourceInfo = threePart ? loaded.partInfo[0] : loaded.frameInfo;
    if (source.size == 0) {
        RecordFailed(ImportFailure::kUnreadable);
        return;
    }
    // Every picture is made before anything is written: a frame whose cell could not be drawn is
    // not recorded at all. A picture that cannot be made lacks the host's memory.
    FrameRecords frame;
    frame.path = path;
    frame.replaces = MeantFor();
    frame.thumbnail = MakeThumbnail(sourceInfo, &source, ThumbnailRectangle());
    frame.rgbPreview = MakeThumbnail(sourceInfo, &source, preview_);
    bool made = !frame.thumbnail.empty() && !frame.rgbPreview.empty();
    if (made && threePart) {
        frame.inMaskPreview = MakeThumbnail(loaded.partInfo[1], &loaded.imageBuffers[LayerState::kInnerMask], preview_);
        frame.outMaskPreview = MakeThumbnail(loaded.partInfo[2], &loaded.imageBuffers[LayerState::kOuterMask], preview_);
        made = !frame.inMaskPreview.empty() && !frame.outMaskPreview.empty();
    }
    if (!made) {
        RecordFailed(ImportFailure::kFrameMemory);
        return;
    }
    // What the library cannot take is raised, and counted by the run under the library's reason.
    const RecordedFrame recorded = frames_->RecordFrame(frame);
    if (recorded.rid <= 0) {
        RecordFailed(ImportFailure::kRecordsRefused);
        return;
    }
    if (!RecordImported(recorded.rid)) return;
    if (recorded.replacedOther && CopyInHand()) frames_->TakeOverName(recorded.rid, *CopyInHand(), MeantFor());
}

// ---- the helper

FramesDatabaseHelper::FramesDatabaseHelper(QVDatabase* database, const char* table, OwnedFolderRule ownedFolder)
    : DatabaseHelper(database, table), ownedFolder_(ownedFolder) {
    SetSortOrder("Filename", nullptr, true);
}

FramesDatabaseHelper::~FramesDatabaseHelper() = default;

std::unique_ptr<DatabaseProgress> FramesDatabaseHelper::CreateProgress(const char*) {
    return std::make_unique<DatabaseProgress>();
}

bool FramesDatabaseHelper::ConfirmReplace() {
    PlaceholderTable texts;
    texts.text[0] = kReplaceQuestion;
    return ShowAlertDialog(AlertIds::kReplaceFrame, alertOwner_, &texts, AlertKind::Caution) == kAlertOk;
}

// ---- import

int32_t FramesDatabaseHelper::ImportFolder(const std::vector<FileSpec>& paths, bool copy) {
    // A report is of the import that ran last: one refused has none to give.
    if (importing_ != 0) return 0;
    lastImport_ = ImportReport{};
    if (!database_) return 0;
    if (!LibraryTakesImports(alertOwner_, "frames")) return 0;
    int32_t imported = 0;
    try {
        if (!progress_) progress_ = CreateProgress(kImportingStage);
        FramesFileImporter importer(this, paths, kThumbnailRect, copy, kPreviewRect);
        importing_ = 1;
        imported = importer.Run();
        lastImport_ = importer.Report();
    } catch (...) {
        // No memory for the progress display or the importer: nothing was imported.
    }
    // ImportFinished lets go of both; a run that never reached it, or never started, must not
    // lock the helper against every later import.
    progress_.reset();
    importing_ = 0;
    return imported;
}

int32_t FramesDatabaseHelper::ImportFiles(const std::vector<FileSpec>& paths, bool copy) {
    return ImportFolder(paths, copy);
}

void FramesDatabaseHelper::ImportFinished(const std::vector<int32_t>&, int32_t, int32_t, int32_t) {
    progress_.reset();
    importing_ = 0;
}

bool FramesDatabaseHelper::ReportProgress(uint32_t current, uint32_t total) {
    if (!progress_) return false;
    progress_->SetTotal(static_cast<int32_t>(std::min<uint32_t>(total, INT32_MAX)));
    return progress_->SetProgress(static_cast<int32_t>(std::min<uint32_t>(current, INT32_MAX)));
}

bool FramesDatabaseHelper::ShouldCopyFile(const std::string&) {
    const uint16_t keys = GetModifierKeys();
    return (keys & (kModifierShift | kModifierAlt)) != (kModifierShift | kModifierAlt);
}

std::optional<std::string> FramesDatabaseHelper::StoredPath(const std::string& path, int32_t& pathType) const {
    if (!database_ || path.empty()) return std::nullopt;
    // Under the library's folder the path is kept relative to it, so the library can move.
    std::string stored = database_->StorePath(path.c_str(), pathType);
    if (stored.empty() || stored.size() >= QVDatabase::kPathCapacity) return std::nullopt;
    return stored;
}

std::vector<int32_t> FramesDatabaseHelper::RowsWithPath(const std::string& stored, bool ignoreCase) {
    const std::string texts[] = {stored};
    std::string where = BuildWhereList(LibraryTableDef(LibraryTable::Frames).columns[FramesColumn::Path].name, texts);
    if (ignoreCase) where += " collate nocase";
    QVDatabaseRecordSet rows(database_, FramesTable());
    rows.SelectWhere(where.c_str(), nullptr, nullptr, true);
    std::vector<int32_t> rids;
    for (int32_t index = 0; index < rows.Count(); ++index) rids.push_back(rows.RidAt(index));
    return rids;
}

void FramesDatabaseHelper::DeleteRows(const std::vector<int32_t>& rids) {
    // The previews go with their row through the library's delete trigger.
    for (const int32_t rid : rids) {
        std::array<char, 96> sql{};
        std::snprintf(sql.data(), sql.size(), "delete from %s where rid = %d;", FramesTable(), static_cast<int>(rid));
        database_->ExecDML(sql.data());
    }
}

bool FramesDatabaseHelper::AcceptFile(const std::string& path) {
    if (path.size() >= kMaxImportPath) return false;
    if (!FileTypeList::HoldsExtensionOf(ImageTypeList::kFrameFiles, path)) return false;
    // A frame imported again replaces its row, which takes a new RID: the old row gives way when
    // the new one is written, in the same step.
    int32_t pathType = 0;
    return StoredPath(path, pathType).has_value();
}

bool FramesDatabaseHelper::FillFrameRow(QVDatabaseRecord& record, const std::string& path, const uint8_t* thumbnail,
                                        uint32_t thumbnailSize) const {
    const std::string name = path.substr(FileSpec::NameOffset(path));
    int32_t pathType = PathType::FullPath;
    const std::optional<std::string> stored = StoredPath(path, pathType);
    if (!stored) return false;
    const std::string category = CategoryForName(name);
    record.SetText(FramesColumn::Path, stored->c_str());
    record.SetText(FramesColumn::Filename, name.c_str());
    record.SetInteger(FramesColumn::PathType, pathType);
    record.SetText(FramesColumn::Category, category.c_str());
    if (thumbnail && thumbnailSize > 0) record.SetBlob(FramesColumn::Thumbnail, thumbnail, thumbnailSize);
    return true;
}

int32_t FramesDatabaseHelper::AddFileRecord(const std::string& path, const uint8_t* thumbnail, uint32_t thumbnailSize) {
    if (!database_) return 0;
    QVDatabaseRecord record(database_, FramesTable());
    if (!FillFrameRow(record, path, thumbnail, thumbnailSize)) return 0;
    record.Save();
    return record.Rid();
}

RecordedFrame FramesDatabaseHelper::RecordFrame(const FrameRecords& frame) {
    if (!database_) throw CppSQLiteException(SqlCode::Wrapper, "Database not open");
    QVDatabaseRecord row(database_, FramesTable());
    const uint32_t thumbnailSize = static_cast<uint32_t>(frame.thumbnail.size());
    if (!FillFrameRow(row, frame.path, frame.thumbnail.empty() ? nullptr : frame.thumbnail.data(), thumbnailSize))
        throw ErrorCodeException{Err::FileIO};
    int32_t pathType = 0;
    const std::optional<std::string> stored = StoredPath(frame.path, pathType);
    const std::optional<std::string> replaced =
        frame.replaces.empty() ? std::nullopt : StoredPath(frame.replaces, pathType);

    // One transaction: the rows that give way, the new row with its thumbnail, and its previews.
    // A failure anywhere (a full disk, a library that may not be written, a trigger that refuses
    // the row) takes all of it back, and the frames that were there stay as they were.
    CppSQLiteSavepoint transaction(*database_, "ImportFrame");
    RecordedFrame recorded;
    std::vector<int32_t> giveWay = RowsWithPath(*stored);
    if (replaced) {
        const std::vector<int32_t> others = RowsWithPath(*replaced);
        recorded.replacedOther = !others.empty();
        giveWay.insert(giveWay.end(), others.begin(), others.end());
    }
    DeleteRows(giveWay);
    row.Write();
    recorded.rid = row.Rid();
    WritePreview(LibraryTable::RGBPreviews, recorded.rid, frame.rgbPreview);
    if (!frame.inMaskPreview.empty()) WritePreview(LibraryTable::InMaskPreviews, recorded.rid, frame.inMaskPreview);
    if (!frame.outMaskPreview.empty()) WritePreview(LibraryTable::OutMaskPreviews, recorded.rid, frame.outMaskPreview);
    transaction.Release();
    return recorded;
}

void FramesDatabaseHelper::WritePreview(int table, int32_t rid, const std::vector<uint8_t>& bytes) {
    // A row an older frame of this RID left (a library whose delete trigger was lost) gives way.
    CppSQLiteBuffer sql;
    const char* name = LibraryTableDef(table).name;
    database_->ExecDML(sql.Format("delete from %s where RID = %d;", name, rid));
    database_->ExecDML(sql.Format("insert into %s (RID) values (%d);", name, rid));
    QVDatabaseRecord preview(database_, name);
    preview.SetRid(rid);
    preview.SetBlob(kPreviewColumn, bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
    preview.Write();
}

void FramesDatabaseHelper::TakeOverName(int32_t rid, FrameFileCopy& copy, const std::string& replaced) {
    try {
        // The replaced frame's rows are gone: its files go by the rule of every removed frame.
        RemoveFilesOfFrame(replaced);
        if (!FrameFileCopy::NameIsFree(replaced)) return;
        int32_t pathType = 0;
        const std::optional<std::string> stored = StoredPath(replaced, pathType);
        if (!stored) return;
        // The row follows its files in one step: renamed files under a row that still names the
        // old ones are put back.
        CppSQLiteSavepoint transaction(*database_, "RenameFrame");
        QVDatabaseRecord row(database_, FramesTable());
        row.SetRid(rid);
        row.SetText(FramesColumn::Path, stored->c_str());
        row.SetText(FramesColumn::Filename, replaced.substr(FileSpec::NameOffset(replaced)).c_str());
        row.SetInteger(FramesColumn::PathType, pathType);
        row.Write();
        const std::string kept = copy.MainPath();
        if (!copy.MoveTo(replaced)) return;
        try {
            transaction.Release();
        } catch (...) {
            copy.MoveTo(kept);
            throw;
        }
    } catch (...) {
        // The frame stays under the name its copy took, which its row names.
    }
}

bool FramesDatabaseHelper::FrameNamesFile(const std::string& path) {
    // A row names a frame's main file, never a companion of its set.
    for (const std::string& owner : FrameFileCopy::MainFilesFor(path)) {
        int32_t pathType = 0;
        const std::optional<std::string> stored = StoredPath(owner, pathType);
        if (stored && !RowsWithPath(*stored, true).empty()) return true;
    }
    return false;
}

namespace {

// A name an import's unfinished copy has: a frame file's (a set's main file or a companion) with
// the mark after it. A file of the user's own that merely ends in the mark is none of the import's.
bool IsMarkedFrameCopy(const std::string& name) {
    const std::string final = FrameFileCopy::FinalNameOf(name);
    if (final.empty()) return false;
    for (const std::string& main : FrameFileCopy::MainFilesFor(final))
        if (FileTypeList::HoldsExtensionOf(ImageTypeList::kFrameFiles, main)) return true;
    return false;
}

}  // namespace

void FramesDatabaseHelper::FinishInterruptedImports() noexcept {
    try {
        const char* library = database_ ? database_->Path() : nullptr;
        if (!library || !*library) return;
        const std::string folder = FileSpec::JoinPath(library, kUserFramesFolder);
        const DWORD folderAttributes = GetFileAttributesW(Utf8ToUtf16(folder).c_str());
        if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (folderAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        // The names first, then the changes: a folder is not changed while it is listed.
        std::vector<std::string> marked;
        WIN32_FIND_DATAW found{};
        const HANDLE listing = FindFirstFileW(Utf8ToUtf16(FileSpec::JoinPath(folder, "*")).c_str(), &found);
        if (listing == INVALID_HANDLE_VALUE) return;
        do {
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            const std::string name = Utf16ToUtf8(found.cFileName);
            if (IsMarkedFrameCopy(name)) marked.push_back(name);
        } while (FindNextFileW(listing, &found));
        FindClose(listing);
        for (const std::string& name : marked) {
            const std::string file = FileSpec::JoinPath(folder, name);
            const std::string final = FrameFileCopy::FinalNameOf(file);
            // A copy another host is still making is held by it (FileSpec::HoldOpenFile): it is
            // not that host's leftover, and neither the rename nor the removal takes it from under
            // that host. What is done, is done under the hold, through the handle that took it.
            const OwnedFile copy(CreateFileW(Utf8ToUtf16(file).c_str(), GENERIC_READ | DELETE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!copy || !FileSpec::HoldOpenFile(copy.Get())) continue;
            // The rename never replaces a file.
            const bool present = GetFileAttributesW(Utf8ToUtf16(final).c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!present && FrameNamesFile(final)) FileSpec::RenameOpenFile(copy.Get(), final);
            else RemoveWhenClosed(copy.Get());
        }
    } catch (...) {
        // A library that cannot say whether a frame names a copy: the copies wait for the next
        // opening.
    }
}

void FramesDatabaseHelper::GetDestinationFolder(std::string& folder) {
    folder.clear();
    if (destinationFolder_.empty()) {
        const char* library = database_ ? database_->Path() : nullptr;
        if (!library || !*library) return;
        std::string built = FileSpec::JoinPath(library, kUserFramesFolder);
        // A folder the importer's text cannot hold whole is refused rather than cut into another.
        if (built.size() >= kDestinationCapacity) return;
        // One that cannot be made (a library folder that may not be written) is handed on all
        // the same: the copies into it fail, and say so, where importing the frames where they lie
        // would leave the library naming files it does not keep.
        if (!FileSpec::CreateParentFolder(FileSpec::JoinPath(built, "frame"), &destinationInTheWay_)) {
            destinationError_ = GetLastError();
            folder = std::move(built);
            return;
        }
        destinationError_ = 0;
        destinationFolder_ = std::move(built);
    }
    folder = destinationFolder_;
}

uint32_t FramesDatabaseHelper::CopyFrameFile(const std::string& source, const std::string& destination,
                                             OwnedFile* made) {
    const uint32_t error = FramesFileImporterDelegate::CopyFrameFile(source, destination, made);
    // A copy into the folder that could not be made fails for the reason the folder could not.
    if ((error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) && destinationError_ != 0) return destinationError_;
    return error;
}

std::string FramesDatabaseHelper::DescribeCopyFailure(uint32_t error) {
    // A file in the way of the frames' folder is named: the user can move it and import again.
    if (error == destinationError_ && !destinationInTheWay_.empty()) {
        std::array<char, 512> text{};
        if (LoadResourceString(kFileInTheWayText, text.data(), text.size())) {
            std::string said = text.data();
            if (const size_t at = said.find("%s"); at != std::string::npos) said.replace(at, 2, destinationInTheWay_);
            return said;
        }
    }
    return FramesFileImporterDelegate::DescribeCopyFailure(error);
}

bool FramesDatabaseHelper::ConfirmImport(const std::string& destination) {
    int32_t pathType = 0;
    const std::optional<std::string> stored = StoredPath(destination, pathType);
    if (!stored) return false;
    // Rows that name the destination give way when the new frame's records are written: asked
    // first, when there is someone to ask.
    if (RowsWithPath(*stored).empty() || !alertOwner_) return true;
    return ConfirmReplace();
}

void FramesDatabaseHelper::StorePreview(int table, int32_t rid, const uint8_t* bytes, uint32_t size) {
    QVDatabaseRecord record(database_, LibraryTableDef(table).name);
    if (bytes) record.SetBlob(kPreviewColumn, bytes, size);
    if (!record.Exists(rid)) record.Create(rid);
    record.SetRid(rid);
    record.Save();
}

void FramesDatabaseHelper::StoreRGBPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {
    StorePreview(LibraryTable::RGBPreviews, rid, bytes, size);
}

void FramesDatabaseHelper::StoreInMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {
    StorePreview(LibraryTable::InMaskPreviews, rid, bytes, size);
}

void FramesDatabaseHelper::StoreOutMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {
    StorePreview(LibraryTable::OutMaskPreviews, rid, bytes, size);
}

// ---- categories

namespace {

void CollectNames(const std::vector<CategoryNode>& nodes, std::vector<std::string>& names) {
    for (const CategoryNode& node : nodes) {
        names.push_back(node.name);
        CollectNames(node.children, names);
    }
}

}  // namespace

void FramesDatabaseHelper::InitCategories() { InitCategories(Categories::DefaultPath()); }

void FramesDatabaseHelper::InitCategories(const std::string& path) {
    if (!categoriesLoaded_ && !path.empty()) {
        Categories file;
        file.LoadCategories(path);
        if (file.PropertyList()) {
            CollectNames(file.Tree(), categoryNames_);
            categoriesLoaded_ = true;
        }
    }
    std::sort(categoryNames_.begin(), categoryNames_.end());
    userCategory_ = kUserCategory;
}

void FramesDatabaseHelper::SetCategoryNames(std::vector<std::string> names) {
    categoryNames_ = std::move(names);
    std::sort(categoryNames_.begin(), categoryNames_.end());
    userCategory_ = kUserCategory;
}

std::string FramesDatabaseHelper::CategoryForName(std::string_view name) const {
    const std::string user(kUserCategory);
    const auto first = categoryNames_.begin();
    const auto holds = [&](const std::string& category) { return name.find(category) != std::string_view::npos; };
    const auto sameInitial = [&](const std::string& category) {
        return !category.empty() && !name.empty() && category.front() == name.front();
    };
    // std::string compares byte-wise, as the list is sorted.
    auto candidate = std::upper_bound(first, categoryNames_.end(), name,
                                      [](std::string_view key, const std::string& entry) { return key < entry; });
    if (candidate == first) return user;
    --candidate;
    if (holds(*candidate)) return *candidate;
    // A category the name holds sorts at or below it; names further back count while they share
    // its first letter. The first name of the list is a category like any other.
    while (candidate != first) {
        --candidate;
        if (!sameInitial(*candidate)) return user;
        if (holds(*candidate)) return *candidate;
    }
    return user;
}

// ---- order and filters

namespace {

std::optional<std::string> FilterText(int32_t value) {
    if (value == 0) return std::nullopt;
    return std::to_string(value);
}

}  // namespace

void FramesDatabaseHelper::SetFavoriteFilter(int32_t value) {
    favoriteFilter_ = value;
    favoriteFilterText_ = FilterText(value);
}

void FramesDatabaseHelper::SetRatingFilter(int32_t value) {
    ratingFilter_ = value;
    ratingFilterText_ = FilterText(value);
}

void FramesDatabaseHelper::FilterByCategory(const char* category) {
    const char* fav = favoriteFilterText_ ? favoriteFilterText_->c_str() : nullptr;
    const char* rating = ratingFilterText_ ? ratingFilterText_->c_str() : nullptr;
    using namespace FramesColumn;
    if (fav && rating) {
        FilterEqualsTextAnd2(Category, category, Favorite, fav, Rating, rating);
    } else if (fav) {
        FilterEqualsTextAnd(Category, category, Favorite, fav);
    } else if (rating) {
        FilterEqualsTextAnd(Category, category, Rating, rating);
    } else {
        FilterEqualsText(Category, category);
    }
}

void FramesDatabaseHelper::FilterByCategories(std::span<const std::string> categories) {
    const char* fav = favoriteFilterText_ ? favoriteFilterText_->c_str() : nullptr;
    const char* rating = ratingFilterText_ ? ratingFilterText_->c_str() : nullptr;
    using namespace FramesColumn;
    if (fav && rating) {
        FilterInListAnd2(Category, categories, Favorite, fav, Rating, rating);
    } else if (fav) {
        FilterInListAnd(Category, categories, Favorite, fav);
    } else if (rating) {
        FilterInListAnd(Category, categories, Rating, rating);
    } else {
        FilterInList(Category, categories);
    }
}

void FramesDatabaseHelper::ShowAll() {
    const char* fav = favoriteFilterText_ ? favoriteFilterText_->c_str() : nullptr;
    const char* rating = ratingFilterText_ ? ratingFilterText_->c_str() : nullptr;
    using namespace FramesColumn;
    if (fav && rating) {
        FilterEqualsAnd(Favorite, fav, Rating, rating);
    } else if (fav) {
        FilterEquals(Favorite, fav);
    } else if (rating) {
        FilterEquals(Rating, rating);
    } else {
        MakeRecordSet().SelectAll(SortColumn(), SecondSortColumn(), Ascending(), true);
    }
}

// ---- deletion

void FramesDatabaseHelper::DeleteFrames(const std::set<int32_t>& selection) {
    const std::unique_ptr<DatabaseProgress> progress = CreateProgress(kDeletingStage);
    if (recordSet_) DeleteFrameRecords(selection, progress.get());
}

bool FramesDatabaseHelper::DeleteFrameRecords(const std::set<int32_t>& selection, DatabaseProgress* progress) {
    if (!recordSet_) return true;
    // RIDs first: each deletion moves the indexes after it.
    std::vector<int32_t> rids;
    for (const int32_t index : selection) {
        const int32_t rid = recordSet_->RidAt(index);
        if (rid > 0) rids.push_back(rid);
    }
    if (progress) progress->SetTotal(static_cast<int32_t>(rids.size()));
    // Asked once: what the library owns does not change while its frames are removed.
    const std::string owned = OwnedFolder();
    int32_t done = 0;
    int32_t kept = 0;
    bool stopped = false;
    for (const int32_t rid : rids) {
        ++done;
        const int32_t index = recordSet_->IndexOfRid(rid);
        if (index < 0) continue;
        QVFrameDatabaseRecord frame(database_);
        frame.SetRid(rid);
        const char* resolved = frame.GetPath();
        const std::optional<std::string> path = resolved ? std::optional<std::string>(resolved) : std::nullopt;
        // The frame's files go with its row even when the user stops here: a row gone with its
        // files left would leave files that no record names. A row the library kept keeps them.
        if (DeleteRowAt(index)) {
            if (path) RemoveFilesOfFrame(*path, owned);
        } else {
            ++kept;
        }
        if (progress && progress->SetProgress(done)) {
            stopped = true;
            break;
        }
    }
    TellRowsKept(alertOwner_, kept, "frames");
    return !stopped;
}

std::string FramesDatabaseHelper::OwnedFolder() const {
    const char* library = database_ ? database_->Path() : nullptr;
    if (!library || !*library || !ownedFolder_) return {};
    return ownedFolder_(library);
}

void FramesDatabaseHelper::RemoveFilesOfFrame(const std::string& path) {
    try {
        RemoveFilesOfFrame(path, OwnedFolder());
    } catch (...) {
        // No memory for the folder's path: the files stay.
    }
}

void FramesDatabaseHelper::RemoveFilesOfFrame(const std::string& path, const std::string& owned) {
    try {
        if (owned.empty()) return;
        const std::vector<std::string> files = FrameFileCopy::FilesOf(path);
        // Where the path leads, not how it is spelt; and a file some frame still names is that
        // frame's (a set's colour image names its masks too), so the set stays whole.
        for (const std::string& file : files)
            if (!LiesInsideFolder(file, owned) || FrameNamesFile(file)) return;
        // The named file first: masks left without it are no frame a reader takes for one, where a
        // .jpg left without its masks would be read as another frame.
        for (const std::string& file : files) DeleteFileInsideFolder(file, owned);
    } catch (...) {
        // Not knowing whether another frame names a file, or no memory to ask: the files stay.
    }
}

bool FramesDatabaseHelper::ForgetRecord(int32_t rid) {
    if (!database_) return false;
    try {
        DeleteRows({rid});
        return true;
    } catch (...) {
        return false;
    }
}
