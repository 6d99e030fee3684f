// The mark that bounds of a maximised window carry (GetBounds sets it, SetBounds and RestoreBounds
// decode it): bit 14 set and bit 13 clear in their top and bottom, which then hold 13-bit signed
// coordinates of the window's restored place. Kept bounds travel through files with the mark in
// them, so whoever checks or stores such bounds reads the mark here.
#pragma once

#include <cstdint>

#include "PluginInterface.h"

namespace MaximisedMark {
inline constexpr int16_t kMark = 0x4000;
inline constexpr int16_t kMask = 0x6000;

inline int16_t SignExtend13(int16_t value) {
    const int v = value & 0x1FFF;
    return static_cast<int16_t>((v & 0x1000) ? v - 0x2000 : v);
}

inline bool IsMarked(const Rect16& bounds) { return (bounds.top & kMask) == kMark; }

// Gives bounds the mark of a maximised window.
inline void Mark(Rect16& bounds) {
    bounds.top = static_cast<int16_t>((bounds.top & 0x1FFF) | kMark);
    bounds.bottom = static_cast<int16_t>((bounds.bottom & 0x1FFF) | kMark);
}

// Takes the mark off bounds that carry it (their top and bottom are then sign-extended from 13
// bits); whether they did.
inline bool Take(Rect16& bounds) {
    if (!IsMarked(bounds)) return false;
    bounds.top = SignExtend13(bounds.top);
    bounds.bottom = SignExtend13(bounds.bottom);
    return true;
}
}  // namespace MaximisedMark
