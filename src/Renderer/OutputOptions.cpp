// The output choices of the parameter block that the apply path asks the filter for: a new layer,
// and the two forms of layered output, which only a run that may write layered output offers.
#include "OutputOptions.h"

#include "HostServices.h"
#include "LockedParameters.h"
#include "Quorvel.h"

namespace {

// True for the two modes that put the result on a new layer. StoreOutputMode compares the mode
// before and after a change by this test.
bool IsNewLayerMode(OutputMode mode) {
    return mode == OutputMode::kNewLayer || mode == OutputMode::kEachFrameToNewLayer;
}

}  // namespace

// The layered-output byte is read first, so a block with both bytes set reads as its layered mode.
// For example, option kOutputToNewLayer with layered kLayeredOutputMask gives kLayerMask. Unknown
// values in either byte fall through to kCurrentLayer.
OutputMode OutputModeOf(RecordRef header) {
    const uint8_t layered = header.Get(BlockLayout::kLayeredOutputMode);
    if (layered == BlockLayout::kLayeredOutputMask) return OutputMode::kLayerMask;
    if (layered == BlockLayout::kLayeredOutputLayers) return OutputMode::kClippingMask;
    const uint8_t option = header.Get(BlockLayout::kOutputOption);
    if (option == BlockLayout::kOutputToNewLayer) return OutputMode::kNewLayer;
    if (option == BlockLayout::kOutputEachFrameToNewLayer) return OutputMode::kEachFrameToNewLayer;
    return OutputMode::kCurrentLayer;
}

// Both bytes are written on every call, so the choice not taken is cleared. Storing kNewLayer
// resets the layered byte to none, and storing kLayerMask sets the option to off. The old mode is
// read before the writes so that the answer can compare old with new.
bool StoreOutputMode(RecordRef header, OutputMode mode) {
    const OutputMode before = OutputModeOf(header);
    uint8_t option = BlockLayout::kOutputOff, layered = BlockLayout::kLayeredOutputNone;
    switch (mode) {
        case OutputMode::kNewLayer: option = BlockLayout::kOutputToNewLayer; break;
        case OutputMode::kEachFrameToNewLayer: option = BlockLayout::kOutputEachFrameToNewLayer; break;
        case OutputMode::kLayerMask: layered = BlockLayout::kLayeredOutputMask; break;
        case OutputMode::kClippingMask: layered = BlockLayout::kLayeredOutputLayers; break;
        case OutputMode::kCurrentLayer: break;
    }
    header.Set(BlockLayout::kOutputOption, option);
    header.Set(BlockLayout::kLayeredOutputMode, layered);
    // The preview shows the frames over the photo whether they land on one new layer or on one a
    // frame.
    return !(IsNewLayerMode(before) && IsNewLayerMode(mode));
}

// Every host kind except kHostKindElements can make one layer per frame.
bool HostKindMakesLayerPerFrame(int32_t hostKind) { return hostKind != kHostKindElements; }

// Turns each-frame-to-new-layer into a single new layer when the kind cannot make one layer per
// frame. Other option values are left as they are.
void FitOutputOptionToHostKind(RecordRef header, int32_t hostKind) {
    if (!HostKindMakesLayerPerFrame(hostKind) &&
        header.Get(BlockLayout::kOutputOption) == BlockLayout::kOutputEachFrameToNewLayer)
        header.Set(BlockLayout::kOutputOption, BlockLayout::kOutputToNewLayer);
}

// The order matters. A host without the photoshop flag clears both bytes and stops. Otherwise, a
// layered mode the run cannot write clears both bytes, its new-layer option included. Only then is
// the host-kind rule applied to what remains.
void FitOutputChoicesToHost(RecordRef header, const OutputHost& host) {
    if (!host.photoshop) {
        header.Set(BlockLayout::kLayeredOutputMode, BlockLayout::kLayeredOutputNone);
        header.Set(BlockLayout::kOutputOption, BlockLayout::kOutputOff);
        return;
    }
    if (!host.layeredOutput && header.Get(BlockLayout::kLayeredOutputMode) != BlockLayout::kLayeredOutputNone) {
        header.Set(BlockLayout::kLayeredOutputMode, BlockLayout::kLayeredOutputNone);
        header.Set(BlockLayout::kOutputOption, BlockLayout::kOutputOff);
    }
    FitOutputOptionToHostKind(header, host.kind);
}

// Follows the same rules as FitOutputChoicesToHost. kCurrentLayer and kNewLayer are offered to any
// host with the photoshop flag set.
bool OutputModeOffered(OutputMode mode, const OutputHost& host) {
    if (!host.photoshop) return false;
    switch (mode) {
        case OutputMode::kEachFrameToNewLayer: return HostKindMakesLayerPerFrame(host.kind);
        case OutputMode::kLayerMask:
        case OutputMode::kClippingMask: return host.layeredOutput;
        default: return true;
    }
}

// Gathers the three facts about this run that the rules above take as input.
OutputHost Quorvel::OutputHostOfRun() const { return OutputHost{IsPhotoshopHost(), LayeredOutput(), GetHostKind()}; }

// Leaves the block untouched when it cannot be locked.
void Quorvel::FitOutputChoicesToHost() {
    const LockedParameters parameters = Stack().Lock();
    if (!parameters) return;
    ::FitOutputChoicesToHost(parameters.View().Block(), OutputHostOfRun());
}

// Answers the raw option byte, or kOutputOff when the block cannot be locked.
uint8_t Quorvel::GetApplyToNewLayer() {
    const LockedParameters parameters = Stack().Lock();
    return parameters ? parameters.View().Block().Get(BlockLayout::kOutputOption) : BlockLayout::kOutputOff;
}

bool Quorvel::WantsLayeredOutputA() { return GetLayeredOutputMode() == BlockLayout::kLayeredOutputMask; }

bool Quorvel::WantsLayeredOutputB() { return GetLayeredOutputMode() == BlockLayout::kLayeredOutputLayers; }

// A run that may not write layered output reads as none whatever the block holds.
// WantsLayeredOutputA and WantsLayeredOutputB are then both false.
uint8_t Quorvel::GetLayeredOutputMode() {
    if (!LayeredOutput()) return BlockLayout::kLayeredOutputNone;
    const LockedParameters parameters = Stack().Lock();
    return parameters ? parameters.View().Block().Get(BlockLayout::kLayeredOutputMode) : BlockLayout::kLayeredOutputNone;
}
