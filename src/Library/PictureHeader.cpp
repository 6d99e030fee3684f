/*
 * Reads and writes the rectangle in the 32-byte big-endian picture header, checks the layout the
 * header states against the bytes that follow it, and maps 16-bit image modes to their 8-bit ones.
 */
#include "PictureHeader.h"

#include "BigEndian.h"
#include "Geometry.h"

namespace PictureHeader {

Rect16 ReadRect(const uint8_t* header) {
    // Offsets 0, 2, 4 and 6 give top, left, bottom and right, the order WriteRect uses; the cast
    // back to signed keeps negative coordinates through a round trip.
    const auto at = [header](int offset) { return static_cast<int16_t>(BigEndian::Read16(header + kRect + offset)); };
    return Rect16{at(0), at(2), at(4), at(6)};
}

void WriteRect(uint8_t* header, const Rect16& rect) {
    BigEndian::Write16(header + kRect, static_cast<uint16_t>(rect.top));
    BigEndian::Write16(header + kRect + 2, static_cast<uint16_t>(rect.left));
    BigEndian::Write16(header + kRect + 4, static_cast<uint16_t>(rect.bottom));
    BigEndian::Write16(header + kRect + 6, static_cast<uint16_t>(rect.right));
}

bool Describe(const uint8_t* header, uint64_t bufferSize, Layout& layout) {
    const Rect16 rect = ReadRect(header);
    layout.width = RectWidth(rect);
    layout.height = RectHeight(rect);
    layout.channels = static_cast<int16_t>(BigEndian::Read16(header + kChannels));
    layout.bytesPerPixel = static_cast<int32_t>(BigEndian::Read32(header + kBytesPerPixel));
    // Each channel takes at least one byte, so fewer bytes per pixel than channels is refused.
    if (layout.width < 1 || layout.height < 1 || layout.channels < 1 || layout.bytesPerPixel < layout.channels) return false;
    const uint64_t lastPixel = uint64_t(layout.width) * uint64_t(layout.height) - 1;
    // Only the last pixel's channels must fit, not its whole stride: for a 2 by 3 picture with 4
    // bytes per pixel and 3 channels, 5 * 4 + 3 = 23 bytes suffice.
    return lastPixel * uint64_t(layout.bytesPerPixel) + uint64_t(layout.channels) <= bufferSize;
}

int16_t ReducedImageMode(int16_t mode) {
    constexpr int16_t kSixteenBitModes[][2] = {{10, 1}, {11, 3}, {12, 9}, {13, 4}, {14, 7}, {15, 8}};
    for (const auto& [wide, narrow] : kSixteenBitModes) {
        if (mode == wide) return narrow;
    }
    // Any mode not in the table is returned unchanged.
    return mode;
}

}  // namespace PictureHeader
