// The shell's file list another program hands over in a drop: the walk that must prove every
// name ends inside the block before the shell's reader touches it. The block lies in a heap block
// of exactly its size. Promise: a block the walk accepts can be read name by name, as the shell's
// reader does, without leaving it, and holds the count of names the walk gave.
#include <vector>

#include "DropFilesBlock.h"
#include "FuzzSupport.h"

namespace {

// The shell's reading: names from the header's offset, each up to its terminator, until an
// empty one. Answers the names read, or -1 where a read would leave the block.
int64_t ReadNames(const std::vector<uint8_t>& block, bool wide) {
    const size_t width = wide ? 2 : 1;
    size_t at = uint32_t{block[0]} | (uint32_t{block[1]} << 8) | (uint32_t{block[2]} << 16) | (uint32_t{block[3]} << 24);
    for (int64_t names = 0;; ++names) {
        size_t length = 0;
        for (;; at += width, ++length) {
            if (at + width > block.size()) return -1;
            if (block[at] == 0 && (!wide || block[at + 1] == 0)) break;
        }
        at += width;
        FUZZ_PROMISE(length <= DropLimits::kMaxNameUnits);
        if (length == 0) return names;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);
    const std::optional<DropFilesShape> shape = WalkDropFilesBlock(block.empty() ? nullptr : block.data(), block.size());
    if (!shape) return 0;
    FUZZ_PROMISE(shape->count <= DropLimits::kMaxFiles);
    FUZZ_PROMISE(ReadNames(block, shape->wide) == static_cast<int64_t>(shape->count));
    return 0;
}
