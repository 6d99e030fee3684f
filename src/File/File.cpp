// The stored layout of file specs, type lists, extension codes and the filter text of the
// open-file dialog.
#include "File.h"

#include <algorithm>
#include <cstring>

#include "Alerts.h"
#include "BigEndian.h"
#include "Utf.h"

namespace {

// The folder that relative specs resolve against, set by SetFrameLibraryFolder and handed out by
// reference through FrameLibraryFolder; it stays empty until it is first set.
std::string gFrameLibraryFolder;

// The NUL-terminated text at offset, never read past the block's end.
std::string_view BoundedText(const uint8_t* bytes, size_t offset) {
    const auto* text = reinterpret_cast<const char*>(bytes + offset);
    // The search is limited to what remains of the block, so offset must be at most kSize. At
    // offset 4 up to 1020 bytes are scanned, and a block with no NUL yields all 1020 as text.
    const size_t capacity = FileSpec::kSize - offset;
    const void* terminator = std::memchr(text, 0, capacity);
    return {text, terminator ? static_cast<size_t>(static_cast<const char*>(terminator) - text) : capacity};
}

// Writes text and its terminator at offset; false when they do not fit the block.
bool StoreText(FileSpec& spec, size_t offset, std::string_view text) {
    // The text and its terminator must both fit, hence >=. At offset 4, 1019 characters fit (1019
    // + 1 = 1020), while 1020 characters are refused and nothing is written.
    if (text.size() >= FileSpec::kSize - offset) return false;
    std::memcpy(spec.bytes + offset, text.data(), text.size());
    spec.bytes[offset + text.size()] = 0;
    return true;
}

// Only the ASCII letters a-z change. All other bytes, UTF-8 bytes included, pass through
// unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters of a code shown in filter texts: neither control nor space, nor ".", nor a
// lower-case letter.
std::string ShownCharacters(uint32_t code) {
    std::string shown;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Masking each byte with 0x7F drops a group-end bit. The test then skips NUL padding,
        // spaces and dots, so 'FRM ' shows as "FRM" and '.JPG' as "JPG".
        const char c = static_cast<char>((code >> shift) & 0x7F);
        if (c >= 33 && c != '.' && !(c >= 'a' && c <= 'z')) shown.push_back(c);
    }
    return shown;
}

}  // namespace

// ---- FileSpec: layout ----

FileSpec FileSpec::FromPath(std::string_view path) {
    FileSpec spec;
    if (!StoreText(spec, 0, path)) spec.Clear();
    return spec;
}

FileSpec FileSpec::FromResource(uint32_t type, uint16_t id) {
    FileSpec spec;
    BigEndian::Write32(spec.bytes, kResourceKind);
    BigEndian::Write32(spec.bytes + 4, type);
    // The id is widened to a 32-bit word at bytes 8-11. ResourceId reads bytes 10-11, the low half
    // of that big-endian word.
    BigEndian::Write32(spec.bytes + 8, id);
    return spec;
}

FileSpec FileSpec::FromRelativePath(std::string_view path) {
    FileSpec spec;
    BigEndian::Write32(spec.bytes, kRelativeKind);
    if (!StoreText(spec, kTextOffset, path)) spec.Clear();
    return spec;
}

FileSpec::Kind FileSpec::GetKind() const {
    const uint32_t word = BigEndian::Read32(bytes);
    switch (word) {
    case kResourceKind: return Kind::Resource;
    case kRelativeKind: return Kind::Relative;
    default:
        // A path's text never begins with a NUL; an empty path's block is zero there.
        return bytes[0] == 0 && word != 0 ? Kind::Unknown : Kind::Path;
    }
}

std::string FileSpec::Text() const {
    switch (GetKind()) {
    case Kind::Path: return StoredTextToUtf8(BoundedText(bytes, 0));
    case Kind::Relative: return StoredTextToUtf8(BoundedText(bytes, kTextOffset));
    case Kind::Resource:
    case Kind::Unknown: break;
    }
    return {};
}

uint32_t FileSpec::ResourceType() const { return GetKind() == Kind::Resource ? BigEndian::Read32(bytes + 4) : 0; }

uint16_t FileSpec::ResourceId() const { return GetKind() == Kind::Resource ? BigEndian::Read16(bytes + 10) : 0; }

// ---- FileSpec: names and extensions ----

size_t FileSpec::NameOffset(std::string_view path) {
    // Only backslashes count as separators, so a forward slash stays part of the name.
    const size_t separator = path.rfind('\\');
    return separator == std::string_view::npos ? 0 : separator + 1;
}

size_t FileSpec::ExtensionOffset(std::string_view path) {
    constexpr size_t kMaxExtension = 5;  // the dot included
    const size_t dot = path.rfind('.');
    // A dot in a folder name, or a dot followed by too much, gives no extension. For "C:\a.b\file"
    // the dot at 4 lies before the name at 7. For "photo.jpeg" the dot at 5 leaves 10 - 5 = 5
    // characters, which is allowed.
    if (dot == std::string_view::npos || dot < NameOffset(path) || path.size() - dot > kMaxExtension) {
        return path.size();
    }
    return dot;
}

uint32_t FileSpec::ExtensionCode(std::string_view path) {
    const std::string_view extension = path.substr(ExtensionOffset(path));
    if (extension.empty()) return 0;
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t c = i < extension.size() ? static_cast<uint8_t>(UpperAscii(extension[i])) : 0;
        code |= uint32_t{c} << (24 - 8 * i);
    }
    // A five-character extension would not fit, so the dot is shifted out. ".jpeg" first packs
    // '.JPE', then becomes 'JPEG' once 'G' is shifted in.
    if (extension.size() == 5) code = (code << 8) | static_cast<uint8_t>(UpperAscii(extension[4]));
    return code;
}

ErrorCode FileSpec::GetName(std::string& name) const {
    name.clear();
    if (GetKind() == Kind::Resource) {
        char text[256];
        // The name of a resource item is its string resource; the type code plays no part.
        if (!LoadResourceString(ResourceId(), text, sizeof text)) return Err::ResourceMissing;
        name = text;
        return 0;
    }
    const std::string text = Text();
    name = text.substr(NameOffset(text));
    return 0;
}

std::string FileSpec::JoinPath(std::string_view folder, std::string_view name) {
    std::string result(folder);
    // An empty folder still gets a separator: JoinPath("", "a") gives "\a".
    if (result.empty() || result.back() != '\\') result += '\\';
    result += name;
    return result;
}

int FileSpec::TypeIndex(const File& file, const uint32_t* list) {
    if (!list) return 0;
    std::string name;
    file.Spec().GetName(name);
    const uint32_t extension = ExtensionCode(name);
    int group = 1;
    for (const uint32_t* code = list; *code != 0; ++code) {
        const uint32_t masked = *code & FileTypeList::kCodeMask;
        // The file's type code is compared unmasked against the masked list code. The extension is
        // compared only when the name has one.
        if (masked == file.TypeCode() || (extension != 0 && masked == extension)) return group;
        // The group number rises after each group's closing code. In {'FRM ', 'JPEG'|0x80,
        // 'TIFF'|0x80}, 'FRM ' and 'JPEG' fall in group 1 and 'TIFF' in group 2.
        if (*code & FileTypeList::kGroupEnd) ++group;
    }
    return 0;
}

// ---- type lists ----

bool FileTypeList::HoldsExtensionOf(const uint32_t* list, std::string_view path) {
    // The extension is taken from the name part, so an empty name or one without a dot matches
    // nothing.
    const uint32_t extension = FileSpec::ExtensionCode(path.substr(FileSpec::NameOffset(path)));
    if (!list || extension == 0) return false;
    for (const uint32_t* code = list; *code != 0; ++code)
        if ((*code & kCodeMask) == extension) return true;
    return false;
}

uint32_t FileTypeList::Get(const uint32_t* list, int group) {
    if (!list || group < 1) return 0;
    int current = 1;
    for (const uint32_t* code = list; *code != 0; ++code) {
        if (*code & kGroupEnd) {
            // Only codes that close a group are counted, and the code returned is masked.
            if (current == group) return *code & kCodeMask;
            ++current;
        }
    }
    return 0;
}

void SetFrameLibraryFolder(std::string_view folder) { gFrameLibraryFolder = folder; }

const std::string& FrameLibraryFolder() { return gFrameLibraryFolder; }

// ---- File: the parts without the operating system ----

bool File::DialogTitle(int, std::string&) { return false; }

void File::MakeFilterString(int style, const uint32_t* list, std::string& filter, int& selectedGroup) {
    // A null list leaves filter untouched, while an empty list clears it and adds no terminators.
    if (!list) return;
    filter.clear();
    if (*list == 0) return;

    // Each group's patterns ("*.FRM;*.JPEG"), and its label from the code that ends it.
    std::vector<std::pair<std::string, std::string>> groups(1);
    const uint32_t typeCode = typeCode_;
    for (const uint32_t* code = list; *code != 0; ++code) {
        const uint32_t masked = *code & FileTypeList::kCodeMask;
        std::string& patterns = groups.back().second;
        if (!patterns.empty()) patterns += ';';
        patterns += "*." + ShownCharacters(masked);
        // The group's 1-based number is its current position in groups. selectedGroup is written
        // only on a match, so otherwise it keeps the caller's value.
        if (masked == typeCode) selectedGroup = static_cast<int>(groups.size());
        if (*code & FileTypeList::kGroupEnd) {
            groups.back().first = ShownCharacters(masked);
            // A new group is opened only when another code follows, so no empty group trails.
            if (code[1] != 0) groups.emplace_back();
        }
    }
    auto append = [&filter](const std::string& text) {
        filter += text;
        filter += '\0';
    };
    if (style == kFilterPerGroup) {
        for (const auto& [label, patterns] : groups) {
            // Each group gives a description and its pattern. {'FRM ', 'JPEG'|0x80} yields "JPEG
            // (*.FRM;*.JPEG)", then "*.FRM;*.JPEG".
            append(label + " (" + patterns + ")");
            append(patterns);
        }
    } else {
        std::string all;
        // Any other style merges every group into one pattern list, used both as the description
        // and as the pattern.
        for (const auto& group : groups) all += (all.empty() ? "" : ";") + group.second;
        append(all);
        append(all);
    }
    // Together with the NUL after each entry, this extra NUL ends the text with the double NUL
    // that the dialog expects.
    filter += '\0';
}
