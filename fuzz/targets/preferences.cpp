// The preferences file: its property list, the stored record, the library location and the move
// underway taken from it, and the location read from the text of a file that is no property list.
// Promises: what cannot be read leaves the record as it was; a location taken is one the system can
// hold; and what a save writes back from the result reads again, whole, as the same record,
// location and move.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "StoredPreferences.h"
#include "Utf.h"

using namespace PreferencesFile;

// The system's code page is the plug-in's (Utf.Win.cpp); natively, bytes that are no UTF-8 are
// read as Latin-1, which gives every byte a character as a code page does.
std::string StoredTextToUtf8(std::string_view stored) {
    if (IsValidUtf8(stored)) return std::string(stored);
    std::wstring wide;
    for (const char c : stored) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return Utf16ToUtf8(wide);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PreferenceSettings settings;
    SetDefaultPreferences(settings);
    PreferenceSettings defaults = settings;
    const std::string earlier = "C:\\Frames\\Frames.qvdb";
    std::string libraryPath = earlier;
    std::string libraryMove = "C:\\Somewhere";

    const StoredReading reading = ReadStoredPreferences(std::span(data, size), settings, libraryPath, libraryMove);
    if (!reading.recordTaken) FUZZ_PROMISE(std::memcmp(settings.bytes, defaults.bytes, PreferenceSettings::kSize) == 0);
    FUZZ_PROMISE(libraryPath == earlier || IsUsableLibraryPath(libraryPath));
    FUZZ_PROMISE(reading.location == StoredReading::Location::Taken || libraryPath == earlier);
    FUZZ_PROMISE(libraryMove.empty() || libraryMove == "C:\\Somewhere" || IsUsableLibraryPath(libraryMove));
    if (!reading.parsed) FUZZ_PROMISE(libraryMove == "C:\\Somewhere");

    // The save: a fresh dictionary with the record, the location and the move.
    PropertyListFile written;
    FUZZ_PROMISE(written.SetData(kSettingsKey, std::span<const uint8_t>(settings.bytes, PreferenceSettings::kSize)));
    FUZZ_PROMISE(written.SetString(kLibraryPathKey, libraryPath));
    FUZZ_PROMISE(written.SetString(kLibraryMoveKey, libraryMove));
    const std::optional<std::string> xml = cf::PropertyList::ToXml(*written.Dictionary());
    FUZZ_PROMISE(xml.has_value());
    PreferenceSettings reread;
    SetDefaultPreferences(reread);
    std::string rereadPath, rereadMove;
    const StoredReading again = ReadStoredPreferences(
        std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size()), reread, rereadPath, rereadMove);
    FUZZ_PROMISE(again.Readable());
    FUZZ_PROMISE(std::memcmp(reread.bytes, settings.bytes, PreferenceSettings::kSize) == 0);
    FUZZ_PROMISE(rereadPath == libraryPath);
    FUZZ_PROMISE(rereadMove == (IsUsableLibraryPath(libraryMove) ? libraryMove : std::string()));
    // The location read from the text the save wrote, as a file that no longer parses would give it.
    std::string scanned;
    FUZZ_PROMISE(FindLibraryPathInText(*xml, scanned) == StoredReading::Location::Taken);
    FUZZ_PROMISE(scanned == libraryPath);
    return 0;
}
