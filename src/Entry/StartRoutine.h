// The start selector's routine: supply or validate the parameters, check the host, run the
// preview dialog when asked, and drive the final pass.
#pragma once

#include "ErrorCodes.h"

struct BatchJob;
struct FilterObjects;
struct HostCall;
struct RunOptions;

// The start routine of the call, over the call's filter objects, with what its scripting asks of
// the run and the outside batch runner's job it handed over (none without one).
ErrorCode DoStart(HostCall& call, FilterObjects& filters, const RunOptions& options, BatchJob* batchJob = nullptr);

// Loads the user's preferences (where the frames library lies), checks that the library's volume
// is there and opens the libraries, so that stored frame paths resolve; a library that failed in
// this call is not tried again. A missing volume is told (16013) and answers 32512: the call ends
// as cancelled before any dialog shows. Otherwise 0.
ErrorCode OpenPreferencesAndLibraries(const HostCall& call);
