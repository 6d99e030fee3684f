// The 32-byte big-endian header in front of every stored picture blob (the library's previews and
// thumbnails, a preset's thumbnail): its fields, and the check of what it says against the bytes
// that follow it. Plain code over bytes.
#pragma once

#include <cstdint>

#include "PluginInterface.h"

namespace PictureHeader {
inline constexpr int kImageMode = 0;     // 16-bit: the host's image mode reduced to its 8-bit mode
inline constexpr int kChannels = 2;      // 16-bit, signed
inline constexpr int kBytesPerPixel = 4; // 32-bit
inline constexpr int kRowBytes = 8;      // 32-bit: width x channels
inline constexpr int kRect = 12;         // four signed 16-bit values: top, left, bottom, right
inline constexpr int kVersion = 20;      // 16-bit 1, then the bytes 1 and 1
inline constexpr int kHorizontalResolution = 24;  // 32-bit float, 72.0
inline constexpr int kVerticalResolution = 28;    // 32-bit float, 72.0
inline constexpr int kLength = 32;

// What a header says of its pixels.
struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    int32_t bytesPerPixel = 0;
};
// Reads the layout; false unless the picture has pixels and they all lie in bufferSize bytes.
bool Describe(const uint8_t* header, uint64_t bufferSize, Layout& layout);

Rect16 ReadRect(const uint8_t* header);
void WriteRect(uint8_t* header, const Rect16& rect);
// The 8-bit mode of a host image mode: 10 gives 1, 11 gives 3, 12 gives 9, 13 gives 4, 14 gives 7,
// 15 gives 8; the 8-bit modes stay as they are.
int16_t ReducedImageMode(int16_t mode);
}  // namespace PictureHeader
