/*
 * Tests File against real files and folders made for each test: reads and writes at given offsets,
 * open modes and sharing, resource items opened like files, temporary and special folders, the
 * preferences file, folder listings, and copies. Failures come back in two ways: as returned
 * codes, which File::LastError then reports again, or as thrown codes checked with
 * EXPECT_THROWS_CODE. Most tests first create an AnsweredAlerts, and one test reads its log to see
 * that a file i/o alert was raised.
 */
#include <gtest/gtest.h>

#include "File.h"
#include "FileTestSupport.h"
#include "VantrelFileUtils.h"

namespace {

// Collects each spec's text in the order the specs came, so listings can be compared as strings.
std::vector<std::string> Texts(const std::vector<FileSpec>& specs) {
    std::vector<std::string> texts;
    for (const FileSpec& spec : specs) texts.emplace_back(spec.Text());
    return texts;
}

// A folder with a numbered file of 120 bytes 0, 1, ... 119.
struct NumberedFile {
    // Members are set up in the order they are declared, so the folder exists before path is built
    // from it.
    TempFolder folder;
    std::string path = folder / "numbers Ω.bin";
    NumberedFile() {
        std::string bytes;
        // Byte i holds the value i, so any byte read back shows the offset it came from.
        for (int i = 0; i < 120; ++i) bytes.push_back(static_cast<char>(i));
        WriteTextFile(path, bytes);
    }
};

}  // namespace

TEST(File, ReadsAreClippedToTheFile) {
    AnsweredAlerts alerts;
    NumberedFile numbers;
    File file(FileSpec::FromPath(numbers.path), 0);
    ASSERT_EQ(file.Open("r"), 0);
    EXPECT_EQ(file.GetSize(), 120);
    uint8_t buffer[100] = {};
    // A 100-byte read at offset 90 gets only the 30 bytes left in the 120-byte file, 90 through
    // 119, and the position ends at 120.
    EXPECT_EQ(file.Read(buffer, 90, 100), 30u);
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(buffer[29], 119);
    EXPECT_EQ(file.Position(), 120u);
    // An offset past the end, or a negative count, reads nothing.
    EXPECT_EQ(file.Read(buffer, 200, 10), 0u);
    EXPECT_EQ(file.Read(buffer, 0, -5), 0u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Read(buffer, 0, 10), 0u);  // closed: nothing
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, WritesGrowTheFileAndWithoutAHandleOnlyMoveThePosition) {
    AnsweredAlerts alerts;
    NumberedFile numbers;
    File file(FileSpec::FromPath(numbers.path), 0);
    const char text[] = "tail";
    // With no open handle, Write stores nothing but still moves the position to 150 + 4 = 154, and
    // the file keeps its 120 bytes.
    EXPECT_EQ(file.Write(text, 150, 4), 0);
    EXPECT_EQ(file.Position(), 154u);
    EXPECT_EQ(ReadTextFile(numbers.path).size(), 120u);

    ASSERT_EQ(file.Open(), 0);
    // An open with no mode allows writing, and a write at 150 grows the 120-byte file to 154.
    EXPECT_EQ(file.Write(text, 150, 4), 0);
    EXPECT_EQ(file.Position(), 154u);
    EXPECT_EQ(file.GetSize(), 154);
    // SetSize keeps only the first ten bytes, 0 through 9, which is what the file holds after
    // Close.
    EXPECT_EQ(file.SetSize(10), 0);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Write(text, 0xFFFFFFFE, 4), Err::FileWriteFailed);  // beyond what a u32 offset can reach
    EXPECT_EQ(File::LastError(), Err::FileWriteFailed);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadTextFile(numbers.path), std::string("\0\1\2\3\4\5\6\7\10\11", 10));
}

TEST(File, OpenModesAndFailures) {
    AnsweredAlerts alerts;
    NumberedFile numbers;
    uint8_t byte = 0;

    File reader(FileSpec::FromPath(numbers.path), 0);
    ASSERT_EQ(reader.Open("r"), 0);
    // Misusing an open handle throws a code instead of returning one.
    EXPECT_THROWS_CODE(reader.Write(&byte, 0, 1), Err::FileIO);   // read only
    EXPECT_THROWS_CODE(reader.Open(), Err::FileIO);                // already open

    // The file is open to be read, shared with readers only: a second reader opens it, while an open
    // that would write fails although the file exists.
    File secondReader(FileSpec::FromPath(numbers.path), 0);
    // A second reader can open the file while the first has it open, so an open for reading shares
    // reading.
    EXPECT_EQ(secondReader.Open("r"), 0);
    secondReader.Close();
    File second(FileSpec::FromPath(numbers.path), 0);
    // An open with no mode asks to write, which the first reader's sharing refuses:
    // FileNotOpenable, not FileMissing.
    EXPECT_EQ(second.Open(), Err::FileNotOpenable);
    EXPECT_FALSE(second.IsOpen());
    reader.Close();

    File writer(FileSpec::FromPath(numbers.path), 0);
    ASSERT_EQ(writer.Open("w"), 0);
    EXPECT_THROWS_CODE(writer.Read(&byte, 0, 1), Err::FileIO);  // write only
    writer.Close();
    File both(FileSpec::FromPath(numbers.path), 0);
    ASSERT_EQ(both.Open("rw"), 0);
    // "rw" allows both reads and writes on one handle.
    EXPECT_EQ(both.Read(&byte, 5, 1), 1u);
    EXPECT_EQ(both.Write(&byte, 0, 1), 0);

    File missing(FileSpec::FromPath(numbers.folder / "missing.bin"), 0);
    // Open's FileMissing is also what LastError reports afterward.
    EXPECT_EQ(missing.Open(), Err::FileMissing);
    EXPECT_EQ(File::LastError(), Err::FileMissing);
    EXPECT_EQ(missing.VerifyExists(), Err::FileMissing);

    File empty;
    // A File with no spec throws on open and size calls, yet Close on it returns 0 and
    // VerifyExists reports it missing.
    EXPECT_THROWS_CODE(empty.Open(), Err::FileIO);
    EXPECT_THROWS_CODE(empty.GetSize(), Err::FileIO);
    EXPECT_THROWS_CODE(empty.SetSize(1), Err::FileIO);
    EXPECT_EQ(empty.Close(), 0);
    EXPECT_EQ(empty.VerifyExists(), Err::FileMissing);
    // The thrown failures raised an alert, and the log keeps its text.
    EXPECT_NE(alerts.Log().find("file i/o"), std::string::npos);
}

TEST(File, ExistenceAndFolders) {
    NumberedFile numbers;
    File file(FileSpec::FromPath(numbers.path), 0);
    EXPECT_EQ(file.VerifyExists(), 0);
    EXPECT_FALSE(file.IsFolder());
    File folder(FileSpec::FromPath(numbers.folder.Path()), 0);
    EXPECT_TRUE(folder.IsFolder());
    // VerifyExists and Open accept only files, so a folder counts as missing.
    EXPECT_EQ(folder.VerifyExists(), Err::FileMissing);  // a folder is not a file
    EXPECT_EQ(folder.Open(), Err::FileMissing);
}

TEST(File, ResourceItemsReadLikeFiles) {
    AnsweredAlerts alerts;
    File resource(FileSpec::FromResource('QVTS', 100), 0);
    EXPECT_EQ(resource.TypeCode(), uint32_t{'QVTS'});
    EXPECT_EQ(resource.ResourceId(), 100u);
    EXPECT_EQ(resource.VerifyExists(), 0);
    ASSERT_EQ(resource.Open(), 0);
    EXPECT_EQ(resource.GetSize(), 14);
    char text[32] = {};
    // The item holds 14 bytes; a 20-byte read at offset 9 gets the last 5.
    EXPECT_EQ(resource.Read(text, 9, 20), 5u);
    EXPECT_STREQ(text, "bytes");
    // A resource item cannot be written: the write returns FileWriteFailed instead of throwing.
    EXPECT_EQ(resource.Write(text, 0, 1), Err::FileWriteFailed);
    EXPECT_EQ(resource.Close(), 0);

    // A leading character that is neither letter nor digit is not part of the type's name.
    EXPECT_NE(FileSpec::FromResource('.QVT', 100).FindResource(), nullptr);
    File missing(FileSpec::FromResource('QVTS', 999), 0);
    EXPECT_EQ(missing.VerifyExists(), Err::FileMissing);
    // A missing resource is FileMissing to VerifyExists but FileNotOpenable to Open.
    EXPECT_EQ(missing.Open(), Err::FileNotOpenable);
}

TEST(File, TemporaryFiles) {
    AnsweredAlerts alerts;
    File temporary;
    // CreateTemp makes a file in the system temporary folder and leaves it open for both reading
    // and writing.
    temporary.CreateTemp();
    ASSERT_TRUE(temporary.IsOpen());
    std::string name;
    temporary.Spec().GetName(name);
    EXPECT_EQ(name.rfind("Fil", 0), 0u);  // the system takes three characters of the prefix
    std::string folder;
    ASSERT_TRUE(GetSpecialFolderPath(folder, SpecialFolder::kTemporary));
    EXPECT_EQ(temporary.Spec().Text().substr(0, folder.size()), folder);
    EXPECT_EQ(temporary.Write("abc", 0, 3), 0);
    uint8_t back[3] = {};
    EXPECT_EQ(temporary.Read(back, 0, 3), 3u);
    EXPECT_EQ(back[2], 'c');
    EXPECT_THROWS_CODE(temporary.CreateTemp(), Err::FileIO);  // still open
    const std::string path(temporary.Spec().Text());
    temporary.Close();
    // The test closes the file and then deletes it itself; the delete succeeding shows Close left
    // the file in place.
    EXPECT_TRUE(DeleteFileW(Utf8ToUtf16(path).c_str()));
}

TEST(File, SpecialFoldersAreMadeComponentByComponent) {
    AnsweredAlerts alerts;
    // The process id makes the folder name unique for each running test process.
    const std::string sub = "Quorvel Tests Ω " + std::to_string(GetCurrentProcessId());
    File folder;
    // Each component is made in turn under the application-data folder, whose path ends in a
    // backslash; the trailing backslash of the request is not kept in the spec's text.
    ASSERT_EQ(folder.GetSpecialFolder((sub + "\\Café\\").c_str(), false), 0);
    std::string appData;
    ASSERT_TRUE(GetSpecialFolderPath(appData, SpecialFolder::kApplicationData));
    EXPECT_EQ(folder.Spec().Text(), appData + sub + "\\Café");
    EXPECT_TRUE(folder.IsFolder());

    // A component that exists as a file, or one that would leave the folder, is refused.
    ASSERT_TRUE(WriteTextFile(appData + sub + "\\plain", "x"));
    // A file named plain, where a folder is needed, stops the walk with SpecialFolderNotCreatable.
    EXPECT_EQ(folder.GetSpecialFolder((sub + "\\plain\\below").c_str(), false), Err::SpecialFolderNotCreatable);
    EXPECT_EQ(File::LastError(), Err::SpecialFolderNotCreatable);
    // Components that climb above the application-data folder are refused, and so is an absolute
    // path.
    EXPECT_EQ(folder.GetSpecialFolder((sub + "\\..\\..\\escape").c_str(), false), Err::SpecialFolderNotCreatable);
    EXPECT_EQ(folder.GetSpecialFolder("C:\\Windows", false), Err::SpecialFolderNotCreatable);

    std::string resolved = "prefix:";
    // ResolveSpec appends the folder and the name to what the string already holds; when a folder
    // cannot be made, it throws instead of returning a code.
    EXPECT_EQ(File::ResolveSpec(false, sub.c_str(), "name.sdb", resolved), 0);
    EXPECT_EQ(resolved, "prefix:" + appData + sub + "\\name.sdb");
    std::string ignored;
    EXPECT_THROWS_CODE(File::ResolveSpec(false, (sub + "\\plain").c_str(), "x", ignored), Err::SpecialFolderNotCreatable);
    // A look at a path makes nothing: a library folder left empty by a move stays gone.
    std::string looked;
    // SpecialPath forms the same kind of path but makes none of its folders, as the attribute
    // check then shows.
    EXPECT_EQ(File::SpecialPath(false, (sub + "\\Gone\\Below").c_str(), "name.sdb", looked), 0);
    EXPECT_EQ(looked, appData + sub + "\\Gone\\Below\\name.sdb");
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(appData + sub + "\\Gone").c_str()), INVALID_FILE_ATTRIBUTES);

    File common;
    // A null subfolder with the common flag names the common application-data folder itself; its
    // spec text lacks the trailing backslash the system path has.
    ASSERT_EQ(common.GetSpecialFolder(nullptr, true), 0);
    std::string commonData;
    ASSERT_TRUE(GetSpecialFolderPath(commonData, SpecialFolder::kCommonApplicationData));
    EXPECT_EQ(std::string(common.Spec().Text()) + "\\", commonData);
    // Removes everything the test made under the application-data folder.
    TempFolder::RemoveTree(Utf8ToUtf16(appData + sub));
}

TEST(File, PreferencesFileAndItsRegistryValue) {
    AnsweredAlerts alerts;
    File preferences;
    std::string path;
    // GetPreferencesPath also sets the file's spec to the path and leaves its folder in place as a
    // visible, writable folder.
    ASSERT_EQ(preferences.GetPreferencesPath(path), 0);
    std::string appData;
    ASSERT_TRUE(GetSpecialFolderPath(appData, SpecialFolder::kApplicationData));
    EXPECT_EQ(path, appData + "Vantrel Software\\Quorvel 4.6.prf");
    EXPECT_EQ(preferences.Spec().Text(), path);
    EXPECT_EQ(GetFileKind(appData + "Vantrel Software"), FileKind::kFolder | FileKind::kWritable | FileKind::kVisible);

    File created;
    // CreatePreferenceFile leaves the file open and records its path in the current user's
    // registry.
    ASSERT_EQ(created.CreatePreferenceFile(), 0);
    EXPECT_TRUE(created.IsOpen());
    wchar_t stored[1024] = {};
    // RegGetValueW takes the buffer size in bytes and returns the bytes it wrote, so the check
    // below expects (length + 1) wide characters.
    DWORD size = sizeof stored;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Vantrel Software\\Quorvel 4.6", L"PreferenceFile",
                           RRF_RT_REG_SZ, nullptr, stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Utf16ToUtf8(stored), path);
    EXPECT_EQ(size, (path.size() + 1) * sizeof(wchar_t));  // stored with its terminator
}

TEST(File, ListingsSkipDotNamesAndNeverEnterLinks) {
    TempFolder root;
    ASSERT_TRUE(WriteTextFile(root / "b.txt", "b"));
    ASSERT_TRUE(WriteTextFile(root / "A é.txt", "a"));
    ASSERT_TRUE(WriteTextFile(root / ".hidden", "h"));
    // The folders are made in this order so that Deep's parent already exists.
    for (const char* folder : {"Sub Ω", "Sub Ω\\Deep", ".git"}) {
        ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(root / folder).c_str(), nullptr));
    }
    ASSERT_TRUE(WriteTextFile(root / "Sub Ω\\s.txt", "s"));
    ASSERT_TRUE(WriteTextFile(root / "Sub Ω\\Deep\\d.txt", "d"));
    ASSERT_TRUE(WriteTextFile(root / ".git\\g.txt", "g"));
    // A link back to the root: a walk that followed it would never end.
    const FolderLink loop(root / "Sub Ω", "Loop", "..");
    ASSERT_TRUE(loop.IsLink());

    File folder(FileSpec::FromPath(root.Path()), 0);
    std::vector<FileSpec> folders;
    // The recursive listing enters Sub Ω and Deep, lists Loop without walking into it, and leaves
    // out .git; the expected order is the full paths sorted without regard to case.
    ASSERT_EQ(folder.ListSubfolders(folders, true), 0);
    EXPECT_EQ(Texts(folders), (std::vector<std::string>{root / "Sub Ω", root / "Sub Ω\\Deep", root / "Sub Ω\\Loop"}));
    folders.clear();
    // Without recursion only the root's own folders are listed, and .git is still skipped.
    ASSERT_EQ(folder.ListSubfolders(folders, false), 0);
    EXPECT_EQ(Texts(folders), std::vector<std::string>{root / "Sub Ω"});

    std::vector<FileSpec> files;
    ASSERT_EQ(folder.ListFiles(files, true), 0);
    EXPECT_EQ(Texts(files), (std::vector<std::string>{root / "A é.txt", root / "b.txt", root / "Sub Ω\\Deep\\d.txt",
                                                      root / "Sub Ω\\s.txt"}));
    files.clear();
    // Only the root's own two files are listed; .hidden is left out like the other dot names.
    ASSERT_EQ(folder.ListFiles(files, false), 0);
    EXPECT_EQ(files.size(), 2u);

    // Not a folder: nothing, and no failure.
    File plain(FileSpec::FromPath(root / "b.txt"), 0);
    folders.clear();
    // Listing a plain file, or a path that is not there, returns 0 and adds nothing.
    EXPECT_EQ(plain.ListSubfolders(folders, true), 0);
    EXPECT_TRUE(folders.empty());
    File missing(FileSpec::FromPath(root / "none"), 0);
    EXPECT_EQ(missing.ListFiles(files, false), 0);
}

TEST(File, CopiesIntoFoldersAndCreatesParents) {
    TempFolder root;
    ASSERT_TRUE(WriteTextFile(root / "frame é.frm", "frame"));
    const FileSpec source = FileSpec::FromPath(root / "frame é.frm");
    // Copying into the folder the source already sits in does nothing and returns 0.
    EXPECT_EQ(source.CopyToFolder(root.Path()), 0u);  // onto itself: nothing to do

    // CreateParentFolder makes every folder above the last component and succeeds again when they
    // exist; a bare name has no folder to make, so it returns false.
    EXPECT_TRUE(FileSpec::CreateParentFolder(root / "a\\b Ω\\c.txt"));
    EXPECT_TRUE(FileSpec::CreateParentFolder(root / "a\\b Ω\\c.txt"));  // already there
    EXPECT_FALSE(FileSpec::CreateParentFolder("nofolder.txt"));
    ASSERT_EQ(source.CopyToFolder(root / "a\\b Ω"), 0u);
    EXPECT_EQ(ReadTextFile(root / "a\\b Ω\\frame é.frm"), "frame");
    ASSERT_TRUE(WriteTextFile(root / "frame é.frm", "newer"));
    // A trailing backslash on the folder is accepted, and the copy replaces the earlier one.
    ASSERT_EQ(source.CopyToFolder(root / "a\\b Ω\\"), 0u);  // replaces
    EXPECT_EQ(ReadTextFile(root / "a\\b Ω\\frame é.frm"), "newer");
    // The failure comes back as a Windows error code.
    EXPECT_EQ(source.CopyToFolder(root / "missing"), uint32_t{ERROR_PATH_NOT_FOUND});
}

// A file that stands where a folder of the path belongs, the folder itself or one above it, keeps
// the folder from being made: it is named, and left as it was.
TEST(File, AFileWhereAFolderBelongsIsNamed) {
    TempFolder root;
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(root / "Frames é").c_str(), nullptr));
    for (const std::string inTheWay : {"Frames é\\User", "Frames é\\User\\Deeper"}) {
        SCOPED_TRACE(inTheWay);
        // The file always stands at Frames é\User: on the first pass it is the folder needed, on
        // the second it is the folder above the one needed.
        const std::string file = root / "Frames é\\User";
        ASSERT_TRUE(WriteTextFile(file, "mine"));
        std::string named = "left over";
        // The last error is cleared so that the ERROR_DIRECTORY checked afterward can only come
        // from this call.
        SetLastError(0);
        // The path of the file in the way replaces what named held.
        EXPECT_FALSE(FileSpec::CreateParentFolder(root / (inTheWay + "\\frame.jpg"), &named));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_DIRECTORY});
        EXPECT_EQ(named, file);
        EXPECT_EQ(ReadTextFile(file), "mine");
        // The file is deleted so the next pass, and the final check, start with nothing in the
        // way.
        DeleteFileW(Utf8ToUtf16(file).c_str());
    }
    // Nothing in the way: nothing named.
    std::string named = "left over";
    // On success, named is cleared.
    EXPECT_TRUE(FileSpec::CreateParentFolder(root / "Frames é\\User\\frame.jpg", &named));
    EXPECT_EQ(named, "");
}

// A copy made new never replaces what holds its name: the file there keeps its bytes, and the
// copy, when it is made, holds its source's bytes and stamp. A source that is not there, or a
// folder that is not there, makes nothing.
TEST(File, ACopyAsANewFileNeverReplacesOne) {
    TempFolder root;
    // 3 MiB and 17 bytes of a pattern that shifts every 4096 bytes, so a piece copied to the wrong
    // place would not match.
    std::string big(3 * (1 << 20) + 17, '\0');  // more than one piece of the copy
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    ASSERT_TRUE(WriteTextFile(root / "frame Ω.jpg", big));
    ASSERT_TRUE(WriteTextFile(root / "theirs.jpg", "theirs"));

    EXPECT_EQ(FileSpec::CopyAsNewFile(root / "frame Ω.jpg", root / "copy Ω.jpg"), 0u);
    EXPECT_EQ(ReadTextFile(root / "copy Ω.jpg"), big);
    WIN32_FILE_ATTRIBUTE_DATA source{}, copy{};
    ASSERT_TRUE(GetFileAttributesExW(Utf8ToUtf16(root / "frame Ω.jpg").c_str(), GetFileExInfoStandard, &source));
    ASSERT_TRUE(GetFileAttributesExW(Utf8ToUtf16(root / "copy Ω.jpg").c_str(), GetFileExInfoStandard, &copy));
    // The copy keeps its source's last-write time.
    EXPECT_EQ(CompareFileTime(&source.ftLastWriteTime, &copy.ftLastWriteTime), 0);

    // THEIRS.jpg names the existing theirs.jpg, since Windows matches file names without regard to
    // case, so the copy is refused with one of the two exists codes.
    const uint32_t taken = FileSpec::CopyAsNewFile(root / "frame Ω.jpg", root / "THEIRS.jpg");
    EXPECT_TRUE(taken == ERROR_FILE_EXISTS || taken == ERROR_ALREADY_EXISTS) << taken;
    EXPECT_EQ(ReadTextFile(root / "theirs.jpg"), "theirs");

    // A missing source fails and leaves no made.jpg behind; a missing folder gives
    // ERROR_PATH_NOT_FOUND.
    EXPECT_NE(FileSpec::CopyAsNewFile(root / "gone.jpg", root / "made.jpg"), 0u);
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(root / "made.jpg").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FileSpec::CopyAsNewFile(root / "frame Ω.jpg", root / "missing\\made.jpg"), uint32_t{ERROR_PATH_NOT_FOUND});
}
