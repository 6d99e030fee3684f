// Turns a list of files and folders into library records. The importer walks the folders (never
// through a link), collects every file path once, and imports the files one by one in ascending
// byte order of their paths; what depends on the library (which files are wanted, how a record is
// written, where copies go, whether a copy may be made, how progress is shown) is asked of a
// FileImporterDelegate.
//
// A run always finishes: a file whose preparing or importing fails, the delegate's own calls
// included, counts as failed with the reason it failed for, and the next file follows; the
// delegate hears the phases 0 to 4 and ImportFinished however the run went, so that whatever it
// holds for the run (its progress display, its importing flag) is let go.
//
// A file is imported whole or not at all: a copy made for it is removed again unless the file
// was recorded.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "File.h"
#include "PluginInterface.h"

struct BufferRecord;
struct ImageInfo;
struct LayerState;

class FrameFileCopy;
class QVDatabase;

// Why a file was not imported, as the user is told.
enum class ImportFailure : uint8_t {
    kUnreadable,      // missing, damaged, or no image the plug-in reads
    kFrameMemory,     // the frame needs more memory than the host gives
    kDiskFull,        // its copy or its records met a full disk
    kReadOnly,        // the library's folder or database may not be written
    kCopyFailed,      // its copy failed for another reason
    kRecordsRefused,  // the library would not take its records
};
inline constexpr size_t kImportFailureKinds = 6;

// What a run did: the files imported, skipped (not wanted, or the user declined) and failed, and
// for each reason of failure how many and the first of them.
struct ImportReport {
    struct Failures {
        int32_t count = 0;
        std::string first;   // the file's name
        std::string detail;  // what the system or the library said of the first, when anything
    };

    int32_t imported = 0;
    int32_t skipped = 0;
    int32_t failed = 0;
    // Every file found was gone through: the import ran and was not cancelled. With nothing
    // imported or failed, it found no file of the kind it takes.
    bool finished = false;
    std::array<Failures, kImportFailureKinds> failures;

    // Counts a failed file under its reason; the first of each reason is kept by name.
    void Fail(ImportFailure reason, std::string_view path, std::string_view detail = {});
    const Failures& Of(ImportFailure reason) const { return failures[static_cast<size_t>(reason)]; }

    // The reason a copy's system error number stands for.
    static ImportFailure OfSystemError(uint32_t error);
    // The reason a library error code (an SQLite result) stands for.
    static ImportFailure OfLibraryError(int code);
    // The reason a frame load's code stands for.
    static ImportFailure OfLoadError(int32_t code);
};

class FileImporterDelegate {
public:
    // The phases Notify reports, always all five and in this order.
    enum Phase : int32_t {
        kWalkBegins = 0,
        kWalkEnds = 1,
        kImportBegins = 2,
        kImportEnds = 3,
        kRunFinished = 4,
    };

    virtual ~FileImporterDelegate() = default;

    // Whether the file is to be imported.
    virtual bool AcceptFile(const std::string& path) { return false; }
    // Writes the record of an imported file (the thumbnail, null without one, is the importer's:
    // the delegate copies what it keeps): its RID, 0 or less on failure.
    virtual int32_t AddFileRecord(const std::string& path, const uint8_t* thumbnail, uint32_t thumbnailSize) {
        return 0;
    }
    virtual void Notify(int32_t phase) {}
    // After each entry, skipped and failed ones included; true asks the importer to stop.
    virtual bool ReportProgress(uint32_t current, uint32_t total) { return false; }
    virtual void ImportFinished(const std::vector<int32_t>& rids, int32_t imported, int32_t skipped, int32_t failed) {}
    // Whether a file is to be copied into the library before it is imported (the presets form).
    virtual bool ShouldCopyFile(const std::string& path) { return false; }
    // The folder into which this file is to be copied; left empty, the file is imported in place.
    virtual void GetDestinationFolderForFile(std::string& folder, const std::string& path) {}
    // The one folder into which every file of a copying importer goes; left empty, the files are
    // imported in place.
    virtual void GetDestinationFolder(std::string& folder) {}
    // False vetoes the copy (and the import) of a file to that destination.
    virtual bool ConfirmImport(const std::string& destination) { return true; }
    // Copies one file of a frame to a name no file holds, handing it on still open in made
    // (FrameFileCopy::FileCopier): 0, or the system's error number.
    virtual uint32_t CopyFrameFile(const std::string& source, const std::string& destination, OwnedFile* made);
    // Takes back the records of rid, just written for a file whose copy could then not take the
    // name they give it: true when none of them is left. The plain delegate keeps nothing it
    // could take back.
    virtual bool ForgetRecord(int32_t rid) { return false; }
    // What the user is told of a copy that failed with the system's error number: what the system
    // says of it, unless the delegate knows more.
    virtual std::string DescribeCopyFailure(uint32_t error);
};

// What the library keeps of one frame: its file, its thumbnail and its previews (the masks' only
// for a three-file frame).
struct FrameRecords {
    std::string path;
    // A path whose rows give way to this frame's as well: the name a copy was meant for, when the
    // copy took another. Empty when none.
    std::string replaces;
    std::vector<uint8_t> thumbnail;
    std::vector<uint8_t> rgbPreview;
    std::vector<uint8_t> inMaskPreview;
    std::vector<uint8_t> outMaskPreview;
};

// What writing a frame's records did.
struct RecordedFrame {
    int32_t rid = 0;
    // Whether rows that named FrameRecords::replaces gave way: the frame there was the library's.
    bool replacedOther = false;
};

// The delegate of the frame importer, which also stores the frame's preview pictures.
class FramesFileImporterDelegate : public FileImporterDelegate {
public:
    virtual void StoreRGBPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {}
    virtual void StoreInMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {}
    virtual void StoreOutMaskPreview(int32_t rid, const uint8_t* bytes, uint32_t size) {}
    // Writes a frame's row, thumbnail and previews as one: the rows that named its path (or the
    // path it replaces) give way in the same step. Raises when they cannot be written, and then
    // nothing of them was (CppSQLiteException with the library's code, or an ErrorCodeException).
    virtual RecordedFrame RecordFrame(const FrameRecords& frame) { return {}; }
    // After a frame's records replaced those of the frame at replaced, whose name its copy could
    // not take: the old frame's files go, and the copy takes their name when it can. Never raises.
    virtual void TakeOverName(int32_t rid, FrameFileCopy& copy, const std::string& replaced) {}
};

class FileImporter {
public:
    // What PrepareFile answers.
    static constexpr int16_t kImport = 0;
    static constexpr int16_t kSkip = 1;

    // paths: what is to be imported, files and folders alike. A null delegate imports nothing;
    // an empty thumbnail rectangle makes no thumbnails; with copy set each file is copied into
    // the delegate's destination folder before it is imported.
    FileImporter(FileImporterDelegate* delegate, std::vector<FileSpec> paths, const Rect16& thumbnail, bool copy);
    FileImporter(const FileImporter&) = delete;
    FileImporter& operator=(const FileImporter&) = delete;
    virtual ~FileImporter();

    // Walks, imports and reports; the number of files imported. Never raises. An importer runs
    // once: a second call does nothing and answers 0.
    int32_t Run();

    // The entries of the walk, in import order.
    const std::set<std::string>& Entries() const { return entries_; }
    const std::vector<int32_t>& Rids() const { return rids_; }
    int32_t ImportedCount() const { return report_.imported; }
    int32_t SkippedCount() const { return report_.skipped; }
    int32_t FailedCount() const { return report_.failed; }
    const ImportReport& Report() const { return report_; }
    bool Cancelled() const { return cancelled_; }

    // A thumbnail of a loaded image (its layout and its pixels) scaled into the rectangle; empty
    // when the rectangle is empty or the picture cannot be made.
    static std::vector<uint8_t> MakeThumbnail(const ImageInfo& info, BufferRecord* image, const Rect16& rectangle);

protected:
    // What PrepareFile answers besides kImport and kSkip: the file failed, and is counted so.
    static constexpr int16_t kFailed = 2;

    // Imports one entry, counting it through the Record... calls below. May raise: the run then
    // counts the entry as failed unless it was counted already.
    virtual void ImportFile(uint32_t index, const std::string& entry);
    // kImport to import the file at path (which a copy changes), kSkip to skip it, kFailed when it
    // failed (and was counted). A copy made for it is held as CopyInHand until the file is
    // recorded.
    virtual int16_t PrepareFile(std::string& path);
    // How a prepared file's frame is loaded: in the file's own layout, or as the renderer reads a
    // frame (a single image grey, in one plane).
    enum class FrameLayout { kAsStored, kAsRendered };
    // Prepares the file at path (which may become its copy's) and loads its frame into loaded:
    // false, with the file counted as skipped or failed, when it is not to be recorded.
    bool PrepareAndLoad(std::string& path, LayerState& loaded, FrameLayout layout);

    // The destination of a copy of path into folder: kImport, or kSkip when the file has no name
    // that can stand in a folder, the destination does not fit a file spec, or the delegate vetoes
    // it.
    int16_t CopyDestination(const std::string& folder, const std::string& path, std::string& destination);

    // A recorded file's copy is the library's from then on: it takes its name now. False, with the
    // file counted as failed and its records taken back, when the copy could not take it.
    bool RecordImported(int32_t rid);
    void RecordSkipped() { ++report_.skipped; }
    // Counts the file in hand as failed for reason (detail: what the system or the library said).
    void RecordFailed(ImportFailure reason, std::string_view detail = {});

    FileImporterDelegate* Delegate() const { return delegate_; }
    const Rect16& ThumbnailRectangle() const { return thumbnail_; }
    bool CopiesFiles() const { return copy_; }
    // The copy made of the file in hand (null when it is imported where it is), and the path the
    // copy was meant for when it had to take another name (empty otherwise).
    FrameFileCopy* CopyInHand() const { return copyInHand_.get(); }
    const std::string& MeantFor() const { return meantFor_; }

private:
    void WalkFolder();
    void ImportEntry(uint32_t index, const std::string& entry);
    // The delegate's calls that a run makes whatever happens: a failure in them ends nothing.
    void SendNotify(int32_t phase) noexcept;
    void SendImportFinished() noexcept;

    std::vector<FileSpec> paths_;
    std::set<std::string> entries_;  // std::string orders byte-wise, as memcmp does
    FileImporterDelegate* delegate_;
    std::vector<int32_t> rids_;
    ImportReport report_;
    bool cancelled_ = false;
    bool ran_ = false;
    Rect16 thumbnail_;
    bool copy_;
    const std::string* entryInHand_ = nullptr;
    std::unique_ptr<FrameFileCopy> copyInHand_;
    std::string meantFor_;
};

// The presets importer: a preset file is recorded as it is (no picture is loaded), copied first
// into the folder the delegate names for it, and read back after it is recorded.
class PresetsFileImporter : public FileImporter {
public:
    // How often a record that does not read back is written again before the file counts as
    // failed: a library that keeps losing rows must not hold the run.
    static constexpr int kRecordAttempts = 3;

    // database: the presets library the records are read back from; null reads nothing back.
    PresetsFileImporter(FileImporterDelegate* delegate, std::vector<FileSpec> paths, QVDatabase* database);

protected:
    void ImportFile(uint32_t index, const std::string& entry) override;
    int16_t PrepareFile(std::string& path) override;

private:
    QVDatabase* database_;
};
