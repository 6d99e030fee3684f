// Picture blobs as the library stores them (a 32-byte big-endian header, then the pixels), made
// for the tests with a pattern in their pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "BigEndian.h"
#include "ThumbnailGenerator.h"

struct PictureShape {
    int16_t mode;
    int16_t channels;
    uint32_t bytesPerPixel;
    uint32_t rowBytes;
    int16_t height;
    int16_t width;
};

// The blob; each sample is value(row, column, channel), by default a pattern.
inline std::vector<uint8_t> MakePictureBlob(
    const PictureShape& shape, std::function<uint8_t(int32_t, int32_t, int32_t)> value = nullptr) {
    const size_t pixels = shape.height > 0 ? size_t(shape.height - 1) * shape.rowBytes + size_t(shape.width) * shape.bytesPerPixel : 0;
    std::vector<uint8_t> blob(PictureHeader::kLength + (shape.width > 0 ? pixels : 0), 0);
    BigEndian::Write16(blob.data() + PictureHeader::kImageMode, uint16_t(shape.mode));
    BigEndian::Write16(blob.data() + PictureHeader::kChannels, uint16_t(shape.channels));
    BigEndian::Write32(blob.data() + PictureHeader::kBytesPerPixel, shape.bytesPerPixel);
    BigEndian::Write32(blob.data() + PictureHeader::kRowBytes, shape.rowBytes);
    PictureHeader::WriteRect(blob.data(), Rect16{0, 0, shape.height, shape.width});
    for (int32_t y = 0; y < shape.height; ++y)
        for (int32_t x = 0; x < shape.width; ++x)
            for (int32_t c = 0; c < int32_t(shape.bytesPerPixel) && c < shape.channels; ++c) {
                const size_t at = PictureHeader::kLength + size_t(y) * shape.rowBytes + size_t(x) * shape.bytesPerPixel + size_t(c);
                if (at < blob.size()) blob[at] = value ? value(y, x, c) : uint8_t(y * 7 + x * 3 + c * 50);
            }
    return blob;
}
