// The one rule for the names users give to files and folders of ours, and how typed text is kept
// to it: what a name may hold, and what typing or pasting into a name's edit leaves.
#include <gtest/gtest.h>

#include <string>

#include "FileNames.h"

TEST(FileNames, ANameIsUsableOnlyAsTheFileSystemWouldKeepItWritten) {
    for (const char* refused : {"", ".", "..", "...", "a\\b", "a/b", "C:x", "a*b", "a?", "a|b", "\"q\"", "<a>",
                                "tab\tname", "line\nbreak", "ends in a dot.", "ends in a space ", "CON", "con", "Nul",
                                "nul.txt", "PRN", "aux.qvo", "COM1", "com9.txt", "LPT1", "lpt5", "CON .txt"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(IsUsableFileName(refused));
    }
    for (const char* usable : {"a", "My Preset", ".hidden", "a.b", "..z", "CONz", "console", "COM10", "COM0x",
                               "nully", "Wedding Ω", "Café 2"}) {
        SCOPED_TRACE(usable);
        EXPECT_TRUE(IsUsableFileName(usable));
    }
}

TEST(FileNames, TypedTextLosesTheCharactersNoNameHoldsAndIsCutWithoutSplittingACharacter) {
    const struct {
        const char* typed;
        size_t limit;
        bool nameCharacters;
        const char* left;
        bool changed;
    } kCases[] = {
        {"My Preset", 32, true, "My Preset", false},
        {"a/b", 32, true, "ab", true},
        {"x\\y:z*?\"<>|", 32, true, "xyz", true},
        {"pasted\r\nline", 32, true, "pastedline", true},
        {"a/b", 32, false, "a/b", false},  // a creator or description keeps what it is given
        {"Soft\r\nand light", 200, false, "Soft\r\nand light", false},
        {"0123456789012345678901234567890123456789", 32, false, "01234567890123456789012345678901", true},
        // 31 bytes, then a two-byte character that would end at byte 33: it goes whole.
        {"0123456789012345678901234567890\xC3\xA9", 32, true, "0123456789012345678901234567890", true},
        {"\xCE\xA9\xCE\xA9", 4, true, "\xCE\xA9\xCE\xA9", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        const FittedText fitted = FitTypedText(c.typed, c.limit, c.nameCharacters);
        EXPECT_EQ(fitted.text, c.left);
        EXPECT_EQ(fitted.changed, c.changed);
    }
}
