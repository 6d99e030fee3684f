#include "LibraryFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "Utf.h"
#include "VantrelFileUtils.h"
#include "Win32Owners.h"

namespace LibraryFolders {
namespace {

// A copy reports after each chunk: small enough that a report comes many times a second on a slow
// disk, large enough that the reports cost nothing beside the copying.
constexpr DWORD kChunkBytes = 1 << 20;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    const std::wstring wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
           CSTR_EQUAL;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

OwnedFile OpenForIdentity(std::string_view path) {
    // Backup semantics open folders too; a junction on the way is followed to what it reaches.
    return OwnedFile(CreateFileW(Utf8ToUtf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string StripTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) {
        // "C:\" keeps its separator: without it the path names the drive's current folder.
        if (path.size() == 3 && path[1] == ':') break;
        path.pop_back();
    }
    return path;
}

// The path of what exists at path as the system resolves it: junctions, symbolic links and mapped
// drives followed. Empty when it cannot be opened or named.
std::string ResolvedPath(std::string_view path) {
    const OwnedFile file = OpenForIdentity(path);
    if (!file) return {};
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file.Get(), name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.resize(length + 1);
        length = GetFinalPathNameByHandleW(file.Get(), name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= name.size()) return {};
    name.resize(length);
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0) name = name.substr(4);
    return FullPath(Utf16ToUtf8(name));
}

// The path with everything that exists of it resolved (ResolvedPath of its deepest existing
// ancestor, then the rest as written).
std::string RealPath(std::string_view path) {
    const std::string full = FullPath(path);
    if (full.empty()) return {};
    for (std::string at = full; !at.empty(); at = ParentOf(at)) {
        if (!Exists(Utf8ToUtf16(at))) continue;
        const std::string resolved = ResolvedPath(at);
        if (resolved.empty()) return full;
        // What does not exist yet follows as written: "\x\y", or "x\y" after a root.
        const std::string rest = full.substr(at.size());
        std::string joined = resolved;
        if (!rest.empty()) {
            if (joined.back() != '\\' && rest.front() != '\\') joined += '\\';
            joined += rest;
        }
        return joined;
    }
    return full;
}

// Whether two full paths name the same place: by identity where it exists, else by their text.
bool SamePlaceOf(std::string_view a, std::string_view b) {
    const std::optional<Identity> ia = IdentityOf(a), ib = IdentityOf(b);
    if (ia && ib) return *ia == *ib;
    if (ia || ib) return false;
    return EqualIgnoringCase(StripTrailingSeparators(std::string(a)), StripTrailingSeparators(std::string(b)));
}

// Whether inner is outer or lies anywhere inside it (both real paths).
bool IsWithin(const std::string& inner, const std::string& outer) {
    for (std::string at = inner; !at.empty(); at = ParentOf(at))
        if (SamePlaceOf(at, outer)) return true;
    return false;
}

// The shell folders a library is never moved out of: each holds far more than a library.
std::vector<std::string> ShellFolders() {
    std::vector<std::string> folders;
    const int kinds[] = {CSIDL_PERSONAL,        CSIDL_DESKTOPDIRECTORY, CSIDL_PROFILE,          CSIDL_APPDATA,
                         CSIDL_LOCAL_APPDATA,   CSIDL_COMMON_APPDATA,   CSIDL_COMMON_DOCUMENTS, CSIDL_MYPICTURES,
                         CSIDL_WINDOWS,         CSIDL_SYSTEM,           CSIDL_PROGRAM_FILES,    CSIDL_PROGRAM_FILESX86};
    for (const int kind : kinds) {
        wchar_t folder[MAX_PATH + 1] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, kind, nullptr, SHGFP_TYPE_CURRENT, folder)) && folder[0])
            folders.push_back(Utf16ToUtf8(folder));
    }
    wchar_t temporary[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length > 0 && length <= MAX_PATH) folders.push_back(Utf16ToUtf8(temporary));
    return folders;
}

bool CollectInto(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    std::vector<FolderEntry> entries;
    if (!ListFolderEntries(folder, entries)) return false;
    folders.push_back(folder);
    for (const FolderEntry& entry : entries) {
        if (entry.IsLink()) continue;
        const std::string path = folder + "\\" + entry.name;
        if (!entry.IsFolder()) files.push_back(path);
        else if (!CollectInto(path, files, folders)) return false;
    }
    return true;
}

CopyResult CopyOpen(HANDLE from, HANDLE to, const CopyProgress& progress) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(from, &size) || size.QuadPart < 0) return CopyResult::Failed;
    const uint64_t total = static_cast<uint64_t>(size.QuadPart);
    if (progress && !progress(0, total)) return CopyResult::Stopped;
    // A small file's copy takes a buffer of its own size (plus one byte, to see its end in one read).
    const DWORD bufferBytes = static_cast<DWORD>(std::min<uint64_t>(kChunkBytes, total + 1));
    const std::unique_ptr<char[]> chunk(new char[bufferBytes]);
    uint64_t copied = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from, chunk.get(), bufferBytes, &read, nullptr)) return CopyResult::Failed;
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(to, chunk.get(), read, &written, nullptr) || written != read) return CopyResult::Failed;
        copied += read;
        if (progress && !progress(copied, total)) return CopyResult::Stopped;
    }
    // A file that changed size while it was copied is not the file that was asked for.
    if (copied != total) return CopyResult::Failed;
    // The copy keeps its original's stamp, as the system's own copy does: the libraries compare it.
    FILETIME created{}, accessed{}, written{};
    if (GetFileTime(from, &created, &accessed, &written)) SetFileTime(to, &created, &accessed, &written);
    return CopyResult::Copied;
}

}  // namespace

std::optional<Identity> IdentityOf(std::string_view path) {
    if (path.empty()) return std::nullopt;
    const OwnedFile file = OpenForIdentity(path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !GetFileInformationByHandle(file.Get(), &information)) return std::nullopt;
    return Identity{information.dwVolumeSerialNumber,
                    (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

std::string FullPath(std::string_view path) {
    if (path.empty()) return {};
    const std::wstring wide = Utf8ToUtf16(path);
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return {};
    std::wstring full(length, L'\0');
    length = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (length == 0 || length >= full.size()) return {};
    full.resize(length);
    // Short (8.3) names of existing folders become their long names.
    const DWORD longLength = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (longLength > 0) {
        std::wstring longName(longLength, L'\0');
        const DWORD made = GetLongPathNameW(full.c_str(), longName.data(), longLength);
        if (made > 0 && made < longLength) {
            longName.resize(made);
            full = longName;
        }
    }
    return StripTrailingSeparators(Utf16ToUtf8(full));
}

std::string ParentOf(std::string_view path) {
    const std::string full = StripTrailingSeparators(std::string(path));
    const size_t separator = full.find_last_of("\\/");
    if (separator == std::string::npos) return {};
    // "C:\x" has the parent "C:\"; "C:\" has none.
    if (separator + 1 == full.size()) return {};
    std::string parent = full.substr(0, separator);
    if (parent.size() == 2 && parent[1] == ':') parent += '\\';
    // "\\server\share" is the root of a network path.
    if (parent.size() <= 2 || (parent.rfind("\\\\", 0) == 0 && std::count(parent.begin() + 2, parent.end(), '\\') < 1))
        return {};
    return parent;
}

bool LibraryIsLoose(std::string_view libraryFolder) {
    const std::string real = RealPath(libraryFolder);
    if (real.empty() || ParentOf(real).empty()) return true;
    for (const std::string& shell : ShellFolders())
        if (SamePlaceOf(real, RealPath(shell))) return true;
    return false;
}

std::string FolderThatMoves(std::string_view libraryFolder) {
    const std::string folder = StripTrailingSeparators(std::string(libraryFolder));
    if (!LibraryIsLoose(folder)) return folder;
    return (folder.back() == '\\' ? folder : folder + "\\") + std::string(kFramesFolderName);
}

Refusal CheckMove(std::string_view libraryFolder, std::string_view destination) {
    const std::string library = RealPath(libraryFolder);
    if (library.empty()) return Refusal::NoLibraryFolder;
    const std::string extent = RealPath(FolderThatMoves(library));
    const std::string target = RealPath(destination);
    if (target.empty()) return Refusal::BadDestination;
    const std::wstring wideTarget = Utf8ToUtf16(target);
    if (Exists(wideTarget) && !IsFolder(wideTarget)) return Refusal::BadDestination;
    if (SamePlaceOf(target, library)) return Refusal::SameFolder;
    if (IsWithin(target, extent)) return Refusal::InsideLibrary;
    if (IsWithin(library, target)) return Refusal::ContainsLibrary;
    return Refusal::None;
}

bool CollectFiles(std::string_view folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    return CollectInto(StripTrailingSeparators(std::string(folder)), files, folders);
}

std::string DestinationOf(std::string_view file, std::string_view fromFolder, std::string_view toFolder) {
    const std::string from = StripTrailingSeparators(std::string(fromFolder));
    std::string to = StripTrailingSeparators(std::string(toFolder));
    std::string_view relative = file.substr(std::min(file.size(), from.size()));
    while (!relative.empty() && relative.front() == '\\') relative.remove_prefix(1);
    if (to.empty() || to.back() != '\\') to += '\\';
    return to + std::string(relative);
}

CopyResult CopyInChunks(std::string_view source, std::string_view destination, const CopyProgress& progress) {
    const std::wstring wideTarget = Utf8ToUtf16(destination);
    if (wideTarget.size() >= MAX_PATH) return CopyResult::Failed;
    const OwnedFile from(CreateFileW(Utf8ToUtf16(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? CopyResult::InUse : CopyResult::Failed;
    }
    // A new file or none: what stands at the name already is not the copy's to write over.
    OwnedFile to(CreateFileW(wideTarget.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!to) return CopyResult::Failed;
    const CopyResult result = CopyOpen(from.Get(), to.Get(), progress);
    if (result != CopyResult::Copied) {
        const bool marked = RemoveWhenClosed(to.Get());
        to.Reset();
        // Where the system would not mark it, the half copy goes by its name.
        if (!marked) DeleteFileW(wideTarget.c_str());
    }
    return result;
}

bool CopyStandsFor(std::string_view original, std::string_view copy) {
    // Each file is opened once, for its identity and its size together.
    const auto information = [](std::string_view path, BY_HANDLE_FILE_INFORMATION& out) {
        const OwnedFile file = OpenForIdentity(path);
        return file && GetFileInformationByHandle(file.Get(), &out) && !(out.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!information(original, a) || !information(copy, b)) return false;
    const bool sameFile = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                          a.nFileIndexLow == b.nFileIndexLow;
    return !sameFile && a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow;
}

bool SameSizeFiles(std::string_view a, std::string_view b) {
    const auto size = [](std::string_view path) -> std::optional<uint64_t> {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
        return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    };
    const std::optional<uint64_t> sizeA = size(a), sizeB = size(b);
    return sizeA && sizeB && *sizeA == *sizeB;
}

bool SamePlace(std::string_view a, std::string_view b) { return SamePlaceOf(FullPath(a), FullPath(b)); }


namespace {

// How many folders of its own the move tries in a chosen folder.
constexpr int kOwnFolderNames = 99;

// Nothing there yet, or a folder that holds nothing.
bool FreeForTheLibrary(const std::string& folder) {
    const std::wstring wide = Utf8ToUtf16(folder);
    if (!Exists(wide)) return true;
    if (!IsFolder(wide)) return false;
    std::vector<FolderEntry> entries;
    return ListFolderEntries(folder, entries) && entries.empty();
}

}  // namespace

std::string FolderOfItsOwn(std::string_view chosen) {
    const std::string folder = FullPath(chosen);
    if (folder.empty()) return {};
    if (FreeForTheLibrary(folder)) return folder;
    const std::wstring wide = Utf8ToUtf16(folder);
    if (!IsFolder(wide)) return {};
    const std::string base = (folder.back() == '\\' ? folder : folder + "\\") + std::string(kOwnFolderName);
    for (int n = 1; n <= kOwnFolderNames; ++n) {
        const std::string own = n == 1 ? base : base + " " + std::to_string(n);
        if (FreeForTheLibrary(own)) return own;
    }
    return {};
}

}  // namespace LibraryFolders
