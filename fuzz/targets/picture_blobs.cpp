// Stored picture blobs: the library's previews and thumbnails, and a preset's thumbnail, whose
// 32-byte header is checked against the bytes that follow it before a pixel is read. Each check a
// drawing stands on is run, and what it accepts is scaled the way the drawing scales it, into
// sizes and turns the input chooses. The pixels lie in a heap block of exactly their size, so any
// read past them is the sanitizer's finding.
#include <vector>

#include "FuzzSupport.h"
#include "PictureHeader.h"
#include "PreviewPictures.h"
#include "ThumbnailLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const int32_t width = 1 + input.Byte() % 48, height = 1 + input.Byte() % 48;
    const uint8_t choice = input.Byte();
    const std::span<const uint8_t> rest = input.Rest();
    const std::vector<uint8_t> blob(rest.begin(), rest.end());
    const uint8_t* bytes = blob.empty() ? nullptr : blob.data();

    // The grid cells' previews, and a preset's thumbnail.
    if (const std::optional<PicturePixels> picture = ReadPictureBlob(bytes, blob.size())) {
        const int32_t first = choice % 4, count = 1 + (choice >> 2) % 4;
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * count);
        ScalePicture(*picture, first, count, (choice & 0x40) != 0, width, height, out.data());
    }
    if (const std::optional<PicturePixels> thumbnail = CheckedPresetThumbnail(blob)) {
        FUZZ_PROMISE(int64_t{thumbnail->height} * thumbnail->width * thumbnail->bytesPerPixel < kMaxPresetThumbnailBytes);
    }

    // The dialogs' thumbnails.
    if (blob.size() > kThumbnailHeaderLength) {
        ThumbnailLayout layout;
        if (DescribeThumbnail(ThumbnailHeader::Read(bytes), blob.size() - kThumbnailHeaderLength, layout)) {
            std::vector<uint8_t> out(static_cast<size_t>(width) * height * layout.planes);
            ScaleThumbnail(layout, bytes + kThumbnailHeaderLength, width, height, out.data(), choice & 1);
        }
    }

    // The library's own thumbnails of a picture: the header check, then every pixel it promises.
    if (blob.size() >= static_cast<size_t>(PictureHeader::kLength)) {
        PictureHeader::Layout layout;
        const uint64_t pixels = blob.size() - PictureHeader::kLength;
        if (PictureHeader::Describe(bytes, pixels, layout)) {
            const uint64_t last = (uint64_t(layout.width) * uint64_t(layout.height) - 1) * uint64_t(layout.bytesPerPixel);
            FUZZ_PROMISE(last + uint64_t(layout.channels) <= pixels);
            volatile uint8_t sink = bytes[PictureHeader::kLength + last + layout.channels - 1];
            (void)sink;
        }
    }
    return 0;
}
