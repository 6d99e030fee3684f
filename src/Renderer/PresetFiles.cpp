// Preset files: the whole frame stack kept as an XML property list (".qvo") that the presets
// library lists and that applies the stack again to other photos; the presets folder that holds
// them, one sub-folder per category; and the move of the frame library, which rewrites the
// stack's stored frame paths.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Alerts.h"
#include "File.h"
#include "FileNames.h"
#include "GuideSet.h"
#include "HostPixels.h"
#include "LayerState.h"
#include "Libraries.h"
#include "LockedParameters.h"
#include "PresetContent.h"
#include "PropertyListFile.h"
#include "Quorvel.h"
#include "QVDatabase.h"
#include "SettingsValidation.h"
#include "StoredBlock.h"
#include "StringIds.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

constexpr float kPresetVersion = 1.0f;
// The presets library shows its thumbnails in the frames library's cells.
constexpr Rect16 kThumbnailTarget{0, 0, 128, 128};
// A preset is a block of at most 64 KB and a thumbnail of 64 KB, written as text: anything near
// this size is no preset, and is not read into memory to find that out.
constexpr uint64_t kMaxPresetFileBytes = 4u << 20;

std::string LoadName(int stringId) {
    char name[256] = {};
    if (!LoadResourceString(stringId, name, sizeof name)) return {};
    return name;
}

// The size of the file at path; none when it is no file.
std::optional<uint64_t> FileSize(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Puts a thumbnail of the source under its key. Made tells whether there was a picture to store.
struct ThumbnailOutcome {
    bool made = false;
    bool stored = false;
};
ThumbnailOutcome PutThumbnail(PropertyListFile& preset, ThumbnailSource* source) {
    if (!source) return {};
    ThumbnailGenerator generator(source);
    try {
        if (generator.RenderThumbnail(kThumbnailTarget) != Err::None || !generator.Picture()) return {};
    } catch (const ErrorCodeException&) {
        return {};  // a preset is still worth keeping without its picture
    } catch (const std::bad_alloc&) {
        return {};
    }
    const std::span picture(generator.Picture(), static_cast<size_t>(generator.PictureSize()));
    return {true, preset.SetData(PresetKey::kThumbnail, picture)};
}

// What a preset file gives back (PresetContentOf), with its frame paths made absolute, and its
// guides read into `guides` when it is given, held to the document of `record`.
ErrorCode ReadPresetFile(std::string_view path, const FilterRecord& record, PresetContent& content, GuideSet* guides) {
    const std::optional<uint64_t> size = path.empty() ? std::nullopt : FileSize(path);
    if (!size) return Err::FileMissing;
    if (*size > kMaxPresetFileBytes) return Err::SettingsCorrupt;
    const PropertyListFile preset(path);
    if (const ErrorCode error = PresetContentOf(preset, Quorvel::kSignature, content)) return error;
    StoredBlock::MakePathsAbsolute(
        ParameterBlockView(content.image.data(), static_cast<int64_t>(content.image.size())), FrameLibraryFolder());
    if (guides) {
        const Rect32 document = ShownDocument(record);
        guides->Load(*preset.Dictionary(), document.right, document.bottom);
    }
    return Err::None;
}

}  // namespace

ErrorCode Quorvel::WritePresetFile(std::string_view path, const PresetTexts& texts, ThumbnailSource* thumbnailSource,
                                   const GuideSet* guides, PresetPictureFate* picture, PresetFileWrite write) {
    if (picture) *picture = PresetPictureFate::kNoneAsked;
    std::vector<uint8_t> image;
    if (const ErrorCode error = StoredBlock::CopyCurrent(Stack().Parameters(), image)) return error;
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(path);
    if (!url) return kPresetNotStored;

    // A new dictionary: a preset written over another keeps nothing of it.
    PropertyListFile preset;
    bool stored = preset.SetFloat(PresetKey::kVersion, kPresetVersion);
    auto putText = [&](std::string_view key, std::string_view text) {
        if (!text.empty()) stored = preset.SetString(key, text) && stored;
    };
    // The presets library files a preset in the folder its category names: a category that could
    // take it outside the presets folder is not kept.
    if (IsUsableCategoryName(texts.category)) putText(PresetKey::kCategory, texts.category);
    putText(PresetKey::kAuthor, texts.author);
    putText(PresetKey::kDescription, texts.description);
    stored = preset.SetInt(PresetKey::kTargetLayerPos, static_cast<uint32_t>(Stack().TargetLayerPos())) && stored;
    if (!stored) return kPresetNotStored;

    const ThumbnailOutcome thumbnail = PutThumbnail(preset, thumbnailSource);
    if (guides) guides->Save(*preset.Dictionary());
    const std::span settings = std::span(image).subspan(ParameterHeader::kRunTimePrefix);
    if (!preset.SetData(PresetKey::kSettings, settings)) return kPresetNotStored;
    if (write == PresetFileWrite::kAsNew) {
        switch (preset.SaveAsNew(path)) {
            case NewFileWrite::kWritten: break;
            case NewFileWrite::kTaken: return kPresetNameTaken;
            case NewFileWrite::kFailed: return kPresetNotStored;
        }
    } else if (!preset.Save(*url)) {
        // Written beside its place and renamed into it.
        return kPresetNotStored;
    }
    // The file is there: the preset is saved, with or without its picture.
    if (picture && thumbnailSource)
        *picture = thumbnail.stored ? PresetPictureFate::kStored
                   : thumbnail.made ? PresetPictureFate::kNotStored
                                    : PresetPictureFate::kNotMade;
    return Err::None;
}

ErrorCode Quorvel::LoadPresetFile(std::string_view path, bool detached, GuideSet* guides) {
    PresetContent preset;
    GuideSet presetGuides;
    try {
        if (const ErrorCode error = ReadPresetFile(path, Record(), preset, guides ? &presetGuides : nullptr))
            return error;
    } catch (const std::bad_alloc&) {
        return Err::MemoryFull;
    }
    const ParameterBlockView loaded(preset.image.data(), static_cast<int64_t>(preset.image.size()));
    const int32_t layers = loaded.LayerCount();
    const int32_t slots = loaded.LayerSlots();
    const int32_t paths = loaded.PathCount();
    const auto size = static_cast<int32_t>(loaded.Block().Get(BlockLayout::kSize));

    // The run-time tables take both stacks before the block is replaced, so that nothing can fail
    // once it is.
    const int32_t roomSlots = std::max(slots, Bevels().Count());
    const int32_t roomEntries = std::max(slots + paths, LayerStates().Count());
    if (const ErrorCode error = ResizeRunTimeTables(roomSlots, roomEntries - roomSlots)) return error;

    {
        const LockedParameters current = Stack().Lock();
        if (!detached && current && current.View().Length() >= ParameterHeader::kRunTimePrefix)
            std::memcpy(preset.image.data(), current.View().Bytes(), ParameterHeader::kRunTimePrefix);
    }
    try {
        SetParameterBlockSize(size, false);
    } catch (const ErrorCodeException& e) {
        return e.code;  // the old block stays
    }
    {
        const LockedParameters parameters = Stack().Lock();
        if (!parameters || parameters.View().Length() < static_cast<int64_t>(preset.image.size()))
            return Err::MemoryFull;
        std::memcpy(parameters.View().Bytes(), preset.image.data(), preset.image.size());
    }
    ResizeRunTimeTables(slots, paths);  // only shrinks now

    // A preset without the photo's row, or with one outside its stack, puts the photo on top.
    Stack().PlacePhotoAt(preset.photoPosition.value_or(layers));
    Stack().LinkAllLayers();
    RequestAutomaticRotation();
    if (guides) *guides = std::move(presetGuides);
    Stack().InvalidateLayerCache(-1);
    if (!detached) RedoPreview();
    return Err::None;
}

bool Quorvel::IsUsableCategoryName(std::string_view category) {
    // A longer name would not read back whole from the preset file.
    if (category.empty() || category.size() > PropertyListFile::kMaxStringBytes) return false;
    return IsUsableFileName(category);
}

ErrorCode Quorvel::PresetsFolder(std::string& folder) {
    if (const ErrorCode error = PresetsFolderPlace(folder)) return error;
    VantrelFileUtils::CreateFolder(folder);
    if (!(GetFileKind(folder) & FileKind::kFolder)) {
        folder.clear();
        return Err::FolderNotFound;
    }
    return Err::None;
}

ErrorCode Quorvel::PresetsFolderPlace(std::string& folder) {
    folder.clear();
    const std::string dataFolder = LoadName(StringIds::kDataFolder);
    const std::string presets = LoadName(StringIds::kPresetsFolder);
    if (dataFolder.empty() || presets.empty()) return Err::ResourceMissing;
    std::string path;
    try {
        if (const ErrorCode error = File::ResolveSpec(false, dataFolder.c_str(), presets.c_str(), path)) return error;
    } catch (const ErrorCodeException& e) {
        return e.code;
    }
    folder = std::move(path);
    return Err::None;
}

ErrorCode Quorvel::PresetCategoryFolder(std::string_view category, std::string& folder) {
    if (const ErrorCode error = PresetsFolder(folder)) return error;
    if (!IsUsableCategoryName(category)) return Err::None;
    std::string categoryFolder = FileSpec::JoinPath(folder, category);
    VantrelFileUtils::CreateFolder(categoryFolder);
    if (!(GetFileKind(categoryFolder) & FileKind::kFolder)) return Err::FolderNotFound;
    folder = std::move(categoryFolder);
    return Err::None;
}

ErrorCode Quorvel::LastUsedPresetPath(std::string& path) {
    std::string folder;
    if (const ErrorCode error = PresetCategoryFolder(kLastUsedCategory, folder)) return error;
    path = FileSpec::JoinPath(folder, "Last Used.qvo");
    return Err::None;
}

ErrorCode Quorvel::OpenPresetFolder(std::string& folder) {
    if (const ErrorCode error = PresetsFolder(folder)) {
        // The folder that could not be made, for the user to be told which.
        PresetsFolderPlace(folder);
        return error;
    }
    const HINSTANCE shown = ShellExecuteW(nullptr, L"open", Utf8ToUtf16(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute answers a number above 32 when it succeeded.
    constexpr INT_PTR kShellSuccessAbove = 32;
    return reinterpret_cast<INT_PTR>(shown) > kShellSuccessAbove ? Err::None : Err::FileNotOpenable;
}

void Quorvel::SetLibraryFolder(std::string_view folder) {
    SetFrameLibraryFolder(folder);
    const QVDatabase* frames = FramesLibrary();
    if (!frames) return;
    Stack().MakeFramePathsRelative(frames->Path());
    SetLibraryPathSetting(FileSpec::JoinPath(folder, LoadName(StringIds::kFramesLibraryFile)));
    // The frames library opens again in its own object (the browser and its helpers hold it) at
    // the new place, which makes its folder the base of relative paths; when it cannot, the base
    // is the folder given. The presets library does not move.
    ReopenFramesLibrary(Call().number);
    Stack().MakeFramePathsAbsolute(FrameLibraryFolder());
    Stack().InvalidateLayerCache(-1);
    RedoPreview();
}
