// The category tree as the frames library shows it, read from the root of the categories
// property list: plain code over the parsed value, with no file system in it.
#pragma once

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
}  // namespace CategoryTree

// The categories in display order from the property list's root (an array). Entries that are not
// dictionaries, separators, entries without a text "name" (with their children), values of the
// wrong type and levels beyond CategoryTree::kMaxDepth are left out.
std::vector<CategoryNode> CategoryTreeOf(const cf::Value& root);
