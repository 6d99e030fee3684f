// The batch settings' files: the last-used file in the application-data folder, and any stored
// file the dialog loads or saves. A stored file replaces the old one only once it is whole.
#include <windows.h>

#include "BatchFolders.h"
#include "BatchSettings.h"
#include "Utf.h"
#include "VantrelCoreFoundation.h"
#include "Win32Owners.h"

std::string BatchSettings::LastUsedPath() {
    std::string folder;
    GetApplicationDataFolder(folder);
    return AppendPathStep(folder, "QVBatchLastUsed.qvq");
}

bool BatchSettings::SaveTo(const std::string& path) const {
    std::vector<uint8_t> bytes;
    if (!Save(bytes)) return false;
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(path);
    return url && url->WriteData(bytes) == cf::FileUrl::Status::Ok;
}

bool BatchSettings::LoadFrom(const std::string& path, LoadNotes* notes) {
    const OwnedFile file(CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxFileBytes)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
        return false;
    return Load(bytes, notes);
}

bool BatchSettings::SaveLastUsed() const { return SaveTo(LastUsedPath()); }

bool BatchSettings::LoadLastUsed(LoadNotes* notes) { return LoadFrom(LastUsedPath(), notes); }
