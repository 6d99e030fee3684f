// The block's output choices ("Apply to New Layer" and the layered-output mode): the one output
// mode they stand for, as the Option tab offers it, and the rule that keeps them to what the host
// and the run can carry out.
#pragma once

#include <cstdint>

#include "SettingsLayout.h"

// What decides which output choices a run can carry out.
struct OutputHost {
    bool photoshop = false;      // the host's signature is '8BIM' or 'vtRl': it takes new layers
    bool layeredOutput = false;  // the run may write layered output (Quorvel::LayeredOutput)
    int32_t kind = 0;            // GetHostKind
};

// How the result goes back to the document: the Option tab's five choices, by their item numbers.
enum class OutputMode : uint8_t {
    kNewLayer = 1,             // "Apply to New Layer": byte 28 is 1
    kEachFrameToNewLayer = 2,  // "Apply Each Frame to New Layer": byte 28 is 2
    kCurrentLayer = 3,         // "Apply to Current Layer": both bytes 0
    kLayerMask = 4,            // "Apply as Layer Mask": byte 29 is 4
    kClippingMask = 5,         // "Apply as Clipping Mask": byte 29 is 5
};
inline constexpr int kOutputModeCount = 5;

// The mode the two bytes stand for: a layered-output mode (29 is 4 or 5) first, then a new layer
// (28 is 1 or 2), else the current layer. Bytes outside those sets read as the mode they fall to,
// and stay as they are.
OutputMode OutputModeOf(RecordRef header);
// Writes both bytes of the mode. Answers whether the preview must be composed again: it shows the
// same picture for the two new-layer modes, and a new picture for any other change.
bool StoreOutputMode(RecordRef header, OutputMode mode);
// Whether a host of this kind can make one new layer per frame.
bool HostKindMakesLayerPerFrame(int32_t hostKind);

// A host that takes no new layers gets the plain result (both choices off). A run that may not
// write layered output drops a layered-output mode together with its new layer. A host kind that
// cannot make one layer per frame gets the one new layer that is the closest it offers.
void FitOutputChoicesToHost(RecordRef header, const OutputHost& host);
// Whether the host and the run can carry the mode out, by the same rule.
bool OutputModeOffered(OutputMode mode, const OutputHost& host);
// The last rule alone, which holds for every stored block the host kind is handed.
void FitOutputOptionToHostKind(RecordRef header, int32_t hostKind);
