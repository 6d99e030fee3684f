// The rule that keeps the block's output choices ("Apply to New Layer" and the layered-output mode)
// to what the host and the run can carry out.
#pragma once

#include <cstdint>

#include "SettingsLayout.h"

// What decides which output choices a run can carry out.
struct OutputHost {
    bool photoshop = false;      // the host's signature is '8BIM' or 'vtRl': it takes new layers
    bool layeredOutput = false;  // the run may write layered output (Quorvel::LayeredOutput)
    int32_t kind = 0;            // GetHostKind
};

// A host that takes no new layers gets the plain result (both choices off). A run that may not
// write layered output drops a layered-output mode together with its new layer. A host kind that
// cannot make one layer per frame gets the one new layer that is the closest it offers.
void FitOutputChoicesToHost(RecordRef header, const OutputHost& host);
// The last rule alone, which holds for every stored block the host kind is handed.
void FitOutputOptionToHostKind(RecordRef header, int32_t hostKind);
