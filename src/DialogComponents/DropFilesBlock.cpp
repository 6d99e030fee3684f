#include "DropFilesBlock.h"

#include <cstring>

namespace {

// A little-endian 32-bit field.
uint32_t Word32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

// Reads one character of `width` bytes at `offset` (the block's names need not be aligned).
unsigned CharacterAt(const unsigned char* bytes, size_t offset, size_t width) {
    if (width == 1) return bytes[offset];
    uint16_t unit = 0;
    std::memcpy(&unit, bytes + offset, sizeof unit);
    return unit;
}

}  // namespace

std::optional<DropFilesShape> WalkDropFilesBlock(const void* block, size_t size) {
    using namespace DropFilesLayout;
    if (!block || size < kHeaderLength) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const size_t first = Word32(bytes + kFilesOffset);
    if (first < kHeaderLength || first >= size) return std::nullopt;
    DropFilesShape shape;
    shape.point = DropFilesPoint{static_cast<int32_t>(Word32(bytes + kPointX)), static_cast<int32_t>(Word32(bytes + kPointY))};
    shape.nonClient = Word32(bytes + kNonClient) != 0;
    shape.wide = Word32(bytes + kWide) != 0;
    const size_t width = shape.wide ? 2 : 1;
    size_t offset = first;
    for (;;) {
        size_t length = 0;
        for (;;) {
            // The whole character lies inside the block, or the block is cut short.
            if (size - offset < width) return std::nullopt;
            const unsigned character = CharacterAt(bytes, offset, width);
            offset += width;
            if (character == 0) break;
            if (++length > DropLimits::kMaxNameUnits) return std::nullopt;
        }
        if (length == 0) return shape;  // the empty name that ends the list
        if (++shape.count > DropLimits::kMaxFiles) return std::nullopt;
    }
}
