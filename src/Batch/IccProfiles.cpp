// The description of a colour profile, from its bytes alone: the header's class and colour space
// and the 'desc' tag, in either of the forms profiles carry it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "BatchFolders.h"
#include "Utf.h"

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}
constexpr uint32_t Code(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint8_t(text[3]);
}

void TrimEnd(std::string& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.pop_back();
}

// textDescriptionType: its ASCII part, counted, up to the first zero. Bytes above 127 are no ASCII;
// they are read as Latin-1 rather than passed on as broken UTF-8.
std::string TextDescription(std::span<const uint8_t> tag) {
    if (tag.size() < 12) return {};
    const uint64_t count = Read32(tag, 8);
    const size_t available = tag.size() - 12;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(count, available));
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = tag[12 + i];
        if (c == 0) break;
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

// multiLocalizedUnicodeType: the English record when there is one, else the first; big-endian
// UTF-16 with its pairs, an unpaired half as U+FFFD.
std::string MultiLocalised(std::span<const uint8_t> tag) {
    if (tag.size() < 16) return {};
    const uint32_t records = Read32(tag, 8);
    const uint32_t recordSize = Read32(tag, 12);
    if (recordSize < 12) return {};
    std::optional<size_t> chosen;
    for (uint64_t i = 0; i < records; ++i) {
        const uint64_t at = 16 + i * recordSize;
        if (at + 12 > tag.size()) break;
        if (!chosen) chosen = static_cast<size_t>(at);
        if (tag[at] == 'e' && tag[at + 1] == 'n') {
            chosen = static_cast<size_t>(at);
            break;
        }
    }
    if (!chosen) return {};
    const uint64_t length = Read32(tag, *chosen + 4);
    const uint64_t offset = Read32(tag, *chosen + 8);
    if (offset > tag.size() || length > tag.size() - offset) return {};
    std::wstring units;
    for (uint64_t i = 0; i + 1 < length; i += 2) {
        const auto unit = static_cast<wchar_t>(tag[offset + i] << 8 | tag[offset + i + 1]);
        if (unit == 0) break;
        units.push_back(unit);
    }
    return Utf16ToUtf8(units);
}

}  // namespace

std::optional<std::string> DisplayProfileDescription(std::span<const uint8_t> profile) {
    if (profile.size() < kHeaderBytes + 4) return std::nullopt;
    if (Read32(profile, 12) != Code("mntr") || Read32(profile, 16) != Code("RGB ")) return std::nullopt;
    const uint64_t tags = Read32(profile, kHeaderBytes);
    if (tags > (profile.size() - kHeaderBytes - 4) / kTagEntryBytes) return std::nullopt;
    for (uint64_t i = 0; i < tags; ++i) {
        const size_t entry = kHeaderBytes + 4 + static_cast<size_t>(i) * kTagEntryBytes;
        if (Read32(profile, entry) != Code("desc")) continue;
        const uint64_t offset = Read32(profile, entry + 4);
        const uint64_t size = Read32(profile, entry + 8);
        if (offset > profile.size() || size > profile.size() - offset || size < 8) return std::nullopt;
        const std::span<const uint8_t> tag = profile.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
        std::string text;
        const uint32_t type = Read32(tag, 0);
        if (type == Code("desc")) text = TextDescription(tag);
        else if (type == Code("mluc")) text = MultiLocalised(tag);
        TrimEnd(text);
        if (text.empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}
