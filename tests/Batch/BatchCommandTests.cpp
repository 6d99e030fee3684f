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
#include <optional>
#include <string>

#include "../PreviewDialog/DialogRuns.h"
#include "BatchSettings.h"
#include "LastUsedBatchSettings.h"
#include "QuorvelHostCore/Descriptor.h"
#include "TempFolder.h"
#include "VantrelFileUtils.h"
#include "Utf.h"

using namespace previewdialog;

namespace {

constexpr const char* kAwaitPreview = "await \"Quorvel 4.6 - *\"";
constexpr const char* kBatchCommand = "menu 18103";
constexpr const char* kAwaitBatch = "await \"Quorvel Batch\"";

struct JobRun {
    DialogRun run;
    std::unique_ptr<BatchJob> job;
};

// A run of the preview dialog whose host hands over `job` (none: no job), from the default
// preferences; `descriptor` (when given) is the descriptor the host starts from.
DialogRun RunWithAddress(std::optional<uint64_t> address, const std::string& steps, const std::string& descriptor = {}) {
    const UserPreferencesFile defaults(kDefaultLibraryPath, &KeepDialogAtItsOwnSize);
    qvhost::HostOptions options;
    options.pluginPath = endtoend::BinPath("Quorvel.8bf");
    options.document = Photo(300, 200);
    options.dialog = true;
    options.signature = 'QVts';
    options.batchJobAddress = address;
    options.descriptorIn = descriptor;
    options.uiSteps = UiSteps(steps);
    // A loaded machine may take long to bring the preview dialog up: the steps wait for it.
    options.uiDialogWaitMilliseconds = 60000;
    return RunSession(std::move(options));
}

DialogRun RunWithJob(BatchJob* job, const std::string& steps) {
    return RunWithAddress(job ? std::optional<uint64_t>(reinterpret_cast<uintptr_t>(job)) : std::nullopt, steps);
}

// The debug log's lines from `from` on.
std::string LogSince(uint64_t from) {
    const std::string& path = GetLogFilePath();
    std::string text;
    if (FILE* file = _wfopen(Utf8ToUtf16(path).c_str(), L"rb")) {
        _fseeki64(file, static_cast<int64_t>(from), SEEK_SET);
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
        fclose(file);
    }
    return text;
}

uint64_t LogSize() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Utf8ToUtf16(GetLogFilePath()).c_str(), GetFileExInfoStandard, &data)) return 0;
    return uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

class BatchCommandTest : public ::testing::Test {
protected:
    LastUsedBatchSettings lastUsed_;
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

// Values a recorded or hand-made descriptor can carry under 'FbsT' that hold no job: the preview
// dialog opens as without one, Batch... does nothing (were the batch dialog to open, the press of
// 2 would close it and leave the preview dialog up, which fails the run), and the debug log says
// why the address was refused.
TEST_F(BatchCommandTest, AnAddressThatHoldsNoJobLeavesBatchOff) {
    auto tooShort = std::make_unique<uint8_t[]>(64);
    std::memset(tooShort.get(), 0, 64);
    auto job = std::make_unique<BatchJob>();
    job->settings.SourceFolder = std::string(100, 'a');
    const uint64_t jobAddress = reinterpret_cast<uintptr_t>(job.get());
    uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((jobAddress >> (8 * i)) & 0xFF);
    TempFolder folder;
    const std::string wrongType = folder / "integer.qvd";
    qvhost::Descriptor integer;
    integer.Put('FbsT', qvhost::DescriptorValue{int32_t{0x1000}});
    std::string error;
    ASSERT_TRUE(qvhost::WriteDescriptorFile(wrongType, integer, error)) << error;
    const struct {
        const char* what;
        std::optional<uint64_t> address;
        std::string descriptor;
        const char* logged;  // what the log tells, or nothing for no address at all
    } cases[] = {
        {"the address 0", 0, {}, nullptr},
        {"the address 1", 1, {}, "not aligned"},
        {"a small integer", 0x40, {}, "not all in readable and writable memory"},
        {"the unmapped address of the first crash", 0x00000000DEADBEF8ull, {}, "refused"},
        {"a buffer too short for a job", reinterpret_cast<uintptr_t>(tooShort.get()), {}, "refused"},
        {"a job with a string of absurd size", jobAddress, {}, "SourceFolder is no string"},
        {"the address of a job given big-endian", swapped, {}, "refused"},
        {"an integer instead of eight bytes", std::nullopt, wrongType, "not eight bytes of data (type 'long'"},
    };
    // The job's string claims a terabyte: its length field follows its pointer.
    auto* size = reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(&job->settings.SourceFolder) + sizeof(char*));
    *size = 1ull << 40;
    for (const auto& c : cases) {
        const uint64_t logFrom = LogSize();
        const DialogRun run = RunWithAddress(c.address, std::string(kAwaitPreview) + "; " + kBatchCommand + "; press 2",
                                             c.descriptor);
        EXPECT_EQ(run.error, "") << c.what;
        EXPECT_EQ(run.startAnswer, kCancelled) << c.what;
        const std::string log = LogSince(logFrom);
        if (c.logged) {
            EXPECT_NE(log.find("ReadScriptParams> the batch job"), std::string::npos) << c.what << ": " << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        } else {
            EXPECT_EQ(log.find("batch job"), std::string::npos) << c.what << ": " << log;
        }
    }
    *size = 100;
    EXPECT_EQ(job->runRequested, 0);
}
