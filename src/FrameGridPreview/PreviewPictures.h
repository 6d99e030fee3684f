// The pictures a grid cell draws from, read from outside: the frame previews stored in the library
// (a 32-byte big-endian picture header, then the pixels), a loaded frame's buffers, and the
// thumbnail a preset file keeps under "Thumbnail". Every header is checked against the bytes that
// really hold its pixels before a pixel is read: a picture that promises more than it brings is no
// picture, and its cell shows its chrome only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "PluginInterface.h"

class PropertyListFile;

// Checked pixels: every pixel's channels lie within the bytes the picture came with.
struct PicturePixels {
    const uint8_t* pixels = nullptr;
    int16_t imageMode = 0;
    int32_t width = 0, height = 0;
    int32_t channels = 0;
    int32_t bytesPerPixel = 0;
    int64_t rowBytes = 0;
};

// Describes pixels of the given layout held in size bytes; none when the layout is empty or
// inconsistent, or its last pixel ends past the bytes.
std::optional<PicturePixels> CheckedPicture(const uint8_t* pixels, uint64_t size, int16_t imageMode, int32_t width,
                                            int32_t height, int32_t channels, int64_t bytesPerPixel, int64_t rowBytes);
// A stored picture blob of size bytes (header and pixels).
std::optional<PicturePixels> ReadPictureBlob(const uint8_t* blob, uint64_t size);

// Whether a picture of this size must be turned to fit a place of that size: one is taller than
// wide by more than a tenth and the other wider than tall by more than a tenth.
bool OrientationsDiffer(int32_t width, int32_t height, int32_t placeWidth, int32_t placeHeight);

// Scales channels [first, first + count) of the picture by nearest neighbour (16.16, from half a
// step) into width x height pixels of count bytes, rows packed; turned a quarter clockwise first
// when asked. Channels the picture lacks repeat its last one.
void ScalePicture(const PicturePixels& picture, int32_t first, int32_t count, bool turn, int32_t width, int32_t height,
                  uint8_t* out);

// ---- Preset thumbnails

// A preset file is a block and a thumbnail written as text: anything over this is no preset, and
// is not read to find that out.
inline constexpr uint64_t kMaxPresetFileBytes = 4u << 20;
// A preset's thumbnail is kept when its pixels (rows x columns x bytes per pixel) stay below this.
inline constexpr int64_t kMaxPresetThumbnailBytes = 0x280000;

// The thumbnail of the preset file at path (header and pixels), checked; empty when the file is
// missing, too large, not a property list, or holds no usable thumbnail.
std::vector<uint8_t> ReadPresetThumbnail(std::string_view path);
// The same check over thumbnail bytes already read.
std::optional<PicturePixels> CheckedPresetThumbnail(const std::vector<uint8_t>& bytes);
// The checked thumbnail of a preset's dictionary; empty when it holds no usable one.
std::vector<uint8_t> PresetThumbnailIn(const PropertyListFile& preset);
