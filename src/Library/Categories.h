// The category tree of the frames library, read from the property-list file
// "QuorvelCategories.xml" in the frames library's default folder. The system only reads it.
//
// The file's root is an array of entries in display order; an entry is a dictionary with "name"
// (the text kept in the Category column of Frames), optionally "displayName" (the label shown) and
// "categories" (an array of child entries); a dictionary holding "separator" is no category.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CategoryTree.h"
#include "VantrelCoreFoundation.h"

class Categories {
public:
    static constexpr size_t kMaxNameBytes = CategoryTree::kMaxNameBytes;
    static constexpr int kMaxDepth = CategoryTree::kMaxDepth;

    virtual ~Categories() = default;

    // Reads the property list at path. Any failure (no such file, unreadable, not a property list)
    // leaves no list; nothing is reported. A file larger than CategoryTree::kMaxFileBytes, or one
    // of more than CategoryTree::kMaxCategories categories, leaves no list either and is Damaged:
    // the caller tells the user, whose tree would otherwise just lack its categories.
    void LoadCategories(const std::string& path);
    bool Damaged() const { return damaged_; }
    // The file in the frames library's default folder; empty when the names cannot be had.
    static std::string DefaultPath();

    // The property list read, or null.
    const cf::Value* PropertyList() const { return propertyList_ ? &*propertyList_ : nullptr; }

    // The categories in display order (CategoryTreeOf the list read).
    std::vector<CategoryNode> Tree() const;

private:
    std::optional<cf::Value> propertyList_;
    bool damaged_ = false;
};
