// File and folder utilities over UTF-8 paths: special folders, folder listings, folder creation,
// whole-file reads, a file's kind and stored modification stamp, and the debug log. Every call
// reaches the file system through its wide-character interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Folder kinds of GetSpecialFolderPath; any other number is the shell's special folder of that
// number.
namespace SpecialFolder {
inline constexpr int kDesktop = 1;
inline constexpr int kApplicationData = 2;
inline constexpr int kCommonApplicationData = 3;
inline constexpr int kRoamingApplicationData = 4;
inline constexpr int kSystem = 5;
inline constexpr int kProfile = 6;
inline constexpr int kTemporary = 7;
inline constexpr int kProgramFiles = 8;
inline constexpr int kProgramFilesX86 = 9;
}  // namespace SpecialFolder

// Appends the folder's path and a backslash to out; false when the folder cannot be had. With
// create set, a missing folder of the shell is created.
bool GetSpecialFolderPath(std::string& out, int kind, bool create = false);

// One entry of a folder: its name (UTF-8) and its file attributes.
struct FolderEntry {
    std::string name;
    uint32_t attributes = 0;
    bool IsFolder() const;
    // A junction or symbolic link: folder walks never enter it.
    bool IsLink() const;
};

// The entries of folder but "." and "..", sorted by name without regard to case; false when the
// folder cannot be listed.
bool ListFolderEntries(std::string_view folder, std::vector<FolderEntry>& entries);

// Lists folder's entries by name (UTF-8), sorted without regard to case. Hidden, system and
// temporary entries are skipped. Sub-folder names go to subfolders when it is given. With an
// extension, only files named "<stem>.<extension>" (any case, a stem of at least one character)
// are listed, and without ".<extension>". False, with a line in the debug log, when the folder
// cannot be listed.
bool GetFolderContents(std::string_view folder, std::vector<std::string>& files,
                       std::optional<std::string_view> extension = std::nullopt,
                       std::vector<std::string>* subfolders = nullptr);

// The files of folder as full paths (folder + "\" + name), then with recursive set those of each
// sub-folder in listing order. Sub-folders that are links (junctions, symbolic links) are not
// entered. The result is that of the listing of folder itself.
bool GetFolderContentsFullPaths(std::string_view folder, std::vector<std::string>& paths, bool recursive,
                                std::optional<std::string_view> extension = std::nullopt);

// Whether path names an entry inside folder (at any depth, never the folder itself): both full
// paths of a drive ("C:\...") or a share ("\\server\share\..."), compared once "." and ".."
// are resolved as the file system resolves them, without regard to case, and with no link
// (junction, symbolic link) on the way down from the folder. Any other form of path is not
// inside: a relative one, the "\\?\" and "\\.\" forms, a stream, a device, text that is not
// UTF-8.
bool LiesInsideFolder(std::string_view path, std::string_view folder);
// The one way a file that stored data names (a library row) is deleted: only when it lies inside
// folder, a folder the plug-in owns, by the rule above; a file anywhere else is left alone. True
// when it was deleted.
bool DeleteFileInsideFolder(std::string_view path, std::string_view folder);

namespace VantrelFileUtils {
// Creates one folder (not its parents). An existing folder is no error; any other failure is
// written to the debug log.
void CreateFolder(std::string_view path);
}  // namespace VantrelFileUtils

struct FileStreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using UniqueFileStream = std::unique_ptr<std::FILE, FileStreamCloser>;

// Opens a standard file stream with the C mode text ("rb", "wb", "a+" ...); null on failure.
UniqueFileStream OpenFileUtf8(std::string_view path, std::string_view mode);

// Reads the whole file into bytes; false (bytes empty) on any failure.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes);

// Writes bytes as a new file at path, never over a file: the file is made there by the system's
// exclusive creation (of two writers at once, one makes it and the other finds the name taken,
// whatever process or host each is), written whole through the handle that made it, which no one
// else may open meanwhile, and removed through that handle again when the write fails (never by
// its name). kTaken when something stands at path already, and it is left as it was.
enum class NewFileWrite { kWritten, kTaken, kFailed };
NewFileWrite WriteNewFile(std::string_view path, std::span<const uint8_t> bytes);

// Asks the system to remove the file open in `file` (a HANDLE opened with removal access) once its
// last handle closes: true when it took the request. The way to take back a file one made, whatever
// name it has come to, without a name that may meanwhile be another's.
bool RemoveWhenClosed(void* file);

// What is at path: 0 nothing; otherwise kFolder or kFile, plus kWritable when it is not read-only
// and kVisible when it is not hidden.
namespace FileKind {
inline constexpr uint32_t kWritable = 2;
inline constexpr uint32_t kVisible = 4;
inline constexpr uint32_t kFile = 8;
inline constexpr uint32_t kFolder = 16;
}  // namespace FileKind
uint32_t GetFileKind(std::string_view path);

// What stands at a path, looked at without reading it: nothing (or nothing that can be looked at),
// a file on disk, a folder, or a device: a device name such as "NUL" or "COM1.jpg" in any folder,
// a "\\.\" or "\\?\" path, or anything the system opens as no disk file. A device is told by
// its name where it can be, and is never opened for reading: a port or a pipe may hold a read
// until something writes to it.
enum class PathStanding { kNothing, kFile, kFolder, kDevice };
PathStanding WhatStandsAt(std::string_view path);

// The modification stamp that the presets library stores: whole seconds of the last-write time
// since 1601 plus 1240169088, modulo 2^32; 0 when the attributes cannot be read.
uint32_t GetFileModDate(std::string_view path);
uint32_t ModificationStamp(uint64_t lastWriteTime100ns);

// The debug log: "Vantrel Software\VantrelLog.txt" in the user's application-data folder (empty
// when that folder cannot be had), found once per process.
const std::string& GetLogFilePath();

// Appends one printf-formatted message (at most 999 bytes) to the debug log, as it is: messages
// carry their own line ends. A log that cannot be opened is skipped.
void WriteLogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
