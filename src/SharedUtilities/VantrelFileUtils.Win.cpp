/*
 * Win32 file helpers that take and give UTF-8 paths and widen each one to UTF-16 for the system
 * calls. They cover special folders, sorted folder listings, containment checks before deletes,
 * whole-file reads and exclusive new-file writes, what a path names, timestamps and an append-only
 * log. Listing flows from ListFolderEntries to GetFolderContents, which drops hidden, system and
 * temporary entries and filters by extension, then to GetFolderContentsFullPaths, which recurses
 * but skips links. LiesInsideFolder and DeleteFileInsideFolder share FullPathInsideFolder, so the
 * delete names the exact full path that was checked. The log path is the only shared state and is
 * computed on first use.
 */
#include "VantrelFileUtils.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <optional>

#include "FileNames.h"
#include "Utf.h"
#include "Win32Owners.h"

namespace {

// The shell's number of each folder kind that maps to a shell folder.
int ShellFolderOfKind(int kind) {
    // Kinds with no case here are passed on unchanged as the shell's own folder number.
    switch (kind) {
    case SpecialFolder::kDesktop: return CSIDL_DESKTOPDIRECTORY;
    case SpecialFolder::kApplicationData:
    // Both kinds map to the same roaming folder.
    case SpecialFolder::kRoamingApplicationData: return CSIDL_APPDATA;
    case SpecialFolder::kCommonApplicationData: return CSIDL_COMMON_APPDATA;
    case SpecialFolder::kSystem: return CSIDL_SYSTEM;
    case SpecialFolder::kProfile: return CSIDL_PROFILE;
    case SpecialFolder::kProgramFiles: return CSIDL_PROGRAM_FILES;
    case SpecialFolder::kProgramFilesX86: return CSIDL_PROGRAM_FILESX86;
    default: return kind;
    }
}

bool IsSkippedEntry(const FolderEntry& entry) {
    // Entries with any of these attributes are left out of GetFolderContents.
    constexpr DWORD kSkipped = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;
    return (entry.attributes & kSkipped) != 0;
}

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // The comparison is ordinal with case ignored, not linguistic, so the result does not change
    // with the user's locale.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Lengths of -1 tell the call that both strings end at their terminating null.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
}

// The stem of name when it is "<stem>.<extension>" with a stem of at least one character.
std::optional<std::string_view> StemWithExtension(std::string_view name, std::string_view extension) {
    // The last dot is used, so "a.tar.gz" with the extension "gz" gives "a.tar". A dot at position
    // 0 is refused, so ".gz" has no stem.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 ||
        !EqualIgnoringCase(Utf8ToUtf16(name.substr(dot + 1)), Utf8ToUtf16(extension))) {
        return std::nullopt;
    }
    return name.substr(0, dot);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The full form of a path of a drive or a share, "." and ".." resolved as the file system
// resolves them; none for any other form (see LiesInsideFolder).
std::optional<std::wstring> FullPathOf(std::string_view path) {
    // An embedded NUL would end the wide path early at the system call. Text that is not UTF-8
    // would be decoded leniently into some other path.
    if (path.empty() || path.find('\0') != std::string_view::npos || !IsValidUtf8(path)) return std::nullopt;
    // Only "X:\..." or "\\server..." forms pass, so relative and drive-relative paths, and the
    // "\\?\" and "\\.\" prefixes, are refused. The result therefore never depends on the current
    // directory.
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       IsSeparator(path[2]);
    const bool share = path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]) &&
                       path[2] != '?' && path[2] != '.';
    if (!drive && !share) return std::nullopt;
    // A colon past the drive's names a stream; wildcards name no one file.
    if (path.find_first_of(":*?\"<>|", drive ? 2 : 0) != std::string_view::npos) return std::nullopt;
    const std::wstring wide = Utf8ToUtf16(path);
    // The size call counts the terminator, but the filling call returns the length without it. A
    // length at or above needed therefore means the buffer was too small.
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::nullopt;
    full.resize(length);
    // A device name resolves to the device's own form.
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return std::nullopt;
    return full;
}

// The full form of path when it lies inside folder (see LiesInsideFolder), which is what a
// delete then names: the path checked, not the text it came from.
std::optional<std::wstring> FullPathInsideFolder(std::string_view path, std::string_view folder) {
    const std::optional<std::wstring> full = FullPathOf(path);
    std::optional<std::wstring> base = FullPathOf(folder);
    if (!full || !base) return std::nullopt;
    // The trailing backslash keeps "C:\Data" from matching "C:\Database\x".
    if (base->back() != L'\\') *base += L'\\';
    // The path must be strictly longer than the folder, so the folder itself never lies inside
    // itself.
    if (full->size() <= base->size() || !EqualIgnoringCase(std::wstring_view(*full).substr(0, base->size()), *base))
        return std::nullopt;
    // Each folder on the way down must be a plain folder: a link would lead anywhere.
    for (size_t at = full->find(L'\\', base->size()); at != std::wstring::npos; at = full->find(L'\\', at + 1)) {
        const DWORD attributes = GetFileAttributesW(full->substr(0, at).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return std::nullopt;
    }
    return full;
}

}  // namespace

bool LiesInsideFolder(std::string_view path, std::string_view folder) {
    return FullPathInsideFolder(path, folder).has_value();
}

bool DeleteFileInsideFolder(std::string_view path, std::string_view folder) {
    const std::optional<std::wstring> full = FullPathInsideFolder(path, folder);
    return full && DeleteFileW(full->c_str());
}

bool GetSpecialFolderPath(std::string& out, int kind, bool create) {
    // The buffer is zeroed and sized for GetTempPathW's MAX_PATH + 1 limit.
    wchar_t folder[MAX_PATH + 1] = {};
    if (kind == SpecialFolder::kTemporary) {
        // When the buffer is too small, GetTempPathW returns the size it needs, which is above
        // MAX_PATH.
        const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
        if (length == 0 || length > MAX_PATH) return false;
    } else {
        // With create set, CSIDL_FLAG_CREATE asks the shell to make the folder when it is missing.
        const int flags = ShellFolderOfKind(kind) | (create ? CSIDL_FLAG_CREATE : 0);
        if (FAILED(SHGetFolderPathW(nullptr, flags, nullptr, SHGFP_TYPE_CURRENT, folder))) return false;
    }
    std::wstring_view path = folder;
    if (path.empty()) return false;
    // The path is appended to out rather than replacing it, and always ends with exactly one
    // backslash, so a name can follow directly, as in GetLogFilePath.
    if (path.back() == L'\\') path.remove_suffix(1);
    Utf16ToUtf8(out, path);
    out += '\\';
    return true;
}

bool FolderEntry::IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool FolderEntry::IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool ListFolderEntries(std::string_view folder, std::vector<FolderEntry>& entries) {
    WIN32_FIND_DATAW found;
    // FindFirstFileW already returns the first entry in found, which is why the loop below is a
    // do-while that handles it before FindNextFileW.
    const OwnedFolderListing find(FindFirstFileW((Utf8ToUtf16(folder) + L"\\*").c_str(), &found));
    if (!find) return false;
    std::vector<std::pair<std::wstring, DWORD>> named;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") named.emplace_back(name, found.dwFileAttributes);
    } while (FindNextFileW(find.Get(), &found));
    // Names are sorted in UTF-16, ignoring case, before they are converted, so the order does not
    // depend on the order the file system returns. New entries are appended after any already in
    // entries.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return LessIgnoringCase(a.first, b.first); });
    for (const auto& [name, attributes] : named) entries.push_back(FolderEntry{Utf16ToUtf8(name), attributes});
    return true;
}

bool GetFolderContents(std::string_view folder, std::vector<std::string>& files,
                       std::optional<std::string_view> extension, std::vector<std::string>* subfolders) {
    std::vector<FolderEntry> entries;
    if (!ListFolderEntries(folder, entries)) {
        WriteLogLine("Event (%d) on line %d of %s\n", -1, __LINE__, __FILE__);
        return false;
    }
    for (const FolderEntry& entry : entries) {
        if (IsSkippedEntry(entry)) continue;
        if (entry.IsFolder()) {
            if (subfolders) subfolders->push_back(entry.name);
        } else if (!extension) {
            files.push_back(entry.name);
        } else if (const auto stem = StemWithExtension(entry.name, *extension)) {
            files.emplace_back(*stem);
        }
    }
    return true;
}

bool GetFolderContentsFullPaths(std::string_view folder, std::vector<std::string>& paths, bool recursive,
                                std::optional<std::string_view> extension) {
    std::vector<std::string> names;
    std::vector<std::string> subfolders;
    if (!GetFolderContents(folder, names, extension, recursive ? &subfolders : nullptr)) return false;
    // The prefix is the folder as given, so a folder that already ends in a separator gets a
    // second one.
    const std::string prefix = std::string(folder) + "\\";
    for (const std::string& name : names) paths.push_back(prefix + name);
    for (const std::string& subfolder : subfolders) {
        const std::string path = prefix + subfolder;
        // Links are not followed, which keeps the walk from looping back up the tree. A failed
        // query returns INVALID_FILE_ATTRIBUTES, which has every bit set, so that subfolder is
        // skipped too.
        if (!(GetFileAttributesW(Utf8ToUtf16(path).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // A subfolder that fails to list is passed over, and the paths gathered so far stay.
            GetFolderContentsFullPaths(path, paths, true, extension);
        }
    }
    return true;
}

namespace VantrelFileUtils {
void CreateFolder(std::string_view path) {
    const std::wstring wide = Utf8ToUtf16(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return;
    // The error is read before GetFileAttributesW, which may replace it.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only an existing folder counts as done. An existing file of that name, or any other error,
    // is only logged, and the caller is not told.
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    WriteLogLine("VantrelFileUtils::CreateFolder> Couldn't create the folder '%s' due to error %d\n",
                 std::string(path).c_str(), static_cast<int>(error));
}
}  // namespace VantrelFileUtils

UniqueFileStream OpenFileUtf8(std::string_view path, std::string_view mode) {
    // The mode is widened byte by byte, which holds for ASCII modes such as "rb".
    const std::wstring wideMode(mode.begin(), mode.end());
    return UniqueFileStream(_wfopen(Utf8ToUtf16(path).c_str(), wideMode.c_str()));
}

bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    try {
        UniqueFileStream file = OpenFileUtf8(path, "rb");
        // The size comes from seeking to the end, using the 64-bit calls so that files over 2 GB
        // work.
        if (!file || _fseeki64(file.get(), 0, SEEK_END) != 0) return false;
        const int64_t length = _ftelli64(file.get());
        // The SIZE_MAX test matters where size_t is 32 bits.
        if (length < 0 || static_cast<uint64_t>(length) > SIZE_MAX || _fseeki64(file.get(), 0, SEEK_SET) != 0) {
            return false;
        }
        bytes.resize(static_cast<size_t>(length));
        // A short read clears bytes, so bytes is empty on every false return.
        if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            bytes.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

NewFileWrite WriteNewFile(std::string_view path, std::span<const uint8_t> bytes) {
    const std::wstring wide = Utf8ToUtf16(path);
    // CREATE_NEW fails if the name exists, so no file is ever overwritten. A share mode of 0 keeps
    // others out while it is written. The DELETE right is what RemoveWhenClosed needs.
    OwnedFile file(CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        // kTaken lets a caller tell a taken name apart from other failures.
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileWrite::kTaken : NewFileWrite::kFailed;
    }
    constexpr size_t kChunkBytes = 1u << 20;
    bool written = true;
    for (size_t offset = 0; written && offset < bytes.size();) {
        // Chunks of at most 1 MiB keep each request within a DWORD. A short or failed write stops
        // the loop.
        const DWORD request = static_cast<DWORD>(std::min(bytes.size() - offset, kChunkBytes));
        DWORD done = 0;
        written = WriteFile(file.Get(), bytes.data() + offset, request, &done, nullptr) && done == request;
        offset += done;
    }
    // The file counts as written only once its buffers have been flushed to the device.
    written = written && FlushFileBuffers(file.Get());
    if (written) return NewFileWrite::kWritten;
    // The cut file goes through the handle that made it (opened with the right to delete it for
    // this), so nothing else can be taken for it. Never by its name once the handle is closed: by
    // then the name may be another's file.
    if (!RemoveWhenClosed(file.Get()))
        WriteLogLine("WriteNewFile> The cut file '%s' could not be removed (error %lu)\n", std::string(path).c_str(),
                     GetLastError());
    return NewFileWrite::kFailed;
}

bool RemoveWhenClosed(void* file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // This marks the handle's file for deletion once the last handle to it closes. It returns
    // false if the system refuses.
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

uint32_t GetFileKind(std::string_view path) {
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    // The kind is kFolder or kFile, with kWritable added when the file is not read-only and
    // kVisible added when it is not hidden. A path whose attributes cannot be read gives 0.
    uint32_t kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kFolder : FileKind::kFile;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) kind += FileKind::kWritable;
    if (!(attributes & FILE_ATTRIBUTE_HIDDEN)) kind += FileKind::kVisible;
    return kind;
}

PathStanding WhatStandsAt(std::string_view path) {
    // Paths starting with "\\.\" or "\\?\" are called devices without any system call.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0) return PathStanding::kDevice;
    const size_t separator = path.find_last_of("\\/");
    // Only the last part of the path is checked, so "C:\x\nul.txt" is a device.
    if (IsDeviceName(path.substr(separator == std::string_view::npos ? 0 : separator + 1))) return PathStanding::kDevice;
    const std::wstring wide = Utf8ToUtf16(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // The error is read at once, before other calls replace it. A file held open by another
    // process can fail this way yet still exist.
    const bool sharingViolation = attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_SHARING_VIOLATION;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return PathStanding::kFolder;
    // Opened for no access at all: enough to ask what it is, and nothing is read. A device of the
    // system underneath (a unix one through Wine's drives) has no attributes, yet opens.
    const OwnedFile probe(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A path that will not open still counts as a file if it had attributes or was locked.
    // Otherwise nothing stands there.
    if (!probe) return attributes != INVALID_FILE_ATTRIBUTES || sharingViolation ? PathStanding::kFile : PathStanding::kNothing;
    // Anything other than a disk file, such as a character device or a pipe, is reported as a
    // device.
    return GetFileType(probe.Get()) == FILE_TYPE_DISK ? PathStanding::kFile : PathStanding::kDevice;
}

uint32_t ModificationStamp(uint64_t lastWriteTime100ns) {
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kStampOffset = 1240169088;
    // The 100-ns ticks become whole seconds plus kStampOffset, cut to 32 bits. For example,
    // 25,000,000 ticks give 2 + kStampOffset.
    return static_cast<uint32_t>(lastWriteTime100ns / kTicksPerSecond + kStampOffset);
}

uint32_t GetFileModDate(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    // The two 32-bit halves of the FILETIME are joined into one tick count. A path whose
    // attributes cannot be read gives 0.
    return ModificationStamp((uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime);
}

const std::string& GetLogFilePath() {
    // The path is computed once, on the first call. If the application data folder is not found,
    // it stays empty and logging is off.
    static const std::string path = [] {
        std::string folder;
        if (!GetSpecialFolderPath(folder, SpecialFolder::kApplicationData)) return std::string();
        return folder + "Vantrel Software\\VantrelLog.txt";
    }();
    return path;
}

void WriteLogLine(const char* format, ...) {
    char message[1000];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a longer message to 999 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    if (GetLogFilePath().empty()) return;
    // Mode "a+" appends, creating the file if needed, so earlier lines are kept.
    if (UniqueFileStream log = OpenFileUtf8(GetLogFilePath(), "a+")) std::fprintf(log.get(), "%s", message);
}
