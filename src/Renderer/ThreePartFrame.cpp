/*
 * Builds the layouts frame images are decoded in, checks that a three-file frame's masks match its
 * colour image in width and height, and computes per-pixel results from the decoded bytes. These
 * results are the rounded mean of one plane along the image border and a frame's coverage from its
 * inner and outer masks. No state is shared between calls.
 */
#include "ThreePartFrame.h"

#include <algorithm>
#include <initializer_list>

ImageInfo LayoutIn(const ImageInfo& image, uint16_t mode, uint16_t planes) {
    ImageInfo wanted = image;
    wanted.mode = mode;
    wanted.planes = planes;
    wanted.bytesPerPixel = planes;
    // Rows are packed with no padding: a width of 100 with 3 planes gives 300 bytes per row.
    wanted.bytesPerRow = static_cast<uint32_t>(image.Width()) * planes;
    return wanted;
}

ImageInfo GreyLayout(const ImageInfo& image) { return LayoutIn(image, ImageInfo::kModeGrey, 1); }

bool MaskCoversImage(const ImageInfo& colour, const ImageInfo& mask) {
    return mask.Width() == colour.Width() && mask.Height() == colour.Height();
}

bool ThreePartImagesMatch(const ImageInfo& colour, const ImageInfo& inner, const ImageInfo& outer) {
    return MaskCoversImage(colour, inner) && MaskCoversImage(colour, outer);
}

namespace {

// A three-file frame's coverage from its masks as stored: dark where both are light (the frame),
// light where either is dark (the inside the frame surrounds, or what lies beyond its outline).
inline uint8_t CoverageOfMasks(uint8_t inner, uint8_t outer) {
    // If both masks are 255 this gives 0. Inner 200 with outer 255 gives 55, and inner 0 with
    // outer 255 is clamped to 255.
    return static_cast<uint8_t>(std::min(255, 510 - int{inner} - int{outer}));
}

}  // namespace

uint8_t BorderMean(const uint8_t* pixels, const ImageInfo& layout, int plane) {
    const int64_t width = layout.Width(), height = layout.Height();
    const auto at = [&](int64_t x, int64_t y) {
        return uint64_t{pixels[y * layout.bytesPerRow + x * layout.bytesPerPixel + plane]};
    };
    uint64_t sum = 0, count = 0;
    for (int64_t y = 0; y < height; ++y) {
        // A one-row image counts its single row only once.
        const bool edgeRow = y == 0 || y == height - 1;
        if (edgeRow) {
            for (int64_t x = 0; x < width; ++x) sum += at(x, y);
            count += static_cast<uint64_t>(width);
        } else {
            sum += at(0, y);
            ++count;
            // In a one-pixel-wide image the first and last pixels are the same, so it is counted
            // only once.
            if (width > 1) {
                sum += at(width - 1, y);
                ++count;
            }
        }
    }
    // This rounds to the nearest value: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3. An empty
    // image gives 0.
    return count ? static_cast<uint8_t>((sum + count / 2) / count) : 0;
}

void FillCoverage(const uint8_t* inner, const uint8_t* outer, uint8_t* coverage, int64_t count) {
    for (int64_t i = 0; i < count; ++i) coverage[i] = CoverageOfMasks(inner[i], outer[i]);
}
