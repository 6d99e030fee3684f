// The user's own preferences file, as a test of a whole host call needs it: the plug-in loads it at
// the start of every call, so a test that places the frames library elsewhere writes the file for
// the length of the test and puts back what the user had. Only a test program that is a user of its
// own (KEY_STATE: its own desktop and profile) may do so: other programs' host calls read the file
// of the user they share.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "PreferenceSettings.h"
#include "PreferencesFile.h"
#include "TempFolder.h"
#include "VantrelFileUtils.h"

class UserPreferencesFile {
public:
    // Writes a file of the default record, changed by `adjust` when given, that places the frames
    // library at libraryPath (the full path of its database file).
    explicit UserPreferencesFile(const std::string& libraryPath,
                                 const std::function<void(PreferenceSettings&)>& adjust = {}) {
        std::string folder;
        if (!GetSpecialFolderPath(folder, SpecialFolder::kApplicationData)) return;
        CreateDirectoryW(Utf8ToUtf16(folder + "Vantrel Software").c_str(), nullptr);
        path_ = folder + "Vantrel Software\\Quorvel 4.6.prf";
        if (GetFileAttributesW(Utf8ToUtf16(path_).c_str()) != INVALID_FILE_ATTRIBUTES) saved_ = ReadTextFile(path_);
        PreferenceSettings settings{};
        SetDefaultPreferences(settings);
        if (adjust) adjust(settings);
        PreferencesFile::Context context;
        context.path = path_;
        context.settings = &settings;
        context.libraryPath = libraryPath;
        written_ = PreferencesFile::Save(context);
    }
    ~UserPreferencesFile() {
        if (path_.empty()) return;
        if (saved_) WriteTextFile(path_, *saved_);
        else DeleteFileW(Utf8ToUtf16(path_).c_str());
    }
    UserPreferencesFile(const UserPreferencesFile&) = delete;
    UserPreferencesFile& operator=(const UserPreferencesFile&) = delete;

    bool Written() const { return written_; }
    // What the file holds now.
    std::string Text() const { return ReadTextFile(path_); }

private:
    std::string path_;
    std::optional<std::string> saved_;
    bool written_ = false;
};

// The frames library where the plug-in keeps it by default: in the machine's program data, which a
// program on a desktop of its own has of its own too.
inline std::string DefaultFramesLibraryPath() {
    std::string folder;
    if (!GetSpecialFolderPath(folder, SpecialFolder::kCommonApplicationData)) ADD_FAILURE() << "no program-data folder";
    return folder + "Vantrel Software\\Quorvel 4.6\\Quorvel.sdb";
}

// No preferences file for the length of the test, as on a first run; what the user had comes
// back after.
class NoUserPreferencesFile {
public:
    NoUserPreferencesFile() {
        std::string folder;
        if (!GetSpecialFolderPath(folder, SpecialFolder::kApplicationData)) return;
        path_ = folder + "Vantrel Software\\Quorvel 4.6.prf";
        if (GetFileAttributesW(Utf8ToUtf16(path_).c_str()) != INVALID_FILE_ATTRIBUTES) saved_ = ReadTextFile(path_);
        DeleteFileW(Utf8ToUtf16(path_).c_str());
    }
    ~NoUserPreferencesFile() {
        if (path_.empty()) return;
        if (saved_) WriteTextFile(path_, *saved_);
        else DeleteFileW(Utf8ToUtf16(path_).c_str());
    }
    NoUserPreferencesFile(const NoUserPreferencesFile&) = delete;
    NoUserPreferencesFile& operator=(const NoUserPreferencesFile&) = delete;

private:
    std::string path_;
    std::optional<std::string> saved_;
};

// The record as the user's preferences file holds it now; an alert the reading raises fails the
// test.
inline PreferenceSettings StoredUserPreferences() {
    PreferenceSettings settings{};
    std::string folder;
    if (!GetSpecialFolderPath(folder, SpecialFolder::kApplicationData)) {
        ADD_FAILURE() << "no application-data folder";
        return settings;
    }
    PreferencesFile::Context context;
    context.path = folder + "Vantrel Software\\Quorvel 4.6.prf";
    context.settings = &settings;
    context.alert = [](ErrorCode id, const std::string& text) {
        ADD_FAILURE() << "alert " << id << ": " << text;
        return 1;
    };
    PreferencesFile::Load(context);
    return settings;
}
