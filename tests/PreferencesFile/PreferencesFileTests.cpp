#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BigEndian.h"
#include "ErrorCodes.h"
#include "PreferenceSettings.h"
#include "MissingDrive.h"
#include "PreferencesFile.h"
#include "PropertyListFile.h"
#include "TempFolder.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "Win32Owners.h"

namespace {

using PreferencesFile::Context;
using PreferencesFile::LibraryCheck;

constexpr char kLastLibrary[] = "C:\\Bibliothèque Ω\\Quorvel.sdb";
constexpr char kDefaultLibrary[] = "C:\\Default\\Quorvel.sdb";

// Records every alert and answers each with `answer`.
struct AlertRecorder {
    std::vector<std::pair<ErrorCode, std::string>> shown;
    int answer = 1;
    PreferencesFile::AlertFunction Function() {
        return [this](ErrorCode id, const std::string& text) {
            shown.emplace_back(id, text);
            return answer;
        };
    }
    std::vector<ErrorCode> Ids() const {
        std::vector<ErrorCode> ids;
        for (const auto& alert : shown) ids.push_back(alert.first);
        return ids;
    }
};

struct Fixture {
    TempFolder folder{"Quorvel Préférences Ω"};
    PreferenceSettings settings{};
    AlertRecorder alerts;
    PreferencesFile::FileMemory memory;

    // A context over a preferences file in the temporary application-data folder, whose library
    // location was last kLastLibrary.
    Context MakeContext() {
        Context context;
        context.path = folder / "Quorvel 4.6.prf";
        context.settings = &settings;
        context.libraryPath = kLastLibrary;
        context.defaultLibraryPath = kDefaultLibrary;
        context.alert = alerts.Function();
        context.memory = &memory;
        return context;
    }
    std::string KeptPath() const { return folder / "Quorvel 4.6 (unreadable).prf"; }
};

PreferenceSettings Defaults() {
    PreferenceSettings defaults;
    SetDefaultPreferences(defaults);
    return defaults;
}

bool SameRecord(const PreferenceSettings& a, const PreferenceSettings& b) {
    return std::memcmp(a.bytes, b.bytes, PreferenceSettings::kSize) == 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    UniqueFileStream stream = OpenFileUtf8(path, "wb");
    ASSERT_TRUE(stream);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream.get()), bytes.size());
}

// A record with the header of this version and every other byte a pattern, so that a byte moved,
// dropped or defaulted shows.
std::vector<uint8_t> PatternRecord(size_t length = PreferenceSettings::kSize) {
    std::vector<uint8_t> record(length);
    for (size_t i = 0; i < length; ++i) record[i] = static_cast<uint8_t>(i * 7 + 3);
    if (length >= 8) {
        BigEndian::Write16(record.data(), PreferenceSettings::kSize);
        record[2] = 0;
        record[3] = 0;
        BigEndian::Write32(record.data() + 4, PreferenceSettings::kSignature);
    }
    return record;
}

// A property list written by the system's own writer with the given record and location.
std::string PropertyListText(const std::vector<uint8_t>* record, const char* libraryPath, const std::string& scratch) {
    PropertyListFile list;
    if (record) list.SetData(PreferencesFile::kSettingsKey, *record);
    if (libraryPath) list.SetString(PreferencesFile::kLibraryPathKey, libraryPath);
    const auto url = cf::FileUrl::FromFileSystemPath(scratch);
    EXPECT_TRUE(url && list.Save(*url));
    const std::vector<uint8_t> bytes = ReadBytes(scratch);
    DeleteFileW(Utf8ToUtf16(scratch).c_str());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(PreferencesFile, RecordAndLibraryPathRoundTripByteForByte) {
    Fixture fixture;
    const std::vector<uint8_t> pattern = PatternRecord();
    std::memcpy(fixture.settings.bytes, pattern.data(), pattern.size());
    Context saved = fixture.MakeContext();
    saved.libraryPath = "D:\\Cadres Ω\\Quorvel.sdb";
    ASSERT_TRUE(PreferencesFile::Save(saved));
    const std::vector<uint8_t> firstFile = ReadBytes(saved.path);

    SetDefaultPreferences(fixture.settings);
    Context loaded = fixture.MakeContext();
    PreferencesFile::Load(loaded);
    EXPECT_EQ(std::vector<uint8_t>(fixture.settings.bytes, fixture.settings.bytes + PreferenceSettings::kSize),
              pattern);
    EXPECT_EQ(loaded.libraryPath, "D:\\Cadres Ω\\Quorvel.sdb");
    EXPECT_TRUE(fixture.alerts.shown.empty());

    // Saving what was loaded writes the same file again.
    ASSERT_TRUE(PreferencesFile::Save(loaded));
    EXPECT_EQ(ReadBytes(loaded.path), firstFile);
}

TEST(PreferencesFile, UnusableFilesGiveTheDefaultsAndKeepTheLibraryLocation) {
    struct Case {
        const char* name;
        std::string content;  // empty: the file is written empty
        bool corrupt;         // 17003 shown and the file rewritten
    };
    Fixture fixture;
    const std::string scratch = fixture.folder / "scratch.plist";
    const std::vector<uint8_t> good = PatternRecord();
    auto recordFile = [&](std::vector<uint8_t> record) { return PropertyListText(&record, nullptr, scratch); };
    std::vector<uint8_t> newer = good;
    newer[PreferenceSettings::kVersion] = 1;
    std::vector<uint8_t> foreign = good;
    BigEndian::Write32(foreign.data() + 4, 'abcd');
    std::vector<uint8_t> wrongSize = good;
    BigEndian::Write16(wrongSize.data(), 0x0400);
    const std::string complete = recordFile(good);
    // Longer than any path the system holds: taken cut, it would name another library.
    const std::string longLocation = "C:\\" + std::string(1500, 'a') + "\\Quorvel.sdb";

    const Case cases[] = {
        {"empty file", "", false},
        {"no bytes under the key", recordFile({}), false},
        {"truncated", complete.substr(0, complete.size() / 2), true},
        {"not XML", std::string("\x00\x01\xFF\xFEgarbage", 11), true},
        {"root an array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", true},
        {"record as a string",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PreferenceSettings</key>"
         "<string>x</string></dict></plist>",
         true},
        {"1027 bytes", recordFile(PatternRecord(1027)), true},
        {"1029 bytes", recordFile(PatternRecord(1029)), true},
        {"only a header", recordFile(PatternRecord(8)), true},
        {"shorter than a header", recordFile(PatternRecord(5)), true},
        {"newer version", recordFile(newer), true},
        {"another signature", recordFile(foreign), true},
        {"size field not its own", recordFile(wrongSize), true},
        // A location that cannot be read is a library the user may have moved: told, not dropped.
        {"location of another type",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>LibraryPath</key>"
         "<integer>5</integer></dict></plist>",
         true},
        {"location too long", PropertyListText(nullptr, longLocation.c_str(), scratch), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fixture.alerts.shown.clear();
        Context context = fixture.MakeContext();
        WriteBytes(context.path, test.content);
        std::memset(fixture.settings.bytes, 0xAA, PreferenceSettings::kSize);

        PreferencesFile::Load(context);

        EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
        EXPECT_EQ(context.libraryPath, kLastLibrary);
        if (test.corrupt) {
            EXPECT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileCorrupt});
            // The file as it was is kept beside it, and the alert says where.
            EXPECT_EQ(ReadBytes(fixture.KeptPath()), std::vector<uint8_t>(test.content.begin(), test.content.end()));
            if (!fixture.alerts.shown.empty()) {
                EXPECT_NE(fixture.alerts.shown[0].second.find("kept as \"" + fixture.KeptPath() + "\""), std::string::npos)
                    << fixture.alerts.shown[0].second;
            }
            DeleteFileW(Utf8ToUtf16(fixture.KeptPath()).c_str());
            // "OK" wrote a whole good file: it loads without a word and keeps the location.
            fixture.alerts.shown.clear();
            Context again = fixture.MakeContext();
            again.libraryPath.clear();
            PreferencesFile::Load(again);
            EXPECT_TRUE(fixture.alerts.shown.empty());
            EXPECT_EQ(again.libraryPath, kLastLibrary);
            EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
        } else {
            EXPECT_TRUE(fixture.alerts.shown.empty());
            EXPECT_EQ(ReadBytes(context.path), std::vector<uint8_t>(test.content.begin(), test.content.end()));
            EXPECT_EQ(GetFileKind(fixture.KeptPath()), 0u);
        }
    }
}

TEST(PreferencesFile, RewritingACorruptRecordKeepsTheStoredLibraryLocation) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    const std::vector<uint8_t> shortRecord = PatternRecord(1027);
    WriteBytes(context.path, PropertyListText(&shortRecord, "E:\\Moved\\Quorvel.sdb", fixture.folder / "scratch"));

    PreferencesFile::Load(context);
    EXPECT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileCorrupt});
    EXPECT_EQ(context.libraryPath, "E:\\Moved\\Quorvel.sdb");
    std::string stored;
    EXPECT_TRUE(PropertyListFile(context.path).GetString(PreferencesFile::kLibraryPathKey, stored, 1024));
    EXPECT_EQ(stored, "E:\\Moved\\Quorvel.sdb");
}

TEST(PreferencesFile, ExitPlugInEndsTheCallAndLeavesTheFile) {
    Fixture fixture;
    fixture.alerts.answer = PreferencesFile::kExitPlugInAnswer;
    Context context = fixture.MakeContext();
    const std::string corrupt = "<?xml version=\"1.0\"?><plist";
    WriteBytes(context.path, corrupt);
    try {
        PreferencesFile::Load(context);
        FAIL() << "the call went on";
    } catch (const ErrorCodeException& error) {
        EXPECT_EQ(error.code, Err::Cancelled);
    }
    EXPECT_EQ(ReadBytes(context.path), std::vector<uint8_t>(corrupt.begin(), corrupt.end()));
    EXPECT_EQ(context.libraryPath, kLastLibrary);

    // The next start finds the same file: the copy kept the first time serves, no second copy.
    fixture.alerts.answer = 1;
    Context again = fixture.MakeContext();
    PreferencesFile::Load(again);
    EXPECT_EQ(ReadBytes(fixture.KeptPath()), std::vector<uint8_t>(corrupt.begin(), corrupt.end()));
    std::vector<std::string> files;
    ASSERT_TRUE(GetFolderContents(fixture.folder.Path(), files));
    EXPECT_EQ(files, (std::vector<std::string>{"Quorvel 4.6 (unreadable).prf", "Quorvel 4.6.prf"}));
}

TEST(PreferencesFile, FileWithoutRecordKeepsDefaultsAndTakesTheStoredLocation) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    WriteBytes(context.path, PropertyListText(nullptr, "F:\\Ailleurs\\Quorvel.sdb", fixture.folder / "scratch"));
    PreferencesFile::Load(context);
    EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
    EXPECT_EQ(context.libraryPath, "F:\\Ailleurs\\Quorvel.sdb");
    EXPECT_TRUE(fixture.alerts.shown.empty());
}

TEST(PreferencesFile, MissingFileGivesDefaultsAndTheDefaultLocationSilently) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    context.libraryPath.clear();
    PreferencesFile::Load(context);
    EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
    EXPECT_EQ(context.libraryPath, kDefaultLibrary);
    EXPECT_TRUE(fixture.alerts.shown.empty());
    EXPECT_EQ(GetFileKind(context.path), 0u);
}

TEST(PreferencesFile, NoPathShowsFileNotFoundAndWritesNothing) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    context.path.clear();
    PreferencesFile::Load(context);
    EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
    EXPECT_FALSE(PreferencesFile::Save(context));
    ASSERT_EQ(fixture.alerts.shown.size(), 2u);
    for (const auto& alert : fixture.alerts.shown) {
        EXPECT_EQ(alert.first, PreferencesFile::kFileNotFound);
        EXPECT_EQ(alert.second, "Vantrel Software\\Quorvel 4.6.prf");
    }
}

TEST(PreferencesFile, FailedSaveKeepsTheOldFile) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    SetDefaultPreferences(fixture.settings);
    ASSERT_TRUE(PreferencesFile::Save(context));
    const std::vector<uint8_t> before = ReadBytes(context.path);

    // Another process holds the file without sharing it: the new file cannot take its place.
    fixture.settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPicas;
    context.libraryPath = "G:\\Nouveau\\Quorvel.sdb";
    {
        const HANDLE held = CreateFileW(Utf8ToUtf16(context.path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(PreferencesFile::Save(context));
        CloseHandle(held);
    }
    EXPECT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileNotWritten});
    EXPECT_EQ(ReadBytes(context.path), before);
    std::vector<std::string> files;
    ASSERT_TRUE(GetFolderContents(fixture.folder.Path(), files));
    EXPECT_EQ(files, std::vector<std::string>{"Quorvel 4.6.prf"});  // no temporary file left behind

    // A folder that is not there: nothing is written, and the failure is shown (once: the first
    // failure is told, and a failure told is not told again until a write succeeds).
    fixture.alerts.shown.clear();
    fixture.memory.toldNotWritten = false;
    context.path = fixture.folder / "absent\\Quorvel 4.6.prf";
    EXPECT_FALSE(PreferencesFile::Save(context));
    EXPECT_FALSE(PreferencesFile::Save(context));
    EXPECT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileNotWritten});
}

TEST(PreferencesFile, VolumeRoots) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Lib\\Quorvel.sdb", "C:\\"},
        {"\\\\server\\share\\Lib\\Quorvel.sdb", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server", ""},
        {"Quorvel.sdb", ""},
        {"\\Lib\\Quorvel.sdb", ""},
    };
    for (const auto& [path, root] : cases) EXPECT_EQ(PreferencesFile::VolumeRoot(path), root) << path;
}

TEST(PreferencesFile, FullPaths) {
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Lib\\Quorvel.sdb", true},         {"q:\\Quorvel.sdb", true},
        {"\\\\server\\share\\Quorvel.sdb", true}, {"relative\\Quorvel.sdb", false},
        {"Quorvel.sdb", false},                  {"\\Lib\\Quorvel.sdb", false},
        {"C:Lib\\Quorvel.sdb", false},           {"1:\\Lib\\Quorvel.sdb", false},
        {"\\\\server", false},                   {"", false},
    };
    for (const auto& [path, full] : cases) EXPECT_EQ(PreferencesFile::IsFullPath(path), full) << path;
}

namespace {

// A volume query that holds its thread until the test lets it go: a server that does not answer.
struct HeldQuery {
    static inline HANDLE asked = nullptr;
    static inline HANDLE release = nullptr;
    static inline HANDLE finished = nullptr;
    static bool Query(const std::wstring&) {
        SetEvent(asked);
        WaitForSingleObject(release, INFINITE);
        SetEvent(finished);
        return true;
    }
};

bool NoVolume(const std::wstring&) { return false; }
bool EveryVolume(const std::wstring&) { return true; }

}  // namespace

// The wait for a volume is bounded: a query the system holds (a server that does not answer) is
// not waited out, and counts as a volume that is away. No clock is read: the query ends only once
// the check has returned.
TEST(PreferencesFile, AVolumeThatDoesNotAnswerIsNotWaitedFor) {
    HeldQuery::asked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldQuery::release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HeldQuery::finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(PreferencesFile::VolumeAnswersWithin("\\\\nosuchserver\\share\\", 50, &HeldQuery::Query));
    // The query was put to the volume (on a loaded machine perhaps only after the wait ended), and,
    // let go, ends on its own thread with nothing of the check's freed under it.
    EXPECT_EQ(WaitForSingleObject(HeldQuery::asked, 60000), WAIT_OBJECT_0);
    SetEvent(HeldQuery::release);
    EXPECT_EQ(WaitForSingleObject(HeldQuery::finished, 60000), WAIT_OBJECT_0);
    EXPECT_TRUE(PreferencesFile::VolumeAnswersWithin("C:\\", 60000, &EveryVolume));
    EXPECT_FALSE(PreferencesFile::VolumeAnswersWithin("C:\\", 60000, &NoVolume));
    for (HANDLE event : {HeldQuery::asked, HeldQuery::release, HeldQuery::finished}) CloseHandle(event);
}

// Every location leads to a library that opens in this call, and none is changed here: what cannot
// serve gives way to the default place, and the user is told why.
TEST(PreferencesFile, EveryLibraryLocationLeadsToAUsablePlace) {
    TempFolder folder;
    const std::string defaultPath = folder / "Défaut\\Quorvel.sdb";
    const std::string fresh = folder / "Bibliothèque\\Cadres Ω\\Quorvel.sdb";
    WriteBytes(folder / "blocked", "x");
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder / "Cadres.sdb").c_str(), nullptr));
    const std::string missingRoot = MissingDriveRoot();
    ASSERT_FALSE(missingRoot.empty());
    const auto volumeText = [](const std::string& root) {
        return "The database volume (" + root +
               ") is missing. Please connect it and try again, or use the library at its default place for now.";
    };
    const std::string longLocation = folder / (std::string(40000, 'x') + "\\Quorvel.sdb");
    const std::string blockedDefault = folder / "blocked\\Quorvel.sdb";
    using PreferencesFile::kDeviceLocation, PreferencesFile::kFolderLocation, PreferencesFile::kFolderNotMade;
    using PreferencesFile::kNoDefaultPlace, PreferencesFile::kNotAFullPath, PreferencesFile::kVolumeMissing;
    const struct Case {
        const char* what;
        std::string location;
        std::vector<int> answers;  // the user's answers, in turn; the last one repeats
        PreferencesFile::VolumeQuery query;
        LibraryCheck check;
        std::string standIn;
        std::vector<std::pair<ErrorCode, std::string>> alerts;
        std::string defaultAt = "";  // the default place when not the usual one
    } cases[] = {
        {"a library folder not made yet, made with its missing levels", fresh, {1}, &EveryVolume, LibraryCheck::Ready, "", {}},
        {"the default place", "", {1}, &EveryVolume, LibraryCheck::Ready, "", {}},
        {"a file standing where the folder should be", blockedDefault, {1}, &EveryVolume, LibraryCheck::Ready,
         defaultPath, {{kFolderNotMade, blockedDefault}}},
        {"a folder name no folder can have", folder / "a<b>|c\\Quorvel.sdb", {1}, &EveryVolume, LibraryCheck::Ready,
         defaultPath, {{kFolderNotMade, folder / "a<b>|c\\Quorvel.sdb"}}},
        {"a location longer than any path, named by its start and its file name", longLocation, {1}, &EveryVolume,
         LibraryCheck::Ready, defaultPath,
         {{kFolderNotMade, longLocation.substr(0, 40) + "\xE2\x80\xA6" + longLocation.substr(longLocation.size() - 40)}}},
        {"a location ending in a separator", folder / "Cadres\\", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kFolderLocation, folder / "Cadres\\"}}},
        {"a location naming a folder", folder / "Cadres.sdb", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kFolderLocation, folder / "Cadres.sdb"}}},
        {"the system's device space", "\\\\.\\NUL", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kDeviceLocation, "\\\\.\\NUL"}}},
        {"a device path to a file", "\\\\?\\" + fresh, {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kDeviceLocation, "\\\\?\\" + fresh}}},
        {"a device name with an extension", folder / "COM1.sdb", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kDeviceLocation, folder / "COM1.sdb"}}},
        {"a relative location", "relative\\Quorvel.sdb", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kNotAFullPath, "relative\\Quorvel.sdb"}}},
        {"a location rooted on no drive", "\\Cadres\\Quorvel.sdb", {1}, &EveryVolume, LibraryCheck::Ready, defaultPath,
         {{kNotAFullPath, "\\Cadres\\Quorvel.sdb"}}},
        {"a missing drive, the default used", missingRoot + "Cadres\\Quorvel.sdb", {1}, &PreferencesFile::QueryVolume,
         LibraryCheck::Ready, defaultPath, {{kVolumeMissing, volumeText(missingRoot)}}},
        {"a missing drive, tried again twice, then the default", missingRoot + "Cadres\\Quorvel.sdb", {2, 2, 1},
         &PreferencesFile::QueryVolume, LibraryCheck::Ready, defaultPath,
         {{kVolumeMissing, volumeText(missingRoot)},
          {kVolumeMissing, volumeText(missingRoot)},
          {kVolumeMissing, volumeText(missingRoot)}}},
        {"a server that does not answer", "\\\\nosuchserver\\share\\Cadres\\Quorvel.sdb", {1},
         &PreferencesFile::QueryVolume, LibraryCheck::Ready, defaultPath,
         {{kVolumeMissing, volumeText("\\\\nosuchserver\\share\\")}}},
        {"a volume that is away, then back when tried again", folder / "Retour\\Quorvel.sdb", {2}, nullptr,
         LibraryCheck::Ready, "", {{kVolumeMissing, volumeText(PreferencesFile::VolumeRoot(folder / "x"))}}},
        {"no usable default place either", "relative\\Quorvel.sdb", {1}, &EveryVolume, LibraryCheck::FolderUnavailable,
         blockedDefault, {{kNotAFullPath, "relative\\Quorvel.sdb"}, {kNoDefaultPlace, blockedDefault}}, blockedDefault},
        {"the default place unusable, with no location", "", {1}, &EveryVolume, LibraryCheck::FolderUnavailable, "",
         {{kNoDefaultPlace, blockedDefault}}, blockedDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<ErrorCode, std::string>> shown;
        static int queries = 0;
        queries = 0;
        PreferencesFile::LocationChecks checks;
        checks.alert = [&](ErrorCode id, const std::string& text) {
            shown.emplace_back(id, text);
            return c.answers[std::min(shown.size(), c.answers.size()) - 1];
        };
        // Away at the first query, there at the next.
        checks.query = c.query ? c.query : +[](const std::wstring&) { return queries++ > 0; };
        const std::string& defaultAt = c.defaultAt.empty() ? defaultPath : c.defaultAt;
        const PreferencesFile::LibraryPlace place = PreferencesFile::ChooseLibraryPlace(c.location, defaultAt, checks);
        EXPECT_EQ(place.check, c.check);
        EXPECT_EQ(place.standIn, c.standIn);
        EXPECT_EQ(shown, c.alerts);
        // The place that serves has its folder; a file or folder the location named is as it was.
        const std::string& used = place.standIn.empty() ? (c.location.empty() ? defaultAt : c.location) : place.standIn;
        if (c.check == LibraryCheck::Ready) {
            EXPECT_TRUE(GetFileKind(used.substr(0, used.rfind('\\'))) & FileKind::kFolder);
        }
    }
    EXPECT_EQ(ReadBytes(folder / "blocked"), std::vector<uint8_t>{'x'});
    EXPECT_TRUE(GetFileKind(folder / "Cadres.sdb") & FileKind::kFolder);
}

// Another host saving the preferences while this one loads them: every load takes a whole file, and
// none is declared corrupt (which would discard the user's settings) because the file was replaced
// under it. The saver runs a fixed number of saves; the loads go on until it is done.
TEST(PreferencesFile, ALoadBesideAnotherHostsSavesNeverFindsTheFileCorrupt) {
    Fixture fixture;
    fixture.settings = Defaults();
    const Context first = fixture.MakeContext();
    ASSERT_TRUE(PreferencesFile::Save(first));
    std::atomic<bool> saving{true};
    std::thread saver([&] {
        PreferenceSettings theirs = Defaults();
        Context context = first;
        context.settings = &theirs;
        context.alert = nullptr;
        for (int i = 0; i < 400; ++i) {
            theirs.bytes[PreferenceSettings::kRulerUnits] = static_cast<uint8_t>(i % 5);
            PreferencesFile::Save(context);
        }
        saving = false;
    });
    int loads = 0;
    while (saving.load() || loads == 0) {
        Context context = fixture.MakeContext();
        PreferencesFile::Load(context);
        ++loads;
    }
    saver.join();
    EXPECT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{}) << "after " << loads << " loads";
}

namespace {

// A property list text round a dictionary's inner entries.
std::string PlistOf(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries + "</dict>\n</plist>\n";
}

std::string RecordEntry(const std::vector<uint8_t>& record, const std::string& scratch) {
    // The writer's own text for the record's data, cut out of a file that holds only it.
    const std::string whole = PropertyListText(&record, nullptr, scratch);
    const size_t from = whole.find("<key>");
    const size_t to = whole.rfind("</dict>");
    return whole.substr(from, to - from);
}

}  // namespace

// Files that do not parse, or hold a value that cannot be read: each is told once, kept byte for
// byte beside the file before anything replaces it, and the library location it names is used
// wherever its text still holds it (in the system's code page when it is not UTF-8); a readable
// record is kept. After OK the file reads again without a word and names the same location.
TEST(PreferencesFile, AnUnreadableFileIsKeptAndItsLibraryLocationUsed) {
    Fixture fixture;
    const std::string scratch = fixture.folder / "scratch.plist";
    const std::vector<uint8_t> pattern = PatternRecord();
    const std::string record = RecordEntry(pattern, scratch);
    const std::string moved = "E:\\Cadres Déplacés\\Quorvel.sdb";
    const std::string location = "<key>LibraryPath</key>\n<string>" + moved + "</string>\n";
    std::string latin1Location = location;
    // "é" as one byte, as a program writing the system's code page leaves it.
    for (size_t at; (at = latin1Location.find("\xC3\xA9")) != std::string::npos;) latin1Location.replace(at, 2, "\xE9");
    struct Case {
        const char* what;
        std::string content;
        std::string location;  // the location in use after the load
        bool recordKept;       // the pattern record read (else the defaults)
    };
    const Case cases[] = {
        {"an unknown element", PlistOf(record + location + "<key>Extra</key>\n<foo/>\n"), moved, false},
        {"a real that is nan", PlistOf(record + location + "<key>Extra</key>\n<real>nan</real>\n"), moved, false},
        {"a 20-digit integer", PlistOf(record + location + "<key>Extra</key>\n<integer>12345678901234567890</integer>\n"),
         moved, false},
        {"one Latin-1 byte in the location", PlistOf(record + latin1Location), moved, false},
        {"unclosed arrays", PlistOf(location + record + "<key>Extra</key>\n<array><array>\n"), moved, false},
        {"the location an integer", PlistOf(record + "<key>LibraryPath</key>\n<integer>7</integer>\n"), kLastLibrary,
         true},
        {"the location a cut string", PlistOf(record) .substr(0, 200) + "<key>LibraryPath</key><string>E:\\Cad", kLastLibrary,
         false},
        {"a record of 1027 bytes with its location", PlistOf(RecordEntry(PatternRecord(1027), scratch) + location), moved,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixture.alerts.shown.clear();
        fixture.memory = {};
        Context context = fixture.MakeContext();
        WriteBytes(context.path, c.content);

        PreferencesFile::Load(context);

        ASSERT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileCorrupt});
        const std::string& said = fixture.alerts.shown[0].second;
        EXPECT_NE(said.find("kept as \"" + fixture.KeptPath() + "\""), std::string::npos) << said;
        EXPECT_EQ(ReadBytes(fixture.KeptPath()), std::vector<uint8_t>(c.content.begin(), c.content.end()));
        EXPECT_EQ(context.libraryPath, c.location);
        if (c.location == moved) {
            EXPECT_NE(said.find("The library stays at \"" + moved + "\""), std::string::npos) << said;
        }
        EXPECT_TRUE(SameRecord(fixture.settings, c.recordKept ? [&] {
            PreferenceSettings kept;
            std::memcpy(kept.bytes, pattern.data(), pattern.size());
            return kept;
        }() : Defaults()));

        // Rewritten whole: read again without a word, the same location and record.
        fixture.alerts.shown.clear();
        const PreferenceSettings loaded = fixture.settings;
        Context again = fixture.MakeContext();
        again.libraryPath.clear();
        PreferencesFile::Load(again);
        EXPECT_TRUE(fixture.alerts.shown.empty());
        EXPECT_EQ(again.libraryPath, c.location == kLastLibrary ? std::string(kLastLibrary) : moved);
        EXPECT_TRUE(SameRecord(fixture.settings, loaded));
        DeleteFileW(Utf8ToUtf16(fixture.KeptPath()).c_str());
    }
}

// A read-only file is told as read-only, not as a full disk, and once: an unreadable one in the
// one alert of its load (and left as it is, with nothing kept beside it, since nothing replaces it),
// a good one at the first save that fails; the saves after it say nothing until one succeeds.
TEST(PreferencesFile, AReadOnlyFileIsToldAsReadOnlyOnce) {
    Fixture fixture;
    const auto readOnly = [&](const std::string& path, bool on) {
        ASSERT_TRUE(SetFileAttributesW(Utf8ToUtf16(path).c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL));
    };
    {
        SCOPED_TRACE("an unreadable read-only file");
        Context context = fixture.MakeContext();
        const std::string corrupt = PlistOf("<key>LibraryPath</key>\n<string>F:\\Lu\\Quorvel.sdb</string>\n<foo/>\n");
        WriteBytes(context.path, corrupt);
        readOnly(context.path, true);
        PreferencesFile::Load(context);
        fixture.settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPoints;
        EXPECT_FALSE(PreferencesFile::Save(context));
        EXPECT_FALSE(PreferencesFile::Save(context));
        ASSERT_EQ(fixture.alerts.Ids(), std::vector<ErrorCode>{PreferencesFile::kFileCorrupt});
        EXPECT_NE(fixture.alerts.shown[0].second.find("read-only"), std::string::npos) << fixture.alerts.shown[0].second;
        EXPECT_EQ(context.libraryPath, "F:\\Lu\\Quorvel.sdb");
        EXPECT_EQ(ReadBytes(context.path), std::vector<uint8_t>(corrupt.begin(), corrupt.end()));
        EXPECT_EQ(GetFileKind(fixture.KeptPath()), 0u);
        readOnly(context.path, false);
        DeleteFileW(Utf8ToUtf16(context.path).c_str());
    }
    {
        SCOPED_TRACE("a good read-only file");
        fixture.alerts.shown.clear();
        fixture.memory = {};
        Context context = fixture.MakeContext();
        SetDefaultPreferences(fixture.settings);
        ASSERT_TRUE(PreferencesFile::Save(context));
        const std::vector<uint8_t> before = ReadBytes(context.path);
        readOnly(context.path, true);
        PreferencesFile::Load(context);
        fixture.settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPoints;
        EXPECT_FALSE(PreferencesFile::Save(context));
        EXPECT_FALSE(PreferencesFile::Save(context));
        EXPECT_EQ(fixture.alerts.shown,
                  (std::vector<std::pair<ErrorCode, std::string>>{{PreferencesFile::kFileReadOnly, context.path}}));
        EXPECT_EQ(ReadBytes(context.path), before);
        // Writable again: the save goes through, and a later failure would be told again.
        readOnly(context.path, false);
        EXPECT_TRUE(PreferencesFile::Save(context));
        EXPECT_FALSE(fixture.memory.toldNotWritten);
        Context reread = fixture.MakeContext();
        PreferencesFile::Load(reread);
        EXPECT_EQ(fixture.settings.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kPoints);
    }
}

// A folder where the file should be never goes away on its own: the run is told once, at its first
// load, that its settings cannot be kept, and the folder and what it holds stay. A file another
// process holds may be good: that stays quiet.
TEST(PreferencesFile, AFolderInTheFilesPlaceIsToldOnceAndLeftAlone) {
    Fixture fixture;
    Context context = fixture.MakeContext();
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(context.path).c_str(), nullptr));
    const std::string inside = context.path + "\\note.txt";
    WriteBytes(inside, "mine");
    std::memset(fixture.settings.bytes, 0xAA, PreferenceSettings::kSize);

    PreferencesFile::Load(context);
    EXPECT_TRUE(SameRecord(fixture.settings, Defaults()));
    EXPECT_EQ(context.libraryPath, kLastLibrary);
    fixture.settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPoints;
    EXPECT_FALSE(PreferencesFile::Save(context));
    Context again = fixture.MakeContext();
    PreferencesFile::Load(again);
    EXPECT_FALSE(PreferencesFile::Save(again));

    EXPECT_EQ(fixture.alerts.shown,
              (std::vector<std::pair<ErrorCode, std::string>>{{PreferencesFile::kFileIsFolder, context.path}}));
    EXPECT_TRUE(GetFileKind(context.path) & FileKind::kFolder);
    EXPECT_EQ(ReadBytes(inside), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(GetFileKind(fixture.KeptPath()), 0u);
    DeleteFileW(Utf8ToUtf16(inside).c_str());
    RemoveDirectoryW(Utf8ToUtf16(context.path).c_str());

    SCOPED_TRACE("a file held by another process");
    fixture.alerts.shown.clear();
    fixture.memory = {};
    SetDefaultPreferences(fixture.settings);
    ASSERT_TRUE(PreferencesFile::Save(context));
    {
        const OwnedFile held(CreateFileW(Utf8ToUtf16(context.path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        Context quiet = fixture.MakeContext();
        PreferencesFile::Load(quiet);
    }
    EXPECT_TRUE(fixture.alerts.shown.empty());
}

// Two hosts share the file: each loaded it, each changed something, and they save in either order.
// Each save writes back only what its run changed: the library one of them moved stays moved
// whatever the other's older record says, and every other change of both survives; a field both
// changed is the later one's, whole.
TEST(PreferencesFile, TwoHostsSavingInEitherOrderKeepEachOthersChanges) {
    const std::string first = "C:\\Bibliothèque\\Quorvel.sdb";
    const std::string moved = "D:\\Ailleurs Ω\\Quorvel Library\\Quorvel.sdb";
    for (const bool moverSavesFirst : {true, false}) {
        SCOPED_TRACE(moverSavesFirst ? "the mover saves first" : "the mover saves last");
        Fixture fixture;
        {
            Context initial = fixture.MakeContext();
            SetDefaultPreferences(fixture.settings);
            initial.libraryPath = first;
            ASSERT_TRUE(PreferencesFile::Save(initial));
        }
        struct Host {
            PreferenceSettings settings{};
            PreferencesFile::FileMemory memory;
            Context context;
        };
        const auto start = [&](Host& host) {
            host.context = fixture.MakeContext();
            host.context.settings = &host.settings;
            host.context.memory = &host.memory;
            host.context.libraryPath.clear();
            PreferencesFile::Load(host.context);
            EXPECT_EQ(host.context.libraryPath, first);
        };
        Host mover, other;
        start(mover);
        start(other);
        // The mover moves the library, notes the move underway, turns hot help off and picks a guide
        // colour; the other picks rulers, turns the welcome page off, and picks its own guide colour.
        mover.context.libraryPath = moved;
        mover.context.libraryMove = "D:\\Ailleurs Ω\\Quorvel Library";
        mover.settings.SetFlag(PreferenceSettings::kHotHelpOff, true);
        BigEndian::Write16(mover.settings.bytes + PreferenceSettings::kGuideColour, 10);
        BigEndian::Write16(mover.settings.bytes + PreferenceSettings::kGuideColour + 2, 20);
        other.settings.bytes[PreferenceSettings::kRulerUnits] = PreferenceSettings::kPicas;
        other.settings.SetFlag(PreferenceSettings::kWelcomePageOff, true);
        BigEndian::Write16(other.settings.bytes + PreferenceSettings::kGuideColour + 4, 99);
        Host& earlier = moverSavesFirst ? mover : other;
        Host& later = moverSavesFirst ? other : mover;
        ASSERT_TRUE(PreferencesFile::Save(earlier.context));
        ASSERT_TRUE(PreferencesFile::Save(later.context));
        // The later one saves again with nothing changed since: nothing of the earlier one's goes.
        ASSERT_TRUE(PreferencesFile::Save(later.context));

        PreferenceSettings stored{};
        Context next = fixture.MakeContext();
        next.settings = &stored;
        next.memory = nullptr;
        next.libraryPath.clear();
        PreferencesFile::Load(next);
        EXPECT_EQ(next.libraryPath, moved);
        EXPECT_EQ(next.libraryMove, "D:\\Ailleurs Ω\\Quorvel Library");
        EXPECT_EQ(stored.bytes[PreferenceSettings::kRulerUnits], PreferenceSettings::kPicas);
        EXPECT_TRUE(stored.HasFlag(PreferenceSettings::kHotHelpOff));
        EXPECT_TRUE(stored.HasFlag(PreferenceSettings::kWelcomePageOff));
        // The guide colour both changed is the later host's whole colour, not a mix of the two.
        EXPECT_EQ(std::memcmp(stored.bytes + PreferenceSettings::kGuideColour,
                              later.settings.bytes + PreferenceSettings::kGuideColour, 8),
                  0);
        EXPECT_TRUE(fixture.alerts.shown.empty());
    }
}

// The move's note is cleared by the host that made it, and another host's older save does not
// bring it back.
TEST(PreferencesFile, AClearedMoveNoteStaysCleared) {
    Fixture fixture;
    PreferencesFile::FileMemory moverMemory, otherMemory;
    PreferenceSettings moverSettings{}, otherSettings{};
    Context mover = fixture.MakeContext(), other = fixture.MakeContext();
    mover.settings = &moverSettings;
    mover.memory = &moverMemory;
    other.settings = &otherSettings;
    other.memory = &otherMemory;
    PreferencesFile::Load(mover);
    mover.libraryMove = "D:\\Nouveau";
    ASSERT_TRUE(PreferencesFile::Save(mover));
    PreferencesFile::Load(other);
    EXPECT_EQ(other.libraryMove, "D:\\Nouveau");
    mover.libraryMove.clear();
    ASSERT_TRUE(PreferencesFile::Save(mover));
    ASSERT_TRUE(PreferencesFile::Save(other));
    PreferenceSettings stored{};
    Context next = fixture.MakeContext();
    next.settings = &stored;
    PreferencesFile::Load(next);
    EXPECT_EQ(next.libraryMove, "");
}
