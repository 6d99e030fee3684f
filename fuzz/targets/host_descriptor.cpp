// The host descriptor's values: the settings blob under 'FrMP', shaped into a handle image and
// validated as the filter does, and the eight raw bytes of the batch job's address under 'FbsT'.
// The first byte chooses the key. Promises: an image made of a blob has its size field telling
// its own length, and an address is read only from eight bytes of raw data.
#include <cstring>

#include "DescriptorValues.h"
#include "ValidateBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > ParameterHeader::kRunTimePrefix + ParameterHeader::kMaxSize + 64) return -1;
    FuzzInput input(data, size);
    if (input.Byte() % 2 == 0) {
        const std::span<const uint8_t> rest = input.Rest();
        const std::vector<uint8_t> blob(rest.begin(), rest.end());
        std::vector<uint8_t> image;
        if (ParameterImageOfBlob(blob, image) != Err::None) {
            FUZZ_PROMISE(image.empty());
            return 0;
        }
        FUZZ_PROMISE(RecordRef(image.data()).Get(BlockLayout::kSize) + ParameterHeader::kRunTimePrefix == image.size());
        fuzz::ValidateBlock(image);
        return 0;
    }
    const DescriptorType type = input.Byte() % 2 ? kTypeRawData : static_cast<DescriptorType>(input.Word16());
    const std::span<const uint8_t> rest = input.Rest();
    const std::vector<uint8_t> bytes(rest.begin(), rest.end());
    const int64_t address = AddressOfRawValue(type, bytes);
    if (type != kTypeRawData || bytes.size() != sizeof(int64_t)) {
        FUZZ_PROMISE(address == 0);
    } else {
        int64_t expected = 0;
        std::memcpy(&expected, bytes.data(), sizeof expected);
        FUZZ_PROMISE(address == expected);
    }
    return 0;
}
