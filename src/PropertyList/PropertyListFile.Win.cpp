// The property-list file's side in the file system: binding to a path, reading and writing it.
#include "PropertyListFile.h"

#include <windows.h>

#include "Utf.h"

PropertyListFile::PropertyListFile(std::string_view path) {
    try {
        // Set first, so Path() gives the path even when a later step throws.
        path_ = std::string(path);
        url_ = cf::FileUrl::FromFileSystemPath(path);
        // A lookup that fails for any reason counts as a missing file; any attributes at all, a
        // directory's included, count as an existing one.
        const bool exists = GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (exists) {
            // An existing file whose path gives no URL leaves the object without a dictionary, so
            // every call answers false.
            if (url_) dictionary_ = Read(*url_);
        } else {
            // A missing file gets an empty dictionary even without a URL; Save() then answers
            // false for want of a URL to write to.
            dictionary_ = cf::Dictionary();
        }
    } catch (...) {
        // The object keeps what was set so far; without a dictionary every call answers false.
    }
}

std::optional<cf::Dictionary> PropertyListFile::Read(const cf::FileUrl& url) {
    try {
        cf::Data data;
        if (url.ReadData(data) != cf::FileUrl::Status::Ok) return std::nullopt;
        return DictionaryOf(data);
    } catch (...) {
        return std::nullopt;
    }
}

// False when the path gave no URL or when Xml() has nothing to write.
bool PropertyListFile::Save() const { return url_ && Save(*url_); }

std::optional<std::string> PropertyListFile::Xml() const {
    if (!dictionary_) return std::nullopt;
    try {
        return cf::PropertyList::ToXml(*dictionary_);
    } catch (...) {
        return std::nullopt;
    }
}

bool PropertyListFile::Save(const cf::FileUrl& url) const {
    const std::optional<std::string> xml = Xml();
    if (!xml) return false;
    try {
        // The XML text's bytes just as they stand, with no terminator.
        return url.WriteData(std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size())) ==
               cf::FileUrl::Status::Ok;
    } catch (...) {
        return false;
    }
}

// Writes to the given path, not to the object's own file or URL.
NewFileWrite PropertyListFile::SaveAsNew(std::string_view path) const {
    const std::optional<std::string> xml = Xml();
    if (!xml) return NewFileWrite::kFailed;
    try {
        return WriteNewFile(path, std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size()));
    } catch (...) {
        return NewFileWrite::kFailed;
    }
}
