// The windows the outside batch runner opens while it works, in the test program itself, driven by
// the ui steps as a user would: the progress window counts files and hundredths of a file and
// answers false once Cancel was pressed; the naming conflict answers the button pressed; the
// summary shows the run's counters and opens the log without ending.
//
// What a modal window shows is read inside its own thread: a press of its text (which has no
// command) takes a snapshot of the texts, so that it sees the window exactly after the steps before.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AlertLog.h"
#include "BatchRunnerDialogs.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "TempFolder.h"
#include "UiShots.h"
#include "Utf.h"
#include "WindowShot.h"

namespace {

using namespace BatchRunnerIds;

std::string WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return Utf16ToUtf8(text);
}

// The texts of items 1..last, by item number, and the window's caption at [0].
using Texts = std::vector<std::string>;

// A modal runner window that photographs its texts when its probe item (a text without a command)
// is pressed.
template <class Dialog>
class Probed final : public Dialog {
public:
    template <class... Args>
    Probed(int16_t probe, int16_t last, std::vector<Texts>& snapshots, Args&&... args)
        : Dialog(std::forward<Args>(args)...), probe_(probe), last_(last), snapshots_(snapshots) {}

    int16_t ItemHit(int16_t item) override {
        if (item != probe_) return Dialog::ItemHit(item);
        Texts texts(static_cast<size_t>(last_) + 1);
        texts[0] = WindowText(this->Window());
        for (int16_t n = 1; n <= last_; ++n) texts[static_cast<size_t>(n)] = WindowText(this->ItemWindow(n));
        snapshots_.push_back(std::move(texts));
        return 0;
    }

private:
    int16_t probe_;
    int16_t last_;
    std::vector<Texts>& snapshots_;
};

std::string Press(int16_t item) { return "press " + std::to_string(item); }

// A picture the steps took stands on the batch dialogs' dark face: the corner below the buttons is
// the interface's dark grey.
void ExpectDarkFace(const std::string& path) {
    qvhost::RasterImage image;
    std::string error;
    ASSERT_TRUE(qvhost::ReadImageFile(path, image, error)) << path << ": " << error;
    EXPECT_EQ(PixelAt(image, 4, image.height - 4), RGB(0x3F, 0x3F, 0x3F)) << path;
}

class BatchRunnerDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { alerts_ = std::make_unique<AlertLog>("1"); }
    void TearDown() override {
        EXPECT_EQ(alerts_->Text(), "");
        alerts_.reset();
    }

    std::unique_ptr<AlertLog> alerts_;
};

}  // namespace

TEST(BatchRunnerTextsTest, PlacesAreFilledInOrderAndNothingElseIsTouched) {
    const struct {
        const char* format;
        std::vector<std::string> values;
        const char* text;
    } cases[] = {
        {"Processing {0}.", {"IMG_0001.jpg"}, "Processing IMG_0001.jpg."},
        {"{0:D} of {1:D} completed.", {"3", "12"}, "3 of 12 completed."},
        {"Total {0:D} files.\r\n{1:D} processed, {2:D} successful.", {"7", "6", "5"},
         "Total 7 files.\r\n6 processed, 5 successful."},
        // A value is put in as it stands: braces in a file name are no places.
        {"File {0} already exists.", {"C:\\out\\{1}.jpg"}, "File C:\\out\\{1}.jpg already exists."},
        // A place without a value, and braces that are no place, stay as written.
        {"{0} and {1} and {x} and {", {"one"}, "one and {1} and {x} and {"},
        {"{1:D}{0:D}", {"a", "b"}, "ba"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillPlaces(c.format, c.values), c.text) << c.format;
}

// The progress window: hidden until the first sub-progress, the document and the count in their
// texts, a bar of total x 100 at done x 100 + the sub-progress, a sub-progress that starts again
// with each file and never reaches into the next file's share.
TEST_F(BatchRunnerDialogsTest, ProgressCountsFilesAndHundredthsOfAFile) {
    BatchProgressDialogWin progress;
    const HWND window = progress.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), "Quorvel Progress");
    EXPECT_EQ(WindowText(progress.ItemWindow(Progress::kCancel)), "Cancel");
    const HWND bar = progress.ItemWindow(Progress::kBar);

    progress.SetDocumentName("Wedding & Party.psd");
    progress.SetProgress(2, 5);
    EXPECT_EQ(WindowText(progress.ItemWindow(Progress::kDocumentText)), "Processing Wedding & Party.psd.");
    EXPECT_EQ(WindowText(progress.ItemWindow(Progress::kCountText)), "2 of 5 completed.");
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 500);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 200);

    EXPECT_TRUE(progress.SetSubProgress(40));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 240);
    progress.SetProgress(3, 5);  // the next file starts at its own share
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 300);

    const struct {
        int32_t done, total, sub;
        int range, position;
        const char* count;
    } steps[] = {
        {3, 5, 0, 500, 300, "3 of 5 completed."},
        {3, 5, 250, 500, 400, "3 of 5 completed."},      // a file fills its own share, not the next
        {3, 5, -20, 500, 300, "3 of 5 completed."},
        {5, 5, 100, 500, 500, "5 of 5 completed."},
        {-1, -4, 50, 0, 0, "0 of 0 completed."},         // counts below none are none
        {30000000, 30000000, 0, INT_MAX, INT_MAX, "30000000 of 30000000 completed."},  // past 32 bits x 100
    };
    for (const auto& step : steps) {
        progress.SetProgress(step.done, step.total);
        EXPECT_TRUE(progress.SetSubProgress(step.sub));
        EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), step.range) << step.done << " " << step.sub;
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), step.position) << step.done << " " << step.sub;
        EXPECT_EQ(WindowText(progress.ItemWindow(Progress::kCountText)), step.count);
    }
}

// Cancel pressed by the user is answered by the next sub-progress, and by every one after it; the
// window stays for the runner to end.
TEST_F(BatchRunnerDialogsTest, CancelMakesTheSubProgressAnswerFalse) {
    bool cancelled = false;
    int32_t reportsAfter = -1;
    const std::string shots = ShotFolder();
    const std::string steps = "await \"Quorvel Progress\"; " +
                              (shots.empty() ? std::string() : "snap " + shots + "/batch-runner-progress.png; ") +
                              Press(Progress::kCancel);
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps(steps), {}, [&] {
        BatchProgressDialogWin progress;
        progress.SetDocumentName("C:\\Users\\Me\\Pictures\\Wedding\\IMG_2041.jpg");
        progress.SetProgress(4, 12);
        // The runner reports until it is told to stop; the bound is generous, the stop is the condition.
        const ULONGLONG end = GetTickCount64() + 60000;
        int32_t sub = 0;
        while (!cancelled && GetTickCount64() < end) {
            cancelled = !progress.SetSubProgress(sub);
            sub = (sub + 1) % 100;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        EXPECT_TRUE(progress.CancelPressed());
        EXPECT_FALSE(progress.SetSubProgress(50)) << "a cancel stays asked for";
        progress.SetProgress(5, 12);
        EXPECT_FALSE(progress.SetSubProgress(0));
        reportsAfter = 2;
        EXPECT_TRUE(IsWindow(progress.Window()));
    });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(reportsAfter, 2);
    if (!shots.empty()) ExpectDarkFace(shots + "/batch-runner-progress.png");
}

// The close box asks to stop as Cancel does.
TEST_F(BatchRunnerDialogsTest, TheCloseBoxCancelsToo) {
    BatchProgressDialogWin progress;
    progress.SetProgress(0, 3);
    ASSERT_TRUE(progress.SetSubProgress(0));
    PostMessageW(progress.Window(), WM_CLOSE, 0, 0);
    bool going = true;
    for (int report = 0; report < 1000 && going; ++report) going = progress.SetSubProgress(report % 100);
    EXPECT_FALSE(going);
    EXPECT_TRUE(IsWindow(progress.Window()));
}

// Each button answers its own result; the path is shown whole in the message, and 0 stands before
// any button was pressed.
TEST_F(BatchRunnerDialogsTest, TheNamingConflictAnswersTheButtonPressed) {
    const std::string path = "C:\\Users\\Me\\Pictures\\Framed\\Wedding_0001.jpg";
    {
        BatchNamingConflictDialogWin unanswered(path);
        EXPECT_EQ(unanswered.GetResult(), 0);
    }
    const struct {
        std::string steps;
        int32_t result;
        const char* label;  // of the button with this result
    } cases[] = {
        {Press(Conflict::kAbort), 1, "Abort"},
        {Press(Conflict::kRename), 2, "Rename"},
        {Press(Conflict::kRenameAll), 3, "Rename All"},
        {Press(Conflict::kOverwrite), 4, "Overwrite"},
        {Press(Conflict::kOverwriteAll), 5, "Overwite All"},
        {"key Return", 2, "Rename"},  // the default loses no file
        {"key Escape", 1, "Abort"},   // and leaving it stops rather than overwrites
    };
    const auto ItemOfResult = [](int32_t result) {
        const int16_t items[] = {0, Conflict::kAbort, Conflict::kRename, Conflict::kRenameAll, Conflict::kOverwrite,
                                 Conflict::kOverwriteAll};
        return items[result];
    };
    const std::string shots = ShotFolder();
    bool photographed = false;
    for (const auto& c : cases) {
        std::vector<Texts> snapshots;
        int32_t result = -1;
        std::string steps = "await \"Batch Naming Conflict\"; " + Press(Conflict::kMessageText) + "; ";
        if (!shots.empty() && !photographed) steps += "snap " + shots + "/batch-runner-conflict.png; ";
        photographed = true;
        const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps(steps + c.steps), {}, [&] {
            Probed<BatchNamingConflictDialogWin> dialog(Conflict::kMessageText, Conflict::kMessageText, snapshots, path);
            dialog.RunModal();
            result = dialog.GetResult();
        });
        EXPECT_TRUE(report.completed) << c.steps << ": " << report.error;
        EXPECT_EQ(result, c.result) << c.steps;
        ASSERT_EQ(snapshots.size(), 1u) << c.steps;
        const Texts& texts = snapshots[0];
        EXPECT_EQ(texts[0], "Batch Naming Conflict");
        EXPECT_EQ(texts[Conflict::kMessageText], "File " + path + " already exists.");
        // The button that gives this result carries its label.
        EXPECT_EQ(texts[static_cast<size_t>(ItemOfResult(c.result))], c.label) << c.steps;
    }
    if (!shots.empty()) ExpectDarkFace(shots + "/batch-runner-conflict.png");
}

// The run's three counters in their text; Show Log... leaves the summary open (a log the shell
// must not open, as here one named .exe, is not handed to it), and OK ends it.
TEST_F(BatchRunnerDialogsTest, TheSummaryShowsTheCountersAndKeepsOpenForTheLog) {
    TempFolder folder;
    const int32_t counters[3] = {12, 11, 9};
    BatchLog log;
    log.counters = counters;
    log.logPath = folder / "run.exe";
    std::vector<Texts> snapshots;
    int16_t ended = -1;
    const std::string shots = ShotFolder();
    const std::string steps = "await \"Batch Summary\"; " +
                              (shots.empty() ? std::string() : "snap " + shots + "/batch-runner-summary.png; ") +
                              Press(Summary::kCountsText) + "; " + Press(Summary::kShowLog) + "; " +
                              Press(Summary::kCountsText) + "; " + Press(Summary::kOk);
    const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps(steps), {}, [&] {
        Probed<BatchSummaryDialogWin> dialog(Summary::kCountsText, Summary::kShowLog, snapshots, log);
        ended = dialog.RunModal();
    });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(ended, Summary::kOk);
    ASSERT_EQ(snapshots.size(), 2u) << "Show Log... ended the summary";
    const Texts& texts = snapshots[0];
    EXPECT_EQ(texts[0], "Batch Summary");
    EXPECT_EQ(texts[Summary::kCountsText], "Total 12 files.\r\n11 processed, 9 successful.");
    EXPECT_EQ(texts[Summary::kOk], "OK");
    EXPECT_EQ(texts[Summary::kShowLog], "Show Log...");
    EXPECT_EQ(snapshots[1][Summary::kCountsText], texts[Summary::kCountsText]);
    if (!shots.empty()) ExpectDarkFace(shots + "/batch-runner-summary.png");
}

// Escape leaves the summary, as the close box does, and is never taken for Show Log...
TEST_F(BatchRunnerDialogsTest, EscapeEndsTheSummary) {
    BatchLog log;  // a runner that kept no counters
    int16_t ended = -1;
    const qvhost::UiReport report =
        qvhost::DriveDialogs(UiSteps("await \"Batch Summary\"; key Escape"), {}, [&] {
            BatchSummaryDialogWin dialog(log);
            ended = dialog.RunModal();
        });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_GT(ended, 0);
    EXPECT_NE(ended, Summary::kShowLog);
}
