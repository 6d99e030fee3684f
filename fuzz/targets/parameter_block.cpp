// The parameter block from outside (the host's handle, scripting, a preset): the older layout's
// migration, then the checks every block passes before it is used, with their promises
// (ValidateBlock.h).
#include "ValidateBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > ParameterHeader::kRunTimePrefix + ParameterHeader::kMaxSize + 64) return -1;
    std::vector<uint8_t> image(data, data + size);
    fuzz::ValidateBlock(image);
    return 0;
}
