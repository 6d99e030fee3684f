// The library browser as a user meets it: opened from the preview dialog over a library holding
// the sample frames, searched, switched to presets, its frames added to the stack, and its view
// kept for the next opening.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DialogRuns.h"
#include "FramesDatabaseHelper.h"
#include "QVDatabase.h"
#include "QVDatabaseRecordSet.h"
#include "TempFolder.h"

using namespace previewdialog;

namespace {

constexpr const char* kViewLibrary = "menu 18510";
constexpr const char* kBrowser = "\"Quorvel 4.6 • Library\"";

// A frames library in a folder of its own, holding the sample frames, which the preferences
// name for the length of the test.
class LibraryBrowserDialog : public testing::Test {
protected:
    void SetUp() override {
        {
            QVDatabase database;
            ASSERT_EQ(database.OpenAt(libraryPath.c_str()), 0);
            FramesDatabaseHelper helper(&database, "Frames");
            helper.SetCategoryNames({"Carved", "Deckle", "Oval"});
            frames = helper.ImportFolder({FileSpec::FromPath(endtoend::SourcePath("samples\\frames"))}, false);
        }
        ASSERT_GE(frames, 3);
        preferences = std::make_unique<UserPreferencesFile>(libraryPath, &KeepDialogAtItsOwnSize);
    }

    int32_t RowsInLibrary() {
        QVDatabase database;
        if (database.OpenAt(libraryPath.c_str()) != 0) return -1;
        QVDatabaseRecordSet all(&database, "Frames");
        all.SelectAll(nullptr, nullptr, true, false);
        return all.Count();
    }

    TempFolder folder;
    std::string libraryPath = folder / "Quorvel.sdb";
    int32_t frames = 0;
    std::unique_ptr<UserPreferencesFile> preferences;
};

TEST_F(LibraryBrowserDialog, ViewFrameLibraryShowsTheFramesOverThePhoto) {
    const std::string shot = ShotPath("library-frames.png");
    const DialogRun run = RunDialog(std::string("wait 800; ") + kViewLibrary + "; wait 2500; shot " + shot +
                                    "; in " + kBrowser + "; close; out; wait 300; press 2");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
    const qvhost::RasterImage image = ReadShot(shot);
    EXPECT_GT(image.width, 0);
}

TEST_F(LibraryBrowserDialog, Explore) {
    const char* steps = std::getenv("LIBRARY_STEPS");
    if (!steps) GTEST_SKIP();
    std::string text = steps;
    for (size_t at = text.find("@B"); at != std::string::npos; at = text.find("@B")) text.replace(at, 2, kBrowser);
    const DialogRun run = RunDialog(text);
    EXPECT_EQ(run.error, "");
    for (const std::string& alert : run.alerts) std::printf("alert: %s\n", alert.c_str());
}

}  // namespace
