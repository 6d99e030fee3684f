// The New Preset dialog in the test program itself, over a presets folder of the test's own,
// driven by the ui steps: at OK it has its writer write the preset, and a name that another host
// took between the dialog's look and the write is asked about as any name already taken, never
// written over unasked; a write that fails is told and keeps the dialog; a category that no
// preset's folder can be, and a folder that holds the name, are told as what they are.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <vector>

#include "AlertLog.h"
#include "PresetDialog.h"
#include "QuorvelHostCore/UiScript.h"
#include "TempFolder.h"
#include "UiShots.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

constexpr const char* kAnothersPreset = "another host's preset";
constexpr const char* kThisPreset = "this host's preset";
constexpr const char* kReplaceQuestion =
    "A preset with this name already exist in this category. Do you want to replace the existing preset?";

// The lines of an alert log, each "alert ID answered N: TEXTS".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

struct PresetRun {
    int16_t result = 0;
    std::vector<bool> writes;  // the replace flag of each call of the writer, in order
    std::vector<std::string> alerts;
};

class PresetDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder_ / "Mine").c_str(), nullptr)); }

    // The preset the dialog saves under the name it comes up with.
    std::string Preset() const { return folder_ / "Mine\\My Preset.qvo"; }

    // The dialog over the test's presets folder, run modally while the steps drive it, its alerts
    // answered with `answer`. The writer writes as the plug-in does (new, or over the file it may replace);
    // `before` runs first in each call, as another host would act between the look and the write;
    // an answer of it other than kSaved is the writer's, as a disk that fails the write gives.
    PresetRun Run(const std::string& steps,
                  std::function<PresetDialog::Written(const PresetDialog::Choices&, bool)> before = nullptr,
                  std::vector<std::string> categories = {"Mine"}, const char* answer = "1") {
        PresetRun run;
        const AlertLog alerts(answer);
        const auto write = [&](const PresetDialog::Choices& choices, bool replace) {
            run.writes.push_back(replace);
            if (before) {
                if (const PresetDialog::Written answer = before(choices, replace); answer != PresetDialog::Written::kSaved)
                    return answer;
            }
            const std::string text = kThisPreset;
            const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
            if (replace) return WriteTextFile(choices.path, text) ? PresetDialog::Written::kSaved : PresetDialog::Written::kFailed;
            switch (WriteNewFile(choices.path, bytes)) {
                case NewFileWrite::kWritten: return PresetDialog::Written::kSaved;
                case NewFileWrite::kTaken: return PresetDialog::Written::kNameTaken;
                case NewFileWrite::kFailed: break;
            }
            return PresetDialog::Written::kFailed;
        };
        const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps(steps), {}, [&] {
            PresetDialog dialog(nullptr, folder_.Path(), std::move(categories), "Mine", write);
            run.result = dialog.RunModal();
        });
        EXPECT_TRUE(report.completed) << report.error;
        run.alerts = Lines(alerts.Text());
        return run;
    }

    TempFolder folder_;
};

// Another host saves the same name between the dialog's look and this one's write: the write
// finds the name taken and asks as for any name already taken. No keeps the other's preset and the
// dialog; yes, given at the dialog's next OK, replaces it.
TEST_F(PresetDialogTest, ANameTakenBeforeTheWriteIsAskedAboutAndNeverWrittenOverUnasked) {
    const auto anotherSavesFirst = [this](const PresetDialog::Choices& choices, bool replace) {
        if (!replace && GetFileKind(choices.path) == 0) WriteTextFile(choices.path, kAnothersPreset);
        return PresetDialog::Written::kSaved;
    };
    const struct {
        const char* answer;
        int16_t result;
        std::vector<bool> writes;
        const char* left;
    } kCases[] = {{"2", PresetDialogIds::kCancel, {false}, kAnothersPreset},
                  {"1", PresetDialogIds::kOk, {false, true}, kThisPreset}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        DeleteFileW(Utf8ToUtf16(Preset()).c_str());
        const PresetRun run = Run(c.result == PresetDialogIds::kOk ? "await \"New Preset\"; press 1"
                                                                   : "await \"New Preset\"; press 1; press 2",
                                  anotherSavesFirst, {"Mine"}, c.answer);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.writes, c.writes);
        ASSERT_EQ(run.alerts.size(), 1u);
        EXPECT_NE(run.alerts[0].find(kReplaceQuestion), std::string::npos) << run.alerts[0];
        EXPECT_EQ(ReadTextFile(Preset()), c.left);
    }
}

// A name taken when the dialog looks is asked about before anything is written; a write that
// fails then is told, with the preset's path, and the dialog stays for another try or Cancel.
TEST_F(PresetDialogTest, ANameTakenAtTheLookIsAskedFirstAndAFailedWriteKeepsTheDialog) {
    ASSERT_TRUE(WriteTextFile(Preset(), kAnothersPreset));
    const PresetRun replaced = Run("await \"New Preset\"; press 1");
    EXPECT_EQ(replaced.result, PresetDialogIds::kOk);
    EXPECT_EQ(replaced.writes, std::vector<bool>{true});
    ASSERT_EQ(replaced.alerts.size(), 1u);
    EXPECT_NE(replaced.alerts[0].find(kReplaceQuestion), std::string::npos);
    EXPECT_EQ(ReadTextFile(Preset()), kThisPreset);
    ASSERT_TRUE(DeleteFileW(Utf8ToUtf16(Preset()).c_str()));

    const auto diskFull = [](const PresetDialog::Choices&, bool) { return PresetDialog::Written::kFailed; };
    const PresetRun failed = Run("await \"New Preset\"; press 1; press 2", diskFull);
    EXPECT_EQ(failed.result, PresetDialogIds::kCancel);
    EXPECT_EQ(failed.writes, std::vector<bool>{false});
    ASSERT_EQ(failed.alerts.size(), 1u);
    EXPECT_NE(failed.alerts[0].find("The preset could not be saved as \"" + Preset() + "\""), std::string::npos)
        << failed.alerts[0];
}

// A category handed to the dialog that no folder of a preset can be is told as the category's
// fault, by its name, never as the preset's name; nothing is written.
TEST_F(PresetDialogTest, ACategoryNoFolderCanBeIsNamedAsTheFault) {
    for (const char* category : {"CON", "AUX.txt", "ends in a dot."}) {
        SCOPED_TRACE(category);
        const PresetRun run = Run("await \"New Preset\"; press 1; press 2", nullptr, {category});
        EXPECT_EQ(run.result, PresetDialogIds::kCancel);
        EXPECT_TRUE(run.writes.empty());
        ASSERT_EQ(run.alerts.size(), 1u);
        EXPECT_NE(run.alerts[0].find(std::string("The category \"") + category + "\""), std::string::npos) << run.alerts[0];
        EXPECT_EQ(run.alerts[0].find("The name you have selected"), std::string::npos);
    }
}

// A folder that holds the preset's file name is told as that name taken by a folder, not as a
// character the name may not hold; nothing is written and the folder stays.
TEST_F(PresetDialogTest, AFolderOfThePresetsNameIsToldAsSuch) {
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(Preset()).c_str(), nullptr));
    const PresetRun run = Run("await \"New Preset\"; press 1; press 2");
    EXPECT_EQ(run.result, PresetDialogIds::kCancel);
    EXPECT_TRUE(run.writes.empty());
    ASSERT_EQ(run.alerts.size(), 1u);
    EXPECT_NE(run.alerts[0].find("A folder named \"My Preset.qvo\" is in this category"), std::string::npos)
        << run.alerts[0];
    EXPECT_TRUE(GetFileKind(Preset()) & FileKind::kFolder);
}

}  // namespace
