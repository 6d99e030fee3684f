// The photo the host-driven benchmarks frame: an 8-bit RGB document of diagonal ramps, different in
// each plane, so that no plane is flat and no two pixels of a row repeat for long.
#pragma once

#include <cstdint>

#include "Document.h"

inline qvhost::Document PatternedPhoto(int32_t width, int32_t height) {
    qvhost::Document document(width, height, qvhost::ImageMode{qvhost::ColorMode::RGB, 8});
    for (int p = 0; p < 3; ++p)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                document.SetSample(p, x, y, static_cast<uint16_t>((x * 13 + y * 7 + p * 61) & 0xFF));
    return document;
}
