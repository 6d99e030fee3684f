// The batch dialog's last-used settings file, removed for the length of a test: a test of the
// dialog or the runner starts from the defaults, and leaves nothing that a later test would load.
#pragma once

#include <windows.h>

#include <string>

#include "BatchSettings.h"
#include "Utf.h"

class LastUsedBatchSettings {
public:
    LastUsedBatchSettings() : path_(BatchSettings::LastUsedPath()) { Remove(); }
    ~LastUsedBatchSettings() { Remove(); }
    LastUsedBatchSettings(const LastUsedBatchSettings&) = delete;
    LastUsedBatchSettings& operator=(const LastUsedBatchSettings&) = delete;

    const std::string& Path() const { return path_; }
    void Remove() const { DeleteFileW(Utf8ToUtf16(path_).c_str()); }

private:
    std::string path_;
};
