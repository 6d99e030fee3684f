// Batch... as the outside batch runner's user meets it: the runner hands the plug-in its job
// through the descriptor ('FbsT'), the preview dialog's Batch... opens the batch dialog over the
// job's settings, and once the user confirms them the job is marked to run, gets the stack (for the
// current stack, a copy of the parameter block that the runner frees) and the preview dialog ends
// with 2. Without a job the command does nothing, and a cancelled batch dialog leaves the preview
// dialog open with nothing marked.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "../PreviewDialog/DialogRuns.h"
#include "BatchFolders.h"
#include "BatchSettings.h"
#include "Utf.h"

using namespace previewdialog;

namespace {

constexpr const char* kAwaitPreview = "await \"Quorvel 4.6 - *\"; wait 300";
constexpr const char* kBatchCommand = "menu 18103";
constexpr const char* kAwaitBatch = "await \"Quorvel Batch\"; wait 300";

struct JobRun {
    DialogRun run;
    std::unique_ptr<BatchJob> job;
};

// A run of the preview dialog whose host hands over `job` (none: no job), from the default
// preferences.
DialogRun RunWithJob(BatchJob* job, const std::string& steps) {
    const UserPreferencesFile defaults(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(300, 200);
    options.dialog = true;
    options.signature = 'QVts';
    if (job) options.batchJobAddress = reinterpret_cast<uintptr_t>(job);
    options.uiSteps = UiSteps(steps);
    return RunSession(std::move(options));
}

class BatchCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string data;
        GetApplicationDataFolder(data);
        lastUsed_ = AppendPathStep(data, "QVBatchLastUsed.qvq");
        DeleteFileW(Utf8ToUtf16(lastUsed_).c_str());
    }
    void TearDown() override { DeleteFileW(Utf8ToUtf16(lastUsed_).c_str()); }

    std::string lastUsed_;
};

}  // namespace

TEST_F(BatchCommandTest, WithoutAJobBatchDoesNothing) {
    // Were the batch dialog to open, Cancel would close it and leave the preview dialog up, which
    // fails the run.
    const DialogRun run = RunWithJob(nullptr, std::string(kAwaitPreview) + "; " + kBatchCommand + "; press 2");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kCancelled);
}

TEST_F(BatchCommandTest, ACancelledBatchMarksNothingAndTheDialogStays) {
    auto job = std::make_unique<BatchJob>();
    const DialogRun run = RunWithJob(job.get(), std::string(kAwaitPreview) + "; " + kBatchCommand + "; " + kAwaitBatch +
                                                    "; press 2; " + kAwaitPreview + "; press 1");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.startAnswer, kApplied);  // the preview dialog went on to its own Apply
    EXPECT_EQ(job->runRequested, 0);
    EXPECT_EQ(job->parameterCopy, nullptr);
}

// OK marks the job, hands over a copy of the stack for the current stack and none for no stack,
// and ends the preview dialog with 2, which the host hears as a cancel of the filter itself: the
// runner does the work.
TEST_F(BatchCommandTest, AConfirmedBatchHandsTheStackToTheJob) {
    for (const auto& [stackType, copied] : {std::pair{BatchSettings::kStackCurrent, true}, std::pair{BatchSettings::kStackNone, false}}) {
        SCOPED_TRACE(stackType);
        BatchSettings lastUsed;
        lastUsed.SourceType = BatchSettings::kSourceOpenFiles;
        lastUsed.StackType = stackType;
        ASSERT_TRUE(lastUsed.SaveLastUsed());
        auto job = std::make_unique<BatchJob>();
        const DialogRun run =
            RunWithJob(job.get(), std::string(kAwaitPreview) + "; " + kBatchCommand + "; " + kAwaitBatch + "; press 1");
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.startAnswer, kCancelled);
        EXPECT_EQ(job->runRequested, 1);
        EXPECT_EQ(job->settings.SourceType, BatchSettings::kSourceOpenFiles);
        EXPECT_EQ(job->settings.StackType, stackType);
        if (!copied) {
            EXPECT_EQ(job->parameterCopy, nullptr);
            continue;
        }
        ASSERT_NE(job->parameterCopy, nullptr);
        ASSERT_GT(job->parameterCopyLength, 8u);
        // The run-time link means nothing outside the run, and the header's size (16 bits,
        // big-endian, after the link) names the copy's length less the link.
        EXPECT_EQ(std::memcmp(job->parameterCopy, "\0\0\0\0\0\0\0\0", 8), 0);
        const uint8_t* size = job->parameterCopy + 8;
        const uint64_t blockSize = uint64_t{size[0]} << 8 | size[1];
        EXPECT_EQ(blockSize + 8, job->parameterCopyLength);
        HeapFree(GetProcessHeap(), 0, job->parameterCopy);
    }
}
