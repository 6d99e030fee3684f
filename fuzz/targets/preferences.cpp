// The preferences file: its property list, the stored record and the library location taken
// from it. Promises: a corrupt file leaves the record as it was; a location taken is one the
// system can hold; and what a save writes back from the result reads again as the same record
// and location, with nothing corrupt.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "StoredPreferences.h"

using namespace PreferencesFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PreferenceSettings settings;
    SetDefaultPreferences(settings);
    PreferenceSettings defaults = settings;
    const std::string earlier = "C:\\Frames\\Frames.qvdb";
    std::string libraryPath = earlier;

    const bool corrupt = TakeStoredPreferences(PropertyListFile::FromBytes(std::span(data, size)), settings, libraryPath);
    if (corrupt) FUZZ_PROMISE(std::memcmp(settings.bytes, defaults.bytes, PreferenceSettings::kSize) == 0);
    FUZZ_PROMISE(libraryPath == earlier || IsUsableLibraryPath(libraryPath));

    // The save: a fresh dictionary with the record and the location.
    PropertyListFile written;
    FUZZ_PROMISE(written.SetData(kSettingsKey, std::span<const uint8_t>(settings.bytes, PreferenceSettings::kSize)));
    if (!written.SetString(kLibraryPathKey, libraryPath)) return 0;  // a location the file cannot carry
    const std::optional<std::string> xml = cf::PropertyList::ToXml(*written.Dictionary());
    FUZZ_PROMISE(xml.has_value());
    PreferenceSettings reread;
    SetDefaultPreferences(reread);
    std::string rereadPath;
    const bool rereadCorrupt = TakeStoredPreferences(
        PropertyListFile::FromBytes(std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size())), reread,
        rereadPath);
    FUZZ_PROMISE(!rereadCorrupt);
    FUZZ_PROMISE(std::memcmp(reread.bytes, settings.bytes, PreferenceSettings::kSize) == 0);
    FUZZ_PROMISE(rereadPath == libraryPath);
    return 0;
}
