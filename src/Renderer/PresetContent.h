// What a preset file's dictionary gives back, taken as bytes another program may have written:
// the handle image of its block, checked like any block from outside, and the photo's row among
// the layers. Plain code over the parsed file; PresetFiles.cpp reads the file and applies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ErrorCodes.h"

class PropertyListFile;

// The preset dictionary's keys.
namespace PresetKey {
inline constexpr std::string_view kVersion = "PresetVersion";
inline constexpr std::string_view kCategory = "Category";
inline constexpr std::string_view kAuthor = "Author";
inline constexpr std::string_view kDescription = "Description";
inline constexpr std::string_view kTargetLayerPos = "TargetLayerPos";  // the photo's row among the layers
inline constexpr std::string_view kThumbnail = "Thumbnail";
inline constexpr std::string_view kSettings = "QuorvelSettings";       // the block from its framework header on
}  // namespace PresetKey

struct PresetContent {
    std::vector<uint8_t> image;  // the handle image of the block, its run-time link cleared
    std::optional<int32_t> photoPosition;
};

// Builds the handle image of a preset's settings blob and checks it: the blob must be a whole
// block of the filter with this signature (its size field equal to its length and to the size
// its stack needs) that passes the checks of every block from outside. 17004 otherwise, -108 when
// memory runs out.
ErrorCode CheckPresetSettings(const std::vector<uint8_t>& blob, uint32_t signature, std::vector<uint8_t>& image);

// The content of a preset's dictionary: 17004 when it has none, no settings blob, or one that
// fails CheckPresetSettings. The frame paths stay as stored (relative to the frame library).
ErrorCode PresetContentOf(const PropertyListFile& preset, uint32_t signature, PresetContent& content);
