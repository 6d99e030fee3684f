/*
 * Turns the parsed property-list array into CategoryNode trees and walks them. AppendEntries
 * recurses through each entry's "categories" array, cutting names to kMaxNameBytes and stopping
 * past kMaxDepth. ContainsCategory, PruneCategories and CountCategories then recurse over the
 * children vectors that build produced.
 */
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
    // The root array is depth 1, so levels 1 to 16 are built and the children of a depth-16 entry
    // come out empty.
    if (depth > CategoryTree::kMaxDepth) return;
    for (const cf::Value& entry : entries) {
        const cf::Dictionary* dictionary = entry.AsDictionary();
        if (!dictionary || dictionary->Contains("separator")) continue;
        const std::string* name = dictionary->GetString("name");
        if (!name) continue;
        CategoryNode node;
        node.name = CutUtf8(*name, CategoryTree::kMaxNameBytes);
        const std::string* label = dictionary->GetString("displayName");
        // The label falls back to the cut name, not the full one.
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

bool ContainsCategory(const std::vector<CategoryNode>& categories, const std::string& name) {
    // The reader bounds the depth, and with it the recursion.
    for (const CategoryNode& category : categories)
        if (category.name == name || ContainsCategory(category.children, name)) return true;
    return false;
}

void PruneCategories(std::vector<CategoryNode>& categories, const std::function<bool(const std::string&)>& holdsFrames) {
    // Children are pruned first, so a parent is judged by what is left of them; holdsFrames is
    // asked only about entries left without children.
    for (CategoryNode& category : categories) PruneCategories(category.children, holdsFrames);
    std::erase_if(categories, [&](const CategoryNode& category) {
        return category.children.empty() && !holdsFrames(category.name);
    });
}

size_t CountCategories(const std::vector<CategoryNode>& categories) {
    size_t count = categories.size();
    // Every level counts: a root entry holding two children gives 1 + 2 = 3.
    for (const CategoryNode& category : categories) count += CountCategories(category.children);
    return count;
}
