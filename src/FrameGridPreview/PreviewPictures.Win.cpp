// The preset thumbnail's side in the file system: the file's size checked before it is read.
#include "PreviewPictures.h"

#include <windows.h>

#include "PropertyListFile.h"
#include "Utf.h"

namespace {

std::optional<uint64_t> FileSize(std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

std::vector<uint8_t> ReadPresetThumbnail(std::string_view path) {
    const std::optional<uint64_t> size = FileSize(path);
    if (!size || *size > kMaxPresetFileBytes) return {};
    return PresetThumbnailIn(PropertyListFile(path));
}
