// What a preferences file holds, taken as bytes another program may have written: the stored
// preference record, taken only whole, the library location and the move underway. Plain code
// over the file's bytes; PreferencesFile.cpp reads the file and decides what an unreadable one
// costs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct PreferenceSettings;

namespace PreferencesFile {

// Keys of the stored dictionary.
inline constexpr char kSettingsKey[] = "PreferenceSettings";
inline constexpr char kLibraryPathKey[] = "LibraryPath";
// The folder of the record a library move keeps (the destination while it copies, the old folder
// while it deletes), present only while one is underway: a start after the host died in the middle
// of a move ends it from that record. A folder without one (an older version's note) is dropped.
inline constexpr char kLibraryMoveKey[] = "LibraryMove";

// A library location longer than this cannot be a path of the system (it would not fit a stored
// file spec) and is not taken from the file.
inline constexpr size_t kMaxLibraryPathBytes = 1023;

// A stored record is taken only whole, of this version and signature, and telling its own size.
bool IsUsableRecord(std::span<const uint8_t> stored);
// A stored location is a path the system can hold: not empty, not cut, no control character.
bool IsUsableLibraryPath(const std::string& path);

// What reading a file's bytes found.
struct StoredReading {
    enum class Location {
        Absent,      // the file names no location
        Taken,       // a usable location was taken
        Unreadable,  // the file holds a location that cannot be used (another type, too long...)
    };
    // The bytes are a property list whose root is a dictionary.
    bool parsed = false;
    // A usable record replaced the settings.
    bool recordTaken = false;
    // A record is there that cannot be used (another type, another length, version or signature).
    bool recordUnusable = false;
    Location location = Location::Absent;

    // Everything the file holds could be read: it may be replaced without losing anything of it.
    bool Readable() const { return parsed && !recordUnusable && location != Location::Unreadable; }
};

// Takes what the file's bytes hold: a usable library location replaces libraryPath, a usable
// record the settings, and the move underway libraryMove (emptied when the file names none).
// Whatever cannot be read leaves its value as it was. From bytes that are no property list the
// location is still taken where their text holds it whole (an unknown element or an unreadable
// value elsewhere in the file does not cost the user the library's place).
StoredReading ReadStoredPreferences(std::span<const uint8_t> bytes, PreferenceSettings& settings,
                                    std::string& libraryPath, std::string& libraryMove);

// The location as the text of a file that is no property list holds it: the string element after
// the location's key, its entities decoded, in the system's code page when it is not UTF-8. Absent
// when the text names none; Unreadable when the key is followed by no usable string.
StoredReading::Location FindLibraryPathInText(std::string_view text, std::string& libraryPath);

}  // namespace PreferencesFile
