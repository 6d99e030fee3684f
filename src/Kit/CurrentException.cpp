/*
 * Classifies the exception in flight by rethrowing it inside a fresh try and catching it by type,
 * so both functions must run inside a catch block.
 */
#include "CurrentException.h"

#include <new>

ErrorCode ResultOfSuiteError(int32_t code) {
    // -108 keeps its low half 0xFF94, which reads back as -108; a low half of zero or above
    // becomes -30100.
    const auto low = static_cast<int16_t>(static_cast<uint32_t>(code) & 0xFFFF);
    return low < 0 ? low : Err::BadParameters;
}

bool MemoryRanOut() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const ErrorCodeException& e) {
        return e.code == Err::MemoryFull;
    } catch (...) {
        return false;
    }
}

ErrorCode CodeOfCurrentException(ErrorCode otherwise, unsigned passed) noexcept {
    try {
        throw;
    } catch (const ErrorCodeException& e) {
        return (passed & ThrownCodes::kErrorCodes) != 0 ? e.code : otherwise;
    } catch (const SuiteErrorException& e) {
        return (passed & ThrownCodes::kSuiteErrors) != 0 ? ResultOfSuiteError(e.code) : otherwise;
    } catch (...) {
        return otherwise;
    }
}
