// The property-list file's dictionary and its typed reads and writes: plain code over bytes.
#include "PropertyListFile.h"


namespace {

// The longest prefix of text of at most maxBytes bytes that does not cut a UTF-8 sequence.
size_t WholeCharacterPrefix(std::string_view text, size_t maxBytes) {
    // A text that fits is kept whole; otherwise text[maxBytes] lies inside the text and can be
    // looked at.
    if (text.size() <= maxBytes) return text.size();
    size_t length = maxBytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

// Runs a dictionary operation; failures of any kind (memory included) become false.
template <typename Operation>
bool Guarded(Operation&& operation) {
    // Any exception, not only memory failures, is turned into false.
    try {
        return operation();
    } catch (...) {
        return false;
    }
}

}  // namespace

PropertyListFile::PropertyListFile() : dictionary_(cf::Dictionary()) {}

std::optional<cf::Dictionary> PropertyListFile::DictionaryOf(std::span<const uint8_t> bytes) {
    try {
        std::optional<cf::Value> root = cf::PropertyList::FromXml(bytes);
        // A failed parse, or a root of another type such as an array, gives no dictionary.
        if (!root || !root->AsDictionary()) return std::nullopt;
        return std::move(*root->AsDictionary());
    } catch (...) {
        return std::nullopt;
    }
}

PropertyListFile PropertyListFile::FromBytes(std::span<const uint8_t> bytes) {
    PropertyListFile list;
    // No dictionary here leaves the object with no dictionary and no URL, so each typed call
    // answers false.
    list.dictionary_ = DictionaryOf(bytes);
    return list;
}

bool PropertyListFile::SetInt(std::string_view key, uint32_t value) {
    return dictionary_ && Guarded([&] {
        // The same 32 bits read as signed: 4294967295 is stored as -1, which GetInt later gives
        // back as -1.
        dictionary_->SetInteger(key, static_cast<int32_t>(value));
        return true;
    });
}

bool PropertyListFile::SetFloat(std::string_view key, float value) {
    return dictionary_ && Guarded([&] {
        dictionary_->SetReal(key, value);
        return true;
    });
}

bool PropertyListFile::GetInt(std::string_view key, int32_t& value) const {
    if (!dictionary_) return false;
    const std::optional<int32_t> stored = dictionary_->GetInt32(key);
    if (!stored) return false;
    value = *stored;
    return true;
}

bool PropertyListFile::SetString(std::string_view key, std::string_view text) {
    // The text is checked before anything is stored, so a refused text leaves the key's old value
    // in place.
    return dictionary_ && cf::IsXmlSafeUtf8(text) && Guarded([&] {
        dictionary_->SetString(key, text);
        return true;
    });
}

bool PropertyListFile::GetString(std::string_view key, std::string& text, size_t maxBytes) const {
    if (!dictionary_) return false;
    const std::string* stored = dictionary_->GetString(key);
    // An empty string counts as absent, so text stays as it was.
    if (!stored || stored->empty()) return false;
    return Guarded([&] {
        // Takes bytes from 0 to the whole-character cut; with maxBytes 0 the cut is 0, so text
        // becomes empty and the call still answers true.
        text.assign(*stored, 0, WholeCharacterPrefix(*stored, maxBytes));
        return true;
    });
}

bool PropertyListFile::SetData(std::string_view key, std::span<const uint8_t> bytes) {
    return dictionary_ && Guarded([&] {
        dictionary_->SetData(key, bytes);
        return true;
    });
}

bool PropertyListFile::GetData(std::string_view key, std::vector<uint8_t>& bytes) const {
    if (!dictionary_) return false;
    const cf::Data* stored = dictionary_->GetData(key);
    return stored && Guarded([&] {
        // Replaces everything bytes held with a copy of the stored data.
        bytes = *stored;
        return true;
    });
}
