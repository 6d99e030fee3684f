#include "CategoryTree.h"

namespace {

// Cuts UTF-8 text to at most maxBytes bytes without splitting a character.
std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void AppendEntries(const cf::Array& entries, int depth, std::vector<CategoryNode>& out) {
    if (depth > CategoryTree::kMaxDepth) return;
    for (const cf::Value& entry : entries) {
        const cf::Dictionary* dictionary = entry.AsDictionary();
        if (!dictionary || dictionary->Contains("separator")) continue;
        const std::string* name = dictionary->GetString("name");
        if (!name) continue;
        CategoryNode node;
        node.name = CutUtf8(*name, CategoryTree::kMaxNameBytes);
        const std::string* label = dictionary->GetString("displayName");
        node.label = label ? *label : node.name;
        if (const cf::Array* children = dictionary->GetArray("categories")) AppendEntries(*children, depth + 1, node.children);
        out.push_back(std::move(node));
    }
}

}  // namespace

std::vector<CategoryNode> CategoryTreeOf(const cf::Value& root) {
    std::vector<CategoryNode> tree;
    if (const cf::Array* entries = root.AsArray()) AppendEntries(*entries, 1, tree);
    return tree;
}
