// The picture a preset is saved with in tests: a 30 x 20 RGB image of one grey whose rows the host
// delivers, or refuses to (a host that cannot read its image).
#pragma once

#include <cstdint>
#include <cstring>

#include "ThumbnailGenerator.h"

class PresetPicture : public ThumbnailSource {
public:
    explicit PresetPicture(bool delivers = true) : delivers_(delivers) {}
    Rect16 HostArea() const override { return {0, 0, 20, 30}; }
    int32_t ScaleFactor() const override { return 1; }
    int16_t ImageMode() const override { return 3; }
    int32_t Planes() const override { return 3; }
    bool IsSixteenBit() const override { return false; }
    bool ReadRows(const Rect16& area, void* samples) override {
        const int64_t bytes = int64_t{area.bottom - area.top} * (area.right - area.left) * 3;
        std::memset(samples, 0x5A, static_cast<size_t>(bytes));
        return delivers_;
    }

private:
    bool delivers_;
};
