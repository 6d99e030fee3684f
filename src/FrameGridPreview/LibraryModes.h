// What every part of the library browser names alike: the library it shows, and the colour the
// frames are shown over.
#pragma once

#include <cstdint>

enum class LibraryMode : int32_t { Frames = 0, Presets = 1 };

enum class FrameBackground : uint8_t { White = 0, Black = 1 };
