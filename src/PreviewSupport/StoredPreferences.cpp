#include "StoredPreferences.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "BigEndian.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "Utf.h"

namespace PreferencesFile {

namespace {

// The version of the record this system writes; a newer one is not read.
constexpr uint8_t kRecordVersion = 0;
// Enough of a record to hold its size, version and signature.
constexpr size_t kRecordHeaderSize = 8;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view SkipSpace(std::string_view text) {
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    return text;
}

// The character of a numeric reference ("#233" or "#xE9"), appended as UTF-8; false when it is
// none (or one no path may hold).
bool AppendReference(std::string_view number, std::string& out) {
    uint32_t value = 0;
    const bool hex = !number.empty() && (number.front() == 'x' || number.front() == 'X');
    if (hex) number.remove_prefix(1);
    if (number.empty() || number.size() > 8) return false;
    for (const char c : number) {
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
        else return false;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value < 0x20 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    std::wstring wide;
    if (value >= 0x10000) {
        wide += static_cast<wchar_t>(0xD800 + ((value - 0x10000) >> 10));
        wide += static_cast<wchar_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
        wide += static_cast<wchar_t>(value);
    }
    Utf16ToUtf8(out, wide);
    return true;
}

// The text of an element with its entities decoded; none when one of them is unknown. Bytes that
// are no UTF-8 are first read in the system's code page (a file written by an older program).
std::optional<std::string> DecodeElementText(std::string_view raw) {
    const std::string text = StoredTextToUtf8(raw);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        if (end == std::string::npos) return std::nullopt;
        const std::string_view name = std::string_view(text).substr(i + 1, end - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.empty() || name.front() != '#' || !AppendReference(name.substr(1), out)) return std::nullopt;
        i = end;
    }
    return out;
}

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
    if (path.empty() || path.size() > kMaxLibraryPathBytes || !IsValidUtf8(path)) return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

StoredReading::Location FindLibraryPathInText(std::string_view text, std::string& libraryPath) {
    using Location = StoredReading::Location;
    constexpr std::string_view kKey = "<key>LibraryPath</key>";
    constexpr std::string_view kOpen = "<string>";
    constexpr std::string_view kClose = "</string>";
    const size_t key = text.find(kKey);
    if (key == std::string_view::npos) return Location::Absent;
    std::string_view rest = SkipSpace(text.substr(key + kKey.size()));
    if (rest.substr(0, kOpen.size()) != kOpen) return Location::Unreadable;
    rest.remove_prefix(kOpen.size());
    const size_t close = rest.find(kClose);
    // Cut off, or holding markup: no text of its own to take.
    if (close == std::string_view::npos || rest.substr(0, close).find('<') != std::string_view::npos)
        return Location::Unreadable;
    const std::optional<std::string> decoded = DecodeElementText(rest.substr(0, close));
    if (!decoded) return Location::Unreadable;
    // An empty location is as good as none: the library is at its default place.
    if (decoded->empty()) return Location::Absent;
    if (!IsUsableLibraryPath(*decoded)) return Location::Unreadable;
    libraryPath = *decoded;
    return Location::Taken;
}

StoredReading ReadStoredPreferences(std::span<const uint8_t> bytes, PreferenceSettings& settings,
                                    std::string& libraryPath, std::string& libraryMove) {
    using Location = StoredReading::Location;
    StoredReading reading;
    const PropertyListFile file = PropertyListFile::FromBytes(bytes);
    const cf::Dictionary* dictionary = file.Dictionary();
    if (!dictionary) {
        reading.location = FindLibraryPathInText(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), libraryPath);
        return reading;
    }
    reading.parsed = true;

    // The location is taken before the record is judged, so that rewriting a corrupt record keeps
    // the user's library.
    if (const cf::Value* stored = dictionary->Find(kLibraryPathKey)) {
        const std::string* text = stored->AsString();
        if (text && text->empty()) {
            reading.location = Location::Absent;
        } else if (text && IsUsableLibraryPath(*text)) {
            libraryPath = *text;
            reading.location = Location::Taken;
        } else {
            reading.location = Location::Unreadable;
        }
    }
    // A move's note that cannot be read names no folder to clear: nothing is done with it.
    const std::string* move = dictionary->GetString(kLibraryMoveKey);
    libraryMove = move && IsUsableLibraryPath(*move) ? *move : std::string();

    if (const cf::Value* stored = dictionary->Find(kSettingsKey)) {
        const cf::Data* record = stored->AsData();
        if (!record) {
            reading.recordUnusable = true;  // another type under the key
        } else if (!record->empty()) {      // no bytes: the defaults stay, as for no record
            if (IsUsableRecord(*record)) {
                std::memcpy(settings.bytes, record->data(), PreferenceSettings::kSize);
                reading.recordTaken = true;
            } else {
                reading.recordUnusable = true;
            }
        }
    }
    return reading;
}

}  // namespace PreferencesFile
