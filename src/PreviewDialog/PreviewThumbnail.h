// The picture a preset written from the dialog keeps of the current settings: the overview
// instance's rendered output, which holds the whole document framed by the stack, reduced. The
// overview is rendered to its end before its rows are read.
#pragma once

#include <cstdint>

#include "PluginInterface.h"
#include "ThumbnailGenerator.h"

class PhotoshopFilter;

class OverviewThumbnailSource final : public ThumbnailSource {
public:
    explicit OverviewThumbnailSource(PhotoshopFilter& overview) : overview_(overview) {}

    // The filter rectangle: what the user frames.
    Rect16 HostArea() const override;
    int32_t ScaleFactor() const override;
    int16_t ImageMode() const override;
    // The colour planes of the document's mode; the output's transparency is not pictured.
    int32_t Planes() const override;
    bool IsSixteenBit() const override;
    // Rows of the overview's output once it is rendered whole; samples outside what the overview
    // covers are opaque white. False when the overview holds no output.
    bool ReadRows(const Rect16& area, void* samples) override;

private:
    PhotoshopFilter& overview_;
};
