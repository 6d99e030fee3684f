#include "FileImporter.h"

#include <windows.h>

#include <array>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "ColorConversion.h"
#include "CppSQLite.h"
#include "FrameFileCopy.h"
#include "HostMemory.h"
#include "ImageInfo.h"
#include "LayerState.h"
#include "QVDatabase.h"
#include "QVDatabaseRecord.h"
#include "Quorvel.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"

namespace {

// A file name that can stand inside the destination folder: not empty, not only dots (which would
// name the folder or its parent), and holding no separator or drive colon that would lead out.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return false;
    return name.find_first_not_of('.') != std::string_view::npos;
}

// The full path of a file spec of the path list: a plain path as it is, a relative one against the
// frames library's folder; false for a module resource, a relative path that cannot be joined and
// an empty file spec.
bool ResolveSpec(const FileSpec& spec, std::string& path) {
    if (spec.IsEmpty() || spec.GetKind() == FileSpec::Kind::Resource) return false;
    return spec.GetFullPath(path) == 0 && !path.empty();
}

// Whether two full paths name one file, as the file system compares names: without regard to case.
bool SameFile(const std::string& a, const std::string& b) {
    const std::wstring wideA = Utf8ToUtf16(a), wideB = Utf8ToUtf16(b);
    return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

// What the system says of one of its error numbers, on one line.
std::string SystemErrorText(uint32_t error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string said;
    if (length > 0 && text) said = Utf16ToUtf8(std::wstring_view(text, length));
    if (text) LocalFree(text);
    while (!said.empty() && (said.back() == ' ' || said.back() == '.' || said.back() == '\r' || said.back() == '\n'))
        said.pop_back();
    if (said.empty()) said = "system error " + std::to_string(error);
    return said;
}

}  // namespace

// ---- the report

void ImportReport::Fail(ImportFailure reason, std::string_view path, std::string_view detail) {
    ++failed;
    Failures& failures = this->failures[static_cast<size_t>(reason)];
    if (failures.count++ == 0) {
        failures.first = std::string(path.substr(FileSpec::NameOffset(path)));
        failures.detail = std::string(detail);
    }
}

ImportFailure ImportReport::OfSystemError(uint32_t error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ImportFailure::kDiskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return ImportFailure::kReadOnly;
        default:
            return ImportFailure::kCopyFailed;
    }
}

ImportFailure ImportReport::OfLibraryError(int code) {
    // SQLite's primary result codes: SQLITE_FULL 13; SQLITE_PERM 3, SQLITE_READONLY 8, SQLITE_AUTH 23.
    switch (code & 0xFF) {
        case 13:
            return ImportFailure::kDiskFull;
        case 3:
        case 8:
        case 23:
            return ImportFailure::kReadOnly;
        default:
            return ImportFailure::kRecordsRefused;
    }
}

ImportFailure ImportReport::OfLoadError(int32_t code) {
    return code == Err::MemoryFull ? ImportFailure::kFrameMemory : ImportFailure::kUnreadable;
}

// ---- the delegate

uint32_t FileImporterDelegate::CopyFrameFile(const std::string& source, const std::string& destination,
                                             OwnedFile* made) {
    return FileSpec::CopyAsNewFile(source, destination, made);
}

std::string FileImporterDelegate::DescribeCopyFailure(uint32_t error) { return SystemErrorText(error); }

FileImporter::FileImporter(FileImporterDelegate* delegate, std::vector<FileSpec> paths, const Rect16& thumbnail,
                           bool copy)
    : paths_(std::move(paths)), delegate_(delegate), thumbnail_(thumbnail), copy_(copy) {}

FileImporter::~FileImporter() = default;

// ---- the run

int32_t FileImporter::Run() {
    if (ran_) return 0;
    ran_ = true;
    SendNotify(FileImporterDelegate::kWalkBegins);
    try {
        WalkFolder();
    } catch (...) {
        // A walk that cannot finish (out of memory) imports what it found so far.
    }
    SendNotify(FileImporterDelegate::kWalkEnds);
    SendNotify(FileImporterDelegate::kImportBegins);
    uint32_t index = 0;
    for (const std::string& entry : entries_) {
        ImportEntry(index++, entry);
        if (cancelled_) break;
    }
    report_.finished = !cancelled_;
    SendNotify(FileImporterDelegate::kImportEnds);
    SendNotify(FileImporterDelegate::kRunFinished);
    SendImportFinished();
    return report_.imported;
}

void FileImporter::ImportEntry(uint32_t index, const std::string& entry) {
    if (!delegate_) return;
    const auto counted = [this] { return report_.imported + report_.skipped + report_.failed; };
    const int32_t countedBefore = counted();
    entryInHand_ = &entry;
    copyInHand_.reset();
    meantFor_.clear();
    // One file's failure, the delegate's included, fails that file only, under what it says.
    ImportFailure reason = ImportFailure::kRecordsRefused;
    std::string detail;
    bool thrown = true;
    try {
        ImportFile(index, entry);
        thrown = false;
    } catch (const CppSQLiteException& e) {
        reason = ImportReport::OfLibraryError(e.ErrorCode());
        detail = e.ErrorMessage();
    } catch (const ErrorCodeException& e) {
        reason = e.code == Err::MemoryFull ? ImportFailure::kFrameMemory : ImportFailure::kRecordsRefused;
    } catch (const std::bad_alloc&) {
        reason = ImportFailure::kFrameMemory;
    } catch (...) {
    }
    if (thrown && counted() == countedBefore) {
        try {
            report_.Fail(reason, entry, detail);
        } catch (...) {
            ++report_.failed;  // no memory to name it: counted all the same
        }
    }
    // A copy made for a file that was not recorded is not the library's: it goes again.
    copyInHand_.reset();
    meantFor_.clear();
    entryInHand_ = nullptr;
    try {
        if (delegate_->ReportProgress(index + 1, static_cast<uint32_t>(entries_.size()))) cancelled_ = true;
    } catch (...) {
        // A progress display that fails tells nothing of a wish to stop: the run goes on.
    }
}

void FileImporter::SendNotify(int32_t phase) noexcept {
    if (!delegate_) return;
    try {
        delegate_->Notify(phase);
    } catch (...) {
    }
}

void FileImporter::SendImportFinished() noexcept {
    if (!delegate_) return;
    try {
        delegate_->ImportFinished(rids_, report_.imported, report_.skipped, report_.failed);
    } catch (...) {
    }
}

bool FileImporter::RecordImported(int32_t rid) {
    if (copyInHand_) {
        if (const uint32_t error = copyInHand_->Keep()) {
            // Records that name a file the copy could not become (a file took the name meanwhile, a
            // failing disk) would show a frame that is not there, or another's file: they go again,
            // and the copy with them. Records that stay keep the copy, marked, for the next opening
            // of the library to finish as it finishes a dying host's.
            const std::string& copy = copyInHand_->MainPath();
            const std::string why = "its copy could not take the name \"" + copy.substr(FileSpec::NameOffset(copy)) +
                                    "\": " + SystemErrorText(error);
            bool forgotten = false;
            try {
                forgotten = delegate_->ForgetRecord(rid);
            } catch (...) {
            }
            if (forgotten) copyInHand_->Remove();
            else copyInHand_->LeaveForNextOpening();
            RecordFailed(ImportReport::OfSystemError(error), why);
            return false;
        }
    }
    rids_.push_back(rid);
    ++report_.imported;
    return true;
}

void FileImporter::RecordFailed(ImportFailure reason, std::string_view detail) {
    report_.Fail(reason, entryInHand_ ? std::string_view(*entryInHand_) : std::string_view(), detail);
}

// ---- the walk

void FileImporter::WalkFolder() {
    for (const FileSpec& spec : paths_) {
        std::string path;
        if (!ResolveSpec(spec, path)) continue;
        const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
        const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (!isFolder) {
            entries_.insert(path);  // a file, or a path that does not exist: it fails when imported
            continue;
        }
        // A link to a folder is not walked, named or met in the walk: it may lead round in a
        // circle or out to folders nobody chose.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        File folder(FileSpec::FromPath(path), 0);
        std::vector<FileSpec> listed;
        if (folder.ListFiles(listed, true) != 0) continue;
        for (const FileSpec& file : listed) {
            std::string filePath;
            if (ResolveSpec(file, filePath)) entries_.insert(std::move(filePath));
        }
    }
}

// ---- one file

int16_t FileImporter::CopyDestination(const std::string& folder, const std::string& path, std::string& destination) {
    std::string name;
    if (FileSpec::FromPath(path).GetName(name) != 0 || !IsPlainFileName(name)) return kSkip;
    destination = FileSpec::JoinPath(folder, name);
    // The copy's path is kept in a file spec: one that does not fit would be cut into another.
    if (destination.size() >= FileSpec::kSize) return kSkip;
    return delegate_->ConfirmImport(destination) ? kImport : kSkip;
}

int16_t FileImporter::PrepareFile(std::string& path) {
    if (!copy_) return delegate_->AcceptFile(path) ? kImport : kSkip;
    std::string folder;
    delegate_->GetDestinationFolder(folder);
    if (folder.empty()) return kImport;  // imported where it is
    // A file the library does not take (a set's mask met on its own in a folder, a text file) is
    // neither asked about nor copied into the library's folder.
    if (!delegate_->AcceptFile(path)) return kSkip;
    std::string destination;
    if (CopyDestination(folder, path, destination) != kImport) return kSkip;
    // A frame that already lies in the folder is imported where it lies: a copy beside it would be
    // the same frame twice.
    if (SameFile(destination, path)) return delegate_->AcceptFile(path) ? kImport : kSkip;
    // Unfinished until the frame's records are written: a host that dies before leaves no file
    // under a frame's name that the library does not know of.
    auto copy = std::make_unique<FrameFileCopy>(true);
    const ErrorCode made = copy->Make(FileSpec::FromPath(path), 0, folder,
                                      [this](const std::string& source, const std::string& target, OwnedFile* held) {
                                          return delegate_->CopyFrameFile(source, target, held);
                                      });
    if (made == Err::FileWriteFailed) {
        RecordFailed(ImportReport::OfSystemError(copy->SystemError()), delegate_->DescribeCopyFailure(copy->SystemError()));
        return kFailed;
    }
    if (made == Err::MemoryFull) {
        // The copy's path would not fit a file spec: no shortage of memory, a folder too deep.
        RecordFailed(ImportFailure::kCopyFailed, SystemErrorText(ERROR_FILENAME_EXCED_RANGE));
        return kFailed;
    }
    if (made != 0) {
        // The copy refuses what the loader refuses (a set's member missing, a device, a file too
        // large), before a byte is read: the loader says of the source which file is at fault.
        std::string reason;
        LayerState probe;
        Quorvel::LoadFrameImage(ColourContext{}, true, FileSpec::FromPath(path), 0, probe, true, nullptr, &reason);
        while (!reason.empty() && reason.back() == '.') reason.pop_back();
        RecordFailed(ImportReport::OfLoadError(made), reason);
        return kFailed;
    }
    copyInHand_ = std::move(copy);
    // The copy took another name than the one asked about: whatever the library kept under that
    // name gives way to it all the same.
    if (!SameFile(copyInHand_->MainPath(), destination)) meantFor_ = destination;
    path = copyInHand_->MainPath();
    return delegate_->AcceptFile(path) ? kImport : kSkip;
}

bool FileImporter::PrepareAndLoad(std::string& path, LayerState& loaded, FrameLayout layout) {
    const std::string source = path;
    const int16_t prepared = PrepareFile(path);
    if (prepared == kFailed) return false;
    if (prepared != kImport) {
        RecordSkipped();
        return false;
    }
    // Quiet, so host mode keeps the file's own layout (its own colours for a colour frame, which no
    // host conversion touches). A path too long for a file spec gives an empty one, which fails to
    // load.
    const bool inHostMode = layout == FrameLayout::kAsStored;
    // A copy is under its marked names until it is recorded, where no loader finds it as a frame:
    // the frame is read from its source, which holds the same bytes.
    const std::string& readFrom = copyInHand_ ? source : path;
    std::string reason;
    if (const ErrorCode error = Quorvel::LoadFrameImage(ColourContext{}, inHostMode, FileSpec::FromPath(readFrom), 0, loaded,
                                                        true, nullptr, &reason)) {
        // What is wrong with the file (damaged, of another kind, a set's member missing) goes
        // with it, so that the user is not left to guess which of those it is.
        while (!reason.empty() && reason.back() == '.') reason.pop_back();
        RecordFailed(ImportReport::OfLoadError(error), reason);
        return false;
    }
    return true;
}

void FileImporter::ImportFile(uint32_t index, const std::string& entry) {
    if (!delegate_) return;
    std::string path = entry;
    LayerState loaded;
    if (!PrepareAndLoad(path, loaded, FrameLayout::kAsStored)) return;
    BufferRecord& image = loaded.imageBuffers[LayerState::kFrameImage];
    if (image.size == 0) {
        RecordFailed(ImportFailure::kUnreadable);
        return;
    }
    const std::vector<uint8_t> thumbnail = MakeThumbnail(loaded.frameInfo, &image, thumbnail_);
    const int32_t rid = delegate_->AddFileRecord(path, thumbnail.empty() ? nullptr : thumbnail.data(),
                                                 static_cast<uint32_t>(thumbnail.size()));
    if (rid <= 0) {
        RecordFailed(ImportFailure::kRecordsRefused);
        return;
    }
    RecordImported(rid);
}

std::vector<uint8_t> FileImporter::MakeThumbnail(const ImageInfo& info, BufferRecord* image, const Rect16& rectangle) {
    if (!image || rectangle.bottom <= rectangle.top || rectangle.right <= rectangle.left) return {};
    std::array<uint8_t, ImageInfo::kSize> header{};
    info.Store(header.data());
    try {
        ThumbnailGenerator generator;
        if (generator.MakeThumbnail(header.data(), image, rectangle) != 0 || !generator.Picture()) return {};
        const uint8_t* picture = generator.Picture();
        return std::vector<uint8_t>(picture, picture + generator.PictureSize());
    } catch (...) {
        return {};  // no memory for the picture: the file is recorded without a thumbnail
    }
}

// ---- presets

PresetsFileImporter::PresetsFileImporter(FileImporterDelegate* delegate, std::vector<FileSpec> paths,
                                         QVDatabase* database)
    : FileImporter(delegate, std::move(paths), Rect16{}, false), database_(database) {}

int16_t PresetsFileImporter::PrepareFile(std::string& path) {
    FileImporterDelegate& delegate = *Delegate();
    if (!delegate.ShouldCopyFile(path)) return delegate.AcceptFile(path) ? kImport : kSkip;
    std::string folder;
    delegate.GetDestinationFolderForFile(folder, path);
    if (folder.empty()) return kImport;  // imported where it is
    // A preset that already lies in its category's folder is recorded where it is: copying it
    // onto itself would replace nothing but would ask as if it did.
    std::string name;
    if (FileSpec::FromPath(path).GetName(name) == 0 && SameFile(FileSpec::JoinPath(folder, name), path))
        return delegate.AcceptFile(path) ? kImport : kSkip;
    std::string destination;
    if (CopyDestination(folder, path, destination) != kImport) return kSkip;
    if (FileSpec::FromPath(path).CopyToFolder(folder) != 0) return kSkip;
    path = destination;
    return delegate.AcceptFile(path) ? kImport : kSkip;
}

void PresetsFileImporter::ImportFile(uint32_t index, const std::string& entry) {
    if (!Delegate()) return;
    std::string path = entry;
    if (PrepareFile(path) != kImport) {
        RecordSkipped();
        return;
    }
    // The record is read back before the file counts as imported: the browser binds its cells to
    // the RIDs of the result, so a RID without a row must not be handed on.
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        const int32_t rid = Delegate()->AddFileRecord(path, nullptr, 0);
        if (rid <= 0) break;
        QVDatabaseRecord readBack(database_, LibraryTableDef(LibraryTable::Presets).name);
        if (!database_ || readBack.Exists(rid)) {
            RecordImported(rid);
            return;
        }
    }
    RecordFailed(ImportFailure::kRecordsRefused);
}
