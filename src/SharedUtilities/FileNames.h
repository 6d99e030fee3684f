// The one rule for names the user gives to files and folders the system makes (preset files and
// preset categories): what such a name may hold, and how typed text is kept to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The characters no file or folder name may hold.
inline constexpr std::string_view kCharactersNotInNames = "\\/:*?\"<>|";

// Whether name can be one file or folder name inside a folder of ours, as the user wrote it: not
// empty, not only dots, no character of kCharactersNotInNames and no control character, no dot or
// space at its end (the file system would drop them, and the name found later would not be the
// one written), and not one of the system's device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with
// or without an extension), which name no file at all.
bool IsUsableFileName(std::string_view name);

// Whether name is one of the system's device names, in any case and also before an extension
// ("nul.txt" is the device too): a path that ends in one names a device, not a file.
bool IsDeviceName(std::string_view name);

// What keeps a name from being usable, so that the user can be told: kNone for a usable name.
// Checked in this order: empty, a character no name may hold, a space or dot at the end (a name
// of dots only among them), a device name.
enum class NameFault { kNone, kEmpty, kCharacter, kEndsInSpaceOrDot, kDeviceName };
NameFault FileNameFault(std::string_view name);

// The name as the user meant it: without the spaces it starts with.
std::string_view WithoutLeadingSpaces(std::string_view name);

// Typed text kept within a limit: the text without the characters it may not hold, cut to at most
// maxCharacters characters (not bytes: an accented or CJK name keeps as many as any other).
// changed tells whether anything was taken out, so that the edit can beep and put its caret at the
// end.
struct FittedText {
    std::string text;
    bool changed = false;
};
// withoutNameCharacters removes kCharactersNotInNames and control characters (a name's edit);
// otherwise only the length is kept.
FittedText FitTypedText(std::string_view typed, size_t maxCharacters, bool withoutNameCharacters);
