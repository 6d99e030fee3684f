#include "GridRenderCache.h"

#include <algorithm>

void FrameRendering::Release() {
    previewsValid = threePreviews = hasPreviews = composedValid = false;
    width = height = planes = 0;
    composedGeneration = 0;
    // Swapped out, not cleared: the memory goes back.
    std::vector<uint8_t>().swap(frameMask);
    std::vector<uint8_t>().swap(outerMask);
    std::vector<uint8_t>().swap(frameColour);
    std::vector<uint8_t>().swap(composed);
}

void PresetRendering::Release() {
    thumbnailRead = false;
    std::vector<uint8_t>().swap(thumbnail);
}

GridRenderCache::GridRenderCache() { BuildGridBlendTable(blend_); }

void GridRenderCache::Bind(const FrameGridCell& cell, LibraryMode mode, int32_t recordId) {
    for (Binding& binding : bindings_) {
        if (binding.cell != &cell) continue;
        binding.mode = mode;
        binding.recordId = recordId;
        return;
    }
    bindings_.push_back({&cell, mode, recordId});
}

void GridRenderCache::Unbind(const FrameGridCell& cell) {
    std::erase_if(bindings_, [&](const Binding& b) { return b.cell == &cell; });
    for (FrameRendering& slot : frames_)
        if (slot.owner == &cell) slot.owner = nullptr;
    for (PresetRendering& slot : presets_)
        if (slot.owner == &cell) slot.owner = nullptr;
}

bool GridRenderCache::IsRecordShown(LibraryMode mode, int32_t recordId) const {
    return std::any_of(bindings_.begin(), bindings_.end(),
                       [&](const Binding& b) { return b.mode == mode && b.recordId == recordId && recordId > 0; });
}

template <typename Slots>
int32_t GridRenderCache::Assign(Slots& slots, LibraryMode mode, const FrameGridCell& cell, int32_t recordId) {
    ++assignments_;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (slots[size_t(i)].recordId != recordId) continue;
        slots[size_t(i)].owner = &cell;
        slots[size_t(i)].lastAssigned = assignments_;
        return i;
    }
    // An empty slot first, then the one longest unused among those no cell shows: a record
    // scrolled away keeps its image for as long as the cache can spare it.
    int32_t taken = -1;
    for (int32_t i = 0; i < kSlotCount && taken < 0; ++i)
        if (slots[size_t(i)].recordId <= 0) taken = i;
    if (taken < 0) {
        for (int32_t i = 0; i < kSlotCount; ++i) {
            if (IsRecordShown(mode, slots[size_t(i)].recordId)) continue;
            if (taken < 0 || slots[size_t(i)].lastAssigned < slots[size_t(taken)].lastAssigned) taken = i;
        }
    }
    if (taken < 0) taken = 0;
    auto& slot = slots[size_t(taken)];
    slot.Release();
    slot.recordId = recordId;
    slot.owner = &cell;
    slot.lastAssigned = assignments_;
    return taken;
}

int32_t GridRenderCache::AssignFrameSlot(const FrameGridCell& cell, int32_t recordId) {
    return Assign(frames_, LibraryMode::Frames, cell, recordId);
}

int32_t GridRenderCache::AssignPresetSlot(const FrameGridCell& cell, int32_t recordId) {
    return Assign(presets_, LibraryMode::Presets, cell, recordId);
}

// The previews depend on the record and the cell's size alone (a new size reads them again), so a
// change of colour or output keeps them and composes again.
void GridRenderCache::MarkAllStale() {
    for (FrameRendering& slot : frames_) slot.composedValid = false;
}

void GridRenderCache::Reset() {
    for (FrameRendering& slot : frames_) {
        slot.Release();
        slot.recordId = -1;
        slot.owner = nullptr;
    }
    for (PresetRendering& slot : presets_) {
        slot.Release();
        slot.recordId = -1;
        slot.owner = nullptr;
    }
}
