// The batch folders, the display profiles of the system's colour folder and the run's log.
#include "BatchFolders.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Utf.h"
#include "VantrelFileUtils.h"
#include "Win32Owners.h"
#include "WindowsSetAside.h"

namespace {

// The two levels made under the user's application-data folder, vendor first, then product.
constexpr std::string_view kVendorFolder = "Vantrel Software";
constexpr std::string_view kProductFolder = "Quorvel 4.6";

// Returns the joined path whether or not CreateFolder succeeded, so callers can chain levels and
// still get a path.
std::string MadeFolder(std::string_view parent, std::string_view name) {
    std::string path = AppendPathStep(parent, name);
    VantrelFileUtils::CreateFolder(path);
    return path;
}

// The whole file when it is a regular file no larger than a profile can be; the handle is the
// owner's on every way out.
bool ReadProfileFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // OPEN_EXISTING makes a missing file fail here instead of creating an empty one.
    const OwnedFile file(CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // The size is checked before the resize, so the DWORD cast below cannot truncate:
    // kMaxProfileBytes (16 MiB) fits in 32 bits.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxProfileBytes)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and returns true with no bytes; DisplayProfileDescription then
    // gives none for it.
    if (!bytes.empty() && (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return false;
    return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    // Compares the last end.size() characters and folds only ASCII A to Z, e.g. 'P' (80) becomes
    // 'p' (112); other bytes must match exactly.
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(a) == lower(b);
    });
}

// Whether folder, or with subfolders one of its subfolders, holds an image a batch takes; the walk
// ends at the first one.
bool HoldsBatchImage(const std::string& folder, bool withSubfolders) {
    std::vector<FolderEntry> entries;
    // A folder that cannot be listed counts as holding no image.
    if (!ListFolderEntries(folder, entries)) return false;
    // Files are checked before any subfolder is listed, so a match at this level ends the walk
    // without descending.
    for (const FolderEntry& entry : entries)
        if (!entry.IsFolder() && IsBatchImageName(entry.name)) return true;
    if (!withSubfolders) return false;
    for (const FolderEntry& entry : entries)
        if (entry.IsFolder() && !entry.IsLink() && HoldsBatchImage(AppendPathStep(folder, entry.name), true)) return true;
    return false;
}

}  // namespace

bool IsBatchImageName(std::string_view name) {
    for (const std::string_view extension : {".jpg", ".jpeg", ".png", ".psd", ".tif", ".tiff"})
        if (name.size() > extension.size() && EndsWithIgnoringCase(name, extension)) return true;
    return false;
}

BatchFolderFault CheckBatchSource(std::string_view folder, bool withSubfolders) {
    switch (WhatStandsAt(folder)) {
    case PathStanding::kNothing: return BatchFolderFault::kSourceMissing;
    case PathStanding::kDevice: return BatchFolderFault::kSourceDevice;
    case PathStanding::kFile: return BatchFolderFault::kSourceFile;
    // Only a folder goes on to the image search; every other standing has already returned its
    // fault.
    case PathStanding::kFolder: break;
    }
    return HoldsBatchImage(std::string(folder), withSubfolders) ? BatchFolderFault::kNone : BatchFolderFault::kSourceNoImages;
}

BatchFolderFault CheckBatchDestination(std::string_view folder) {
    switch (WhatStandsAt(folder)) {
    case PathStanding::kDevice: return BatchFolderFault::kDestinationDevice;
    case PathStanding::kFile: return BatchFolderFault::kDestinationFile;
    // Nothing there and an existing folder both land here and pass.
    default: return BatchFolderFault::kNone;
    }
}

std::string AppendPathStep(std::string_view path, std::string_view name) {
    std::string joined(path);
    // An empty path gets no separator: ("", "x") gives "x", ("C:\a", "b") gives "C:\a\b", ("C:\",
    // "b") gives "C:\b".
    if (!joined.empty() && joined.back() != '\\') joined.push_back('\\');
    joined.append(name);
    return joined;
}

void GetApplicationDataFolder(std::string& path) {
    path.clear();
    std::string user;
    GetSpecialFolderPath(user, SpecialFolder::kApplicationData, true);
    path = MadeFolder(MadeFolder(user, kVendorFolder), kProductFolder);
}

void GetStackPresetFolderPath(std::string& path) {
    std::string data;
    GetApplicationDataFolder(data);
    path = MadeFolder(data, "Presets");
}

void GetBatchPresetFolderPath(std::string& path) {
    std::string data;
    GetApplicationDataFolder(data);
    path = MadeFolder(data, "Batch Presets");
}

void GetICCProfileList(std::string_view folder, std::vector<std::string>& list) {
    list.clear();
    std::vector<std::string> files;
    // A folder that cannot be listed leaves the list empty.
    if (!GetFolderContentsFullPaths(folder, files, false)) return;
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        // Unreadable or oversized files are skipped rather than ending the listing.
        if (!ReadProfileFile(file, bytes)) continue;
        std::optional<std::string> description = DisplayProfileDescription(bytes);
        // The runner finds a profile by its description: two of one name could not be told apart.
        if (!description || std::find(list.begin(), list.end(), *description) != list.end()) continue;
        list.push_back(std::move(*description));
    }
}

void GetICCProfileList(std::vector<std::string>& list) {
    list.clear();
    std::string system;
    // Without the system folder the list stays empty.
    if (!GetSpecialFolderPath(system, SpecialFolder::kSystem)) return;
    GetICCProfileList(AppendPathStep(system, "spool\\drivers\\color"), list);
}

bool IsShowableLog(std::string_view path) {
    // The name is checked first, so only .txt and .log paths reach the file system.
    if (!EndsWithIgnoringCase(path, ".txt") && !EndsWithIgnoringCase(path, ".log")) return false;
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // Folders, devices and reparse points are refused, so only a plain file is handed to the
    // shell.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool BatchLog::ShowLog() const {
    if (!IsShowableLog(logPath)) return false;
    const WindowsSetAside aside(nullptr, WindowsSetAside::Aside::kKept);
    // The shell's result is not looked at: true means the path was handed over, not that it
    // opened.
    ShellExecuteW(nullptr, L"open", Utf8ToUtf16(logPath).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}
