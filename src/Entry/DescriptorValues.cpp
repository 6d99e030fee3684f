/*
 * Turns the raw bytes of scripting descriptor values into usable data. It checks a settings blob's
 * length against the parameter header's limits and rebuilds the blob into a handle image with a
 * zeroed prefix and its size field set. It also reads eight raw bytes as a 64-bit address.
 */
#include "DescriptorValues.h"

#include <cstring>

#include "SettingsLayout.h"

namespace {

constexpr int64_t kStart = ParameterHeader::kScriptCopyStart;

}  // namespace

bool SettingsBlobLengthUsable(int64_t length) {
    constexpr int64_t kCopiedPrefix = ParameterHeader::kRunTimePrefix - ParameterHeader::kScriptCopyStart;
    constexpr int64_t kMinLength = kCopiedPrefix + ParameterHeader::kHeaderLength;
    constexpr int64_t kMaxLength = ParameterHeader::kRunTimePrefix + ParameterHeader::kMaxSize;
    return length >= kMinLength && length <= kMaxLength;
}

ErrorCode ParameterImageOfBlob(std::span<const uint8_t> blob, std::vector<uint8_t>& image) {
    const auto length = static_cast<int64_t>(blob.size());
    if (!SettingsBlobLengthUsable(length)) return Err::SettingsCorrupt;
    // The extra kStart zero bytes give the shift below room; when no shift happens, the resize
    // further down drops them again.
    std::vector<uint8_t> data(static_cast<size_t>(length + kStart), 0);
    std::memcpy(data.data(), blob.data(), blob.size());
    int64_t imageLength = length;
    uint32_t word4 = 0;
    std::memcpy(&word4, data.data() + kStart, sizeof word4);
    if (word4 != 0) {
        // Written from the scripting copy's start: the blob starts inside the prefix.
        std::memmove(data.data() + kStart, data.data(), static_cast<size_t>(length));
        std::memset(data.data(), 0, static_cast<size_t>(kStart));
        imageLength += kStart;
    }
    // Checked again after the shift: the image must reach the settings and its size S must still
    // fit kMaxSize.
    if (imageLength < ParameterHeader::kSettingsOffset || imageLength - ParameterHeader::kRunTimePrefix > ParameterHeader::kMaxSize)
        return Err::SettingsCorrupt;
    data.resize(static_cast<size_t>(imageLength));
    // S counts the image's bytes after the run-time prefix.
    RecordRef(data.data()).Set(BlockLayout::kSize, static_cast<uint16_t>(imageLength - ParameterHeader::kRunTimePrefix));
    image = std::move(data);
    return Err::None;
}

int64_t AddressOfRawValue(DescriptorType type, std::span<const uint8_t> bytes) {
    if (type != kTypeRawData || bytes.size() != sizeof(int64_t)) return 0;
    int64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}
