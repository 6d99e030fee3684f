#include "DialogPresetsShelf.h"

#include <memory>

#include "PresetsDatabaseBuilder.h"
#include "PresetsDatabaseHelper.h"
#include "PreviewThumbnail.h"

namespace {

constexpr char kPresetsTable[] = "Presets";

class DialogPresetsShelf final : public PresetsShelf {
public:
    DialogPresetsShelf(QVDatabase* presets, PresetsDatabaseBuilder* builder, PhotoshopFilter* overview)
        : presets_(presets),
          builder_(builder),
          picture_(overview ? MakeOverviewThumbnailSource(*overview) : nullptr) {}

    std::vector<std::string> PresetCategories() override {
        // Listed afresh each time: a category made in an earlier New Preset dialog whose preset
        // was never saved is a folder the builder's helper has not seen.
        PresetsDatabaseHelper listing(presets_, kPresetsTable);
        listing.InitCategories();
        return listing.CategoryNames();
    }

    ThumbnailSource* PresetPicture() override { return picture_.get(); }

    void AddSavedPreset(const std::string& path) override {
        if (!builder_ || path.size() >= PresetsDatabaseHelper::kMaxPathBytes) return;
        builder_->Helper().ImportPresetQuietly(path);
    }

private:
    QVDatabase* presets_;
    PresetsDatabaseBuilder* builder_;
    std::unique_ptr<ThumbnailSource> picture_;
};

}  // namespace

std::unique_ptr<PresetsShelf> MakePresetsShelf(QVDatabase* presets, PresetsDatabaseBuilder* builder,
                                               PhotoshopFilter* overview) {
    return std::make_unique<DialogPresetsShelf>(presets, builder, overview);
}
