// The output choices of the parameter block that the apply path asks the filter for: a new layer,
// and the two forms of layered output, which only a run that may write layered output offers.
#include "OutputOptions.h"

#include "HostServices.h"
#include "LockedParameters.h"
#include "Quorvel.h"

void FitOutputOptionToHostKind(RecordRef header, int32_t hostKind) {
    if (hostKind == kHostKindElements &&
        header.Get(BlockLayout::kOutputOption) == BlockLayout::kOutputEachFrameToNewLayer)
        header.Set(BlockLayout::kOutputOption, BlockLayout::kOutputToNewLayer);
}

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

void Quorvel::FitOutputChoicesToHost() {
    const LockedParameters parameters = Stack().Lock();
    if (!parameters) return;
    ::FitOutputChoicesToHost(parameters.View().Block(), OutputHost{IsPhotoshopHost(), LayeredOutput(), GetHostKind()});
}

uint8_t Quorvel::GetApplyToNewLayer() {
    const LockedParameters parameters = Stack().Lock();
    return parameters ? parameters.View().Block().Get(BlockLayout::kOutputOption) : BlockLayout::kOutputOff;
}

bool Quorvel::WantsLayeredOutputA() { return GetLayeredOutputMode() == BlockLayout::kLayeredOutputMask; }

bool Quorvel::WantsLayeredOutputB() { return GetLayeredOutputMode() == BlockLayout::kLayeredOutputLayers; }

uint8_t Quorvel::GetLayeredOutputMode() {
    if (!LayeredOutput()) return BlockLayout::kLayeredOutputNone;
    const LockedParameters parameters = Stack().Lock();
    return parameters ? parameters.View().Block().Get(BlockLayout::kLayeredOutputMode) : BlockLayout::kLayeredOutputNone;
}
