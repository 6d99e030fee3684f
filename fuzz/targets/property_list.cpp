// XML property lists (preferences, presets, the category tree): the parse, the typed reads over a
// dictionary root, and the writer. Promises: a value read writes out as text that reads back as
// the same value, and the typed reads never answer a value of another type.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PropertyListFile.h"

namespace {

// Every key of the dictionary read through each typed call of the file object.
void ReadEveryKey(const PropertyListFile& file) {
    for (const cf::Dictionary::Entry& entry : *file.Dictionary()) {
        std::string text;
        if (file.GetString(entry.key, text, 7)) {
            FUZZ_PROMISE(entry.value.AsString() && text.size() <= 7 && !text.empty());
            FUZZ_PROMISE(entry.value.AsString()->compare(0, text.size(), text) == 0);
        }
        std::vector<uint8_t> bytes;
        if (file.GetData(entry.key, bytes)) FUZZ_PROMISE(entry.value.AsData() && *entry.value.AsData() == bytes);
        int32_t number = 0;
        if (file.GetInt(entry.key, number)) FUZZ_PROMISE(entry.value.GetType() == cf::Type::Integer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    std::string reason;
    const std::optional<cf::Value> value = cf::PropertyList::FromXml(bytes, &reason);
    if (!value) return 0;

    if (const std::optional<std::string> xml = cf::PropertyList::ToXml(*value)) {
        const std::optional<cf::Value> again =
            cf::PropertyList::FromXml(std::span(reinterpret_cast<const uint8_t*>(xml->data()), xml->size()));
        FUZZ_PROMISE(again && *again == *value);
    }
    const PropertyListFile file = PropertyListFile::FromBytes(bytes);
    FUZZ_PROMISE(file.HasDictionary() == (value->AsDictionary() != nullptr));
    if (file.HasDictionary()) ReadEveryKey(file);
    return 0;
}
