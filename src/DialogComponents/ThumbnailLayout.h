// The stored thumbnail's header and the checks and scaling of its pixels: plain code over the
// bytes of library blobs and files, which the drawing (Thumbnails.h) stands on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Geometry.h"

// The header in front of every stored thumbnail. Its offsets are the library's picture header
// (PictureHeader in ThumbnailGenerator.h), which writes what this draws.
inline constexpr size_t kThumbnailHeaderLength = 32;

struct ThumbnailHeader {
    int16_t imageMode = 0;   // the host's 8-bit image mode
    uint16_t planes = 0;     // colour planes, plus one transparency plane when present
    uint32_t pixelStep = 0;  // bytes from one pixel to the next
    uint32_t rowBytes = 0;   // bytes from one row to the next
    Rect16 bounds{};         // top, left, bottom, right

    // Reads the fields of kThumbnailHeaderLength bytes.
    static ThumbnailHeader Read(const uint8_t* bytes);
    // Writes the fields; bytes 20..31 are left as they are.
    void Write(uint8_t* bytes) const;
};

// The most planes a thumbnail may carry: the widest 8-bit mode (CMYK) and a transparency plane,
// with room for the spot planes of a multichannel picture.
inline constexpr int32_t kMaxThumbnailPlanes = 16;

// What a checked header says of its pixels.
struct ThumbnailLayout {
    int16_t imageMode = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    int32_t colourPlanes = 0;  // of the image mode; a plane beyond them is the transparency mask
    int32_t pixelStep = 0;
    int32_t rowBytes = 0;
    bool HasMask() const { return planes > colourPlanes; }
};

// Checks a header against the pixelBytes bytes that hold its pixels: an 8-bit mode with colour
// (not bitmap), at least the mode's colour planes and at most kMaxThumbnailPlanes, a pixel step
// that holds the planes, rows that hold their pixels, positive bounds, and every pixel within
// the bytes. False, with the layout untouched, for anything else.
bool DescribeThumbnail(const ThumbnailHeader& header, uint64_t pixelBytes, ThumbnailLayout& layout);

namespace ThumbnailFlags {
inline constexpr uint32_t kInvert = 1;  // every sample drawn as 255 minus itself
}  // namespace ThumbnailFlags

// Scales checked pixels by nearest neighbour into width x height pixels of layout.planes bytes
// each, written row after row into out (width x height x planes bytes), the end pixels of each
// side mapped onto each other; a one-pixel side takes the first row or column.
void ScaleThumbnail(const ThumbnailLayout& layout, const uint8_t* pixels, int32_t width, int32_t height, uint8_t* out,
                    uint32_t flags);
