// The batch settings' files and folders: stored files that replace the old one only when whole,
// one size limit for every read, the last-used file in the application-data folder, the display
// profiles of a colour folder by their descriptions, and the log that only opens as a text.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BatchFolders.h"
#include "BatchSettings.h"
#include "TempFolder.h"
#include "Utf.h"

namespace {

// The UTF-8 path is widened so that non-ASCII names open on Windows, and the read is binary so the
// bytes come back unchanged. A file that cannot be opened reads as an empty string, which the
// last-used test relies on to tell whether there was a file to restore.
std::string ReadFile(const std::string& path) {
    std::ifstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The answer is the stream's state after the write, so a failed open or a short write reports
// false. Binary mode keeps each '\n' one byte, which the size-limit test counts on.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// Writes big-endian, zero-filling any gap first: Put32(b, 0, 0x01020304) gives the bytes 01 02 03
// 04.
void Put32(std::string& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}
// Packs four characters big-endian, so that Put32 writes them back in the same order; `text` needs
// at least four characters.
uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// A colour profile of the class and colour space given, whose one tag is the description `tag`.
std::string Profile(const char* deviceClass, const char* colourSpace, int version, const std::string& tag) {
    // A 128-byte ICC header, then a tag table at 128 with one entry whose data starts at 144 (128
    // + 4 for the count + 12 for the entry).
    std::string bytes(128, '\0');
    Put32(bytes, 8, version == 4 ? 0x04300000u : 0x02100000u);
    Put32(bytes, 12, Code(deviceClass));
    Put32(bytes, 16, Code(colourSpace));
    Put32(bytes, 20, Code("XYZ "));
    Put32(bytes, 36, Code("acsp"));
    Put32(bytes, 128, 1);
    Put32(bytes, 132, Code("desc"));
    Put32(bytes, 136, 144);
    Put32(bytes, 140, static_cast<uint32_t>(tag.size()));
    bytes += tag;
    // The whole size goes in last, because it is known only once the tag is appended.
    Put32(bytes, 0, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// The v2 form: 'desc', the counted ASCII text with its zero, then the empty Unicode and script
// parts.
std::string TextDescription(const std::string& text) {
    // Put32 at 8 zero-fills the reserved bytes 4..7. The count includes the closing zero, so
    // "Studio Display" stores 15. The 78 zero bytes are the empty Unicode and script fields.
    std::string tag;
    Put32(tag, 0, Code("desc"));
    Put32(tag, 8, static_cast<uint32_t>(text.size() + 1));
    tag += text;
    tag.push_back('\0');
    tag.append(4 + 4 + 2 + 1 + 67, '\0');
    return tag;
}

// The v4 form: 'mluc' with records for German and English, big-endian UTF-16.
std::string MultiLocalised(const std::wstring& german, const std::wstring& english) {
    // Each record is 12 bytes (language, length, offset), and the offsets count from the tag's
    // start. With "Bildschirm" the German text is 20 bytes at 40, so the English text starts at
    // 60.
    std::string tag;
    Put32(tag, 0, Code("mluc"));
    Put32(tag, 8, 2);
    Put32(tag, 12, 12);
    // Each UTF-16 unit is written high byte first. A surrogate pair passes through as two units.
    const auto units = [](const std::wstring& text) {
        std::string bytes;
        for (wchar_t w : text) {
            bytes.push_back(static_cast<char>(w >> 8));
            bytes.push_back(static_cast<char>(w & 0xFF));
        }
        return bytes;
    };
    const std::string de = units(german), en = units(english);
    const uint32_t first = 16 + 2 * 12;
    tag.resize(first, '\0');
    tag.replace(16, 4, "deDE");
    Put32(tag, 20, static_cast<uint32_t>(de.size()));
    Put32(tag, 24, first);
    tag.replace(28, 4, "enUS");
    Put32(tag, 32, static_cast<uint32_t>(en.size()));
    Put32(tag, 36, first + static_cast<uint32_t>(de.size()));
    return tag + de + en;
}

}  // namespace

TEST(BatchFiles, AStoredFileIsReplacedOnlyWhenTheNewOneIsWhole) {
    TempFolder folder;
    const std::string path = folder / "settings.qvq";
    BatchSettings settings;
    settings.SourceFolder = "C:\\first";
    ASSERT_TRUE(settings.SaveTo(path));
    const std::string first = ReadFile(path);

    // A record that cannot be stored leaves the file as it was.
    settings.SourceFolder = "\xC3";
    // A failed save must leave the earlier bytes exactly as they were.
    EXPECT_FALSE(settings.SaveTo(path));
    EXPECT_EQ(ReadFile(path), first);

    BatchSettings loaded;
    ASSERT_TRUE(loaded.LoadFrom(path));
    EXPECT_EQ(loaded.SourceFolder, "C:\\first");
    // A file that is not there is a failed load.
    EXPECT_FALSE(loaded.LoadFrom(folder / "missing.qvq"));
}

TEST(BatchFiles, OneSizeLimitForEveryStoredFile) {
    TempFolder folder;
    BatchSettings settings;
    settings.SourceFolder = "C:\\from file";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(settings.Save(bytes));
    std::string text(bytes.begin(), bytes.end());
    // Blank space after the property list keeps it one; the file's size is all that differs.
    const std::string atLimit = text + std::string(BatchSettings::kMaxFileBytes - text.size(), '\n');
    ASSERT_TRUE(WriteFile(folder / "at.qvq", atLimit));
    ASSERT_TRUE(WriteFile(folder / "over.qvq", atLimit + "\n"));

    BatchSettings over;
    EXPECT_FALSE(over.LoadFrom(folder / "over.qvq"));
    // A refused load leaves the fields at their defaults.
    EXPECT_TRUE(over.SourceFolder.empty());
    BatchSettings at;
    EXPECT_TRUE(at.LoadFrom(folder / "at.qvq"));
    EXPECT_EQ(at.SourceFolder, "C:\\from file");
}

TEST(BatchFiles, FoldersAreMadeOnceAndTheLastUsedFileLivesThere) {
    std::string data, again, batch, stacks;
    // Asked twice for the same folder, the answers must agree, and each folder must exist
    // afterwards.
    GetApplicationDataFolder(data);
    GetApplicationDataFolder(again);
    GetBatchPresetFolderPath(batch);
    GetStackPresetFolderPath(stacks);
    EXPECT_EQ(data, again);
    EXPECT_NE(data.find("\\Vantrel Software\\Quorvel 4.6"), std::string::npos) << data;
    EXPECT_EQ(batch, data + "\\Batch Presets");
    EXPECT_EQ(stacks, data + "\\Presets");
    for (const std::string& made : {data, batch, stacks})
        EXPECT_TRUE(GetFileAttributesW(Utf8ToUtf16(made).c_str()) & FILE_ATTRIBUTE_DIRECTORY) << made;
    // A backslash is added only when the base lacks one.
    EXPECT_EQ(AppendPathStep("C:\\a\\", "b"), "C:\\a\\b");
    EXPECT_EQ(AppendPathStep("C:\\a", "b"), "C:\\a\\b");

    const std::string lastUsed = data + "\\QVBatchLastUsed.qvq";
    // The user's own last-used file is kept here and written back at the end. An empty read means
    // there was nothing to restore.
    const std::string kept = ReadFile(lastUsed);
    BatchSettings settings;
    settings.DestinationFolder = "C:\\last used";
    ASSERT_TRUE(settings.SaveLastUsed());
    BatchSettings loaded;
    ASSERT_TRUE(loaded.LoadLastUsed());
    EXPECT_EQ(loaded.DestinationFolder, "C:\\last used");
    DeleteFileW(Utf8ToUtf16(lastUsed).c_str());
    // With the file gone the load fails, and the earlier field values stay.
    EXPECT_FALSE(loaded.LoadLastUsed());
    EXPECT_EQ(loaded.DestinationFolder, "C:\\last used");
    if (!kept.empty()) WriteFile(lastUsed, kept);
}

TEST(BatchFiles, TheProfileListHoldsTheDisplayProfilesByTheirDescriptions) {
    TempFolder folder;
    ASSERT_TRUE(WriteFile(folder / "a-display-v2.icc", Profile("mntr", "RGB ", 2, TextDescription("Studio Display"))));
    ASSERT_TRUE(WriteFile(folder / "b-display-v4.icm",
                          Profile("mntr", "RGB ", 4, MultiLocalised(L"Bildschirm", L"Wide Gamut \xD835\xDC9F Display"))));
    ASSERT_TRUE(WriteFile(folder / "c-printer.icc", Profile("prtr", "RGB ", 2, TextDescription("Glossy Printer"))));
    ASSERT_TRUE(WriteFile(folder / "d-cmyk.icc", Profile("mntr", "CMYK", 2, TextDescription("CMYK Display"))));
    ASSERT_TRUE(WriteFile(folder / "e-same-name.icc", Profile("mntr", "RGB ", 2, TextDescription("Studio Display"))));
    ASSERT_TRUE(WriteFile(folder / "f-no-name.icc", Profile("mntr", "RGB ", 2, TextDescription(""))));
    ASSERT_TRUE(WriteFile(folder / "g-not-a-profile.txt", "hello"));
    // The list starts filled, so the call is seen to replace its contents rather than append.
    std::vector<std::string> list{"left over"};
    GetICCProfileList(folder.Path(), list);
    // Only RGB monitor profiles are kept, a repeated description appears once, and an empty one is
    // dropped. The v4 profile gives its English record, whose surrogate pair must come back as one
    // four-byte UTF-8 sequence.
    EXPECT_EQ(list, (std::vector<std::string>{"Studio Display", "Wide Gamut \xF0\x9D\x92\x9F Display"}));

    // An empty folder leaves the list empty.
    TempFolder empty("empty colour folder");
    GetICCProfileList(empty.Path(), list);
    EXPECT_TRUE(list.empty());
}

TEST(BatchFiles, DescriptionsAreReadWithinTheirBytes) {
    // A description that fills its tag without a zero, a tag that points past the end, a count
    // beyond the tag, and a mluc record beyond its tag: read within the bytes, or not at all.
    std::string unterminated;
    // The count is 300 and exactly 300 characters follow with no zero, so the text runs to the
    // profile's last byte and is still read whole.
    Put32(unterminated, 0, Code("desc"));
    Put32(unterminated, 8, 300);
    unterminated += std::string(300, 'N');
    const std::string whole = Profile("mntr", "RGB ", 2, unterminated);
    const auto name = DisplayProfileDescription(std::vector<uint8_t>(whole.begin(), whole.end()));
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, std::string(300, 'N'));

    std::string past = Profile("mntr", "RGB ", 2, TextDescription("x"));
    // Offset 140 is the tag's size in the tag table. A size of 100000 reaches past the profile, so
    // no description is given.
    Put32(past, 140, 100000);
    EXPECT_FALSE(DisplayProfileDescription(std::vector<uint8_t>(past.begin(), past.end())));

    std::string broken = MultiLocalised(L"", L"abc");
    // Offset 36 is the English record's offset. At 5000 it points past the tag, and the profile is
    // refused even though the German record is empty.
    Put32(broken, 36, 5000);
    const std::string profile = Profile("mntr", "RGB ", 4, broken);
    EXPECT_FALSE(DisplayProfileDescription(std::vector<uint8_t>(profile.begin(), profile.end())));
    // Twenty bytes are shorter than the 128-byte header.
    EXPECT_FALSE(DisplayProfileDescription(std::vector<uint8_t>(20, 0)));
}

TEST(BatchFiles, TheLogOpensOnlyAsAnExistingText) {
    TempFolder folder;
    ASSERT_TRUE(WriteFile(folder / "run.log", "done\n"));
    ASSERT_TRUE(WriteFile(folder / "run.TXT", "done\n"));
    ASSERT_TRUE(WriteFile(folder / "tool.exe", "MZ"));
    // A folder with a .log name must not count as a log.
    CreateDirectoryW(Utf8ToUtf16(folder / "folder.log").c_str(), nullptr);
    struct Case {
        std::string path;
        bool opens;
    };
    // The extension is matched without regard to case, and an empty path is refused.
    for (const Case& c : {Case{folder / "run.log", true}, Case{folder / "run.TXT", true}, Case{folder / "tool.exe", false},
                          Case{folder / "missing.log", false}, Case{folder / "folder.log", false}, Case{"", false}})
        EXPECT_EQ(IsShowableLog(c.path), c.opens) << c.path;

    const int32_t counters[3] = {12, 10, 9};
    // The counters are read in the order total, processed, successful.
    const BatchLog log{counters, folder / "tool.exe"};
    EXPECT_EQ(log.GetTotal(), 12);
    EXPECT_EQ(log.GetCount(), 10);
    EXPECT_EQ(log.GetSuccess(), 9);
    // The log path names an .exe, so ShowLog answers false.
    EXPECT_FALSE(log.ShowLog());
}
