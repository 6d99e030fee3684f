// What saving a preset needs of the preview dialog above the editor: the categories of the presets
// library, the picture a preset carries, and the library that takes the saved file in. The preview
// dialog owns the presets library's helper and the overview that draws the picture; it hands the
// editor this door when its window opens.
#pragma once

#include <string>
#include <vector>

class ThumbnailSource;

class PresetsShelf {
public:
    virtual ~PresetsShelf() = default;
    // The categories of the presets library (the presets folder's sub-folders), sorted.
    virtual std::vector<std::string> PresetCategories() = 0;
    // The picture of the framed photo to store in a preset; null for none.
    virtual ThumbnailSource* PresetPicture() = 0;
    // The preset file at path was written: it goes into the presets library (a path too long for
    // the library is left out), and the library browser, when it is open, shows it.
    virtual void AddSavedPreset(const std::string& path) = 0;
};
