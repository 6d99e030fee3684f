#include "OpenLibrariesSwitch.h"

#include <utility>

#include "Alerts.h"
#include "Categories.h"
#include "Libraries.h"
#include "PreferencesFile.h"
#include "QVDatabase.h"
#include "StringIds.h"

namespace {

std::string LoadName(int id) {
    char text[256] = {};
    return LoadResourceString(id, text, sizeof text) ? std::string(text) : std::string();
}

std::string Join(std::string folder, std::string_view name) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + std::string(name);
}

}  // namespace

OpenLibrariesSwitch::OpenLibrariesSwitch(uint32_t callNumber, PointFunction pointAt)
    : callNumber_(callNumber), pointAt_(std::move(pointAt)) {}

std::string OpenLibrariesSwitch::FileName() const {
    const std::string& setting = LibraryPathInUse();
    const size_t separator = setting.find_last_of('\\');
    if (!setting.empty() && separator != std::string::npos && separator + 1 < setting.size())
        return setting.substr(separator + 1);
    return LoadName(StringIds::kFramesLibraryFile);
}

std::string OpenLibrariesSwitch::FramesLibraryFile() {
    const QVDatabase* frames = FramesLibrary();
    // An open library's path is its folder.
    return frames && *frames->Path() ? Join(frames->Path(), FileName()) : std::string();
}

// The library's object stays while its file is away: the browser and the presets rebuild hold it.
void OpenLibrariesSwitch::CloseFramesLibrary() { CloseFramesLibraryFile(); }

void OpenLibrariesSwitch::ReopenFramesLibrary() { ::ReopenFramesLibrary(callNumber_); }

void OpenLibrariesSwitch::PointAt(std::string_view folder) {
    if (pointAt_) {
        pointAt_(folder);
        return;
    }
    SetLibraryPathSetting(Join(std::string(folder), FileName()));
    ::ReopenFramesLibrary(callNumber_);
}

bool OpenLibrariesSwitch::WritePreferences(std::string_view moveUnderway) {
    std::string before = LibraryMoveUnderway();
    SetLibraryMoveUnderway(std::string(moveUnderway));
    if (SaveUserPreferences()) return true;
    // What the file could not take is not the process's either: a later save must not write a move
    // that never began.
    SetLibraryMoveUnderway(std::move(before));
    return false;
}

std::vector<std::string> OpenLibrariesSwitch::FilesKeptInPlace() {
    std::vector<std::string> kept;
    if (std::string categories = Categories::DefaultPath(); !categories.empty()) kept.push_back(std::move(categories));
    if (const QVPresetsDatabase* presets = PresetsLibrary(); presets && *presets->Path())
        kept.push_back(Join(presets->Path(), LoadName(StringIds::kPresetsLibraryFile)));
    return kept;
}
