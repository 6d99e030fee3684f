/*
 * Turns a preset file's dictionary into a checked handle image. CheckPresetSettings bounds the
 * blob and matches its header, puts zeroed run-time bytes in front of it and runs the block
 * checks. PresetContentOf fetches the blob and the optional photo row.
 */
#include "PresetContent.h"

#include <new>

#include "PropertyListFile.h"
#include "SettingsValidation.h"

ErrorCode CheckPresetSettings(const std::vector<uint8_t>& blob, uint32_t signature, std::vector<uint8_t>& image) {
    // The size bounds are checked before any header field is read.
    if (blob.size() < BlockLayout::kSizeBeforeLayers || blob.size() > ParameterHeader::kMaxSize)
        return Err::SettingsCorrupt;
    const uint8_t* header = blob.data();
    if (BigEndian::Read16(header + ParameterHeader::kSizeField) != blob.size() ||
        header[ParameterHeader::kLengthByte] != ParameterHeader::kHeaderLength ||
        BigEndian::Read32(header + ParameterHeader::kSignatureField) != signature)
        return Err::SettingsCorrupt;
    try {
        // The image starts with kRunTimePrefix zero bytes ahead of the blob, so any run-time link
        // it carried is cleared.
        image.assign(ParameterHeader::kRunTimePrefix, 0);
        image.insert(image.end(), blob.begin(), blob.end());
    } catch (const std::bad_alloc&) {
        return Err::MemoryFull;
    }
    // The stack limits, the size rule, finite numbers; indexes and costs are brought into range.
    return SettingsCheckBlock(ParameterBlockView(image.data(), static_cast<int64_t>(image.size())));
}

ErrorCode PresetContentOf(const PropertyListFile& preset, uint32_t signature, PresetContent& content) {
    std::vector<uint8_t> blob;
    if (!preset.HasDictionary() || !preset.GetData(PresetKey::kSettings, blob)) return Err::SettingsCorrupt;
    if (const ErrorCode error = CheckPresetSettings(blob, signature, content.image)) return error;
    int32_t position = 0;
    // A missing position leaves photoPosition as the caller passed it.
    if (preset.GetInt(PresetKey::kTargetLayerPos, position)) content.photoPosition = position;
    return Err::None;
}
