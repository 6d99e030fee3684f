// The small services under the batch settings: the folders of the last-used settings, of the
// frame-stack presets and of the batch presets; the display colour profiles the resize options
// offer; and the counters and log of a finished run, which the runner fills and its summary shows.
// Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// "<application data>\Vantrel Software\Quorvel 4.6\", each level made when missing. A level that
// cannot be made is written to the debug log and the path is given all the same.
void GetApplicationDataFolder(std::string& path);
// The application-data folder with "Presets" or "Batch Presets", made when missing.
void GetStackPresetFolderPath(std::string& path);
void GetBatchPresetFolderPath(std::string& path);

// path + "\" + name, the backslash only where path does not end in one.
std::string AppendPathStep(std::string_view path, std::string_view name);

// Whether a file of this name is an image a batch takes from its source folder: JPEG, PNG, PSD
// and TIFF files, by their extensions in any case.
bool IsBatchImageName(std::string_view name);

// Why a batch cannot run on its folders, found when it is accepted: a source that is no folder
// (nothing there, a device, a file) or a folder without an image a batch takes (with subfolders
// included, none in any of them either; links are not entered), or a destination that is a
// device or a file. A destination that is not there yet is the runner's to make.
enum class BatchFolderFault { kNone, kSourceMissing, kSourceDevice, kSourceFile, kSourceNoImages, kDestinationDevice,
                              kDestinationFile };
BatchFolderFault CheckBatchSource(std::string_view folder, bool withSubfolders);
BatchFolderFault CheckBatchDestination(std::string_view folder);

// The descriptions of the installed display RGB profiles ("<system>\spool\drivers\color"), in the
// folder's listing order, each once; profiles without a readable description are left out.
void GetICCProfileList(std::vector<std::string>& list);
// The same for the files of one folder.
void GetICCProfileList(std::string_view folder, std::vector<std::string>& list);

// The description of a colour profile's bytes when it is a display profile of RGB data: its 'desc'
// tag, an ICC v2 text description or a v4 multi-localised text (English preferred), as UTF-8
// without trailing blanks. None for any other profile, for a description that is empty, and for
// bytes that are not a whole profile.
std::optional<std::string> DisplayProfileDescription(std::span<const uint8_t> profile);
// Profiles larger than this are not read: a display profile is a few kilobytes.
inline constexpr size_t kMaxProfileBytes = 16u << 20;

// The record of a finished run, made by the runner: its three counters (total files, files
// processed, files processed successfully) and the path of its log file.
struct BatchLog {
    const int32_t* counters = nullptr;
    std::string logPath;

    int32_t GetTotal() const { return counters ? counters[0] : 0; }
    int32_t GetCount() const { return counters ? counters[1] : 0; }
    int32_t GetSuccess() const { return counters ? counters[2] : 0; }
    // Opens the log with the shell's "open", when it is an existing regular file named .txt or
    // .log: the path comes from outside, and the shell would run a program as readily as show a
    // text. True when it was handed to the shell.
    bool ShowLog() const;
};
// Whether ShowLog would open this path.
bool IsShowableLog(std::string_view path);
