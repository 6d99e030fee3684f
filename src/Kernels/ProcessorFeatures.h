// What the processor running the plug-in offers beyond the 64-bit baseline (SSE2), asked once.
// The plug-in is built for every 64-bit processor; its vector kernels carry wider forms that the
// callers choose from with this answer.
#pragma once

// The forms a vector kernel comes in: the scalar reference, SSE2 (every 64-bit processor) and AVX2.
enum class VectorWidth { Scalar, Sse2, Avx2 };

// True when the processor and the system both support AVX2 (the system saves the wide registers).
bool ProcessorHasAvx2();

// The widest form this processor runs: AVX2 where it has it, SSE2 everywhere else.
inline VectorWidth WidestVectors() { return ProcessorHasAvx2() ? VectorWidth::Avx2 : VectorWidth::Sse2; }
