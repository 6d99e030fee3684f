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

// Why a category file that is there shows no categories, so that the user can be told.
struct CategoryFileFault {
    enum class Kind {
        kNone,              // read, or no file there
        kUnreadable,        // it cannot be read
        kTooLarge,          // larger than CategoryTree::kMaxFileBytes
        kTooMany,           // more than CategoryTree::kMaxCategories categories
        kNotAPropertyList,  // no property list the reader takes (detail says why and where)
        kNotAList,          // a property list whose root is no array of categories
    };
    Kind kind = Kind::kNone;
    std::string detail;
};

class Categories {
public:
    static constexpr size_t kMaxNameBytes = CategoryTree::kMaxNameBytes;
    static constexpr int kMaxDepth = CategoryTree::kMaxDepth;

    virtual ~Categories() = default;

    // Reads the property list at path. A failure leaves no list. No file there is no fault (a
    // library need not have one); a file that is there and shows no categories is Damaged, and
    // Fault says why: unreadable, larger than CategoryTree::kMaxFileBytes, more than
    // CategoryTree::kMaxCategories categories, no property list (malformed, not UTF-8, nested
    // beyond the reader's depth), or a root that is no array. The caller tells the user, whose
    // tree would otherwise just lack its categories.
    void LoadCategories(const std::string& path);
    bool Damaged() const { return fault_.kind != CategoryFileFault::Kind::kNone; }
    const CategoryFileFault& Fault() const { return fault_; }
    // The file in the frames library's default folder; empty when the names cannot be had.
    static std::string DefaultPath();

    // The property list read, or null.
    const cf::Value* PropertyList() const { return propertyList_ ? &*propertyList_ : nullptr; }

    // The categories in display order (CategoryTreeOf the list read).
    std::vector<CategoryNode> Tree() const;

private:
    std::optional<cf::Value> propertyList_;
    CategoryFileFault fault_;
};
