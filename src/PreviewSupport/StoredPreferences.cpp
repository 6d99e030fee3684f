#include "StoredPreferences.h"

#include <cstring>
#include <vector>

#include "BigEndian.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"

namespace PreferencesFile {

namespace {

// The version of the record this system writes; a newer one is not read.
constexpr uint8_t kRecordVersion = 0;
// Enough of a record to hold its size, version and signature.
constexpr size_t kRecordHeaderSize = 8;

}  // namespace

// Any part of a record of another layout would put foreign bytes under the fields of this one.
bool IsUsableRecord(std::span<const uint8_t> stored) {
    if (stored.size() != PreferenceSettings::kSize) return false;
    static_assert(PreferenceSettings::kSize >= kRecordHeaderSize);
    return BigEndian::Read16(stored.data() + PreferenceSettings::kSizeField) == PreferenceSettings::kSize &&
           stored[PreferenceSettings::kVersion] <= kRecordVersion &&
           BigEndian::Read32(stored.data() + PreferenceSettings::kSignatureField) == PreferenceSettings::kSignature;
}

bool IsUsableLibraryPath(const std::string& path) {
    return !path.empty() && path.size() <= kMaxLibraryPathBytes && path.find('\0') == std::string::npos;
}

bool TakeStoredPreferences(const PropertyListFile& file, PreferenceSettings& settings, std::string& libraryPath) {
    if (!file.HasDictionary()) return true;
    // The location is taken before the record is judged, so that rewriting a corrupt record keeps
    // the user's library.
    std::string stored;
    if (file.GetString(kLibraryPathKey, stored, kMaxLibraryPathBytes + 1) && IsUsableLibraryPath(stored))
        libraryPath = std::move(stored);

    if (!file.Dictionary()->Contains(kSettingsKey)) return false;
    std::vector<uint8_t> record;
    if (!file.GetData(kSettingsKey, record)) return true;  // another type under the key
    if (record.empty()) return false;
    if (!IsUsableRecord(record)) return true;
    std::memcpy(settings.bytes, record.data(), PreferenceSettings::kSize);
    return false;
}

}  // namespace PreferencesFile
