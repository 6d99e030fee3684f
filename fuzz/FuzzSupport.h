// What every fuzz target shares: a promise check that ends the run as a crash (so that libFuzzer
// keeps the input), and a reader of the input's bytes a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

// A parser's promise that did not hold: reported like a sanitizer's finding.
#define FUZZ_PROMISE(condition)                                                                  \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "promise broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

// Takes the input apart: small numbers from its front, the rest as bytes.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The next byte, 0 once the input is used up.
    uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    uint16_t Word16() { return static_cast<uint16_t>((Byte() << 8) | Byte()); }
    // The next count bytes, or what is left.
    std::span<const uint8_t> Bytes(size_t count) {
        const size_t taken = count < size_ ? count : size_;
        const std::span<const uint8_t> piece(data_, taken);
        data_ += taken;
        size_ -= taken;
        return piece;
    }
    std::span<const uint8_t> Rest() { return Bytes(size_); }
    size_t Left() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};
