#pragma once

#include <cstdint>

// The .AFX container (big-endian): a magic word, the offset of the embedded JPEG at 284, and, when
// that JPEG starts beyond 1024, a raw thumbnail at 1024: a header of six words (header size, width,
// height, two unused, data size) and then its pixels, rows top down, interleaved, unpadded.
namespace AfxLayout {
inline constexpr uint32_t kMagic = 0x89414658;  // 0x89 'A' 'F' 'X'
inline constexpr uint32_t kJpegOffsetAt = 284;
inline constexpr uint32_t kThumbnailAt = 1024;
inline constexpr uint32_t kThumbnailHeaderSize = 24;
inline constexpr uint32_t kHeaderSizeWord = 0, kWidthWord = 1, kHeightWord = 2, kDataSizeWord = 5;
inline constexpr uint32_t kThumbnailMaxSide = 256;
}  // namespace AfxLayout
