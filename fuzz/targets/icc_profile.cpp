// A colour profile from the colour folder, as the batch dialog lists it: the header checks and the
// description tag, 'desc' (version 2) or 'mluc' (version 4). Promises: a description given is
// whole UTF-8, not empty, and ends in no blank.
#include "BatchFolders.h"
#include "FuzzSupport.h"
#include "Utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<std::string> name = DisplayProfileDescription(std::span(data, size));
    if (!name) return 0;
    FUZZ_PROMISE(!name->empty() && IsValidUtf8(*name));
    FUZZ_PROMISE(name->back() != ' ');
    return 0;
}
