// The filter's validation of a block from outside, as its parameter slot runs it (the older
// layout migrated into a fresh block of the new size, then the checks), over a handle image in
// memory; with the promises every caller of it relies on.
#pragma once

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "SettingsValidation.h"

namespace fuzz {

// The block the framework makes for a migration: a fresh handle of the new size for the older
// block's layers, its header written, then the migration over it.
inline bool MigrateLegacy(const std::vector<uint8_t>& legacy, std::vector<uint8_t>& image) {
    const int32_t layers = LegacyLayerCount(legacy.data(), static_cast<int64_t>(legacy.size()));
    if (layers < 0 || layers > LegacyLayout::kMaxLayers) return false;
    const int64_t size = ParameterBlockView::SizeFor(layers, 0);
    image.assign(static_cast<size_t>(size + ParameterHeader::kRunTimePrefix), 0);
    std::memcpy(image.data(), legacy.data(), ParameterHeader::kSettingsOffset);
    RecordRef(image.data()).Set(BlockLayout::kSize, static_cast<uint16_t>(size));
    SettingsMigrateLegacyBlock(legacy.data(), ParameterBlockView(image.data(), static_cast<int64_t>(image.size())));
    return true;
}

// Validates the image in place. Promises: a refused block is left as it was, and an accepted
// block passes the checks again without a byte changing.
inline bool ValidateBlock(std::vector<uint8_t>& image) {
    if (image.size() < static_cast<size_t>(BlockLayout::kLayers)) return false;
    if (RecordRef(image.data()).Get(BlockLayout::kSize) == LegacyLayout::kBlockSize) {
        if (LegacyLayerCount(image.data(), static_cast<int64_t>(image.size())) < 0) return false;
        std::vector<uint8_t> migrated;
        if (!MigrateLegacy(image, migrated)) return false;
        image = std::move(migrated);
    }
    const std::vector<uint8_t> before = image;
    const ParameterBlockView block(image.data(), static_cast<int64_t>(image.size()));
    if (SettingsCheckBlock(block) != Err::None) {
        FUZZ_PROMISE(image == before);
        return false;
    }
    const std::vector<uint8_t> accepted = image;
    FUZZ_PROMISE(SettingsCheckBlock(block) == Err::None);
    FUZZ_PROMISE(image == accepted);
    return true;
}

}  // namespace fuzz
