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

// What keeps a name from being usable is told apart, so that the user reads what is wrong: a
// device name is no invalid character, nor is a space at the end.
TEST(FileNames, EachRefusedNameSaysWhatIsWrongWithIt) {
    const struct {
        const char* name;
        NameFault fault;
    } kCases[] = {
        {"", NameFault::kEmpty},
        {"a/b", NameFault::kCharacter},
        {"tab\tname", NameFault::kCharacter},
        {"x:", NameFault::kCharacter},
        {"end.", NameFault::kEndsInSpaceOrDot},
        {"end ", NameFault::kEndsInSpaceOrDot},
        {"CON ", NameFault::kEndsInSpaceOrDot},
        {"..", NameFault::kEndsInSpaceOrDot},
        {"   ", NameFault::kEndsInSpaceOrDot},
        {"CON", NameFault::kDeviceName},
        {"COM1", NameFault::kDeviceName},
        {"nul", NameFault::kDeviceName},
        {"AUX", NameFault::kDeviceName},
        {"LPT9", NameFault::kDeviceName},
        {"prn.qvo", NameFault::kDeviceName},
        {"CON .txt", NameFault::kDeviceName},
        {"My Preset", NameFault::kNone},
        {"Café", NameFault::kNone},
        {"COM10", NameFault::kNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNameFault(c.name), c.fault);
        EXPECT_EQ(IsUsableFileName(c.name), c.fault == NameFault::kNone);
    }
    EXPECT_EQ(WithoutLeadingSpaces("  My Preset "), "My Preset ");
    EXPECT_EQ(WithoutLeadingSpaces("   "), "");
    EXPECT_EQ(WithoutLeadingSpaces("a"), "a");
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
        // The limits count characters, not bytes: 32 accented letters (64 bytes) stay whole, the
        // 33rd goes; 32 CJK ideographs (96 bytes) and four-byte characters alike.
        {"0123456789012345678901234567890\xC3\xA9", 32, true, "0123456789012345678901234567890\xC3\xA9", false},
        {"\xCE\xA9\xCE\xA9", 4, true, "\xCE\xA9\xCE\xA9", false},
        {"\xCE\xA9\xCE\xA9\xCE\xA9", 2, true, "\xCE\xA9\xCE\xA9", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        const FittedText fitted = FitTypedText(c.typed, c.limit, c.nameCharacters);
        EXPECT_EQ(fitted.text, c.left);
        EXPECT_EQ(fitted.changed, c.changed);
    }
    const auto repeated = [](const char* character, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += character;
        return text;
    };
    for (const char* character : {"\xC3\xA9", "\xE5\x86\x99", "\xF0\x9F\x96\xBC"}) {
        SCOPED_TRACE(character);
        EXPECT_EQ(FitTypedText(repeated(character, 32), 32, true).text, repeated(character, 32));
        const FittedText cut = FitTypedText(repeated(character, 40), 32, false);
        EXPECT_EQ(cut.text, repeated(character, 32));
        EXPECT_TRUE(cut.changed);
    }
}
