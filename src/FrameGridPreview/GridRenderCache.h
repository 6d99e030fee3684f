// The renderings of the grid's cells: 30 slots the browser owns and hands to its cells. Each slot
// keeps one frame record's composed thumbnail with the previews it was composed from, and one
// preset record's thumbnail, so that a record scrolled away and back shows without being read or
// composed again. Cells tell the cache which record they show (Bind), so that a slot a shown
// record will want is not handed to another.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "GridComposition.h"
#include "LibraryModes.h"

class FrameGridCell;

// A frame record's rendering.
struct FrameRendering {
    int32_t recordId = -1;
    bool previewsValid = false;
    bool threePreviews = false;
    bool hasPreviews = false;        // the record gave previews (else: no image)
    int32_t width = 0, height = 0;   // of the previews and of the composed image
    std::vector<uint8_t> frameMask;   // k, or m with three previews
    std::vector<uint8_t> outerMask;   // o
    std::vector<uint8_t> frameColour; // the image mode's colours a pixel
    bool composedValid = false;
    uint32_t composedGeneration = 0;  // the sample's generation it was composed over
    int32_t planes = 0;
    std::vector<uint8_t> composed;
    const FrameGridCell* owner = nullptr;
    uint64_t lastAssigned = 0;

    // Frees the pictures and clears the flags; the record id stays.
    void Release();
};

// A preset record's thumbnail, read once from its file.
struct PresetRendering {
    int32_t recordId = -1;
    bool thumbnailRead = false;
    std::vector<uint8_t> thumbnail;  // header and pixels, checked; empty: none usable
    const FrameGridCell* owner = nullptr;
    uint64_t lastAssigned = 0;

    void Release();
};

class GridRenderCache {
public:
    static constexpr int32_t kSlotCount = 30;

    GridRenderCache();
    GridRenderCache(const GridRenderCache&) = delete;
    GridRenderCache& operator=(const GridRenderCache&) = delete;

    // What a cell shows: its mode and record id (-1 none). A cell that goes unbinds itself.
    void Bind(const FrameGridCell& cell, LibraryMode mode, int32_t recordId);
    void Unbind(const FrameGridCell& cell);

    // The slot for the cell's record: the slot that holds the record (its former owner loses it);
    // else the first empty slot; else, emptied, the slot longest unassigned among those whose
    // record no bound cell shows; else slot 0, emptied. The cell owns the slot until another
    // takes it.
    int32_t AssignFrameSlot(const FrameGridCell& cell, int32_t recordId);
    int32_t AssignPresetSlot(const FrameGridCell& cell, int32_t recordId);

    FrameRendering& FrameSlot(int32_t slot) { return frames_[size_t(slot)]; }
    PresetRendering& PresetSlot(int32_t slot) { return presets_[size_t(slot)]; }
    const FrameRendering& FrameSlot(int32_t slot) const { return frames_[size_t(slot)]; }

    // A change of background, layered output or option: every frame rendering is composed again
    // when next drawn. Its previews are read again only for a new cell size.
    void MarkAllStale();
    // The browser hides: every slot is emptied.
    void Reset();

    const GridBlendTable& BlendTable() const { return blend_; }
    // How many compositions the cells have made through this cache.
    uint64_t Compositions() const { return compositions_; }
    void CountComposition() { ++compositions_; }

private:
    struct Binding {
        const FrameGridCell* cell = nullptr;
        LibraryMode mode = LibraryMode::Frames;
        int32_t recordId = -1;
    };
    bool IsRecordShown(LibraryMode mode, int32_t recordId) const;
    template <typename Slots>
    int32_t Assign(Slots& slots, LibraryMode mode, const FrameGridCell& cell, int32_t recordId);

    std::array<FrameRendering, kSlotCount> frames_;
    std::array<PresetRendering, kSlotCount> presets_;
    std::vector<Binding> bindings_;
    GridBlendTable blend_;
    uint64_t compositions_ = 0;
    uint64_t assignments_ = 0;
};
