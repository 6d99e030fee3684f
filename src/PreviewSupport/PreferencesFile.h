// The preferences file: the user's preference record and the library location, kept between runs
// as an XML property list ("Vantrel Software\Quorvel 4.6.prf" in the user's application data).
// Loading never loses what the user had: a file that cannot be read is kept beside it before
// anything replaces it, the library location is taken from it wherever it can still be read, and
// the file is replaced only by a complete new one. Saving reads the file first and writes back
// only what this run changed, so two hosts sharing the file never undo each other: a library one
// of them moved stays moved, whatever the other writes when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "AlertIds.h"
#include "ErrorCodes.h"
#include "PreferenceSettings.h"
#include "StoredPreferences.h"

namespace PreferencesFile {


// Alerts of the preferences file.
inline constexpr ErrorCode kFileNotFound = 19005;     // "Could not find the file "^0.""
inline constexpr ErrorCode kFileNotWritten = 19002;   // the file could not be written
inline constexpr ErrorCode kFileCorrupt = AlertIds::kPreferencesCorrupt;  // "^0" says what is kept where
inline constexpr ErrorCode kFileReadOnly = AlertIds::kPreferencesReadOnly;  // "^0" names the file
inline constexpr ErrorCode kFileIsFolder = AlertIds::kPreferencesIsFolder;  // "^0" names the file's place
inline constexpr ErrorCode kVolumeMissing = AlertIds::kVolumeQuestion;  // "^0": "Use Default" or "Try Again"
inline constexpr ErrorCode kNotAFullPath = AlertIds::kRelativeLocation;  // "^0" names the location
inline constexpr ErrorCode kFolderLocation = AlertIds::kFolderLocation;    // "^0" names the location
inline constexpr ErrorCode kDeviceLocation = AlertIds::kDeviceLocation;    // "^0" names the location
inline constexpr ErrorCode kFolderNotMade = AlertIds::kLocationFolderNotMade;  // "^0" names the location
inline constexpr ErrorCode kNoDefaultPlace = AlertIds::kNoDefaultLibraryPlace;  // "^0" names the default place
inline constexpr int kExitPlugInAnswer = 2;           // the corrupt-file alert's "Exit Plug-in"

// Shows alert id with text as its "^0" and answers the button that ended it.
using AlertFunction = std::function<int(ErrorCode id, const std::string& text)>;

// What one process last read from the file or wrote to it (the values in force after its load,
// its own values after its save): what it changed since is what differs from these. Also whether a
// failed write has been told, so that a file that cannot be written is told once, not at every
// save.
struct FileMemory {
    bool known = false;
    PreferenceSettings settings{};
    std::string libraryPath;
    std::string libraryMove;
    bool toldNotWritten = false;
};

// What loading and saving work on. The caller names the file and the default library location, so
// that nothing here reaches for the user's profile on its own.
struct Context {
    // The preferences file (UTF-8); empty when it could not be found.
    std::string path;
    // The file's name as the "not found" alert shows it.
    std::string displayName = "Vantrel Software\\Quorvel 4.6.prf";
    PreferenceSettings* settings = nullptr;
    // The library location: the full path of the frames database file; empty for none.
    std::string libraryPath;
    // Where the library lies when the file names none and no earlier location is known.
    std::string defaultLibraryPath;
    // The folder of the record of a library move underway; empty when none is.
    std::string libraryMove;
    AlertFunction alert;
    // What this process knows of the file; null: nothing (a save then writes every value).
    FileMemory* memory = nullptr;
};

// Sets the record to its defaults, then takes the stored record, library location and move underway
// when the file holds them, and remembers what is then in force (context.memory). The library
// location keeps its last value (the default when it had none) unless the file names a usable one.
// A file that cannot be read whole (no property list, a record that is not a whole record of this
// version and signature, a location that is no usable text) is told in one alert (17003) that says
// what is kept and where: the file is first copied beside itself as "NAME (unreadable).EXT" (a
// copy already there with the same bytes serves again), the location it names is taken wherever
// its text still holds it, and a readable record is kept. The user then either goes on, the file
// rewritten at once from what was read, or ends the call, which raises ErrorCodeException 32512
// with nothing written. A read-only file, or one that could not be copied, is left as it is and
// nothing is written to it in this process. A missing or empty file is no error.
void Load(Context& context);

// Writes the record, the library location and the move underway as a new file that takes the old
// one's place only when whole. The file is read first: of the values this process changed since
// its load or last save (context.memory) its own go in, of the others what the file holds now. A
// file that cannot be read whole is copied aside before it is replaced, and is not replaced when it
// cannot be. A read-only file is told as such (kFileReadOnly), any other failure as 19002 (a
// missing path 19005), once until a write succeeds; nothing is raised. True when the file was
// written.
bool Save(const Context& context);

// Copies the bytes of the file at path, which could not be read whole, to a new file beside it
// whose name says so ("Quorvel 4.6 (unreadable).prf", then "(unreadable 2)" and on): never over
// another file, and a copy already there with the same bytes serves again, so that a file kept
// once is not kept at every start. The copy's path; empty when none could be made.
std::string KeepUnreadableFile(const std::string& path, std::span<const uint8_t> bytes);

// What ChooseLibraryPlace found.
enum class LibraryCheck {
    Ready,              // the place is usable (or empty): the database may be opened there
    FolderUnavailable,  // no place could hold the library: the call goes on without it
};

// The volume question's answers. The first is the automatic answer of a run nobody attends, so
// it must lead on; the close box and Escape answer the second, which asks again after the try.
inline constexpr int kUseDefaultAnswer = 1;
inline constexpr int kTryAgainAnswer = 2;

// Whether the volume at root (UTF-16, "C:\\" or "\\\\server\\share\\") answers.
using VolumeQuery = bool (*)(const std::wstring& root);
// The system's answer, asked with its critical-error boxes off: a removed drive must not bring
// up the system's "insert a disk" box in the host's face.
bool QueryVolume(const std::wstring& root);

// How long the start of a call waits for the volume of a library on the network: a share whose
// server does not answer holds the system's query for its own timeout, a minute or more.
inline constexpr uint32_t kVolumeWaitMs = 4000;

// Runs query over root on a thread of its own and waits for it at most waitMs: false when the
// volume does not answer, or not in time (the query then ends on its own, unwaited for).
bool VolumeAnswersWithin(const std::string& root, uint32_t waitMs, VolumeQuery query);

// Where the frames library opens in this call.
struct LibraryPlace {
    LibraryCheck check = LibraryCheck::Ready;
    // The place used instead of the location, which cannot serve in this call; empty when the
    // location serves. The location itself is never changed here, so a volume that is away for
    // a moment is not forgotten by the next save.
    std::string standIn;
};

struct LocationChecks {
    AlertFunction alert;
    VolumeQuery query = QueryVolume;
    uint32_t volumeWaitMs = kVolumeWaitMs;
};

// Checks the library location before its database is opened. A location that is no full path
// (it would name a different file from every current folder) is told (19026) and the default place
// serves. The location's volume must answer, a network volume within the wait; when it does not,
// the user is asked (19025) to connect it and try again, or to use the library at its default
// place for this session; every answer leads on to the dialog. A library file that does not exist
// yet gets its folder made.
LibraryPlace ChooseLibraryPlace(const std::string& libraryPath, const std::string& defaultPath,
                                const LocationChecks& checks);

// Whether path is a full path: a drive's ("C:\\...") or a share's ("\\\\server\\share\\...").
bool IsFullPath(const std::string& path);

// The volume root of path: "C:\" for a drive path, "\\server\share\" for a network path; empty
// for a path without one.
std::string VolumeRoot(const std::string& path);

}  // namespace PreferencesFile

// The process-wide record and library-path setting loaded from and saved to the user's own
// preferences file, alerts shown by the host's window. The save answers whether the file was
// written.
void LoadUserPreferences();
bool SaveUserPreferences();
// The folder of the record a library move keeps, as the process's preferences hold it (empty:
// none): written to the file before the move makes anything and cleared when it is over, so that a
// start after a host that died in the middle of a move finds its record there.
const std::string& LibraryMoveUnderway();
void SetLibraryMoveUnderway(std::string folder);
// ChooseLibraryPlace for the library-path setting, its alerts shown by the host's window.
PreferencesFile::LibraryPlace ChooseUserLibraryPlace();
