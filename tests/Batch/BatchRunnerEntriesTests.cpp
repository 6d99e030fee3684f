// The plug-in's entries for an outside batch runner, as a runner reaches them: Quorvel.8bf loaded
// with LoadLibrary, each entry found by its C name with GetProcAddress, and each window it opens
// driven by the ui steps as the runner's user would: the progress hears Cancel, the naming
// conflict answers the button pressed, the summary shows the runner's counters, and the batch
// dialog edits the runner's job and answers OK or Cancel. What is no job, or no argument, is
// refused with a result and opens nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../EndToEnd/EndToEndSupport.h"
#include "AlertLog.h"
#include "BatchFolders.h"
#include "BatchRunnerDialogIds.h"
#include "BatchSettings.h"
#include "LastUsedBatchSettings.h"
#include "QuorvelBatchEntries.h"
#include "QuorvelHostCore/ImageFiles.h"
#include "QuorvelHostCore/UiScript.h"
#include "UiShots.h"
#include "Utf.h"
#include "WindowShot.h"

namespace {

using namespace BatchRunnerIds;

// The module as a runner holds it, with its entries.
struct Module : QuorvelBatchEntryTable {
    HMODULE module = nullptr;
    const char* missing = nullptr;  // the first entry the module does not export

    Module() : module(LoadLibraryW(Utf8ToUtf16(endtoend::BinPath("Quorvel.8bf")).c_str())) { missing = Find(module); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() {
        if (module) FreeLibrary(module);
    }
};

std::string WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return Utf16ToUtf8(text);
}

// The texts of the windows in a top-level window of that caption, read from another thread while
// the window runs, once it shows `awaited` (bounded: a window that never shows it gives what it had).
class TextWatch {
public:
    TextWatch(std::wstring caption, std::string awaited)
        : hook_(SetWindowsHookExW(WH_CALLWNDPROC, &NoteSetText, nullptr, GetCurrentThreadId())) {
        given_ = &set_;
        thread_ = std::thread([this, caption = std::move(caption), awaited = std::move(awaited)] {
            const ULONGLONG end = GetTickCount64() + 60000;
            while (GetTickCount64() < end) {
                if (const HWND window = FindWindowW(nullptr, caption.c_str()); window && IsWindowVisible(window)) {
                    std::vector<std::string> texts;
                    EnumChildWindows(
                        window,
                        [](HWND child, LPARAM list) {
                            reinterpret_cast<std::vector<std::string>*>(list)->push_back(WindowText(child));
                            return TRUE;
                        },
                        reinterpret_cast<LPARAM>(&texts));
                    texts_ = texts;
                    for (const std::string& text : texts)
                        if (text == awaited) return;
                }
                Sleep(20);
            }
        });
    }
    TextWatch(const TextWatch&) = delete;
    TextWatch& operator=(const TextWatch&) = delete;
    ~TextWatch() {
        if (thread_.joinable()) thread_.join();
        if (hook_) UnhookWindowsHookEx(hook_);
        given_ = nullptr;
    }
    // Waits for the watch to end and gives what it read, and every text a window of this thread
    // was given meanwhile: a box answered at once may go before the watch reads it.
    std::vector<std::string> Texts() {
        if (thread_.joinable()) thread_.join();
        std::vector<std::string> texts = texts_;
        texts.insert(texts.end(), set_.begin(), set_.end());
        return texts;
    }

private:
    // The boxes run on the thread that made the watch: their texts are noted as they are set.
    static LRESULT CALLBACK NoteSetText(int code, WPARAM wParam, LPARAM lParam) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && call && call->message == WM_SETTEXT && call->lParam && given_)
            given_->push_back(Utf16ToUtf8(reinterpret_cast<const wchar_t*>(call->lParam)));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::vector<std::string>* given_ = nullptr;

    HHOOK hook_;
    std::vector<std::string> set_;
    std::vector<std::string> texts_;
    std::thread thread_;
};

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

std::string Press(int16_t item) { return "press " + std::to_string(item); }

std::string Snap(const std::string& name) {
    const std::string shots = ShotFolder();
    return shots.empty() ? std::string() : "snap " + shots + "/" + name + "; ";
}

class BatchRunnerEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(module_.module, nullptr);
        ASSERT_EQ(module_.missing, nullptr) << "the module exports no " << module_.missing;
        alerts_ = std::make_unique<AlertLog>("1");
    }
    void TearDown() override {
        if (alerts_) {
            EXPECT_EQ(alerts_->Text(), "");
        }
    }

    Module module_;
    std::unique_ptr<AlertLog> alerts_;
    LastUsedBatchSettings lastUsed_;
};

}  // namespace

TEST_F(BatchRunnerEntriesTest, TheProgressCountsFilesAndHearsCancel) {
    std::atomic<bool> cancelled = false;
    int32_t after = -1;
    TextWatch watch(L"Quorvel Progress", "2 of 3 completed.");
    const qvhost::UiReport report = qvhost::DriveDialogs(
        UiSteps("await \"Quorvel Progress\"; " + Snap("entries-progress.png") + Press(Progress::kCancel)), {},
        [&] {
            QuorvelBatchProgress* progress = module_.open(nullptr);
            ASSERT_NE(progress, nullptr);
            EXPECT_EQ(module_.document(progress, "IMG_0002 Ω.jpg"), kQuorvelBatchOk);
            EXPECT_EQ(module_.progress(progress, 2, 3), kQuorvelBatchOk);
            // The runner reports until it is told to stop; the bound is generous, the stop is the condition.
            const ULONGLONG end = GetTickCount64() + 60000;
            for (int32_t hundredths = 0; !cancelled && GetTickCount64() < end; hundredths = (hundredths + 1) % 100) {
                const int32_t answer = module_.sub(progress, hundredths);
                EXPECT_TRUE(answer == kQuorvelBatchOk || answer == kQuorvelBatchCancelled) << answer;
                cancelled = answer == kQuorvelBatchCancelled;
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
            after = module_.sub(progress, 50);
            module_.close(progress);
        });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(after, kQuorvelBatchCancelled) << "a cancel stays asked for";
    const std::vector<std::string> texts = watch.Texts();
    EXPECT_TRUE(Holds(texts, "Processing IMG_0002 Ω.jpg.")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(Holds(texts, "2 of 3 completed.")) << ::testing::PrintToString(texts);
    EXPECT_EQ(FindWindowW(nullptr, L"Quorvel Progress"), nullptr) << "closing left the window";
}

TEST_F(BatchRunnerEntriesTest, TheNamingConflictAnswersTheButtonPressed) {
    const std::string path = "C:\\Users\\Me\\Framed\\Wedding_0001.jpg";
    const struct {
        std::string steps;
        int32_t answer;
    } cases[] = {
        {Snap("entries-conflict.png") + Press(Conflict::kOverwriteAll), 5},
        {Press(Conflict::kRename), 2},
        {"key Escape", 1},
        {"close", 1},
    };
    for (const auto& c : cases) {
        int32_t answer = -9;
        TextWatch watch(L"Batch Naming Conflict", "File " + path + " already exists.");
        const qvhost::UiReport report =
            qvhost::DriveDialogs(UiSteps("await \"Batch Naming Conflict\"; " + c.steps), {},
                                 [&] { answer = module_.conflict(path.c_str(), nullptr); });
        EXPECT_TRUE(report.completed) << c.steps << ": " << report.error;
        EXPECT_EQ(answer, c.answer) << c.steps;
        EXPECT_TRUE(Holds(watch.Texts(), "File " + path + " already exists.")) << c.steps;
    }
}

TEST_F(BatchRunnerEntriesTest, TheSummaryShowsTheRunnersCounters) {
    const int32_t counters[3] = {12, 11, 9};
    BatchLog log;
    log.counters = counters;
    int32_t answer = -9;
    TextWatch watch(L"Batch Summary", "Total 12 files.\r\n11 processed, 9 successful.");
    const qvhost::UiReport report = qvhost::DriveDialogs(
        UiSteps("await \"Batch Summary\"; " + Snap("entries-summary.png") + Press(Summary::kOk)), {},
        [&] { answer = module_.summary(&log, nullptr); });
    EXPECT_TRUE(report.completed) << report.error;
    EXPECT_EQ(answer, kQuorvelBatchOk);
    EXPECT_TRUE(Holds(watch.Texts(), "Total 12 files.\r\n11 processed, 9 successful."));
}

// The batch dialog over the runner's own job: Apply with settings that can run answers OK, Cancel
// answers a cancel; the job's record is edited in place and the hand-off is left to the runner.
TEST_F(BatchRunnerEntriesTest, TheBatchDialogEditsTheRunnersJob) {
    for (const auto& [steps, answer] : {std::pair{Snap("entries-batch.png") + Press(1), int32_t{kQuorvelBatchOk}},
                                        std::pair{std::string("key Escape"), int32_t{kQuorvelBatchCancelled}}}) {
        lastUsed_.Remove();
        auto job = std::make_unique<BatchJob>();
        job->settings.SourceType = BatchSettings::kSourceOpenFiles;
        job->settings.StackType = BatchSettings::kStackNone;
        int32_t got = -9;
        const qvhost::UiReport report = qvhost::DriveDialogs(UiSteps("await \"Quorvel Batch\"; " + steps), {},
                                                             [&] { got = module_.doBatch(job.get(), 1, nullptr); });
        EXPECT_TRUE(report.completed) << steps << ": " << report.error;
        EXPECT_EQ(got, answer) << steps;
        EXPECT_EQ(job->settings.SourceType, BatchSettings::kSourceOpenFiles);
        EXPECT_EQ(job->settings.StackType, BatchSettings::kStackNone);
        EXPECT_EQ(job->runRequested, 0);
        EXPECT_EQ(job->parameterCopy, nullptr);
    }
}

// What is no job or no argument opens no window: each answer comes back at once, with no ui step
// to close anything.
TEST_F(BatchRunnerEntriesTest, WhatIsNoJobOrNoArgumentIsRefused) {
    auto zeroed = std::make_unique<uint8_t[]>(sizeof(BatchJob));
    std::memset(zeroed.get(), 0, sizeof(BatchJob));
    EXPECT_EQ(module_.doBatch(nullptr, 1, nullptr), kQuorvelBatchRefused);
    EXPECT_EQ(module_.doBatch(reinterpret_cast<BatchJob*>(zeroed.get()), 1, nullptr), kQuorvelBatchRefused);
    EXPECT_EQ(module_.doBatch(reinterpret_cast<BatchJob*>(uintptr_t{0xDEADBEF8}), 1, nullptr), kQuorvelBatchRefused);
    EXPECT_EQ(module_.document(nullptr, "x"), kQuorvelBatchRefused);
    EXPECT_EQ(module_.progress(nullptr, 1, 2), kQuorvelBatchRefused);
    EXPECT_EQ(module_.sub(nullptr, 1), kQuorvelBatchRefused);
    module_.close(nullptr);
    EXPECT_EQ(module_.conflict(nullptr, nullptr), kQuorvelBatchRefused);
    EXPECT_EQ(module_.summary(nullptr, nullptr), kQuorvelBatchRefused);
    QuorvelBatchProgress* progress = module_.open(nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(module_.document(progress, nullptr), kQuorvelBatchRefused);
    module_.close(progress);
    EXPECT_EQ(GetFileAttributesW(Utf8ToUtf16(lastUsed_.Path()).c_str()), INVALID_FILE_ATTRIBUTES)
        << "a refused job stored settings as the last-used ones";
}
