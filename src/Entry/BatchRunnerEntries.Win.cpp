// The doors an outside batch runner goes through: the batch dialog over its job and the windows it
// shows while it works (QuorvelBatchEntries.h). Each is a border: nothing thrown leaves it, and the
// runner hears a result. For the length of each call the runner's window is the host's window, so
// that the windows and their alerts stand over it.
#include <windows.h>

#include <memory>
#include <string>

#include "Alerts.h"
#include "BatchDialog.h"
#include "BatchJobCheck.h"
#include "BatchRunnerDialogs.h"
#include "BatchSettings.h"
#include "CurrentException.h"
#include "DrawingPort.h"
#include "QuorvelBatchEntries.h"
#include "VantrelFileUtils.h"

struct QuorvelBatchProgress {
    BatchProgressDialogWin window;
};

namespace {

// One runner call: the runner's window owns what opens, and a port the dialogs could not dispose
// of while it was in use goes when the call ends, as after a host call.
class RunnerCall {
public:
    explicit RunnerCall(HWND owner) : window_(owner && IsWindow(owner) ? owner : nullptr) {}
    RunnerCall(const RunnerCall&) = delete;
    RunnerCall& operator=(const RunnerCall&) = delete;
    ~RunnerCall() { DisposeDeferredPort(); }

private:
    HostWindowScope window_;
};

// What a failure that got this far tells the runner; the log keeps what it was.
int32_t Failed(const char* entry) noexcept {
    try {
        WriteLogLine("%s> failed with %d\n", entry, static_cast<int>(CodeOfCurrentException(-1, ThrownCodes::kErrorCodes)));
    } catch (...) {
        // The log is a help, not a need: the result says it all the same.
    }
    return kQuorvelBatchFailed;
}

}  // namespace

extern "C" __declspec(dllexport) int32_t QuorvelDoBatch(BatchJob* job, int32_t currentStackAvailable, HWND owner) {
    try {
        RunnerCall call(owner);
        // The runner's pointer is checked as a descriptor's is: a bad one must not end its process.
        BatchJob* checked = BatchJobAtOrLog(reinterpret_cast<uintptr_t>(job), "QuorvelDoBatch");
        if (!checked) return kQuorvelBatchRefused;
        return DoQuorvelBatch(&checked->settings, currentStackAvailable != 0, MorvaneDialog::FrontDialog()) == 0 ? kQuorvelBatchOk
                                                                                    : kQuorvelBatchCancelled;
    } catch (...) {
        return Failed("QuorvelDoBatch");
    }
}

extern "C" __declspec(dllexport) QuorvelBatchProgress* QuorvelBatchProgressOpen(HWND owner) {
    try {
        RunnerCall call(owner);
        auto progress = std::make_unique<QuorvelBatchProgress>();
        if (!progress->window.Window()) return nullptr;
        return progress.release();
    } catch (...) {
        Failed("QuorvelBatchProgressOpen");
        return nullptr;
    }
}

extern "C" __declspec(dllexport) int32_t QuorvelBatchProgressSetDocumentName(QuorvelBatchProgress* progress,
                                                                            const char* name) {
    if (!progress || !name) return kQuorvelBatchRefused;
    try {
        RunnerCall call(nullptr);
        progress->window.SetDocumentName(name);
        return kQuorvelBatchOk;
    } catch (...) {
        return Failed("QuorvelBatchProgressSetDocumentName");
    }
}

extern "C" __declspec(dllexport) int32_t QuorvelBatchProgressSetProgress(QuorvelBatchProgress* progress, int32_t done,
                                                                        int32_t total) {
    if (!progress) return kQuorvelBatchRefused;
    try {
        RunnerCall call(nullptr);
        progress->window.SetProgress(done, total);
        return kQuorvelBatchOk;
    } catch (...) {
        return Failed("QuorvelBatchProgressSetProgress");
    }
}

extern "C" __declspec(dllexport) int32_t QuorvelBatchProgressSetSubProgress(QuorvelBatchProgress* progress,
                                                                           int32_t hundredths) {
    if (!progress) return kQuorvelBatchRefused;
    try {
        RunnerCall call(nullptr);
        return progress->window.SetSubProgress(hundredths) ? kQuorvelBatchOk : kQuorvelBatchCancelled;
    } catch (...) {
        return Failed("QuorvelBatchProgressSetSubProgress");
    }
}

extern "C" __declspec(dllexport) void QuorvelBatchProgressClose(QuorvelBatchProgress* progress) {
    try {
        RunnerCall call(nullptr);
        delete progress;
    } catch (...) {
        Failed("QuorvelBatchProgressClose");
    }
}

extern "C" __declspec(dllexport) int32_t QuorvelBatchNamingConflict(const char* path, HWND owner) {
    if (!path) return kQuorvelBatchRefused;
    try {
        RunnerCall call(owner);
        BatchNamingConflictDialogWin dialog(path);
        dialog.RunModal();
        // A window closed by other means than its buttons loses no file: it stops the run.
        const int32_t answer = dialog.GetResult();
        return answer == BatchNamingConflictDialogWin::kNone ? BatchNamingConflictDialogWin::kAbort : answer;
    } catch (...) {
        return Failed("QuorvelBatchNamingConflict");
    }
}

extern "C" __declspec(dllexport) int32_t QuorvelBatchSummary(const BatchLog* log, HWND owner) {
    if (!log) return kQuorvelBatchRefused;
    try {
        RunnerCall call(owner);
        BatchSummaryDialogWin dialog(*log);
        dialog.RunModal();
        return kQuorvelBatchOk;
    } catch (...) {
        return Failed("QuorvelBatchSummary");
    }
}
