#include "MoveRecord.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "LibraryFolders.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "Win32Owners.h"

namespace MoveRecord {
namespace {

// The first line of every record: a file that does not begin so is no record of a move.
constexpr std::string_view kMagic = "Quorvel library move record";
// A record longer than this is no record a move wrote (a move of a million files writes less).
constexpr uint64_t kMostBytes = 256ull << 20;

struct WhatName {
    What what;
    std::string_view name;
};
constexpr WhatName kWhatNames[] = {
    {What::Folder, "folder"}, {What::Copy, "copy"}, {What::Named, "named"}, {What::NotMade, "notmade"}, {What::File, "file"},
};

std::string Join(std::string_view folder, std::string_view relative) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + std::string(relative);
}

std::string RecordPath(std::string_view folder) { return Join(folder, kFileName); }

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Utf8ToUtf16(path).c_str()); }

bool IsLinkOrMissing(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A path under a folder as a record may name it: relative, each part a plain name (no ".", "..",
// stream, device path or wildcard), no line breaks or tabs that would split the record's lines.
bool IsPlainRelative(std::string_view relative) {
    if (relative.empty() || relative.size() > 32000 || !IsValidUtf8(relative)) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find('\\', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part)
            if (static_cast<unsigned char>(c) < 0x20 || std::string_view(":/*?\"<>|").find(c) != std::string_view::npos)
                return false;
        start = end + 1;
    }
    return true;
}

// Whether the path reaches relative under folder without passing a link: a junction put in the
// place of a folder the move made must not lead a deletion elsewhere.
bool LiesPlainlyUnder(std::string_view folder, std::string_view relative) {
    for (size_t at = relative.find('\\'); at != std::string_view::npos; at = relative.find('\\', at + 1))
        if (IsLinkOrMissing(Join(folder, relative.substr(0, at)))) return false;
    return true;
}

void RemoveFolderIfEmpty(const std::string& folder) {
    const DWORD attributes = AttributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return;
    // The system removes a folder only when it holds nothing.
    RemoveDirectoryW(Utf8ToUtf16(folder).c_str());
}

void DeleteNamedFile(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    DeleteFileW(Utf8ToUtf16(path).c_str());
}

// Deletes the record in folder: through the move's own handle, else by its name.
void RemoveRecord(const std::string& folder, Writer* held) {
    if (held) held->Remove();
    else DeleteNamedFile(RecordPath(folder));
}

std::optional<What> WhatOf(std::string_view name) {
    for (const WhatName& known : kWhatNames)
        if (known.name == name) return known.what;
    return std::nullopt;
}

std::string_view NameOf(What what) {
    for (const WhatName& known : kWhatNames)
        if (known.what == what) return known.name;
    return {};
}

// The record's lines, each ended: a line a dying host left half written is no line.
std::vector<std::string_view> WholeLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string HeaderOf(Kind kind, std::string_view other, bool folderGoes) {
    std::string header(kMagic);
    header += '\n';
    header += kind == Kind::Made ? "made\n" : "leaving\n";
    header += std::string(other) + "\n";
    header += folderGoes ? "goes\n" : "stays\n";
    return header;
}

std::optional<Contents> Parse(std::string_view text) {
    const std::vector<std::string_view> lines = WholeLines(text);
    if (lines.size() < 4 || lines[0] != kMagic) return std::nullopt;
    Contents contents;
    if (lines[1] == "made") contents.kind = Kind::Made;
    else if (lines[1] == "leaving") contents.kind = Kind::Leaving;
    else return std::nullopt;
    contents.other = std::string(lines[2]);
    if (contents.other.empty() || LibraryFolders::FullPath(contents.other).empty()) return std::nullopt;
    if (lines[3] != "goes" && lines[3] != "stays") return std::nullopt;
    contents.folderGoes = lines[3] == "goes";
    for (size_t i = 4; i < lines.size(); ++i) {
        const size_t tab = lines[i].find('\t');
        if (tab == std::string_view::npos) continue;
        const std::optional<What> what = WhatOf(lines[i].substr(0, tab));
        const std::string_view relative = lines[i].substr(tab + 1);
        if (what && IsPlainRelative(relative)) contents.entries.push_back({*what, std::string(relative)});
    }
    return contents;
}

}  // namespace

// ---- The record a move writes

std::unique_ptr<Writer> Writer::Create(std::string_view folder, Kind kind, std::string_view other, bool folderGoes) {
    std::unique_ptr<Writer> writer(new Writer());
    writer->folder_ = std::string(folder);
    // Read by anyone, written and deleted by no one else while the move lives.
    const HANDLE file = CreateFileW(Utf8ToUtf16(RecordPath(folder)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    writer->file_ = file;
    writer->noted_.kind = kind;
    writer->noted_.other = std::string(other);
    writer->noted_.folderGoes = folderGoes;
    if (!writer->Append(HeaderOf(kind, other, folderGoes))) {
        writer->Remove();
        return nullptr;
    }
    return writer;
}

Writer::~Writer() {
    if (file_) CloseHandle(static_cast<HANDLE>(file_));
}

bool Writer::Append(const std::string& text) {
    if (!file_) return false;
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(file_), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(static_cast<HANDLE>(file_));
}

bool Writer::Note(What what, std::string_view relative) { return Note(std::vector<Entry>{{what, std::string(relative)}}); }

bool Writer::Note(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& entry : entries) {
        // A name the reader would not take back is not made at all.
        if (!IsPlainRelative(entry.relative)) return false;
        text += std::string(NameOf(entry.what)) + "\t" + entry.relative + "\n";
    }
    if (!Append(text)) return false;
    noted_.entries.insert(noted_.entries.end(), entries.begin(), entries.end());
    return true;
}

void Writer::Remove() {
    if (!file_) return;
    const bool marked = RemoveWhenClosed(file_);
    CloseHandle(static_cast<HANDLE>(file_));
    file_ = nullptr;
    // Where the system would not mark it, the record goes by its name.
    if (!marked) DeleteNamedFile(RecordPath(folder_));
}

// ---- Reading

std::optional<Contents> Read(std::string_view folder) {
    const std::string path = RecordPath(folder);
    const DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    const OwnedFile file(CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
        static_cast<uint64_t>(size.QuadPart) > kMostBytes)
        return std::nullopt;
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    size_t have = 0;
    while (have < text.size()) {
        DWORD read = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - have, 1u << 20));
        if (!ReadFile(file.Get(), text.data() + have, want, &read, nullptr) || read == 0) break;
        have += read;
    }
    text.resize(have);
    return Parse(text);
}

bool IsHeld(std::string_view folder) {
    const std::wstring path = Utf8ToUtf16(RecordPath(folder));
    const OwnedFile file(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

void RemoveStale(std::string_view folder, Kind kind, std::string_view other) {
    if (folder.empty() || IsHeld(folder)) return;
    const std::optional<Contents> stale = Read(folder);
    if (stale && stale->kind == kind && LibraryFolders::SamePlace(stale->other, other)) {
        WriteLogLine("MoveRecord> removed the record a library move left in '%s'\n", std::string(folder).c_str());
        DeleteNamedFile(RecordPath(folder));
    }
}

// ---- Taking back what a move made

void TakeBack(const std::string& folder, const Contents& contents, Writer* held) {
    // What the record noted but the move found standing is not the move's.
    std::vector<std::string> notMade;
    for (const Entry& entry : contents.entries)
        if (entry.what == What::NotMade) notMade.push_back(entry.relative);
    const auto made = [&](const std::string& relative) {
        return std::none_of(notMade.begin(), notMade.end(), [&](const std::string& other) {
            return CompareStringOrdinal(Utf8ToUtf16(other).c_str(), -1, Utf8ToUtf16(relative).c_str(), -1, TRUE) ==
                   CSTR_EQUAL;
        });
    };
    // Latest first: the files before the folders that hold them.
    for (auto it = contents.entries.rbegin(); it != contents.entries.rend(); ++it) {
        if (!made(it->relative) || !LiesPlainlyUnder(folder, it->relative)) continue;
        const std::string path = Join(folder, it->relative);
        switch (it->what) {
            case What::Copy: DeleteNamedFile(path); break;
            case What::Named:
                // Noted, but the host died before the copy took the name: its copy goes as a copy.
                if (AttributesOf(path) == INVALID_FILE_ATTRIBUTES) break;
                // A copy that took its name goes only while its original stands: had the library
                // it was copied from gone since, the copy is all that is left of the file.
                if (LibraryFolders::SameSizeFiles(path, Join(contents.other, it->relative)) &&
                    !LibraryFolders::SamePlace(path, Join(contents.other, it->relative)))
                    DeleteNamedFile(path);
                else
                    WriteLogLine("MoveRecord> kept '%s': the file it was copied from is not there as it was\n", path.c_str());
                break;
            case What::Folder: RemoveFolderIfEmpty(path); break;
            case What::NotMade:
            case What::File: break;
        }
    }
    RemoveRecord(folder, held);
    if (contents.folderGoes) RemoveFolderIfEmpty(folder);
}

// ---- Deleting what a move left behind

Leaver::Leaver(std::string folder, const Contents& contents)
    : folder_(std::move(folder)), other_(contents.other), folderGoes_(contents.folderGoes) {
    for (const Entry& entry : contents.entries) {
        if (entry.what == What::File) files_.push_back(entry.relative);
        else if (entry.what == What::Folder) folders_.push_back(entry.relative);
    }
}

void Leaver::DeleteOld(size_t index) {
    if (index >= files_.size()) return;
    const std::string& relative = files_[index];
    if (!LiesPlainlyUnder(folder_, relative)) return;
    const std::string old = Join(folder_, relative), copy = Join(other_, relative);
    // A copy is a new file renamed into its folder: it is another file than its original exactly
    // when its folder is another folder. That is asked once for each folder; the files then by
    // their sizes alone.
    const size_t separator = relative.rfind('\\');
    const std::string from = separator == std::string::npos ? std::string() : relative.substr(0, separator);
    auto known = apart_.find(from);
    if (known == apart_.end())
        known = apart_.emplace(from, !LibraryFolders::SamePlace(Join(folder_, from), Join(other_, from))).first;
    if (known->second && LibraryFolders::SameSizeFiles(old, copy)) DeleteNamedFile(old);
}

void Leaver::Finish(Writer* held) {
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        if (LiesPlainlyUnder(folder_, *it)) RemoveFolderIfEmpty(Join(folder_, *it));
    RemoveRecord(folder_, held);
    if (folderGoes_) RemoveFolderIfEmpty(folder_);
}

}  // namespace MoveRecord
