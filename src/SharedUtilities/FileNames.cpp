/*
 * Checks a name given to a file or folder against the system's naming rules, and trims typed text
 * to fit those rules and a length limit. FileNameFault runs the checks in a fixed order and
 * reports the first that fails. IsUsableFileName reduces that to yes or no, and IsDeviceName is
 * also usable alone for any path's last part. FitTypedText filters with the same character set as
 * the checks, then cuts the result by code points.
 */
#include "FileNames.h"

#include <algorithm>
#include <array>

#include "Utf.h"

namespace {

// The unsigned cast matters: a byte of a UTF-8 sequence is above 0x7F, which is negative as a
// signed char and would otherwise count as a control character.
bool IsNameControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool IsNotInNames(char c) { return IsNameControl(c) || kCharactersNotInNames.find(c) != std::string_view::npos; }

bool EqualsWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters fold, which is all the device names need.
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool IsDeviceName(std::string_view name) {
    // The stem ends at the first dot, so "nul.tar.gz" gives "nul". Trailing spaces are dropped, so
    // "nul .txt" counts as the device too.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (std::string_view device : kDevices)
        if (EqualsWithoutCase(stem, device)) return true;
    // Only one digit from 1 to 9 follows, so "com1" matches but "com0" and "com10" do not.
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return EqualsWithoutCase(stem.substr(0, 3), "com") || EqualsWithoutCase(stem.substr(0, 3), "lpt");
    return false;
}

NameFault FileNameFault(std::string_view name) {
    if (name.empty()) return NameFault::kEmpty;
    if (std::any_of(name.begin(), name.end(), IsNotInNames)) return NameFault::kCharacter;
    // Dots only end in a dot too: the file system would drop them all.
    if (name.back() == '.' || name.back() == ' ') return NameFault::kEndsInSpaceOrDot;
    return IsDeviceName(name) ? NameFault::kDeviceName : NameFault::kNone;
}

bool IsUsableFileName(std::string_view name) { return FileNameFault(name) == NameFault::kNone; }

std::string_view WithoutLeadingSpaces(std::string_view name) {
    const size_t start = name.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : name.substr(start);
}

FittedText FitTypedText(std::string_view typed, size_t maxCharacters, bool withoutNameCharacters) {
    FittedText fitted;
    fitted.text.reserve(typed.size());
    for (char c : typed)
        if (!withoutNameCharacters || !IsNotInNames(c)) fitted.text.push_back(c);
    // The cut comes after filtering and counts code points, so a removed character does not use up
    // the limit.
    fitted.text = std::string(Utf8CharacterPrefix(fitted.text, maxCharacters));
    // Filtering only removes and the prefix only shortens, so any change shows up as a difference
    // in size.
    fitted.changed = fitted.text.size() != typed.size();
    return fitted;
}
