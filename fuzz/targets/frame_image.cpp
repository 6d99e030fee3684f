// Frame image files: JPEG streams and .AFX containers (the start search, the APP13 resolution
// reader, the raw thumbnail), their header and their pixels in the layouts the loader asks for.
// The first byte chooses: bit 0 the file is a container, bit 1 its thumbnail, bits 2-3 the wanted
// mode, bit 4 a wider pixel than the mode's planes, bit 5 a layout one row short of the image.
// Promises: a header read describes an image within the bounds a rectangle holds; reading it
// again says the same; a layout too small for the image is refused before a byte is written.
#include "FrameDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return -1;
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const std::span<const uint8_t> file = input.Rest();
    const bool container = flags & 1;
    const int n = flags & 2 ? kThumbnailImage : kMainImage;

    ImageInfo image;
    const ErrorCode error = fuzz::ReadFrameHeader(file, container, n, image);
    if (error && error != Err::ImageNotDecodable) return 0;
    FUZZ_PROMISE(image.Width() >= 1 && image.Width() <= 32767 && image.Height() >= 1 && image.Height() <= 32767);
    ImageInfo again;
    FUZZ_PROMISE(fuzz::ReadFrameHeader(file, container, n, again) == error);
    FUZZ_PROMISE(again.bounds.right == image.bounds.right && again.bounds.bottom == image.bounds.bottom &&
                 again.mode == image.mode && again.planes == image.planes);
    if (error) return 0;

    constexpr uint16_t kModes[][2] = {{ImageInfo::kModeGrey, 1}, {ImageInfo::kModeRGB, 3}, {ImageInfo::kModeCMYK, 4},
                                      {ImageInfo::kModeRGB, 3}};
    const auto& [mode, planes] = kModes[(flags >> 2) & 3];
    ImageInfo wanted = LayoutIn(image, mode, planes);
    if (flags & 0x10) {
        wanted.bytesPerPixel = planes + 1u;
        wanted.bytesPerRow = static_cast<uint32_t>(image.Width()) * wanted.bytesPerPixel;
    }
    if (flags & 0x20) wanted.bounds.bottom = static_cast<int16_t>(wanted.bounds.bottom - 1);
    std::vector<uint8_t> pixels;
    if (fuzz::DecodeFrame(file, container, n, wanted, pixels) == Err::None) {
        FUZZ_PROMISE(!(flags & 0x20));
        for (int plane = 0; plane < static_cast<int>(planes); ++plane) BorderMean(pixels.data(), wanted, plane);
    }
    return 0;
}
