// The shell's file list (a DROPFILES block, clipboard format 15) as bytes another program wrote:
// its 20-byte header and the walk of its names within the block's size. Plain code over bytes,
// which the drop target (DropTarget.h) stands on before the shell's reader touches the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The header's fields, little-endian as the system lays them out.
namespace DropFilesLayout {
inline constexpr size_t kFilesOffset = 0;  // u32: where the first name starts
inline constexpr size_t kPointX = 4;       // i32
inline constexpr size_t kPointY = 8;       // i32
inline constexpr size_t kNonClient = 12;   // i32: nonzero when the point is in screen coordinates
inline constexpr size_t kWide = 16;        // i32: nonzero for UTF-16 names
inline constexpr size_t kHeaderLength = 20;
}  // namespace DropFilesLayout

struct DropFilesPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// What the walk of a shell file list (a DROPFILES block) found.
struct DropFilesShape {
    size_t count = 0;         // the names in it
    DropFilesPoint point{};   // where it was dropped, as the block says
    bool nonClient = false;   // the point is in screen coordinates
    bool wide = false;        // UTF-16 names, else names in the ANSI code page
};

namespace DropLimits {
// More names than any real selection carries: a block that claims more is refused.
inline constexpr size_t kMaxFiles = 16384;
// The longest path a Windows file system takes, in characters without the terminator.
inline constexpr size_t kMaxNameUnits = 32767;
}  // namespace DropLimits

// Walks a DROPFILES block of `size` bytes without reading past it: the header must fit, the
// names start inside the block after the header, every name ends with a terminator inside the
// block, the list ends with an empty name inside the block, and the counts stay within
// DropLimits. None when the block fails any of these; the shell's reader may then not touch it.
std::optional<DropFilesShape> WalkDropFilesBlock(const void* block, size_t size);
