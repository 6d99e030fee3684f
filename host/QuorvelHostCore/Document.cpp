/*
 * Implements the document declared alongside it. It covers image-mode names and record numbers,
 * the per-sample depth conversions, and a Document whose interleaved samples live in a byte vector
 * or a 16-bit vector chosen by depth. FromImage and ToImage convert between file pictures and that
 * store by way of RGB, so gray and CMYK documents can be built from gray or RGB files and written
 * back as them. Plane access steps through the store with a stride of SamplePlanes(), so
 * SetTransparency must re-lay the store before the extra plane is used. The selection is a
 * separate coverage vector that stays empty until Select.
 */
#include "Document.h"

#include <algorithm>
#include <type_traits>

#include "PluginInterface.h"

namespace qvhost {

// Each colour mode has an 8-bit and a 16-bit record number; any depth other than 16 gets the 8-bit
// one.
int16_t ImageMode::RecordMode() const {
    switch (color) {
    case ColorMode::Gray: return depth == 16 ? kModeGray16 : kModeGrayScale;
    case ColorMode::RGB: return depth == 16 ? kModeRGB48 : kModeRGBColor;
    case ColorMode::CMYK: return depth == 16 ? kModeCMYK64 : kModeCMYKColor;
    }
    return kModeRGBColor;
}

std::string ImageMode::Name() const {
    const char* color_name = color == ColorMode::Gray ? "gray" : color == ColorMode::RGB ? "rgb" : "cmyk";
    return color_name + std::to_string(depth);
}

// Compares text with the name of each of the six modes, so only exact lower-case names such as
// "cmyk8" succeed; anything else, an empty string included, yields nullopt.
std::optional<ImageMode> ParseImageMode(const std::string& text) {
    for (ColorMode color : {ColorMode::Gray, ColorMode::RGB, ColorMode::CMYK})
        for (int depth : {8, 16}) {
            const ImageMode mode{color, depth};
            if (mode.Name() == text) return mode;
        }
    return std::nullopt;
}

// Worked values: Widen8To16(255) = 32768 and Widen8To16(128) = 16448, while Narrow16To8 rounds
// half up, turning 32768 back into 255 and 16448 back into 128. HostToFile16(32768) = 65535 and
// FileToHost16(65535) = 32768, so full scale survives a trip between the file's 0..65535 and the
// host's 0..32768.
uint16_t Widen8To16(uint16_t v) { return static_cast<uint16_t>((uint32_t{v} * 32897) >> 8); }
uint16_t Narrow16To8(uint16_t x) { return static_cast<uint16_t>((uint32_t{x} * 255 + 16384) / 32768); }
uint16_t HostToFile16(uint16_t x) { return static_cast<uint16_t>((uint32_t{x} * 65535) >> 15); }
uint16_t FileToHost16(uint16_t x) { return static_cast<uint16_t>((uint32_t{x} + 1) >> 1); }

namespace {

// Gray from RGB with integer weights summing to 128.
uint16_t Luminance(uint32_t r, uint32_t g, uint32_t b) {
    // Adding 64 before the shift rounds, and because the weights sum to 128, equal channels map to
    // themselves: r = g = b = 32768 gives 32768.
    return static_cast<uint16_t>((r * 38 + g * 76 + b * 14 + 64) >> 7);
}

// RGB to inverted CMYK: k is the brightest channel, each ink the channel relative to it, so that
// channel = ink x k / full again.
void RgbToCmyk(const uint32_t rgb[3], uint32_t full, uint16_t out[4]) {
    // Example at 8 bits (full 255) with rgb (200, 100, 0): top is 200, the inks round to 255, 128
    // and 0, and k is 200. All-zero black has no channel to divide by, so every ink becomes full
    // and k is 0.
    const uint32_t top = std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i) out[i] = static_cast<uint16_t>(top == 0 ? full : (rgb[i] * full + top / 2) / top);
    out[3] = static_cast<uint16_t>(top);
}

}  // namespace

Document::Document(int32_t width, int32_t height, ImageMode mode)
    : width_(width), height_(height), mode_(mode), samplePlanes_(mode.Planes()) {
    const size_t samples = PlaneSize() * static_cast<size_t>(samplePlanes_);
    if (Wide()) wide_.resize(samples);
    else bytes_.resize(samples);
}

namespace {

// Every stride-th sample from `first` on: one plane of interleaved samples.
template <typename Samples, typename Fn>
void ForEachOfPlane(Samples& samples, int first, int stride, Fn fn) {
    // Because samples are interleaved, the indices first, first + stride and so on visit one
    // plane's pixels in row order; first must be below stride.
    for (size_t i = static_cast<size_t>(first); i < samples.size(); i += static_cast<size_t>(stride)) fn(samples[i]);
}

}  // namespace

std::vector<uint16_t> Document::PlaneSamples(int plane) const {
    std::vector<uint16_t> samples;
    samples.reserve(PlaneSize());
    const auto take = [&](auto v) { samples.push_back(v); };
    if (Wide()) ForEachOfPlane(wide_, plane, samplePlanes_, take);
    else ForEachOfPlane(bytes_, plane, samplePlanes_, take);
    return samples;
}

void Document::SetPlaneSamples(int plane, const std::vector<uint16_t>& samples) {
    auto from = samples.begin();
    // Samples are consumed in order. If fewer are given than the plane holds, the remaining pixels
    // keep their values, and any extras are ignored. An 8-bit document casts each value to a byte,
    // so values must be 0..255.
    const auto put = [&](auto& v) {
        if (from != samples.end()) v = static_cast<std::remove_reference_t<decltype(v)>>(*from++);
    };
    if (Wide()) ForEachOfPlane(wide_, plane, samplePlanes_, put);
    else ForEachOfPlane(bytes_, plane, samplePlanes_, put);
}

void Document::FillPlane(int plane, uint16_t value) {
    if (Wide()) ForEachOfPlane(wide_, plane, samplePlanes_, [value](uint16_t& v) { v = value; });
    else ForEachOfPlane(bytes_, plane, samplePlanes_, [value](uint8_t& v) { v = static_cast<uint8_t>(value); });
}

Document Document::FromImage(const RasterImage& image, ImageMode mode) {
    Document document(image.width, image.height, mode);
    // Brings a file sample to the document's depth. An 8-bit sample is kept as is, or widened so
    // 255 becomes 32768. A 16-bit sample is halved with rounding, or narrowed to 8 bits, where
    // 65535 gives 255.
    const auto toDepth = [&](uint16_t v) -> uint32_t {
        if (image.bitDepth == 8) return mode.depth == 16 ? Widen8To16(v) : v;
        return mode.depth == 16 ? FileToHost16(v) : (uint32_t{v} * 255 + 32767) / 65535;
    };
    const uint32_t full = mode.FullValue();
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint16_t* pixel = &image.samples[(static_cast<size_t>(y) * image.width + x) * image.channels];
            uint32_t rgb[3];
            // A one-channel picture repeats its sample as r, g and b, so gray files can fill RGB
            // or CMYK documents.
            for (int i = 0; i < 3; ++i) rgb[i] = toDepth(pixel[image.channels == 1 ? 0 : i]);
            switch (mode.color) {
            case ColorMode::Gray:
                document.SetSample(0, x, y, image.channels == 1 ? rgb[0] : Luminance(rgb[0], rgb[1], rgb[2]));
                break;
            case ColorMode::RGB:
                for (int i = 0; i < 3; ++i) document.SetSample(i, x, y, static_cast<uint16_t>(rgb[i]));
                break;
            case ColorMode::CMYK: {
                uint16_t cmyk[4];
                RgbToCmyk(rgb, full, cmyk);
                for (int i = 0; i < 4; ++i) document.SetSample(i, x, y, cmyk[i]);
                break;
            }
            }
        }
    return document;
}

RasterImage Document::ToImage() const {
    RasterImage image;
    image.width = width_;
    image.height = height_;
    // CMYK comes out as three RGB channels. Only the colour planes are read, so a transparency
    // plane is not written.
    image.channels = mode_.color == ColorMode::Gray ? 1 : 3;
    image.bitDepth = mode_.depth;
    image.samples.resize(static_cast<size_t>(width_) * height_ * image.channels);
    const uint32_t full = mode_.FullValue();
    const auto toFile = [&](uint32_t v) { return static_cast<uint16_t>(mode_.depth == 16 ? HostToFile16(v) : v); };
    uint16_t* out = image.samples.data();
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            if (mode_.color == ColorMode::CMYK) {
                const uint32_t k = Sample(3, x, y);
                // Reverses RgbToCmyk with channel = ink x k / full, rounded: inks 255, 128, 0 with
                // k 200 at full 255 give back 200, 100, 0. At 16 bits the product is at most 2^30.
                for (int i = 0; i < 3; ++i) *out++ = toFile((Sample(i, x, y) * k + full / 2) / full);
            } else {
                for (int i = 0; i < image.channels; ++i) *out++ = toFile(Sample(i, x, y));
            }
        }
    return image;
}

void Document::Select(const PixelRect& area) {
    // Clamping keeps the bounds inside the image so the row fill stays inside selection_. An area
    // lying wholly outside still creates a selection, only one with nothing selected.
    selectionBounds_ = {std::clamp(area.top, 0, height_), std::clamp(area.left, 0, width_),
                        std::clamp(area.bottom, 0, height_), std::clamp(area.right, 0, width_)};
    selection_.assign(static_cast<size_t>(width_) * height_, 0);
    for (int32_t y = selectionBounds_.top; y < selectionBounds_.bottom; ++y)
        std::fill_n(selection_.begin() + Index(selectionBounds_.left, y), selectionBounds_.Width(), uint8_t{255});
}

void Document::SetCoverage(int32_t x, int32_t y, uint8_t coverage) {
    if (!HasSelection() || y < selectionBounds_.top || y >= selectionBounds_.bottom || x < selectionBounds_.left ||
        x >= selectionBounds_.right)
        return;
    selection_[Index(x, y)] = coverage;
}

void Document::Deselect() {
    selection_.clear();
    selectionBounds_ = PixelRect{};
}

void Document::SetTransparency(uint16_t value) {
    if (!HasTransparency()) {
        // Each pixel grows by one sample: the samples move apart into a buffer of the new stride.
        const int from = samplePlanes_, to = samplePlanes_ + 1;
        const auto widen = [&](auto& samples) {
            std::remove_reference_t<decltype(samples)> wider(PlaneSize() * static_cast<size_t>(to));
            for (size_t i = 0; i < PlaneSize(); ++i)
                std::copy_n(samples.begin() + static_cast<ptrdiff_t>(i * from), from,
                            wider.begin() + static_cast<ptrdiff_t>(i * to));
            samples.swap(wider);
        };
        if (Wide()) widen(wide_);
        else widen(bytes_);
        samplePlanes_ = to;
    }
    // Plane Planes() is the transparency plane; when it already exists, only its values are
    // replaced.
    FillPlane(Planes(), value);
}

PixelRect Document::FilterRect() const { return selection_.empty() ? Bounds() : selectionBounds_; }

}  // namespace qvhost
