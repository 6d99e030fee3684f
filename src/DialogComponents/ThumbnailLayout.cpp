#include "ThumbnailLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "BigEndian.h"
#include "ImageModes.h"
#include "PictureHeader.h"

namespace {

// The step between source positions of neighbouring output positions, the ends mapped onto each
// other. A one-pixel side has no second end to map: it takes the first row or column.
double SamplingStep(int32_t sourceLength, int32_t outputLength) {
    return outputLength > 1 ? double(sourceLength - 1) / double(outputLength - 1) : 0.0;
}

// Colour planes of the 8-bit modes a thumbnail may have; bitmap pixels are bits, not bytes.
int32_t ThumbnailColourPlanes(int16_t mode) {
    if (mode == kModeBitmap) return 0;
    const ImageModeInfo* info = FindImageMode(mode);
    if (!info || info->bytesPerSample != 1) return 0;
    return info->colourPlanes;
}

}  // namespace

// ---- The header

ThumbnailHeader ThumbnailHeader::Read(const uint8_t* bytes) {
    ThumbnailHeader header;
    header.imageMode = BigEndian::ReadI16(bytes + PictureHeader::kImageMode);
    header.planes = BigEndian::Read16(bytes + PictureHeader::kChannels);
    header.pixelStep = BigEndian::Read32(bytes + PictureHeader::kBytesPerPixel);
    header.rowBytes = BigEndian::Read32(bytes + PictureHeader::kRowBytes);
    header.bounds = PictureHeader::ReadRect(bytes);
    return header;
}

void ThumbnailHeader::Write(uint8_t* bytes) const {
    BigEndian::WriteI16(bytes + PictureHeader::kImageMode, imageMode);
    BigEndian::Write16(bytes + PictureHeader::kChannels, planes);
    BigEndian::Write32(bytes + PictureHeader::kBytesPerPixel, pixelStep);
    BigEndian::Write32(bytes + PictureHeader::kRowBytes, rowBytes);
    PictureHeader::WriteRect(bytes, bounds);
}

bool DescribeThumbnail(const ThumbnailHeader& header, uint64_t pixelBytes, ThumbnailLayout& layout) {
    const int32_t colourPlanes = ThumbnailColourPlanes(header.imageMode);
    const int32_t planes = header.planes;
    const int32_t width = RectWidth(header.bounds), height = RectHeight(header.bounds);
    // The mode's colour planes must all be there: displayPixels reads them from every pixel.
    if (colourPlanes < 1 || planes < colourPlanes || planes > kMaxThumbnailPlanes) return false;
    if (width < 1 || height < 1) return false;
    const uint64_t step = header.pixelStep, rowBytes = header.rowBytes;
    if (step < uint64_t(planes) || step > INT32_MAX || rowBytes > INT32_MAX) return false;
    // Each row holds its pixels, the last one only its planes.
    const uint64_t rowSpan = uint64_t(width - 1) * step + uint64_t(planes);
    if (rowBytes < rowSpan) return false;
    if (uint64_t(height - 1) * rowBytes + rowSpan > pixelBytes) return false;
    layout.imageMode = header.imageMode;
    layout.width = width;
    layout.height = height;
    layout.planes = planes;
    layout.colourPlanes = colourPlanes;
    layout.pixelStep = static_cast<int32_t>(step);
    layout.rowBytes = static_cast<int32_t>(rowBytes);
    return true;
}

// ---- Scaling

void ScaleThumbnail(const ThumbnailLayout& layout, const uint8_t* pixels, int32_t width, int32_t height, uint8_t* out,
                    uint32_t flags) {
    const double stepX = SamplingStep(layout.width, width);
    const double stepY = SamplingStep(layout.height, height);
    const size_t planes = size_t(layout.planes);
    for (int32_t j = 0; j < height; ++j) {
        const int32_t sourceRow = std::clamp(RoundToInt(j * stepY), 0, layout.height - 1);
        const uint8_t* row = pixels + int64_t{sourceRow} * layout.rowBytes;
        double position = 0.0;
        for (int32_t i = 0; i < width; ++i, position += stepX) {
            const int32_t column = std::clamp(RoundToInt(position), 0, layout.width - 1);
            std::memcpy(out, row + int64_t{column} * layout.pixelStep, planes);
            out += planes;
        }
    }
    if (flags & ThumbnailFlags::kInvert) {
        out -= size_t(width) * size_t(height) * planes;
        for (size_t n = 0, count = size_t(width) * size_t(height) * planes; n < count; ++n)
            out[n] = static_cast<uint8_t>(255 - out[n]);
    }
}
