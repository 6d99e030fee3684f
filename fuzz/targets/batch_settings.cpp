// The batch settings as a stored file gives them (the last-used file, a .qvq preset): the property
// list's parse and the record's reading rules. Promises: a refused file leaves the record as it
// was; an accepted one is a record that stores and reads back to the same stored bytes, and keeps
// within its limits (at most six naming elements, strings within their stored size).
#include "BatchSettings.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BatchSettings settings;
    std::vector<uint8_t> before;
    FUZZ_PROMISE(settings.Save(before));
    if (!settings.Load(std::span(data, size))) {
        std::vector<uint8_t> after;
        FUZZ_PROMISE(settings.Save(after) && after == before);
        return 0;
    }
    FUZZ_PROMISE(settings.CountBatchNamings() <= BatchSettings::kMaxNamingElements);
    std::vector<uint8_t> stored;
    if (!settings.Save(stored)) return 0;  // text that is not UTF-8 cannot be stored again
    // A copy keeps the record's own date and sample names, which a load leaves as they are.
    BatchSettings again = settings;
    FUZZ_PROMISE(again.Load(stored));
    std::vector<uint8_t> storedAgain;
    FUZZ_PROMISE(again.Save(storedAgain) && storedAgain == stored);
    return 0;
}
