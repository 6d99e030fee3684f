// Frame images decoded from memory as the loader decodes them from files: the header read, then
// the pixels into a buffer of exactly the size the wanted layout asks for, so that a write past it
// is the sanitizer's finding.
#pragma once

#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "JpegImage.h"
#include "ThreePartFrame.h"

namespace fuzz {

// A host without colour services: the conversions plain arithmetic does not make are refused.
class NoHostHooks final : public JpegRowHooks {
public:
    ErrorCode ConvertColours(uint16_t, uint16_t, int64_t, const uint8_t*, uint8_t*) override {
        return Err::HostUnsupported;
    }
    void RowDone() override {}
};

// Images whose pixels would take more than this are read up to their header only: the decoding
// of an image that size is memory, not parsing.
inline constexpr int64_t kMaxDecodedBytes = 48 << 20;

inline ErrorCode ReadFrameHeader(std::span<const uint8_t> file, bool container, int n, ImageInfo& info) {
    MemoryImageBytes bytes(file);
    const auto decoder = std::make_unique<JpegDecoder>();
    const JpegDecoderScope scope(*decoder);
    return ReadJpegImageHeader(bytes, container, n, *decoder, info);
}

// Decodes image n of the file in the wanted layout (wanted.bytesPerRow x its height bytes).
// Promise: a refused decoding writes nothing.
inline ErrorCode DecodeFrame(std::span<const uint8_t> file, bool container, int n, const ImageInfo& wanted,
                             std::vector<uint8_t>& pixels) {
    const int64_t size = int64_t{wanted.bytesPerRow} * wanted.Height();
    if (size <= 0 || size > kMaxDecodedBytes) return Err::ImageNotParsable;
    MemoryImageBytes bytes(file);
    const auto decoder = std::make_unique<JpegDecoder>();
    const JpegDecoderScope scope(*decoder);
    ImageInfo image;
    if (const ErrorCode error = ReadJpegImageHeader(bytes, container, n, *decoder, image)) return error;
    pixels.assign(static_cast<size_t>(size), 0xA5);
    NoHostHooks hooks;
    const ErrorCode error = DecodeJpegImage(*decoder, bytes, image, wanted, pixels.data(), hooks);
    if (error == Err::ImageNotParsable && (image.Width() > wanted.Width() || image.Height() > wanted.Height())) {
        for (const uint8_t byte : pixels) FUZZ_PROMISE(byte == 0xA5);
    }
    return error;
}

}  // namespace fuzz
