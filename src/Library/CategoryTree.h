// The category tree as the frames library shows it, read from the root of the categories
// property list: plain code over the parsed value, with no file system in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VantrelCoreFoundation.h"

struct CategoryNode {
    std::string name;   // at most CategoryTree::kMaxNameBytes bytes
    std::string label;  // "displayName", else the name
    std::vector<CategoryNode> children;
};

namespace CategoryTree {
inline constexpr size_t kMaxNameBytes = 255;
// Levels of nested categories beyond this are not shown.
inline constexpr int kMaxDepth = 16;
// A category file beyond these is taken for a damaged one: a tree of more categories is no tree a
// user could look through, and reading a larger file would hold the browser for seconds.
inline constexpr size_t kMaxCategories = 20000;
inline constexpr size_t kMaxFileBytes = 4u << 20;
}  // namespace CategoryTree

// The categories in display order from the property list's root (an array). Entries that are not
// dictionaries, separators, entries without a text "name" (with their children), values of the
// wrong type and levels beyond CategoryTree::kMaxDepth are left out.
std::vector<CategoryNode> CategoryTreeOf(const cf::Value& root);

// Whether a category of that name stands anywhere in the tree.
bool ContainsCategory(const std::vector<CategoryNode>& categories, const std::string& name);

// Keeps the categories that lead to frames: an entry stays when one of its children stays, or,
// with none left, when its own name holds frames. Each name is asked about once at most, so a
// file of many thousand entries costs one pass, not one query an entry.
void PruneCategories(std::vector<CategoryNode>& categories, const std::function<bool(const std::string&)>& holdsFrames);

// How many categories the tree holds, at every level.
size_t CountCategories(const std::vector<CategoryNode>& categories);
