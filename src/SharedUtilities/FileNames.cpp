#include "FileNames.h"

#include <algorithm>
#include <array>

#include "Utf.h"

namespace {

bool IsNameControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

bool IsNotInNames(char c) { return IsNameControl(c) || kCharactersNotInNames.find(c) != std::string_view::npos; }

bool EqualsWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    for (std::string_view device : kDevices)
        if (EqualsWithoutCase(stem, device)) return true;
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return EqualsWithoutCase(stem.substr(0, 3), "com") || EqualsWithoutCase(stem.substr(0, 3), "lpt");
    return false;
}

bool IsUsableFileName(std::string_view name) {
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
    if (std::any_of(name.begin(), name.end(), IsNotInNames)) return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    return !IsDeviceName(name);
}

FittedText FitTypedText(std::string_view typed, size_t maxBytes, bool withoutNameCharacters) {
    FittedText fitted;
    fitted.text.reserve(typed.size());
    for (char c : typed)
        if (!withoutNameCharacters || !IsNotInNames(c)) fitted.text.push_back(c);
    fitted.text = std::string(Utf8Prefix(fitted.text, maxBytes));
    fitted.changed = fitted.text.size() != typed.size();
    return fitted;
}
