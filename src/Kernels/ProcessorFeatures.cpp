#include "ProcessorFeatures.h"

bool ProcessorHasAvx2() {
    // The compiler's check reads the processor's feature words and the system's register state
    // (XGETBV) once; a function-local static keeps the answer for the process.
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2;
}
