/*
 * Makes thumbnail pictures in two ways: MakeThumbnail scales a given picture (its header and a
 * buffer of its pixels), and RenderThumbnail reads the host's image area through a
 * ThumbnailSource, builds a header for it and passes the result to MakeThumbnail. Both end in
 * Render, which fits the source into the target with its aspect kept and samples the nearest
 * pixels into output_. Render then copies the source header and rewrites its row bytes and
 * rectangle. pictureSize_ stays 0 until a render completes, so Picture() is null after a failed
 * one. Allocation failures are raised through THROW_IF_ERROR rather than returned.
 */
#include "ThumbnailGenerator.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "BigEndian.h"
#include "Errors.h"
#include "Geometry.h"

namespace {

constexpr ErrorCode kParameterError = -50;
constexpr float kResolution = 72.0f;

// The source's size fitted into `bounds`, centred, its aspect kept.
Rect16 FittedRect(const PictureHeader::Layout& source, const Rect16& bounds) {
    // The rectangle is {top, left, bottom, right}: the source's size placed at the origin, each
    // side clamped to 16 bits before fitting.
    Rect16 rect{0, 0, ClampToInt16(source.height), ClampToInt16(source.width)};
    FitRectProportionally(rect, bounds);
    return rect;
}

// A side that fitting made empty becomes one pixel wide.
Rect16 WidenEmptySides(Rect16 rect) {
    if (rect.bottom == rect.top) ++rect.bottom;
    if (rect.right == rect.left) ++rect.right;
    return rect;
}

// The step between source positions of neighbouring output positions, the ends mapped onto each
// other; a one-pixel side takes the first row or column.
double SamplingStep(int32_t sourceLength, int32_t outputLength) {
    // With a source of 100 and an output of 10, the step is 99 / 9 = 11, so output 0 reads source
    // 0 and output 9 reads source 99.
    return outputLength > 1 ? double(sourceLength - 1) / double(outputLength - 1) : 0.0;
}

// The host's coordinate x divided by the preview's scale: away from zero for positive values,
// towards zero otherwise.
int32_t ScaleDown(int32_t x, int32_t scale) { return x > 0 ? (x + scale - 1) / scale : x / scale; }

void WriteFloat(uint8_t* p, float value) {
    uint32_t bits = 0;
    // memcpy takes the float's bits without breaking aliasing rules, and they are stored
    // big-endian like every other header field.
    std::memcpy(&bits, &value, sizeof bits);
    BigEndian::Write32(p, bits);
}

// A 16-bit sample (0..32768) as a byte.
uint8_t SampleToByte(uint16_t sample) { return static_cast<uint8_t>((uint32_t{sample} * 65535u) >> 23); }

}  // namespace

ThumbnailGenerator::~ThumbnailGenerator() { output_.Free(); }

ErrorCode ThumbnailGenerator::MakeThumbnail(const uint8_t* sourceHeader, BufferRecord* sourceBuffer, const Rect16& target) {
    if (!sourceHeader || !sourceBuffer) return kParameterError;
    PictureHeader::Layout source;
    if (!PictureHeader::Describe(sourceHeader, sourceBuffer->size, source)) return kParameterError;
    const Rect16 fitted = FittedRect(source, target);
    // An all-zero rectangle means fitting left nothing to draw.
    if (fitted.top == 0 && fitted.left == 0 && fitted.bottom == 0 && fitted.right == 0) return kParameterError;
    const LockedBuffer pixels(*sourceBuffer);
    if (!pixels) return Err::MemoryFull;
    return Render(sourceHeader, source, pixels.As<const uint8_t>(), WidenEmptySides(fitted));
}

ErrorCode ThumbnailGenerator::Render(const uint8_t* sourceHeader, const PictureHeader::Layout& source,
                                     const uint8_t* sourcePixels, const Rect16& bounds) {
    const Rect16 rect = WidenEmptySides(FittedRect(source, bounds));
    const int32_t width = RectWidth(rect), height = RectHeight(rect), channels = source.channels;
    // The size is computed in 64 bits: for 100 x 80 with 3 channels it is 32 + 24000 = 24032.
    const uint64_t size = PictureHeader::kLength + uint64_t(width) * uint64_t(height) * uint64_t(channels);

    // The old picture is dropped before the new allocation, so a failure leaves Picture() null
    // rather than stale.
    output_.Unlock();
    pictureSize_ = 0;
    THROW_IF_ERROR(output_.Allocate(static_cast<int64_t>(size)));
    auto* picture = reinterpret_cast<uint8_t*>(output_.Lock());
    if (!picture) return Err::MemoryFull;

    const double stepX = SamplingStep(source.width, width);
    const double stepY = SamplingStep(source.height, height);
    // Rounding the position can run past the last pixel, so each index is clamped to 0..lastPixel.
    const int64_t lastPixel = int64_t(source.width) * source.height - 1;
    uint8_t* out = picture + PictureHeader::kLength;
    for (int32_t j = 0; j < height; ++j) {
        const int32_t row = RoundToInt(j * stepY);
        // The position indexes the flattened pixels: row 11 of a source 100 wide starts at 1100,
        // and the position then advances by stepX for each column.
        double position = double(row) * source.width;
        for (int32_t i = 0; i < width; ++i, position += stepX) {
            const int64_t pixel = std::clamp<int64_t>(RoundToInt(position), 0, lastPixel);
            // Only `channels` bytes are taken from each pixel of bytesPerPixel stride, so the
            // output rows carry no padding.
            std::memcpy(out, sourcePixels + pixel * source.bytesPerPixel, static_cast<size_t>(channels));
            out += channels;
        }
    }
    // The header is copied after sampling, then its row bytes and rectangle are overwritten to
    // describe the smaller picture.
    std::memcpy(picture, sourceHeader, PictureHeader::kLength);
    BigEndian::Write32(picture + PictureHeader::kRowBytes, static_cast<uint32_t>(width * channels));
    PictureHeader::WriteRect(picture, rect);
    pictureSize_ = size;
    return 0;
}

ErrorCode ThumbnailGenerator::RenderThumbnail(const Rect16& target) {
    if (!source_) return 0;
    // A scale of at least 1 keeps ScaleDown from dividing by zero.
    const int32_t scale = std::max(source_->ScaleFactor(), 1);
    const Rect16 host = source_->HostArea();
    const Rect16 area{ClampToInt16(ScaleDown(host.top, scale)), ClampToInt16(ScaleDown(host.left, scale)),
                      ClampToInt16(ScaleDown(host.bottom, scale)), ClampToInt16(ScaleDown(host.right, scale))};
    const int32_t width = RectWidth(area), height = RectHeight(area), planes = source_->Planes();
    // The plane count must fit the header's 16-bit channel field.
    if (width < 1 || height < 1 || planes < 1 || planes > INT16_MAX) return kParameterError;

    // Fields left unwritten stay zero; bytes per pixel equals the plane count, so the pixels are
    // packed.
    uint8_t header[PictureHeader::kLength] = {};
    BigEndian::Write16(header + PictureHeader::kImageMode, static_cast<uint16_t>(PictureHeader::ReducedImageMode(source_->ImageMode())));
    BigEndian::Write16(header + PictureHeader::kChannels, static_cast<uint16_t>(planes));
    BigEndian::Write32(header + PictureHeader::kBytesPerPixel, static_cast<uint32_t>(planes));
    BigEndian::Write32(header + PictureHeader::kRowBytes, static_cast<uint32_t>(width * planes));
    PictureHeader::WriteRect(header, area);
    BigEndian::Write16(header + PictureHeader::kVersion, 1);
    header[PictureHeader::kVersion + 2] = 1;
    header[PictureHeader::kVersion + 3] = 1;
    WriteFloat(header + PictureHeader::kHorizontalResolution, kResolution);
    WriteFloat(header + PictureHeader::kVerticalResolution, kResolution);

    const uint64_t samples = uint64_t(width) * uint64_t(height) * uint64_t(planes);
    BufferRecord pixels;
    THROW_IF_ERROR(pixels.Allocate(static_cast<int64_t>(samples)));
    ErrorCode result = Err::MemoryFull;
    if (LockedBuffer lock(pixels); auto* bytes = lock.As<uint8_t>()) {
        bool delivered = false;
        // 16-bit samples are read into a wide buffer and reduced to bytes; if that buffer cannot
        // be allocated, result stays MemoryFull.
        if (source_->IsSixteenBit()) {
            try {
                std::vector<uint16_t> wide(static_cast<size_t>(samples));
                delivered = source_->ReadRows(area, wide.data());
                if (delivered) std::transform(wide.begin(), wide.end(), bytes, SampleToByte);
            } catch (const std::bad_alloc&) {
                delivered = false;
            }
        } else {
            delivered = source_->ReadRows(area, bytes);
        }
        // The lock is released before MakeThumbnail, which locks the buffer again itself.
        lock.Unlock();
        if (delivered) result = MakeThumbnail(header, &pixels, target);
    }
    // The pixel buffer is freed on every path, because the thumbnail lives in output_.
    pixels.Free();
    return result;
}
