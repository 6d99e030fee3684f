/*
 * Reads and checks the library's stored pictures and preset thumbnails, and scales picture
 * channels into packed byte buffers. ReadPictureBlob takes the layout from a big-endian header and
 * passes it to CheckedPicture, which accepts it only when the last channel of the last pixel fits
 * in the bytes after the header. CheckedPresetThumbnail adds a cap on the pixel bytes, and
 * PresetThumbnailIn returns a dictionary's thumbnail bytes only when they pass. ScalePicture then
 * reads only through such a checked PicturePixels, turning it a quarter clockwise when asked.
 */
#include "PreviewPictures.h"

#include <algorithm>

#include "BigEndian.h"
#include "Geometry.h"
#include "PropertyListFile.h"
#include "PictureHeader.h"

namespace {

constexpr std::string_view kThumbnailKey = "Thumbnail";

}  // namespace

std::optional<PicturePixels> CheckedPicture(const uint8_t* pixels, uint64_t size, int16_t imageMode, int32_t width,
                                            int32_t height, int32_t channels, int64_t bytesPerPixel, int64_t rowBytes) {
    // bytesPerPixel at least channels keeps one pixel's channels from reaching into the next;
    // rowBytes at least width times bytesPerPixel keeps rows from overlapping.
    if (!pixels || width < 1 || height < 1 || channels < 1 || bytesPerPixel < channels ||
        rowBytes < int64_t{width} * bytesPerPixel)
        return std::nullopt;
    // All in 64 bits: a header's fields are up to 32 bits each.
    const uint64_t end = uint64_t(height - 1) * uint64_t(rowBytes) + uint64_t(width - 1) * uint64_t(bytesPerPixel) +
                         uint64_t(channels);
    // end is one past the last byte read, not the nominal size: a 2 x 2 picture of 3 channels, 4
    // bytes per pixel and 8-byte rows gives 1*8 + 1*4 + 3 = 15, so 15 bytes suffice.
    if (end > size) return std::nullopt;
    return PicturePixels{pixels, imageMode, width, height, channels, static_cast<int32_t>(bytesPerPixel), rowBytes};
}

std::optional<PicturePixels> ReadPictureBlob(const uint8_t* blob, uint64_t size) {
    if (!blob || size < PictureHeader::kLength) return std::nullopt;
    // Width and height come from the header's rectangle; the pixels start right after the header's
    // fixed length.
    const Rect16 bounds = PictureHeader::ReadRect(blob);
    return CheckedPicture(blob + PictureHeader::kLength, size - PictureHeader::kLength,
                          BigEndian::ReadI16(blob + PictureHeader::kImageMode), RectWidth(bounds), RectHeight(bounds),
                          BigEndian::ReadI16(blob + PictureHeader::kChannels),
                          BigEndian::Read32(blob + PictureHeader::kBytesPerPixel),
                          BigEndian::Read32(blob + PictureHeader::kRowBytes));
}

bool OrientationsDiffer(int32_t width, int32_t height, int32_t placeWidth, int32_t placeHeight) {
    // The tenth's margin keeps near-square shapes from turning: 100 x 115 is tall (115 > 110),
    // while 100 x 105 is neither tall nor wide.
    const auto tall = [](int32_t w, int32_t h) { return double(h) > 1.1 * double(w); };
    const auto wide = [](int32_t w, int32_t h) { return double(w) > 1.1 * double(h); };
    return (tall(width, height) && wide(placeWidth, placeHeight)) || (wide(width, height) && tall(placeWidth, placeHeight));
}

void ScalePicture(const PicturePixels& picture, int32_t first, int32_t count, bool turn, int32_t width, int32_t height,
                  uint8_t* out) {
    if (!picture.pixels || width < 1 || height < 1 || count < 1) return;
    // Turned a quarter clockwise, the picture's rows become columns: the turned picture's pixel
    // (y, x) is the source's (height - 1 - x, y).
    const int32_t sourceWidth = turn ? picture.height : picture.width;
    const int32_t sourceHeight = turn ? picture.width : picture.height;
    // The turned picture swaps width and height, so the steps run over the swapped source extent;
    // positions start at half a step.
    const uint32_t stepX = static_cast<uint32_t>((uint64_t(sourceWidth) << 16) / uint32_t(width));
    const uint32_t stepY = static_cast<uint32_t>((uint64_t(sourceHeight) << 16) / uint32_t(height));
    uint64_t y = stepY >> 1;
    for (int32_t row = 0; row < height; ++row, y += stepY) {
        // The clamp keeps a position that rounds onto the edge inside the last row.
        const int32_t sy = std::min(static_cast<int32_t>(y >> 16), sourceHeight - 1);
        uint64_t x = stepX >> 1;
        uint8_t* to = out + int64_t{row} * width * count;
        for (int32_t column = 0; column < width; ++column, x += stepX) {
            const int32_t sx = std::min(static_cast<int32_t>(x >> 16), sourceWidth - 1);
            // Under a turn, the turned row sy becomes the picture's column and the turned column
            // sx counts the picture's rows from the bottom.
            const int32_t pictureRow = turn ? picture.height - 1 - sx : sy;
            const int32_t pictureColumn = turn ? sy : sx;
            const uint8_t* pixel = picture.pixels + pictureRow * picture.rowBytes + int64_t{pictureColumn} * picture.bytesPerPixel;
            // Channels past the picture's last repeat it, so count may exceed channels.
            for (int32_t c = 0; c < count; ++c) *to++ = pixel[std::min(first + c, picture.channels - 1)];
        }
    }
}

std::optional<PicturePixels> CheckedPresetThumbnail(const std::vector<uint8_t>& bytes) {
    const std::optional<PicturePixels> picture = ReadPictureBlob(bytes.data(), bytes.size());
    if (!picture) return std::nullopt;
    const int64_t pixelBytes = int64_t{picture->height} * picture->width * picture->bytesPerPixel;
    // A thumbnail exactly at the cap is refused as well.
    if (pixelBytes >= kMaxPresetThumbnailBytes) return std::nullopt;
    return picture;
}

std::vector<uint8_t> PresetThumbnailIn(const PropertyListFile& preset) {
    std::vector<uint8_t> bytes;
    // The bytes are returned whole, header included, and only when they pass the check.
    if (!preset.GetData(kThumbnailKey, bytes) || !CheckedPresetThumbnail(bytes)) return {};
    return bytes;
}
