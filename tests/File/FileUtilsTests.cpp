#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FileTestSupport.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

FILETIME FileTimeOf(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool SetLastWriteTime(const std::string& path, uint64_t ticks) {
    HANDLE file = CreateFileW(Utf8ToUtf16(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME time = FileTimeOf(ticks);
    const bool set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return set;
}

// The debug log is written only where its folder exists.
void EnsureLogFolder() {
    const std::string& log = GetLogFilePath();
    CreateDirectoryW(Utf8ToUtf16(log.substr(0, log.rfind('\\'))).c_str(), nullptr);
}

}  // namespace

TEST(Utf, ConversionRules) {
    EXPECT_EQ(Utf8ToUtf16("Café Ω"), L"Café Ω");
    EXPECT_EQ(Utf8ToUtf16("a\x80" "b"), L"ab");                 // a stray continuation byte is skipped
    EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80" "b"), L"a\xD83D\xDE00" "b");  // beyond the basic plane, a pair
    EXPECT_EQ(Utf16ToUtf8(L"Café Ω 日"), "Café Ω 日");
    // A pair is one four-byte character; half a pair alone is no character and becomes U+FFFD, so
    // what comes out is always well-formed.
    EXPECT_EQ(Utf16ToUtf8(L"a\xD83D\xDE00" "b"), "a\xF0\x9F\x98\x80" "b");
    for (const wchar_t* lone : {L"a\xD83D" "b", L"a\xDE00" "b", L"a\xD83D"}) {
        const std::string utf8 = Utf16ToUtf8(lone);
        EXPECT_TRUE(IsValidUtf8(utf8)) << utf8;
        EXPECT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos) << utf8;
    }
    std::string appended = "x";
    Utf16ToUtf8(appended, L"é");
    EXPECT_EQ(appended, "xé");
}

TEST(FileUtils, ExtensionFilterAndSkippedEntries) {
    TempFolder folder;
    for (const char* name : {"a.PNG", "b.png", "c.png.txt", ".png", "d.jpg"}) ASSERT_TRUE(WriteTextFile(folder / name, ""));
    ASSERT_TRUE(WriteTextFile(folder / "hidden.png", ""));
    SetFileAttributesW(Utf8ToUtf16(folder / "hidden.png").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder / "Sub é").c_str(), nullptr));

    std::vector<std::string> names;
    std::vector<std::string> subfolders;
    ASSERT_TRUE(GetFolderContents(folder.Path(), names, "png", &subfolders));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(subfolders, std::vector<std::string>{"Sub é"});

    // Wine shows names beginning with a dot as hidden files, Windows does not.
    const bool dotNamesHidden = GetFileAttributesW(Utf8ToUtf16(folder / ".png").c_str()) & FILE_ATTRIBUTE_HIDDEN;
    std::vector<std::string> expected{".png", "a.PNG", "b.png", "c.png.txt", "d.jpg"};
    if (dotNamesHidden) expected.erase(expected.begin());
    names.clear();
    ASSERT_TRUE(GetFolderContents(folder.Path(), names));
    EXPECT_EQ(names, expected);
}

TEST(FileUtils, RecursiveListingsPutAFoldersOwnFilesFirst) {
    TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder / "A").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder / "A\\Inner").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(folder / "A\\Inner\\deep.qvo", ""));
    ASSERT_TRUE(WriteTextFile(folder / "A\\mid.qvo", ""));
    ASSERT_TRUE(WriteTextFile(folder / "z.qvo", ""));
    const FolderLink back(folder / "A", "Back", "..");  // never entered
    ASSERT_TRUE(back.IsLink());

    std::vector<std::string> paths;
    ASSERT_TRUE(GetFolderContentsFullPaths(folder.Path(), paths, true, "qvo"));
    EXPECT_EQ(paths, (std::vector<std::string>{folder / "z", folder / "A\\mid", folder / "A\\Inner\\deep"}));
    paths.clear();
    ASSERT_TRUE(GetFolderContentsFullPaths(folder.Path(), paths, false));
    EXPECT_EQ(paths, std::vector<std::string>{folder / "z.qvo"});

    // A folder that cannot be listed fails, and says so in the debug log.
    EnsureLogFolder();
    const size_t logBefore = ReadTextFile(GetLogFilePath()).size();
    EXPECT_FALSE(GetFolderContentsFullPaths(folder / "missing", paths, true));
    const std::string log = ReadTextFile(GetLogFilePath());
    EXPECT_NE(log.find("Event (-1) on line ", logBefore), std::string::npos);
}

TEST(FileUtils, FileKinds) {
    TempFolder folder;
    EXPECT_EQ(GetFileKind(folder / "none"), 0u);
    EXPECT_EQ(GetFileKind(folder.Path()), 22u);
    ASSERT_TRUE(WriteTextFile(folder / "plain", ""));
    EXPECT_EQ(GetFileKind(folder / "plain"), 14u);
    ASSERT_TRUE(WriteTextFile(folder / "locked", ""));
    SetFileAttributesW(Utf8ToUtf16(folder / "locked").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileKind(folder / "locked"), 8u);
}

TEST(FileUtils, ModificationStampWrapsModulo2To32) {
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kUnixEpoch = 11644473600ull * kTicksPerSecond;
    const uint32_t threeDays = 3 * 86400;
    EXPECT_EQ(ModificationStamp(kUnixEpoch), 0u - threeDays);
    EXPECT_EQ(ModificationStamp(kUnixEpoch + threeDays * kTicksPerSecond), 0u);
    EXPECT_EQ(ModificationStamp(kUnixEpoch + threeDays * kTicksPerSecond + kTicksPerSecond - 1), 0u);  // truncated

    TempFolder folder;
    const std::string path = folder / "stamp é.qvo";
    ASSERT_TRUE(WriteTextFile(path, "x"));
    ASSERT_TRUE(SetLastWriteTime(path, kUnixEpoch));
    EXPECT_EQ(GetFileModDate(path), 0u - threeDays);
    EXPECT_EQ(GetFileModDate(folder / "missing"), 0u);
}

TEST(FileUtils, FoldersStreamsAndWholeFiles) {
    TempFolder folder;
    EnsureLogFolder();
    const size_t logBefore = ReadTextFile(GetLogFilePath()).size();
    VantrelFileUtils::CreateFolder(folder / "New Ω");
    VantrelFileUtils::CreateFolder(folder / "New Ω");  // exists: no error
    EXPECT_EQ(GetFileKind(folder / "New Ω") & FileKind::kFolder, FileKind::kFolder);
    EXPECT_EQ(ReadTextFile(GetLogFilePath()).size(), logBefore);
    VantrelFileUtils::CreateFolder(folder / "no parent\\child");
    const std::string expected = "VantrelFileUtils::CreateFolder> Couldn't create the folder '" + (folder / "no parent\\child") +
                                 "' due to error 3";
    EXPECT_NE(ReadTextFile(GetLogFilePath()).find(expected, logBefore), std::string::npos);

    // A message is cut to 999 bytes (its line end with it) and appended as it is.
    const size_t logBeforeLong = ReadTextFile(GetLogFilePath()).size();
    WriteLogLine("%s\n", std::string(2000, 'x').c_str());
    EXPECT_EQ(ReadTextFile(GetLogFilePath()).substr(logBeforeLong), std::string(999, 'x'));

    {
        UniqueFileStream out = OpenFileUtf8(folder / "New Ω\\data é.bin", "wb");
        ASSERT_TRUE(out);
        std::fwrite("\0\1\2\n", 1, 4, out.get());
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(folder / "New Ω\\data é.bin", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2, '\n'}));
    EXPECT_FALSE(ReadWholeFile(folder / "missing", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(OpenFileUtf8(folder / "missing", "rb"));
}

TEST(FileUtils, SpecialFolderPaths) {
    for (int kind : {SpecialFolder::kDesktop, SpecialFolder::kApplicationData, SpecialFolder::kCommonApplicationData,
                     SpecialFolder::kSystem, SpecialFolder::kProfile, SpecialFolder::kTemporary,
                     SpecialFolder::kProgramFiles}) {
        std::string path = "keep:";
        ASSERT_TRUE(GetSpecialFolderPath(path, kind)) << kind;
        EXPECT_EQ(path.rfind("keep:", 0), 0u);
        EXPECT_EQ(path.back(), '\\') << kind;
        EXPECT_NE(path[path.size() - 2], '\\') << kind;
        EXPECT_EQ(GetFileKind(path.substr(5)) & FileKind::kFolder, FileKind::kFolder) << path;
    }
    std::string same, roaming;
    GetSpecialFolderPath(same, SpecialFolder::kApplicationData);
    GetSpecialFolderPath(roaming, SpecialFolder::kRoamingApplicationData);
    EXPECT_EQ(same, roaming);
    std::string none;
    EXPECT_FALSE(GetSpecialFolderPath(none, 0x7F));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(GetLogFilePath(), same + "Vantrel Software\\VantrelLog.txt");
}

// A file that stored data names is deleted only inside a folder the plug-in owns: the check of
// where a path leads, whatever its spelling.
TEST(FileUtils, APathLiesInsideAFolderOnlyWhereItLeadsThere) {
    TempFolder root;
    const std::string owned = root / "Owned";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(owned).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(owned + "\\Sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(root / "OwnedSibling").c_str(), nullptr));
    const FolderLink link(owned, "Link", "..");  // a link inside the folder that leads out of it
    ASSERT_TRUE(link.IsLink());
    std::string shouted = owned + "\\Sub\\b.qvo";
    for (char& c : shouted)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

    struct Case {
        const char* what;
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {"a file of the folder", owned + "\\a.qvo", true},
        {"a file of a sub-folder", owned + "\\Sub\\b.qvo", true},
        {"with forward slashes", owned + "/Sub/b.qvo", true},
        {"spelt in other case", shouted, true},
        {"the folder itself", owned, false},
        {"the folder with its separator", owned + "\\", false},
        {"a file beside the folder", root / "Other.txt", false},
        {"climbing out", owned + "\\..\\Other.txt", false},
        {"climbing out from deeper", owned + "\\Sub\\..\\..\\Other.txt", false},
        {"climbing out with slashes", owned + "/Sub/../../Other.txt", false},
        {"a folder whose name begins alike", root / "OwnedSibling\\c.qvo", false},
        {"through a link", owned + "\\Link\\Other.txt", false},
        {"under a folder that is not there", owned + "\\Missing\\x.qvo", false},
        {"relative", "Owned\\a.qvo", false},
        {"the unchecked form", "\\\\?\\" + owned + "\\a.qvo", false},
        {"a stream", owned + "\\a.qvo:hidden", false},
        {"a wildcard", owned + "\\*.qvo", false},
        {"not UTF-8", owned + "\\\xFF.qvo", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LiesInsideFolder(c.path, owned), c.inside) << c.what << ": " << c.path;
    EXPECT_FALSE(LiesInsideFolder(owned + "\\a.qvo", "Owned")) << "a relative folder holds nothing";

    // The delete keeps the same rule: the file outside stays, the one inside goes.
    ASSERT_TRUE(WriteTextFile(root / "Other.txt", "the user's"));
    ASSERT_TRUE(WriteTextFile(owned + "\\a.qvo", "ours"));
    EXPECT_FALSE(DeleteFileInsideFolder(owned + "\\..\\Other.txt", owned));
    EXPECT_FALSE(DeleteFileInsideFolder(owned + "\\Link\\Other.txt", owned));
    EXPECT_EQ(ReadTextFile(root / "Other.txt"), "the user's");
    EXPECT_TRUE(DeleteFileInsideFolder(owned + "\\a.qvo", owned));
    EXPECT_EQ(GetFileKind(owned + "\\a.qvo"), 0u);
}

// A new file is made only where nothing stands: what was there (another's file, a folder) is left
// as it was and the name is told taken; a folder that is missing fails the write.
TEST(FileUtils, ANewFileIsMadeOnlyWhereNothingStands) {
    TempFolder folder;
    ASSERT_TRUE(WriteTextFile(folder / "taken.qvo", "another's preset"));
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder / "a folder.qvo").c_str(), nullptr));
    const std::vector<uint8_t> bytes = {'<', 'p', 'l', 'i', 's', 't', '>', 0, 0xFF};
    const struct {
        const char* name;
        NewFileWrite written;
        std::string after;  // the file's text after the write; "(folder)" for the folder left
    } kCases[] = {{"new Ω.qvo", NewFileWrite::kWritten, std::string(bytes.begin(), bytes.end())},
                  {"taken.qvo", NewFileWrite::kTaken, "another's preset"},
                  {"a folder.qvo", NewFileWrite::kTaken, "(folder)"},
                  {"no such folder\\new.qvo", NewFileWrite::kFailed, ""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteNewFile(folder / c.name, bytes), c.written);
        const uint32_t kind = GetFileKind(folder / c.name);
        EXPECT_EQ((kind & FileKind::kFolder) ? std::string("(folder)") : ReadTextFile(folder / c.name), c.after);
    }
}

// Two writers of one name at once, as two hosts saving one preset: every time, one makes the file
// and the other finds the name taken, and the file holds the maker's bytes whole, never the
// other's over them, however far the maker had got when the other came.
TEST(FileUtils, OfTwoNewFilesOfOneNameAtOnceOneIsMadeAndTheOtherTakenWhole) {
    TempFolder folder;
    // Large enough that the second writer often comes while the first is still writing.
    const std::vector<uint8_t> first(4u << 20, 0x11), second(4u << 20, 0x22);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string path = folder / ("same " + std::to_string(round) + ".qvo");
        std::atomic<int> ready{0};
        NewFileWrite answers[2] = {NewFileWrite::kFailed, NewFileWrite::kFailed};
        const auto writer = [&](int which) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            answers[which] = WriteNewFile(path, which == 0 ? first : second);
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        ASSERT_EQ((answers[0] == NewFileWrite::kWritten) + (answers[1] == NewFileWrite::kWritten), 1);
        ASSERT_EQ((answers[0] == NewFileWrite::kTaken) + (answers[1] == NewFileWrite::kTaken), 1);
        std::vector<uint8_t> held;
        ASSERT_TRUE(ReadWholeFile(path, held));
        EXPECT_TRUE(held == (answers[0] == NewFileWrite::kWritten ? first : second)) << "the maker's bytes, whole";
    }
}
