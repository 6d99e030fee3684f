// The category tree file: the property list's parse and the tree the library browser shows from
// it. Promises: names keep within their byte limit and are cut only at whole characters, and no
// level deeper than the limit is shown.
#include "CategoryTree.h"
#include "FuzzSupport.h"
#include "Utf.h"

namespace {

void CheckLevel(const std::vector<CategoryNode>& nodes, int depth) {
    FUZZ_PROMISE(nodes.empty() || depth <= CategoryTree::kMaxDepth);
    for (const CategoryNode& node : nodes) {
        FUZZ_PROMISE(node.name.size() <= CategoryTree::kMaxNameBytes);
        FUZZ_PROMISE(IsValidUtf8(node.name) && IsValidUtf8(node.label));
        CheckLevel(node.children, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<cf::Value> root = cf::PropertyList::FromXml(std::span(data, size));
    if (!root) return 0;
    CheckLevel(CategoryTreeOf(*root), 1);
    return 0;
}
