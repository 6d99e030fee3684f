// Three-file frames: a colour image and its two masks, each a JPEG file of its own. The input
// holds the three files, the first two preceded by their lengths (16 bits each). The masks must
// cover the colour image pixel for pixel before their coverage is made over the colour image's
// pixel count: each mask is decoded into a buffer of its own size, so a mask smaller than the
// colour image that passed the check would be read past its end.
#include "FrameDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return -1;
    FuzzInput input(data, size);
    const uint16_t firstLength = input.Word16(), secondLength = input.Word16();
    const std::span<const uint8_t> files[3] = {input.Bytes(firstLength), input.Bytes(secondLength), input.Rest()};

    ImageInfo infos[3];
    for (int i = 0; i < 3; ++i) {
        if (fuzz::ReadFrameHeader(files[i], false, kMainImage, infos[i]) != Err::None) return 0;
    }
    if (!ThreePartImagesMatch(infos[0], infos[1], infos[2])) return 0;
    FUZZ_PROMISE(infos[1].Width() == infos[0].Width() && infos[2].Height() == infos[0].Height());

    std::vector<uint8_t> masks[2];
    for (int i = 0; i < 2; ++i) {
        if (fuzz::DecodeFrame(files[i + 1], false, kMainImage, GreyLayout(infos[i + 1]), masks[i]) != Err::None) return 0;
    }
    const ImageInfo coverage = GreyLayout(infos[0]);
    const int64_t pixels = int64_t{coverage.bytesPerRow} * coverage.Height();
    std::vector<uint8_t> frame(static_cast<size_t>(pixels));
    FillCoverage(masks[0].data(), masks[1].data(), frame.data(), pixels);
    return 0;
}
