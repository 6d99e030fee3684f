// What a preferences file's dictionary holds, taken as bytes another program may have written:
// the stored preference record, taken only whole, and the library location. Plain code over the
// parsed file; PreferencesFile.cpp reads the file and decides what a corrupt one costs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class PropertyListFile;
struct PreferenceSettings;

namespace PreferencesFile {

// Keys of the stored dictionary.
inline constexpr char kSettingsKey[] = "PreferenceSettings";
inline constexpr char kLibraryPathKey[] = "LibraryPath";

// A library location longer than this cannot be a path of the system (it would not fit a stored
// file spec) and is not taken from the file.
inline constexpr size_t kMaxLibraryPathBytes = 1023;

// A stored record is taken only whole, of this version and signature, and telling its own size.
bool IsUsableRecord(std::span<const uint8_t> stored);
// A stored location is a path the system can hold: not empty, not cut, no NUL inside.
bool IsUsableLibraryPath(const std::string& path);

// Takes what the file holds: a usable library location replaces libraryPath, and a usable record
// the settings. Answers whether the file is corrupt: no dictionary, another type under the
// record's key, or a record that is not usable (the settings are then left as they were; a
// location found is taken all the same, so that rewriting the file keeps the user's library).
bool TakeStoredPreferences(const PropertyListFile& file, PreferenceSettings& settings, std::string& libraryPath);

}  // namespace PreferencesFile
