// The stand-in host as an outside batch runner (--batch-job), end to end: it builds a job from a
// batch settings file, hands it over as 'FbsT', and once the user accepts a batch goes through the
// source files in the plug-in's progress window and shows its summary; what the job holds after
// the call is reported. Hostile settings files, handed to the runner, put in the place of the
// last-used file or loaded as batch presets in the dialog, are refused or held to their ranges,
// never crash, and are left as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../PreviewDialog/DialogRuns.h"
#include "BatchDialogIds.h"
#include "BatchFolders.h"
#include "BatchRunner.h"
#include "BatchSettings.h"
#include "LastUsedBatchSettings.h"
#include "TempFolder.h"
#include "Utf.h"
#include "WindowShot.h"

using namespace previewdialog;

namespace {

constexpr const char* kToBatch = "await \"Quorvel 4.6 - *\"; menu 18103; await \"Quorvel Batch\"; ";
constexpr const char* kCancelBoth = "press 2; await \"Quorvel 4.6 - *\"; press 2";
// The note on a stored serial number that is none (the rows below start with one), answered.
constexpr const char* kSerialNote = "await \"Quorvel 4.6\"; press 1; await \"Quorvel Batch\"; ";

std::string ReadAll(const std::string& path) {
    std::ifstream in(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary) << bytes;
}

std::string Plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>";
}

std::string Snap(const std::string& name) {
    const std::string shots = ShotFolder();
    return shots.empty() ? std::string() : "snap " + shots + "/" + name + "; ";
}

// Two files, each as hostile as a file the dialog takes (64 KB) can be while still a property list.
std::string ThousandRows() {
    std::string rows = "<key>FileNaming</key><array>";
    rows += "<dict><key>NamingType</key><integer>3</integer><key>NamingText</key><string>99999999999999999999</string></dict>";
    rows += "<dict><key>NamingType</key><integer>77</integer><key>NamingText</key><string>x</string></dict>";
    for (int i = 0; i < 1000; ++i) rows += "<dict><key>NamingType</key><integer>-1</integer></dict>";
    return Plist(rows + "</array>");
}
std::string WrongTypesAndSizes() {
    return Plist("<key>SourceFolder</key><string>" + std::string(BatchSettings::kMaxStoredStringBytes + 10, 's') +
                 "</string><key>StackType</key><string>4</string><key>DestinationFolder</key><array/>"
                 "<key>FileProfileOptions</key><dict><key>ProfileConvert</key><true/></dict>"
                 "<key>FileResizeOptions</key><dict><key>Resolution</key><real>1e300</real><key>Width</key>"
                 "<integer>-7</integer><key>SizeUnit</key><integer>99</integer></dict><key>WatermarkPostion</key>"
                 "<integer>-2147483648</integer>");
}

class BatchRunnerHostTest : public ::testing::Test {
protected:
    qvhost::BatchRunnerResult Run(const std::string& settings, const std::string& steps) {
        const UserPreferencesFile defaults(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
        qvhost::HostOptions options;
        options.pluginPath = endtoend::BinPath("Quorvel.8bf");
        options.document = Photo(300, 200);
        options.signature = 'QVts';
        if (!steps.empty()) options.uiSteps = UiSteps(steps);
        // A loaded machine may take long to bring the preview dialog up: the steps wait for it.
        options.uiDialogWaitMilliseconds = 60000;
        qvhost::BatchRunnerOptions runner;
        runner.enabled = true;
        runner.settingsPath = settings;
        return qvhost::RunAsBatchRunner(std::move(options), runner, nullptr);
    }

    LastUsedBatchSettings lastUsed_;
};

}  // namespace

TEST(BatchRunnerOption, TheOptionTakesAFileOnlyWhenOneFollows) {
    const struct {
        std::vector<std::string> arguments;
        bool taken;
        bool enabled;
        std::string file;
        std::vector<std::string> left;
    } cases[] = {
        {{"--batch-job", "in.png", "out.png"}, true, true, "", {"in.png", "out.png"}},
        {{"--dialog", "--batch-job", "My Run.QVQ", "in.png", "out.png"}, true, true, "My Run.QVQ", {"--dialog", "in.png", "out.png"}},
        {{"in.png", "out.png", "--batch-job"}, true, true, "", {"in.png", "out.png"}},
        {{"in.png", "out.png"}, true, false, "", {"in.png", "out.png"}},
        {{"--batch-job", "a.qvq", "--batch-job"}, false, true, "a.qvq", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        qvhost::BatchRunnerOptions runner;
        std::string error;
        EXPECT_EQ(qvhost::TakeBatchJobOption(arguments, runner, error), c.taken) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(runner.enabled, c.enabled);
        EXPECT_EQ(runner.settingsPath, c.file);
        if (c.taken) {
            EXPECT_EQ(arguments, c.left);
        } else {
            EXPECT_NE(error, "");
        }
    }
}

// An accepted batch: the job is marked and holds the stack; the runner names each image of the
// source folder in its log (the serial number counting on), and its summary counts them.
TEST_F(BatchRunnerHostTest, AnAcceptedBatchGoesThroughTheSourceFolder) {
    TempFolder folder;
    const std::string source = folder / "in";
    CreateDirectoryW(Utf8ToUtf16(source).c_str(), nullptr);
    CreateDirectoryW(Utf8ToUtf16(source + "\\sub.jpg").c_str(), nullptr);
    for (const char* name : {"b.png", "a.jpg", "notes.txt"}) WriteAll(source + "\\" + name, "x");
    BatchSettings settings;
    settings.SourceFolder = source;
    settings.DestinationFolder = folder / "out";
    settings.GetBatchNamingAt(0)->SetType(BatchSettings::BatchNaming::kCurrentName);
    settings.InsertBatchNamingAt(1)->NamingText = "_f";
    settings.GetBatchNamingAt(2)->NamingText = "007";
    settings.FileType = BatchSettings::kJpeg;
    const std::string file = folder / "run.qvq";
    ASSERT_TRUE(settings.SaveTo(file));
    const std::string before = ReadAll(file);

    const qvhost::BatchRunnerResult result =
        Run(file, std::string(kToBatch) + "press 1; await \"Batch Summary\"; " + Snap("runner-summary.png") + "press 1");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.host.error, "");
    EXPECT_TRUE(result.runRequested);
    EXPECT_GT(result.parameterCopyLength, 8u);
    EXPECT_EQ(result.total, 2);
    EXPECT_EQ(result.processed, 2);
    EXPECT_EQ(result.successful, 2);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.settingsXml.find(source), std::string::npos);
    const std::string log = ReadAll(result.logPath);
    EXPECT_NE(log.find("a.jpg -> a_f007.jpg\r\nb.png -> b_f008.jpg\r\n"), std::string::npos) << log;
    DeleteFileW(Utf8ToUtf16(result.logPath).c_str());
    EXPECT_EQ(ReadAll(file), before) << "the runner changed its settings file";
}

// A file that is no batch settings file is refused before any call, and left as it was.
TEST_F(BatchRunnerHostTest, AFileThatIsNoSettingsIsRefusedBeforeAnyCall) {
    TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        const char* told;
    } cases[] = {
        {"malformed XML", Plist("<key>SourceFolder</key><string>x"), "no XML property list"},
        {"a top object that is no dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
         "dictionary at its root"},
        {"a number that is not finite", Plist("<key>FileResizeOptions</key><dict><key>Resolution</key><real>nan</real></dict>"),
         "not finite"},
        {"a file over the 64 KB a settings file has", Plist("<key>SourceFolder</key><string>" + std::string(70000, 'a') + "</string>"),
         "larger than 65536 bytes"},
        {"an empty file", "", "no XML property list"},
    };
    for (const auto& c : cases) {
        const std::string file = folder / "hostile.qvq";
        WriteAll(file, c.bytes);
        const qvhost::BatchRunnerResult result = Run(file, "");
        EXPECT_FALSE(result.jobBuilt) << c.what;
        EXPECT_NE(result.error.find(c.told), std::string::npos) << c.what << ": " << result.error;
        EXPECT_TRUE(result.host.calls.empty()) << c.what;
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_EQ(ReadAll(file), c.bytes) << c.what;
    }
    const qvhost::BatchRunnerResult missing = Run(folder / "missing.qvq", "");
    EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;
}

// Files that read, but with everything out of range: handed to the runner, and as the last-used
// file, the dialog opens over the values held to their ranges; cancelled, nothing runs, and the
// files handed in are as they were. A serial number the last-used file held that is none is told
// in a note as the dialog opens.
TEST_F(BatchRunnerHostTest, HostileSettingsReachTheDialogHeldToTheirRanges) {
    TempFolder folder;
    const struct {
        const char* what;
        std::string bytes;
        bool lastUsed;
        bool (*check)(const BatchSettings&);
        const char* note = "";  // the steps that answer the note the dialog opens with
    } cases[] = {
        {"a thousand naming rows, handed to the runner", ThousandRows(), false,
         [](const BatchSettings& s) {
             return s.CountBatchNamings() == BatchSettings::kMaxNamingElements && s.GetBatchNamingAt(0)->NamingText.empty() &&
                    s.GetBatchNamingAt(1)->NamingType == BatchSettings::BatchNaming::kText;
         }},
        {"wrong types and sizes, handed to the runner", WrongTypesAndSizes(), false,
         [](const BatchSettings& s) {
             return s.SourceFolder.empty() && s.StackType == 0 && s.DestinationFolder.empty() && s.FileResize.ProfileConvert &&
                    s.FileResize.ProfileName.empty() && s.FileResize.Resolution == 9999.0 && s.FileResize.Width == 0 &&
                    s.FileResize.SizeUnit == 0 && s.WatermarkPostion == BatchSettings::kCenter;
         }},
        {"a thousand naming rows, as the last-used file", ThousandRows(), true,
         [](const BatchSettings& s) { return s.CountBatchNamings() == BatchSettings::kMaxNamingElements; }, kSerialNote},
        {"wrong types and sizes, as the last-used file", WrongTypesAndSizes(), true,
         [](const BatchSettings& s) { return s.SourceFolder.empty() && s.FileResize.Resolution == 9999.0; }},
    };
    int shot = 0;
    for (const auto& c : cases) {
        const std::string file = folder / "hostile.qvq";
        WriteAll(c.lastUsed ? lastUsed_.Path() : file, c.bytes);
        const qvhost::BatchRunnerResult result =
            Run(c.lastUsed ? std::string() : file,
                std::string(kToBatch) + c.note + Snap("runner-hostile-" + std::to_string(++shot) + ".png") + kCancelBoth);
        EXPECT_EQ(result.host.error, "") << c.what;
        EXPECT_TRUE(result.jobBuilt) << c.what;
        EXPECT_FALSE(result.runRequested) << c.what;
        BatchSettings reported;
        ASSERT_TRUE(reported.Load(std::vector<uint8_t>(result.settingsXml.begin(), result.settingsXml.end()))) << c.what;
        EXPECT_TRUE(c.check(reported)) << c.what << ":\n" << result.settingsXml;
        if (!c.lastUsed) {
            EXPECT_EQ(ReadAll(file), c.bytes) << c.what;
        }
        lastUsed_.Remove();
    }
}

// The dialog's Load... over a hostile batch preset (a file named without its extension, so that
// its name can be typed in the file chooser): it is read held to its ranges, and stays as it was.
// A preset that is no settings file at all is refused by the same reading (the runner's case
// above), with a note whose caption is the dialog's own, which the steps cannot tell apart.
TEST_F(BatchRunnerHostTest, AHostilePresetLoadedInTheDialogIsHeldToItsRanges) {
    std::string presets;
    GetBatchPresetFolderPath(presets);
    const std::string rows = AppendPathStep(presets, "hostile2");
    WriteAll(rows, ThousandRows());
    const std::string load = "press " + std::to_string(BatchDialogIds::kLoad) + "; await \"Open\"; ";
    const qvhost::BatchRunnerResult result =
        Run("", std::string(kToBatch) + load + "key h; key o; key s; key t; key i; key l; key e; key 2; key Return; " + kSerialNote +
                    Snap("runner-preset-rows.png") + kCancelBoth);
    EXPECT_EQ(result.host.error, "");
    BatchSettings reported;
    ASSERT_TRUE(reported.Load(std::vector<uint8_t>(result.settingsXml.begin(), result.settingsXml.end())));
    EXPECT_EQ(reported.CountBatchNamings(), BatchSettings::kMaxNamingElements) << result.settingsXml;
    EXPECT_EQ(ReadAll(rows), ThousandRows());
    DeleteFileW(Utf8ToUtf16(rows).c_str());
}
