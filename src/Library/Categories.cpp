#include "Categories.h"

#include <array>

#include "Alerts.h"
#include "File.h"
#include "StringIds.h"

void Categories::LoadCategories(const std::string& path) {
    propertyList_.reset();
    damaged_ = false;
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(path);
    if (!url) return;
    cf::Data data;
    if (url->ReadData(data) != cf::FileUrl::Status::Ok) return;
    // Refused before it is parsed: parsing is what takes the time.
    if (data.size() > CategoryTree::kMaxFileBytes) {
        damaged_ = true;
        return;
    }
    propertyList_ = cf::PropertyList::FromXml(data);
    if (propertyList_ && CountCategories(Tree()) > CategoryTree::kMaxCategories) {
        propertyList_.reset();
        damaged_ = true;
    }
}

std::string Categories::DefaultPath() {
    std::array<char, kMaxNameBytes + 1> folder{}, name{};
    if (!LoadResourceString(StringIds::kDataFolder, folder.data(), folder.size()) ||
        !LoadResourceString(StringIds::kCategoriesFile, name.data(), name.size())) {
        return {};
    }
    std::string path;
    File::ResolveSpec(true, folder.data(), name.data(), path);
    return path;
}

std::vector<CategoryNode> Categories::Tree() const {
    return propertyList_ ? CategoryTreeOf(*propertyList_) : std::vector<CategoryNode>();
}
