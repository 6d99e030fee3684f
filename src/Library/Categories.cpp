/*
 * Loads the categories property list from a path and keeps one of two outcomes: a parsed list
 * whose root is an array, or a fault saying why the file shows no categories. The tree is built
 * from the kept list each time Tree is asked.
 */
#include "Categories.h"

#include <array>

#include "Alerts.h"
#include "File.h"
#include "StringIds.h"

void Categories::LoadCategories(const std::string& path) {
    using Kind = CategoryFileFault::Kind;
    // Both are cleared first, so a failed reload never leaves an earlier file's list or fault
    // behind.
    propertyList_.reset();
    fault_ = {};
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(path);
    if (!url) return;
    cf::Data data;
    switch (url->ReadData(data)) {
    case cf::FileUrl::Status::Ok: break;
    // A missing file returns with no list and kind kNone, so Damaged stays false.
    case cf::FileUrl::Status::NotFound: return;
    case cf::FileUrl::Status::TooLarge: fault_.kind = Kind::kTooLarge; return;
    default: fault_.kind = Kind::kUnreadable; return;
    }
    // Refused before it is parsed: parsing is what takes the time.
    if (data.size() > CategoryTree::kMaxFileBytes) {
        fault_.kind = Kind::kTooLarge;
        return;
    }
    propertyList_ = cf::PropertyList::FromXml(data, &fault_.detail);
    if (!propertyList_) {
        fault_.kind = Kind::kNotAPropertyList;
        return;
    }
    // Cleared so that detail describes only a kNotAPropertyList fault.
    fault_.detail.clear();
    if (!propertyList_->AsArray()) {
        propertyList_.reset();
        fault_.kind = Kind::kNotAList;
    } else if (CountCategories(Tree()) > CategoryTree::kMaxCategories) {
        propertyList_.reset();
        fault_.kind = Kind::kTooMany;
    }
}

std::string Categories::DefaultPath() {
    // The extra byte in each buffer leaves room for the terminator of a name kMaxNameBytes long.
    std::array<char, kMaxNameBytes + 1> folder{}, name{};
    if (!LoadResourceString(StringIds::kDataFolder, folder.data(), folder.size()) ||
        !LoadResourceString(StringIds::kCategoriesFile, name.data(), name.size())) {
        return {};
    }
    std::string path;
    // Read only: its folder is not made for it.
    File::SpecialPath(true, folder.data(), name.data(), path);
    return path;
}

std::vector<CategoryNode> Categories::Tree() const {
    return propertyList_ ? CategoryTreeOf(*propertyList_) : std::vector<CategoryNode>();
}
