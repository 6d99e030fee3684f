// The entries Quorvel.8bf exports for an outside batch runner, by these C names: the batch dialog
// over the runner's job, and the three windows a runner shows while it works (its progress with
// Cancel, the question when an output name is taken, the run's summary with its log). A runner
// finds them with GetProcAddress; the *Proc types are their pointers. The plug-in module exports
// them (src/Entry/BatchRunnerEntries.Win.cpp).
//
// The job and the log are the runner's own records (BatchJob, BatchLog), laid out as the shared
// standard library lays them out; the owner is the runner's window the windows stand over (null:
// none). Strings are UTF-8. Every entry is called on the runner's thread, returns a result and
// lets nothing thrown out: a failure is a negative result.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

struct BatchJob;
struct BatchLog;
struct QuorvelBatchProgress;  // a progress window the runner opened; the plug-in's own

extern "C" {

enum QuorvelBatchResult : int32_t {
    kQuorvelBatchOk = 0,
    kQuorvelBatchCancelled = 1,
    kQuorvelBatchRefused = -1,  // a job or an argument that cannot be worked on (see the debug log)
    kQuorvelBatchFailed = -2,   // the window could not be made or run
};

// The batch dialog over the job's settings (the last-used settings are loaded into them first, and
// they are stored as the last-used ones however it ends). currentStackAvailable: the runner can
// apply the current frame stack, so the dialog offers it and the randomizer. kQuorvelBatchOk when
// the user confirmed, kQuorvelBatchCancelled when not; the job is checked as one handed in by a
// descriptor and refused when it is none. Nothing in the job is marked: the runner knows the answer.
int32_t QuorvelDoBatch(BatchJob* job, int32_t currentStackAvailable, HWND owner);
typedef int32_t (*QuorvelDoBatchProc)(BatchJob*, int32_t, HWND);

// "Quorvel Progress": opened hidden (the first sub-progress shows it); null when it cannot be made.
QuorvelBatchProgress* QuorvelBatchProgressOpen(HWND owner);
// "Processing {name}."
int32_t QuorvelBatchProgressSetDocumentName(QuorvelBatchProgress* progress, const char* name);
// "{done} of {total} completed."; the next file's sub-progress starts at 0.
int32_t QuorvelBatchProgressSetProgress(QuorvelBatchProgress* progress, int32_t done, int32_t total);
// The current file's progress in hundredths; shows the window and lets its messages run.
// kQuorvelBatchOk to go on, kQuorvelBatchCancelled once the user pressed Cancel.
int32_t QuorvelBatchProgressSetSubProgress(QuorvelBatchProgress* progress, int32_t hundredths);
// Closes the window; null is nothing to close.
void QuorvelBatchProgressClose(QuorvelBatchProgress* progress);
typedef QuorvelBatchProgress* (*QuorvelBatchProgressOpenProc)(HWND);
typedef int32_t (*QuorvelBatchProgressSetDocumentNameProc)(QuorvelBatchProgress*, const char*);
typedef int32_t (*QuorvelBatchProgressSetProgressProc)(QuorvelBatchProgress*, int32_t, int32_t);
typedef int32_t (*QuorvelBatchProgressSetSubProgressProc)(QuorvelBatchProgress*, int32_t);
typedef void (*QuorvelBatchProgressCloseProc)(QuorvelBatchProgress*);

// "Batch Naming Conflict" over the path taken, modal: 1 Abort, 2 Rename, 3 Rename All, 4 Overwrite,
// 5 Overwrite All (Escape and the close box are Abort), or a negative result.
int32_t QuorvelBatchNamingConflict(const char* path, HWND owner);
typedef int32_t (*QuorvelBatchNamingConflictProc)(const char*, HWND);

// "Batch Summary" with the log's counters, modal, until OK (Show Log... opens the log and stays).
// kQuorvelBatchOk once closed.
int32_t QuorvelBatchSummary(const BatchLog* log, HWND owner);
typedef int32_t (*QuorvelBatchSummaryProc)(const BatchLog*, HWND);

}  // extern "C"

// Every entry, as a runner written in C++ finds them in the module it loaded.
struct QuorvelBatchEntryTable {
    QuorvelDoBatchProc doBatch = nullptr;
    QuorvelBatchProgressOpenProc open = nullptr;
    QuorvelBatchProgressSetDocumentNameProc document = nullptr;
    QuorvelBatchProgressSetProgressProc progress = nullptr;
    QuorvelBatchProgressSetSubProgressProc sub = nullptr;
    QuorvelBatchProgressCloseProc close = nullptr;
    QuorvelBatchNamingConflictProc conflict = nullptr;
    QuorvelBatchSummaryProc summary = nullptr;

    // Fills every entry from the module (null: none). The name of the first entry the module does
    // not export, null when it exports them all.
    const char* Find(HMODULE module) {
        const char* missing = nullptr;
        const auto find = [&](auto& proc, const char* name) {
            using Proc = std::remove_reference_t<decltype(proc)>;
            proc = module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
            if (!proc && !missing) missing = name;
        };
        find(doBatch, "QuorvelDoBatch");
        find(open, "QuorvelBatchProgressOpen");
        find(document, "QuorvelBatchProgressSetDocumentName");
        find(progress, "QuorvelBatchProgressSetProgress");
        find(sub, "QuorvelBatchProgressSetSubProgress");
        find(close, "QuorvelBatchProgressClose");
        find(conflict, "QuorvelBatchNamingConflict");
        find(summary, "QuorvelBatchSummary");
        return missing;
    }
};
