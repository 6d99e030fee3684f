/*
 * Tests FileSpec, a fixed-size block that names a file in one of three ways: by a plain path, by a
 * path relative to the frame library folder, or by a resource type and id. It also tests the File
 * helpers that read type lists, build dialog filter strings and collect selected files. The first
 * four bytes act as a kind word. A zero word means a plain path whose text starts at byte 0, word
 * 3 holds a type word and an id, and word 4 holds text from byte 4 on. Equals and GetFullPath read
 * the library folder as shared state, so tests that set it put it back to empty.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "File.h"
#include "Utf.h"

using namespace std::string_literals;

namespace {

// Each list ends in a zero word, and a code with kGroupEnd or'ed in closes a group, so this list
// is one group of three codes.
constexpr uint32_t kJpegList[] = {'.JPG', '.JPE', 'JPEG' | FileTypeList::kGroupEnd, 0};
// Two groups, each closed by its own code; the filter test expects one filter entry per group,
// named after that closing code.
constexpr uint32_t kTwoGroups[] = {'.FRM', '.FRR', 'JPEG' | FileTypeList::kGroupEnd,
                                   '.QVO', 'QVOS' | FileTypeList::kGroupEnd, 0};

// text in the system code page, as older presets stored their paths.
std::string InSystemCodePage(const wchar_t* text) {
    // The buffer is zeroed, and passing -1 as the input length makes the conversion count and
    // write the terminator, so the result is always terminated.
    char bytes[512] = {};
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS with the lossy flag reports a letter the code page lacks instead of
    // swapping in a look-alike; a failed or lossy conversion returns an empty string, which the
    // caller asserts against.
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, bytes, sizeof bytes, nullptr, &lossy);
    return length > 0 && !lossy ? std::string(bytes) : std::string();
}

// Every byte is set to fill first, then the head bytes are laid over the start, so a test can
// write a kind word or unterminated text directly.
FileSpec RawSpec(std::initializer_list<uint8_t> head, uint8_t fill) {
    FileSpec spec;
    std::memset(spec.bytes, fill, sizeof spec.bytes);
    std::copy(head.begin(), head.end(), spec.bytes);
    return spec;
}

}  // namespace

TEST(FileSpec, KindsRoundTripThroughTheStoredBytes) {
    const FileSpec plain = FileSpec::FromPath("C:\\Frames\\Café Ω.jpg");
    EXPECT_EQ(plain.GetKind(), FileSpec::Kind::Path);
    EXPECT_EQ(plain.Text(), "C:\\Frames\\Café Ω.jpg");

    const FileSpec resource = FileSpec::FromResource('JPEG', 0x1234);
    EXPECT_EQ(resource.GetKind(), FileSpec::Kind::Resource);
    // Word 3, the four type bytes in their written order, then a 32-bit id stored high byte first:
    // 0x1234 appears as 0, 0, 0x12, 0x34.
    const uint8_t storedResource[] = {0, 0, 0, 3, 'J', 'P', 'E', 'G', 0, 0, 0x12, 0x34};
    EXPECT_EQ(std::memcmp(resource.bytes, storedResource, sizeof storedResource), 0);
    EXPECT_EQ(resource.ResourceType(), uint32_t{'JPEG'});
    EXPECT_EQ(resource.ResourceId(), 0x1234);
    EXPECT_EQ(resource.Text(), "");
    EXPECT_FALSE(resource.IsEmpty());

    const FileSpec relative = FileSpec::FromRelativePath("Borders\\a.frm");
    // Only word 4 and the first letter are checked: the text starts right after the kind word.
    const uint8_t storedRelative[] = {0, 0, 0, 4, 'B'};
    EXPECT_EQ(std::memcmp(relative.bytes, storedRelative, sizeof storedRelative), 0);
    EXPECT_EQ(relative.GetKind(), FileSpec::Kind::Relative);
    EXPECT_EQ(relative.Text(), "Borders\\a.frm");

    // Only the high id bits of a stored resource item are ignored.
    const FileSpec stored = RawSpec({0, 0, 0, 3, 'P', 'N', 'G', ' ', 0xAB, 0xCD, 0, 7}, 0);
    // Bytes 8 and 9 hold 0xAB and 0xCD, yet the id reads as 7, so only the low two bytes of the id
    // word count.
    EXPECT_EQ(stored.ResourceId(), 7);
    // A default block has a zero kind word, so it is an empty path.
    EXPECT_EQ(FileSpec().GetKind(), FileSpec::Kind::Path);
    EXPECT_TRUE(FileSpec().IsEmpty());
}

// A path an older preset stored in the system code page reads as the same name, with nothing after
// an accented letter lost; what this system stores (UTF-8) reads as it is.
TEST(FileSpec, TextStoredInTheSystemCodePageReadsAsItsName) {
    // The asserts stop the test on a system whose code page lacks these letters, and make sure the
    // stored bytes really differ from UTF-8.
    const std::string stored = InSystemCodePage(L"C:\\Frames\\Café Noir\\Rosé d'été.frm");
    ASSERT_FALSE(stored.empty()) << "the system code page holds the accented letters";
    ASSERT_FALSE(IsValidUtf8(stored)) << "the system code page is not UTF-8";
    FileSpec plain;
    // The bytes go in at offset 0, where a plain path's text is read; because they are not valid
    // UTF-8, Text must convert them from the code page.
    std::memcpy(plain.bytes, stored.data(), stored.size());
    EXPECT_EQ(plain.Text(), "C:\\Frames\\Café Noir\\Rosé d'été.frm");
    std::string name;
    EXPECT_EQ(plain.GetName(name), 0);
    EXPECT_EQ(name, "Rosé d'été.frm");

    FileSpec relative;
    relative.bytes[3] = FileSpec::kRelativeKind;
    // Skipping 10 bytes drops the leading drive and Frames folder with its backslash, so the
    // relative text starts at the folder name, placed after the kind word.
    std::memcpy(relative.bytes + FileSpec::kTextOffset, stored.data() + 10, stored.size() - 10);
    EXPECT_EQ(relative.Text(), "Café Noir\\Rosé d'été.frm");

    // Text built by FromPath is already UTF-8 and reads back unchanged.
    EXPECT_EQ(FileSpec::FromPath("C:\\Frames\\Café Ω.jpg").Text(), "C:\\Frames\\Café Ω.jpg");
}

// A kind word this system does not know (its first byte 0, as no path's text has) names no file:
// it is neither empty nor a path, has no text, and equals only the same block.
TEST(FileSpec, AKindWordThisSystemDoesNotKnowNamesNoFile) {
    // Kind word 7 is followed by bytes that would read as a path, yet an unknown kind yields none
    // of them.
    const FileSpec unknown = RawSpec({0, 0, 0, 7, 'C', ':', '\\', 'a', '.', 'j', 'p', 'g'}, 0);
    EXPECT_EQ(unknown.GetKind(), FileSpec::Kind::Unknown);
    EXPECT_FALSE(unknown.IsEmpty());
    EXPECT_EQ(unknown.Text(), "");
    std::string path;
    // With no known kind there is nothing to resolve, so GetFullPath returns an error code instead
    // of using the bytes.
    EXPECT_EQ(unknown.GetFullPath(path), 20002);
    EXPECT_TRUE(FileSpec::Equals(unknown, unknown));
    // Two unknown blocks with different words are unequal, and an unknown block never equals the
    // empty path.
    EXPECT_FALSE(FileSpec::Equals(unknown, RawSpec({0, 0, 0, 9}, 0)));
    EXPECT_FALSE(FileSpec::Equals(unknown, FileSpec()));
    EXPECT_EQ(RawSpec({0, 0, 0, 0, 'x'}, 0).GetKind(), FileSpec::Kind::Path) << "a zero word is an empty path";
}

TEST(FileSpec, UnterminatedStoredTextIsReadWithinTheBlock) {
    // With no zero byte anywhere, a plain path's text runs the full kSize bytes and stops at the
    // block's end.
    const FileSpec plain = RawSpec({}, 'a');
    EXPECT_EQ(plain.Text().size(), FileSpec::kSize);
    // A relative block's text starts after the 4-byte word, so kSize - 4 fill bytes are read.
    const FileSpec relative = RawSpec({0, 0, 0, 4}, 'b');
    EXPECT_EQ(relative.Text(), std::string(FileSpec::kSize - 4, 'b'));
    std::string name;
    // With no backslash in the text, GetName returns the whole text as the name.
    EXPECT_EQ(relative.GetName(name), 0);
    EXPECT_EQ(name.size(), FileSpec::kSize - 4);
}

TEST(FileSpec, TextsThatDoNotFitAreRefusedNotCut) {
    // A plain path takes 1023 bytes, and 1024 leaves the spec empty rather than cut; a relative
    // text loses four bytes to its kind word, so 1019 fits and 1020 does not.
    EXPECT_EQ(FileSpec::FromPath(std::string(1023, 'x')).Text().size(), 1023u);
    EXPECT_TRUE(FileSpec::FromPath(std::string(1024, 'x')).IsEmpty());
    EXPECT_EQ(FileSpec::FromRelativePath(std::string(1019, 'x')).Text().size(), 1019u);
    EXPECT_TRUE(FileSpec::FromRelativePath(std::string(1020, 'x')).IsEmpty());
}

TEST(FileSpec, ExtensionsAndNames) {
    const struct {
        const char* path;
        uint32_t code;
    } cases[] = {
        {"a.jpg", '.JPG'},
        {"x.JPEG", 'JPEG'},
        {"a.jpeg", 'JPEG'},
        {"b.h", '.H\0\0'},
        {"photo.backup", 0},  // seven characters from the dot: no extension
        {"noextension", 0},
        {"C:\\dir.d\\file", 0},  // a dot in a folder name is no extension
        {"C:\\dir\\.png", '.PNG'},
    };
    // The code packs up to four characters, upper-cased: ".jpg" keeps its dot, four letters push
    // the dot out, and ".h" is padded with zero bytes. Seven characters after the dot, or a dot
    // only before the last backslash, give 0.
    for (const auto& test : cases) EXPECT_EQ(FileSpec::ExtensionCode(test.path), test.code) << test.path;
    // With no extension the offset is the string's length, 12; with two dots it is the last one,
    // index 3.
    EXPECT_EQ(FileSpec::ExtensionOffset("photo.backup"), 12u);
    EXPECT_EQ(FileSpec::ExtensionOffset("a.b.jpeg"), 3u);

    // NameOffset is the index just past the last backslash, 5 here, or 0 when there is none.
    EXPECT_EQ(FileSpec::NameOffset("C:\\a\\b.jpg"), 5u);
    EXPECT_EQ(FileSpec::NameOffset("b.jpg"), 0u);
    // JoinPath adds a backslash only when the folder does not already end in one.
    EXPECT_EQ(FileSpec::JoinPath("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(FileSpec::JoinPath("C:\\a\\", "b"), "C:\\a\\b");

    std::string name;
    EXPECT_EQ(FileSpec::FromPath("C:\\Frames\\Ωmega.jpg").GetName(name), 0);
    EXPECT_EQ(name, "Ωmega.jpg");
    // A resource's name comes from the item itself; an id with no item returns ResourceMissing and
    // clears the name.
    EXPECT_EQ(FileSpec::FromResource('QVTS', 100).GetName(name), 0);
    EXPECT_EQ(name, "Résumé.bin");
    EXPECT_EQ(FileSpec::FromResource('QVTS', 999).GetName(name), Err::ResourceMissing);
    EXPECT_EQ(name, "");
}

TEST(FileSpec, TypeListsAndTypeIndex) {
    // Get counts groups from 1 and returns the group's closing code without its kGroupEnd flag; a
    // group past the last, or no list, gives 0.
    EXPECT_EQ(FileTypeList::Get(kJpegList, 1), uint32_t{'JPEG'});
    EXPECT_EQ(FileTypeList::Get(kJpegList, 2), 0u);
    EXPECT_EQ(FileTypeList::Get(kTwoGroups, 2), uint32_t{'QVOS'});
    EXPECT_EQ(FileTypeList::Get(nullptr, 1), 0u);

    File jpeg(FileSpec::FromPath("C:\\a.jpeg"), 0);
    // The path's extension code, 'JPEG' for .jpeg, is found in group 1; .tiff gives 'TIFF', which
    // is in no group, so the index is 0.
    EXPECT_EQ(FileSpec::TypeIndex(jpeg, kJpegList), 1);
    File tiff(FileSpec::FromPath("C:\\a.tiff"), 0);
    EXPECT_EQ(FileSpec::TypeIndex(tiff, kJpegList), 0);
    // The path has no extension, so the file's own type code places it: 'QVOS' closes group 2.
    File typed(FileSpec::FromPath("C:\\preset"), 'QVOS');
    EXPECT_EQ(FileSpec::TypeIndex(typed, kTwoGroups), 2);
    EXPECT_EQ(FileSpec::TypeIndex(typed, nullptr), 0);
}

TEST(FileSpec, FilterStrings) {
    constexpr uint32_t kFrames[] = {'.FRM', '.FRR', 'JPEG' | FileTypeList::kGroupEnd, 0};
    File file;
    std::string filter = "unchanged";
    int selected = 1;
    // With no list, both the filter and the selection are left as they were.
    file.MakeFilterString(File::kFilterPerGroup, nullptr, filter, selected);
    EXPECT_EQ(filter, "unchanged");

    file.MakeFilterString(File::kFilterPerGroup, kFrames, filter, selected);
    // A group becomes its closing code's four letters with the patterns in brackets, then the
    // pattern list, each zero-terminated, and one more zero ends the string; each code gives a
    // pattern such as '.FRM' to *.FRM.
    EXPECT_EQ(filter, "JPEG (*.FRM;*.FRR;*.JPEG)\0*.FRM;*.FRR;*.JPEG\0\0"s);

    File preset(FileSpec(), 'QVOS');
    preset.MakeFilterString(File::kFilterPerGroup, kTwoGroups, filter, selected);
    EXPECT_EQ(filter, "JPEG (*.FRM;*.FRR;*.JPEG)\0*.FRM;*.FRR;*.JPEG\0QVOS (*.QVO;*.QVOS)\0*.QVO;*.QVOS\0\0"s);
    // The selection becomes the group that holds the file's type code, 2 for 'QVOS'.
    EXPECT_EQ(selected, 2);

    // kChooseOne joins every group's patterns into one entry whose description is the pattern list
    // itself.
    preset.MakeFilterString(File::kChooseOne, kTwoGroups, filter, selected);
    const std::string all = "*.FRM;*.FRR;*.JPEG;*.QVO;*.QVOS";
    EXPECT_EQ(filter, all + '\0' + all + '\0' + '\0');

    constexpr uint32_t kEmpty[] = {0};
    file.MakeFilterString(File::kFilterPerGroup, kEmpty, filter, selected);
    // A list with only its end word gives an empty string, not a lone terminator.
    EXPECT_EQ(filter, "");
}

TEST(FileSpec, EqualityIgnoresCaseAndComparesResourcesByTheirWords) {
    // Paths compare without regard to case, accented letters included.
    EXPECT_TRUE(FileSpec::Equals(FileSpec::FromPath("C:\\Café\\A.JPG"), FileSpec::FromPath("c:\\CAFÉ\\a.jpg")));
    EXPECT_FALSE(FileSpec::Equals(FileSpec::FromPath("C:\\a.jpg"), FileSpec::FromPath("C:\\b.jpg")));
    EXPECT_TRUE(FileSpec::Equals(FileSpec::FromResource('JPEG', 5), FileSpec::FromResource('JPEG', 5)));
    EXPECT_FALSE(FileSpec::Equals(FileSpec::FromResource('JPEG', 5), FileSpec::FromResource('JPEG', 6)));
    EXPECT_FALSE(FileSpec::Equals(FileSpec::FromResource('JPEG', 5), FileSpec::FromPath("C:\\a")));
    EXPECT_TRUE(FileSpec::Equals(FileSpec::FromRelativePath("x\\A.frm"), FileSpec::FromRelativePath("X\\a.FRM")));

    SetFrameLibraryFolder("C:\\Library");
    // A relative spec equals the plain path made by joining it to the library folder.
    EXPECT_TRUE(FileSpec::Equals(FileSpec::FromRelativePath("x\\a.frm"), FileSpec::FromPath("C:\\Library\\x\\a.frm")));
    // Plain texts are never compared from their fifth byte on.
    EXPECT_FALSE(FileSpec::Equals(FileSpec::FromRelativePath("x\\a.frm"), FileSpec::FromPath("C:\\Ax\\a.frm")));
    // Puts the shared library folder back to none for later tests.
    SetFrameLibraryFolder("");
}

TEST(FileSpec, RelativeAndAbsoluteForms) {
    FileSpec spec = FileSpec::FromPath("C:\\Library\\Borders\\Ω.frm");
    // ToRelative drops the given folder and its backslash from a plain path inside it, and makes
    // the kind relative.
    spec.ToRelative("C:\\Library");
    EXPECT_EQ(spec.GetKind(), FileSpec::Kind::Relative);
    EXPECT_EQ(spec.Text(), "Borders\\Ω.frm");
    spec.ToRelative("C:\\Other");  // a relative spec stays as it is
    EXPECT_EQ(spec.Text(), "Borders\\Ω.frm");

    std::string path;
    // A relative spec is resolved against the library folder, so with none set GetFullPath fails,
    // and a resource never has a path.
    EXPECT_EQ(spec.GetFullPath(path), Err::FileIO);  // no library folder yet
    SetFrameLibraryFolder("C:\\Library");
    EXPECT_EQ(spec.GetFullPath(path), 0);
    EXPECT_EQ(path, "C:\\Library\\Borders\\Ω.frm");
    SetFrameLibraryFolder("");
    EXPECT_EQ(FileSpec::FromResource('JPEG', 1).GetFullPath(path), Err::FileIO);

    // ToAbsolute puts the given folder and a backslash in front and makes the spec a plain path
    // again.
    EXPECT_EQ(spec.ToAbsolute("D:\\Moved"), 0);
    EXPECT_EQ(spec.GetKind(), FileSpec::Kind::Path);
    EXPECT_EQ(spec.Text(), "D:\\Moved\\Borders\\Ω.frm");
    EXPECT_EQ(spec.ToAbsolute("E:\\"), 0);  // a plain spec stays as it is
    EXPECT_EQ(spec.Text(), "D:\\Moved\\Borders\\Ω.frm");

    FileSpec slashed = FileSpec::FromRelativePath("a/b.frm");
    // Forward slashes in the relative text become backslashes in the absolute path.
    EXPECT_EQ(slashed.ToAbsolute("C:\\Lib"), 0);
    EXPECT_EQ(slashed.Text(), "C:\\Lib\\a\\b.frm");

    // "C:\L" + "\" + name: 1023 characters fit, 1024 do not.
    const std::string base = "C:\\L";
    // 1023 - 4 - 1 = 1018 letters plus base and a backslash make exactly 1023; one letter more
    // makes 1024, which fails with MemoryFull and empties the spec.
    FileSpec fits = FileSpec::FromRelativePath(std::string(1023 - base.size() - 1, 'n'));
    EXPECT_EQ(fits.ToAbsolute(base), 0);
    EXPECT_EQ(fits.Text().size(), 1023u);
    FileSpec tooLong = FileSpec::FromRelativePath(std::string(1024 - base.size() - 1, 'n'));
    EXPECT_EQ(tooLong.ToAbsolute(base), Err::MemoryFull);
    EXPECT_TRUE(tooLong.IsEmpty());
}

TEST(FileSpec, SelectedFilesAreBoundedToOneFileSpec) {
    File file;
    const std::wstring many = L"C:\\Café\0a.jpg\0b.jpg\0\0"s;
    // The dialog buffer holds the folder, then each name, each zero-terminated, then a final zero;
    // each name is joined to the folder, and the last one becomes the file's own spec.
    file.AddSelectedFiles(many.data(), many.size());
    ASSERT_EQ(file.ChosenFiles().size(), 2u);
    EXPECT_EQ(file.ChosenFiles()[0].Text(), "C:\\Café\\a.jpg");
    EXPECT_EQ(file.ChosenFiles()[1].Text(), "C:\\Café\\b.jpg");
    EXPECT_EQ(file.Spec().Text(), "C:\\Café\\b.jpg");

    // A name that would not fit is left out whole; the others are taken.
    File bounded;
    std::wstring withLong = L"C:\\F";
    withLong += L'\0';
    // 4 + 1 + 1020 = 1025 characters exceed the 1023 a path holds, so that name is dropped and
    // ok.jpg is still taken.
    withLong += std::wstring(1020, L'n') + L'\0' + L"ok.jpg" + L'\0' + L'\0';
    bounded.AddSelectedFiles(withLong.data(), withLong.size());
    ASSERT_EQ(bounded.ChosenFiles().size(), 1u);
    EXPECT_EQ(bounded.ChosenFiles()[0].Text(), "C:\\F\\ok.jpg");

    File single;
    // A buffer with one entry holds a full path, not a folder followed by names.
    const std::wstring one = L"C:\\Ω\\one.jpg\0\0"s;
    single.AddSelectedFiles(one.data(), one.size());
    ASSERT_EQ(single.ChosenFiles().size(), 1u);
    EXPECT_EQ(single.Spec().Text(), "C:\\Ω\\one.jpg");

    // A buffer without terminators is read no further than its size.
    File unterminated;
    // The eight characters passed end in abc with no zero after it, so no spec is made at all.
    const std::wstring noEnd = L"C:\\x\0abc"s;
    unterminated.AddSelectedFiles(noEnd.data(), noEnd.size());
    EXPECT_TRUE(unterminated.ChosenFiles().empty());
}
