// The stand-in host as an outside batch runner (--batch-job [FILE.qvq]): it builds a batch job in
// its own process (settings from a batch settings file, or the defaults), hands its address to the
// filter as 'FbsT' with the dialog shown, and after the start call reports what the job holds.
// When the user accepted a batch, it goes through the source files as a runner would, in its
// progress window, and shows the run's summary, both opened through the plug-in's runner entries
// (QuorvelBatchEntries.h). It renders nothing and writes no image: each file's output name is
// worked out and written to the run's log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "QuorvelHostCore/HostSession.h"

namespace qvhost {

struct BatchRunnerOptions {
    bool enabled = false;
    std::string settingsPath;  // a .qvq file; empty: the defaults
};

// Takes "--batch-job" and the .qvq file after it, when one follows, out of the arguments. False
// with the reason for a second --batch-job.
bool TakeBatchJobOption(std::vector<std::string>& arguments, BatchRunnerOptions& runner, std::string& error);

// The lines of the usage text for the option.
std::string BatchRunnerUsage();

// The outcome of a run as a runner.
struct BatchRunnerResult {
    HostRunResult host;
    bool jobBuilt = false;     // the settings file was read (or the defaults taken)
    bool runRequested = false; // the user accepted a batch
    int32_t total = 0, processed = 0, successful = 0;
    bool cancelled = false;    // Cancel in the progress window
    std::string logPath;       // the run's log, when the files were gone through
    std::string settingsXml;   // the job's settings after the call, as a .qvq holds them
    uint64_t parameterCopyLength = 0;
    std::string error;         // why the job could not be built or the runner could not work
    int exitCode = 1;          // 0 for an accepted batch gone through, else the host's
};

// Runs the session as the runner; report (may be null) gets what the job holds after the call.
BatchRunnerResult RunAsBatchRunner(HostOptions options, const BatchRunnerOptions& runner, std::FILE* report);

}  // namespace qvhost
