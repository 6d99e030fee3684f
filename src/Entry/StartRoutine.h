// The start selector's routine: supply or validate the parameters, check the host, run the
// preview dialog when asked, and drive the final pass.
#pragma once

#include "ErrorCodes.h"

struct BatchJob;
struct FilterRecord;
struct FilterObjects;
struct HostCall;
struct RunOptions;

// Whether the call shows the dialog: the host asks for it, or hands over no settings to run with
// (a host without scripting, or a call from its menu, carries no descriptor).
bool ShowDialogRequested(const FilterRecord* record);

// What the call's descriptor brought for the preview dialog.
struct DialogRequest {
    BatchJob* batchJob = nullptr;  // the outside batch runner's job, or none
    bool callSettings = false;     // the call's own settings, which the dialog opens on
};

// The start routine of the call, over the call's filter objects, with what its scripting asks of
// the run and brought for the dialog.
ErrorCode DoStart(HostCall& call, FilterObjects& filters, const RunOptions& options, const DialogRequest& request = {});

// Loads the user's preferences (where the frames library lies), checks the library's location and
// opens the libraries, so that stored frame paths resolve; a library that failed in this call is
// not tried again. A location that cannot serve (its volume away, no full path) gives way to the
// library's default place for this call, told to the user and left in the preferences. 0, or the
// code that ends the call (the preferences' "Exit Plug-in" raises it instead).
ErrorCode OpenPreferencesAndLibraries(const HostCall& call);
