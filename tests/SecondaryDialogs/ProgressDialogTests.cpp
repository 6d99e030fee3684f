// The progress window in the test program itself: it stays hidden until the first report, shows
// the count and the stage, lets messages run inside each report so that Stop reaches it, and goes
// with its object. The hold of an operation disables its windows for exactly its length.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>

#include "AlertLog.h"
#include "BusyScope.h"
#include "ProgressDialog.h"

namespace {

std::string ItemText(const ProgressDialog& dialog, int16_t item) {
    char text[256] = {};
    GetWindowTextA(dialog.ItemWindow(item), text, sizeof text);
    return text;
}

class ProgressDialogTest : public ::testing::Test {
protected:
    void SetUp() override { alerts_ = std::make_unique<AlertLog>("1"); }
    void TearDown() override {
        EXPECT_EQ(alerts_->Text(), "");
        alerts_.reset();
    }

    std::unique_ptr<AlertLog> alerts_;
};

TEST_F(ProgressDialogTest, TheFirstReportShowsTheWindowDrawnWithTheCountAndTheBar) {
    ProgressDialog progress;
    const HWND window = progress.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(ItemText(progress, ProgressIds::kStage), "");
    EXPECT_EQ(ItemText(progress, ProgressIds::kCount), "");
    EXPECT_EQ(ItemText(progress, ProgressIds::kSecondStage), "");

    progress.SetStage(ProgressIds::kImportingFrames);
    EXPECT_EQ(ItemText(progress, ProgressIds::kStage), "Importing Frames");
    progress.SetTotal(100000);  // beyond the 16 bits of a plain bar range
    EXPECT_FALSE(progress.SetProgress(70000));
    EXPECT_TRUE(IsWindowVisible(window));
    // Drawn once before the report came back: nothing of it waits to be painted.
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
    EXPECT_EQ(ItemText(progress, ProgressIds::kCount), "70000 of 100000");
    const HWND bar = progress.ItemWindow(ProgressIds::kBar);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100000);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 70000);

    // A count beyond the total fills the bar and is shown as it came.
    EXPECT_FALSE(progress.SetProgress(100001));
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 100000);
    EXPECT_EQ(ItemText(progress, ProgressIds::kCount), "100001 of 100000");
}

TEST_F(ProgressDialogTest, StopPressedBetweenReportsIsAnsweredByTheNextAndLeavesTheWindow) {
    ProgressDialog progress;
    progress.SetTotal(10);
    ASSERT_FALSE(progress.SetProgress(1));
    PostMessageA(progress.ItemWindow(ProgressIds::kStop), BM_CLICK, 0, 0);
    // The click runs inside a report; a report lets through what is pending when it comes.
    bool stopped = false;
    for (int32_t count = 2; count <= 10 && !stopped; ++count) stopped = progress.SetProgress(count);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(progress.StopPressed());
    EXPECT_TRUE(progress.SetProgress(10)) << "a stop stays asked for";
    // Only the operation's owner ends the window.
    EXPECT_TRUE(IsWindow(progress.Window()));
    EXPECT_TRUE(progress.IsOpen());
}

TEST_F(ProgressDialogTest, ClosingTheWindowAsksToStopAndLeavesItToTheOperation) {
    ProgressDialog progress;
    progress.SetTotal(10);
    ASSERT_FALSE(progress.SetProgress(1));
    PostMessageA(progress.Window(), WM_CLOSE, 0, 0);
    bool stopped = false;
    for (int32_t count = 2; count <= 10 && !stopped; ++count) stopped = progress.SetProgress(count);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(IsWindow(progress.Window()));
}

// The dialogs run their idle work (the preview's render, the presets library's rebuild) from timers:
// none may run inside the operation that reports.
TEST_F(ProgressDialogTest, AReportRunsNoTimerOfAnotherWindow) {
    static int ticks;
    ticks = 0;
    const HWND other = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetTimer(other, 1, 1, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    ProgressDialog progress;
    progress.SetTotal(3);
    for (int32_t count = 1; count <= 3; ++count) {
        Sleep(20);  // the timer is due
        progress.SetProgress(count);
    }
    EXPECT_EQ(ticks, 0);
    // It was due all along: the thread's own loop runs it.
    MSG message;
    for (int n = 0; n < 1000 && ticks == 0 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++n)
        DispatchMessageA(&message);
    EXPECT_GT(ticks, 0);
    KillTimer(other, 1);
    DestroyWindow(other);
}

TEST_F(ProgressDialogTest, EachStageNamesItsOperation) {
    ProgressDialog progress;
    const struct {
        int id;
        const char* text;
    } stages[] = {
        {ProgressIds::kDeletingRecords, "Deleting Records"},
        {ProgressIds::kImportingFrames, "Importing Frames"},
        {ProgressIds::kImportingTextures, "Importing Textures"},
        {ProgressIds::kImportingPresets, "Importing Presets"},
        {ProgressIds::kCheckingPresets, "Checking Presets Database"},
    };
    for (const auto& stage : stages) {
        progress.SetStage(stage.id);
        EXPECT_EQ(ItemText(progress, ProgressIds::kStage), stage.text);
    }
    progress.SetSecondStageText("frame.jpg");
    EXPECT_EQ(ItemText(progress, ProgressIds::kSecondStage), "frame.jpg");
}

TEST_F(ProgressDialogTest, TheWindowBelongsToItsParentsWindowAndGoesWithItsObject) {
    ProgressDialog parent;
    HWND window = nullptr;
    {
        ProgressDialog progress(&parent);
        window = progress.Window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetWindow(window, GW_OWNER), parent.Window());
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(IsWindow(parent.Window()));
}

TEST(BusyScopeTest, AnOperationDisablesItsWindowsForItsLengthAndGivesBackWhatItFound) {
    const auto makeWindow = [] {
        return CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    };
    const HWND owner = makeWindow(), other = makeWindow(), disabledBefore = makeWindow(), gone = makeWindow();
    ASSERT_TRUE(owner && other && disabledBefore && gone);
    EnableWindow(disabledBefore, FALSE);
    DestroyWindow(gone);

    BusyState busy;
    EXPECT_FALSE(busy.Running());
    {
        const BusyScope operation(busy, {owner, other, disabledBefore, gone, nullptr});
        EXPECT_TRUE(busy.Running());
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_FALSE(IsWindowEnabled(other));
        {
            // An operation inside the first leaves the windows to the outer one.
            const BusyScope inner(busy, {owner});
            EXPECT_TRUE(busy.Running());
        }
        EXPECT_TRUE(busy.Running());
        EXPECT_FALSE(IsWindowEnabled(owner));
    }
    EXPECT_FALSE(busy.Running());
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_FALSE(IsWindowEnabled(disabledBefore));
    for (const HWND window : {owner, other, disabledBefore}) DestroyWindow(window);
}

}  // namespace
