// The preferences file: the user's preference record and the library location, kept between runs
// as an XML property list ("Vantrel Software\Quorvel 4.6.prf" in the user's application data).
// Loading never loses what the user had: a file that cannot be used gives the defaults, keeps the
// library location, and is replaced only by a complete new file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "AlertIds.h"
#include "ErrorCodes.h"
#include "StoredPreferences.h"

struct PreferenceSettings;

namespace PreferencesFile {


// Alerts of the preferences file.
inline constexpr ErrorCode kFileNotFound = 19005;     // "Could not find the file "^0.""
inline constexpr ErrorCode kFileNotWritten = 19002;   // the file could not be written
inline constexpr ErrorCode kFileCorrupt = AlertIds::kPreferencesCorrupt;
inline constexpr ErrorCode kVolumeMissing = AlertIds::kVolumeQuestion;  // "^0": "Use Default" or "Try Again"
inline constexpr ErrorCode kNotAFullPath = AlertIds::kRelativeLocation;  // "^0" names the location
inline constexpr ErrorCode kFolderLocation = AlertIds::kFolderLocation;    // "^0" names the location
inline constexpr ErrorCode kDeviceLocation = AlertIds::kDeviceLocation;    // "^0" names the location
inline constexpr ErrorCode kFolderNotMade = AlertIds::kLocationFolderNotMade;  // "^0" names the location
inline constexpr ErrorCode kNoDefaultPlace = AlertIds::kNoDefaultLibraryPlace;  // "^0" names the default place
inline constexpr int kExitPlugInAnswer = 2;           // the corrupt-file alert's "Exit Plug-in"

// Shows alert id with text as its "^0" and answers the button that ended it.
using AlertFunction = std::function<int(ErrorCode id, const std::string& text)>;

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
    AlertFunction alert;
};

// Sets the record to its defaults, then takes the stored record and library location when the file
// holds them. The library location keeps its last value (the default when it had none) unless the
// file names a usable one. A stored record that is not a whole record of this version and
// signature, or a file that is not a property list, is corrupt: the user either keeps the defaults,
// written back at once with the library location preserved, or ends the call, which raises
// ErrorCodeException 32512 with nothing written. A missing or empty file is no error.
void Load(Context& context);

// Writes the record and the library location as a new file that takes the old one's place only
// when whole. Every failing step shows 19002 (a missing path 19005); nothing is raised. True when
// the file was written.
bool Save(const Context& context);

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
// preferences file, alerts shown by the host's window.
void LoadUserPreferences();
void SaveUserPreferences();
// ChooseLibraryPlace for the library-path setting, its alerts shown by the host's window.
PreferencesFile::LibraryPlace ChooseUserLibraryPlace();
