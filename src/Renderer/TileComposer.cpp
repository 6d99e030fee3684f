#include "TileComposer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include <emmintrin.h>

#include "ComposeBlocks.h"
#include "RenderArithmetic.h"
#include "RenderGeometry.h"

namespace {

using namespace RenderMath;

constexpr size_t kMaxPasses = 128;

// A selection mask of 255 leaves every 8-bit and 16-bit sample as it is.
constexpr bool FullMaskKeepsSamples() {
    for (uint32_t v = 0; v <= kFull16; ++v) {
        if (v <= 255 && MaskSample(v, 255 * 257, 127) != v) return false;
        if (MaskSample(v, 255 * 257, 255) != v) return false;
    }
    return true;
}
static_assert(FullMaskKeepsSamples());

// Pixels no pass covers come out as the photo (CopyPhoto), unless a route or plane needs the
// full steps.
bool UncoveredPixelsCopyThePhoto(const ComposeLayout& L) {
    const int32_t outSamples = std::min(L.OutputSamples(), kMaxPixelPlanes);
    return !L.maskOutput && !L.layerOutput && !L.MaskPlanesBothSides() && L.inputLayerMasks == 0 &&
           L.inputInvertedMasks == 0 && L.outputLayerMasks == 0 && L.outputInvertedMasks == 0 &&
           (L.photoMerge || L.preview) && std::clamp(L.inputStride, 0, kMaxPixelPlanes) >= outSamples;
}

// Floor modulo: texture coordinates left of or above the image wrap round, never index below 0.
inline int32_t WrapIndex(int64_t v, int32_t size) {
    const int64_t m = v % size;
    return static_cast<int32_t>(m < 0 ? m + size : m);
}

// A pixel's samples; cleared by a few vector stores (a block clear of the whole working state is
// done with a string instruction that costs more than the pixel's sums).
struct alignas(32) Samples {
    uint32_t v[kMaxPixelPlanes];
    uint32_t& operator[](int32_t i) { return v[i]; }
    uint32_t operator[](int32_t i) const { return v[i]; }
    operator uint32_t*() { return v; }
    operator const uint32_t*() const { return v; }
};
inline void Clear(Samples& s) {
    const __m128i zero = _mm_setzero_si128();
    _mm_store_si128(reinterpret_cast<__m128i*>(s.v), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(s.v + 4), zero);
}

// Clears a block of the composer's working state with vector stores written out in full: a clear
// by aggregate initialisation becomes a call to the C library's memset for each block of each pass,
// which under Wine costs more than the block's arithmetic.
template <typename T, size_t... I>
inline void ClearVectors(T& value, std::index_sequence<I...>) {
    const __m128i zero = _mm_setzero_si128();
    auto* at = reinterpret_cast<__m128i*>(&value);
    (_mm_store_si128(at + I, zero), ...);
}
template <typename T>
inline void ClearVectors(T& value) {
    constexpr size_t kVectorBytes = 16;
    static_assert(sizeof(T) % kVectorBytes == 0 && alignof(T) >= kVectorBytes);
    ClearVectors(value, std::make_index_sequence<sizeof(T) / kVectorBytes>{});
}

// A block's photo samples in 8 bits, pixel by pixel.
struct alignas(16) PhotoBlock8 {
    uint32_t v[kBlockPixels][kMaxPixelPlanes];
};


// The per-pixel working state: the photo's samples and the two sets of layers.
struct PixelState {
    Samples S, S8;
    Samples OV, UN;
    Samples E, F;
    uint32_t aOv = 0, aUn = 0;
    uint32_t P = 0;                // union coverage of the layers above the photo
    uint32_t T = kFull8Squared;    // their transmittance

    PixelState() {
        Clear(S);
        Clear(S8);
        Clear(OV);
        Clear(UN);
        Clear(E);
        Clear(F);
    }
};

// Where a pass's per-row sources start on the current row.
struct PassRow {
    const uint8_t* texture = nullptr;  // the texture's row
    const uint8_t* surface = nullptr;  // the bevel's surface texture row (inside its guard)
};

// The pass colour of channel x blended against the photo.
struct BlendRoute {
    bool againstMask;   // the frame-as-mask routes: blend with the photo's last plane
    bool overAlpha;     // output with transparency: weigh the blend by the photo's alpha
};

inline void BlendPass(const ComposePass& pass, const uint8_t* t, const uint32_t* s8, uint32_t photoAlpha,
                      int32_t inputLast, BlendRoute route, int32_t nc, uint32_t* colour) {
    const uint8_t* table = pass.blendTable;
    if (route.againstMask) {
        for (int32_t x = 0; x < nc; ++x) colour[x] = BlendAgainstMask(table, t[x], s8[inputLast]);
    } else if (route.overAlpha) {
        for (int32_t x = 0; x < nc; ++x) colour[x] = BlendOverAlpha(table, t[x], s8[x], photoAlpha);
    } else {
        for (int32_t x = 0; x < nc; ++x) colour[x] = BlendOpaque(table, t[x], s8[x]);
    }
}

// What a three-part frame's background took of its inner coverage at a pixel (0..255), or
// kNotThreePart for the passes of other layers.
constexpr int32_t kNotThreePart = -1;

// Bevel light on a pass colour: inner light where the bevel covers the pixel (g), outer light or
// the flat gains elsewhere (h = 255 - g). A three-part frame's surface shows only inside the frame,
// where its inner coverage is, and its relief fades with that coverage.
void LightPass(const BevelShading& b, const uint8_t* surfaceTexel, const uint16_t* height, int32_t heightRow,
               uint32_t g, int32_t nc, uint32_t* colour, int32_t innerCoverage = kNotThreePart) {
    const uint32_t h = 255 - g;
    double dx = 0, dy = 0;
    Shading outer, inner;
    bool outerLit = false;
    if (surfaceTexel && innerCoverage != 0 && (g > 0 || b.lightOn)) {
        dx = (int32_t{surfaceTexel[-1]} - surfaceTexel[1]) * b.slopeScale;
        dy = (int32_t{surfaceTexel[-b.surfaceStride]} - surfaceTexel[b.surfaceStride]) * b.slopeScale;
        if (innerCoverage > 0) {
            dx *= innerCoverage / 255.0;
            dy *= innerCoverage / 255.0;
        }
        if (h > 0 && b.lightOn) {
            outer = ShadeNormal(*b.light, dx, dy);
            outerLit = true;
        }
    }
    if (g > 0 && height) {
        dx += (int32_t{height[-1]} - height[1]) * b.heightScale;
        dy += (int32_t{height[-heightRow]} - height[heightRow]) * b.heightScale;
        inner = ShadeNormal(*b.light, dx, dy);
    }
    constexpr int64_t kCeiling = 0xFF0000;
    for (int32_t x = 0; x < nc; ++x) {
        const int64_t k = b.channelGain[x], e = b.highlight[x];
        int64_t lit = 0;
        if (g > 0) lit += std::min((k * inner.diffuse + inner.flat) * colour[x] + e * inner.specular, kCeiling) * g;
        if (outerLit)
            lit += std::min((k * outer.diffuse + outer.flat) * colour[x] + e * outer.specular, kCeiling) * h;
        else if (h > 0)
            lit += std::min((int64_t{b.baseGain[x]} + b.flatTerm) * colour[x] + b.highlightWord[x], kCeiling) * h;
        colour[x] = static_cast<uint32_t>(std::clamp<int64_t>((lit + 0x800000) >> 24, 0, 255));
    }
}

// A three-part frame's background at a pixel: its coverage c widened by the inner coverage i (the
// area the frame encloses, where the background's fill shows), in the frame's colour where the
// frame covers and the fill's inside it, weighed by the two coverages. A background that is not
// opaque (s < 255) keeps the frame's colour and weighs the fill's alpha against the frame's full
// alpha instead. Answers the coverage; c + i > 0.
inline uint32_t MixFrameBackground(const uint8_t* frame, const uint8_t* fill, uint32_t c, uint32_t i, uint32_t& s,
                                   int32_t nc, uint8_t* colour) {
    const uint32_t covered = std::min<uint32_t>(c + i, 255);
    if (i >= 255 && c == 0) {
        CopyFew<kMaxColourChannels>(fill, nc, colour);
        return covered;
    }
    if (i == 0 && c == 255) {
        CopyFew<kMaxColourChannels>(frame, nc, colour);
        s = 255;
        return covered;
    }
    uint32_t wInner = (i << 16) / (c + i), wFrame = (c << 16) / (c + i);
    if (s < 255) {
        s = std::min<uint32_t>((s * wInner + wFrame * 255) >> 16, 255);
        wInner = 0;
        wFrame = 0x10000;
    }
    // The bound the colour buffers are sized for, said where the optimiser can see it.
    const int32_t channels = std::min<int32_t>(nc, kMaxColourChannels);
    for (int32_t x = 0; x < channels; ++x)
        colour[x] = static_cast<uint8_t>(std::min<uint32_t>((frame[x] * wFrame + fill[x] * wInner) >> 16, 255));
    return covered;
}

template <typename Sample>
class Composer {
public:
    static constexpr bool k16 = sizeof(Sample) == 2;
    static constexpr uint32_t kMax = k16 ? kFull16 : kFull8;
    static constexpr uint32_t kRound = k16 ? 255 : 127;

    Composer(const ComposeLayout& layout, std::span<const ComposePass> passes, const ComposeBuffers& buffers,
             VectorWidth width)
        : L_(layout), passes_(passes), io_(buffers), blockKernels_(ComposeBlockKernelsOf(width)) {
        nc_ = std::clamp(L_.colourChannels, 1, kMaxColourChannels);
        outSamples_ = std::min(L_.OutputSamples(), kMaxPixelPlanes);
        inRead_ = std::clamp(L_.inputStride, 0, kMaxPixelPlanes);
        width_ = io_.rect.right - io_.rect.left;
        height_ = io_.rect.bottom - io_.rect.top;
        routeE_ = L_.maskOutput || L_.layerOutput;
        inLast_ = std::clamp(L_.inputLast, 0, kMaxPixelPlanes - 1);
        outLast_ = std::clamp(L_.outputLast, 0, kMaxPixelPlanes - 1);
        // Frames that go nowhere but to a composite nobody keeps are not drawn at all.
        if (L_.framesToCacheOnly && !io_.cache) passes_ = {};
        photoOnly_ = !io_.cache && UncoveredPixelsCopyThePhoto(L_);
        // The blocks merge the set above the photo alone over an opaque photo (FullStepsBlocks).
        blocks_ = width != VectorWidth::Scalar && photoOnly_ && !io_.mask && !L_.outputTransparency;
        int32_t layer = -1;
        for (size_t p = 0; p < passes_.size(); ++p) {
            const ComposePass& pass = passes_[p];
            // A three-part frame is not knocked out by its background: its effects are clipped by
            // the frame's own masks instead.
            const int32_t knockOut = pass.knockOutPass;
            knockOut_[p] = !pass.threePart && knockOut >= 0 && static_cast<size_t>(knockOut) < passes_.size() ? knockOut : -1;
            innerCounts_[p] = pass.threePart && pass.kind == 0 && pass.threePart->inner && !pass.threePart->colourSpaceFlag;
            // The steps of a pixel: every pass in order, a three-part frame's background drawn
            // out of order before the first pass of its layer when that layer has inner effects.
            const int32_t before = pass.layer != layer ? BackgroundBefore(p) : -1;
            if (before >= 0) steps_[stepCount_++] = Step{static_cast<uint8_t>(before), true};
            steps_[stepCount_++] = Step{static_cast<uint8_t>(p), false};
            layer = pass.layer;
            const bool flatBevel = pass.bevel && pass.bevel->light && !pass.bevel->surface;
            // A three-part frame's colour comes from its planes, pixel by pixel: never opaque alone.
            opaque_[p] = pass.blendTable && !pass.texture && !pass.underPhoto && pass.weight == 255 && pass.alpha == 255 &&
                         (!pass.bevel || flatBevel) && knockOut_[p] < 0 && !pass.threePart;
            if (flatBevel) BuildFlatLight(p, *pass.bevel);
            const bool maskRoute = L_.maskOutput || (L_.layerOutput && passes_[p].abovePhoto);
            routes_[p] = BlendRoute{L_.outputTransparency && maskRoute, L_.outputTransparency};
            // The layer-output route draws the layers above the photo in its fixed colour; a
            // texture still gives its texels.
            colours_[p] = L_.layerOutput && pass.abovePhoto ? L_.layerOutputColour : pass.colour;
            lean_[p] = !pass.texture && !pass.bevel && knockOut_[p] < 0 && !routes_[p].againstMask && !routes_[p].overAlpha;
        }
        if (blocks_ && !k16) wholeFrameStep_ = WholeFrameStep();
    }

    void Run() {
        // Each row is first sorted into runs, sixteen pixels at a time: runs no pass covers come
        // out as the photo and are copied whole; runs that one opaque pass covers wholly take its
        // blended colour with no further test; only the rest go through the full steps.
        std::vector<uint8_t> kinds(photoOnly_ ? static_cast<size_t>(width_) : 0);
        for (int32_t y = 0; y < height_; ++y) {
            const int32_t row = io_.rect.top + y;
            const auto* in = reinterpret_cast<const Sample*>(static_cast<const uint8_t*>(io_.input) + y * io_.inputRowBytes);
            auto* out = reinterpret_cast<Sample*>(static_cast<uint8_t*>(io_.output) + y * io_.outputRowBytes);
            const uint8_t* mask = io_.mask ? io_.mask + y * io_.maskRowBytes : nullptr;
            StartRow(row);
            const int64_t first = int64_t{y} * width_;
            if (!photoOnly_) {
                for (int32_t x = 0; x < width_; ++x, in += L_.inputStride, out += L_.outputStride)
                    ComposePixel(in, out, mask ? int32_t{mask[x]} : -1, first + x, x, y);
                continue;
            }
            SortRow(first, mask, kinds.data());
            for (int32_t x = 0; x < width_;) {
                const uint8_t kind = kinds[x];
                const int32_t end = RunEnd(kinds.data(), x, width_);
                const Sample* from = in + int64_t{x} * L_.inputStride;
                Sample* to = out + int64_t{x} * L_.outputStride;
                if (kind == kUncovered) {
                    CopyPhotoRun(from, to, end - x);
                } else if (kind == kWholeFrame) {
                    WholeFrameRun(first + x, from, to, end - x);
                } else if (kind != kFullSteps) {
                    OpaqueFrameRun(kind - 1u, from, to, end - x);
                } else if (blocks_) {
                    FullStepsRun(in, out, first, x, end, y);
                } else {
                    for (int32_t i = x; i < end; ++i, from += L_.inputStride, to += L_.outputStride)
                        ComposePixel(from, to, mask ? int32_t{mask[i]} : -1, first + i, i, y);
                }
                x = end;
            }
        }
    }

private:
    // The kinds of pixel SortRow tells apart: no pass covers it; one opaque pass p covers it
    // wholly (kind p + 1, outside its bevel, under a full selection or none); a three-part frame's
    // own pixel (WholeFrameAt); anything else.
    static constexpr uint8_t kUncovered = 0;
    static constexpr uint8_t kFullSteps = 255;
    static constexpr uint8_t kWholeFrame = 254;  // WholeFrameAt
    static_assert(kMaxPasses < kWholeFrame);

    // kinds[x] for every pixel of the row that starts at `first`. A pass knocked out by its
    // background counts as covering here, so its pixels take the full steps, which know better; so
    // does a three-part frame's background wherever its inner coverage reaches.
    void SortRow(int64_t first, const uint8_t* mask, uint8_t* kinds) const {
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(static_cast<char>(0xFF));
        int32_t x = 0;
        for (; x + 16 <= width_; x += 16) {
            __m128i covering = zero, single = zero;  // how many passes cover; which covers opaquely
            for (size_t p = 0; p < passes_.size(); ++p) {
                __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(passes_[p].coverage + first + x));
                if (innerCounts_[p])
                    c = _mm_or_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(passes_[p].threePart->inner + first + x)));
                covering = _mm_sub_epi8(covering, _mm_andnot_si128(_mm_cmpeq_epi8(c, zero), full));
                if (!opaque_[p]) continue;
                __m128i whole = _mm_cmpeq_epi8(c, full);
                const BevelShading* bevel = passes_[p].bevel;
                if (bevel && bevel->coverage) {
                    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bevel->coverage + first + x));
                    whole = _mm_and_si128(whole, _mm_cmpeq_epi8(g, zero));
                }
                const __m128i index = _mm_set1_epi8(static_cast<char>(p + 1));
                single = _mm_or_si128(_mm_and_si128(whole, index), _mm_andnot_si128(whole, single));
            }
            const __m128i alone = _mm_cmpeq_epi8(covering, _mm_set1_epi8(1));
            __m128i opaque = _mm_andnot_si128(_mm_cmpeq_epi8(single, zero), alone);
            if (mask) opaque = _mm_and_si128(opaque, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), full));
            const __m128i none = _mm_cmpeq_epi8(covering, zero);
            // none: 0; opaque: the pass; else the full steps.
            __m128i kind = _mm_or_si128(_mm_and_si128(opaque, single), _mm_andnot_si128(_mm_or_si128(opaque, none), full));
            if (wholeFrameStep_ >= 0) kind = MarkWholeFrame(first + x, kind);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(kinds + x), kind);
        }
        for (; x < width_; ++x) {
            int32_t covering = 0, single = 0;
            for (size_t p = 0; p < passes_.size(); ++p) {
                const uint8_t c = passes_[p].coverage[first + x];
                covering += Touches(p, first + x);
                const BevelShading* bevel = passes_[p].bevel;
                if (opaque_[p] && c == 255 && !(bevel && bevel->coverage && bevel->coverage[first + x] != 0))
                    single = static_cast<int32_t>(p) + 1;
            }
            const bool opaque = covering == 1 && single != 0 && (!mask || mask[x] == 255);
            kinds[x] = covering == 0 ? kUncovered : opaque ? static_cast<uint8_t>(single) : kFullSteps;
            if (wholeFrameStep_ >= 0 && kinds[x] == kFullSteps && WholeFrameAt(first + x)) kinds[x] = kWholeFrame;
        }
    }

    // The end of the run of equal kinds that starts at `from`.
    static int32_t RunEnd(const uint8_t* kinds, int32_t from, int32_t to) {
        const uint8_t kind = kinds[from];
        int32_t x = from + 1;
        const __m128i same = _mm_set1_epi8(static_cast<char>(kind));
        for (; x + 16 <= to; x += 16) {
            const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kinds + x));
            const int stops = ~_mm_movemask_epi8(_mm_cmpeq_epi8(k, same)) & 0xFFFF;
            if (stops) return x + __builtin_ctz(static_cast<unsigned>(stops));
        }
        while (x < to && kinds[x] == kind) ++x;
        return x;
    }

    void OpaqueFrameRun(size_t p, const Sample* in, Sample* out, int32_t count) const {
        for (int32_t i = 0; i < count; ++i, in += L_.inputStride, out += L_.outputStride) OpaqueFrame(p, in, out);
    }

    // A run no pass covers: the photo, as CopyPhoto gives it pixel by pixel. When input and
    // output pixels are the colour samples alone, that is a copy of the run's bytes.
    void CopyPhotoRun(const Sample* in, Sample* out, int32_t count) const {
        if (!L_.outputTransparency && L_.inputStride == nc_ && L_.outputStride == nc_) {
            std::memcpy(out, in, static_cast<size_t>(count) * nc_ * sizeof(Sample));
            return;
        }
        for (int32_t i = 0; i < count; ++i, in += L_.inputStride, out += L_.outputStride) CopyPhoto(in, out);
    }

    void StartRow(int32_t row) {
        const int64_t step = int64_t{L_.textureStep} * row;
        for (size_t p = 0; p < passes_.size(); ++p) {
            const ComposePass& pass = passes_[p];
            if (pass.texture && pass.texture->width > 0 && pass.texture->height > 0)
                rows_[p].texture = pass.texture->pixels + WrapIndex(step, pass.texture->height) * pass.texture->rowBytes;
            const BevelShading* b = pass.bevel;
            if (b && b->surface && b->surfaceWidth > 0 && b->surfaceHeight > 0)
                rows_[p].surface = b->surface + (int64_t{WrapIndex(step, b->surfaceHeight)} + 1) * b->surfaceStride + 1;
        }
    }

    void ComposePixel(const Sample* in, Sample* out, int32_t mask, int64_t index, int32_t x, int32_t y) {
        if (photoOnly_ && (mask < 0 || mask == 255)) {
            // Pixels no pass covers, and pixels one opaque pass covers wholly, take short cuts (a
            // full selection leaves the samples as they are).
            int32_t covering = -1;
            if (Covering(index, covering)) {
                if (covering < 0) CopyPhoto(in, out);
                else OpaqueFrame(static_cast<size_t>(covering), in, out);
                return;
            }
        } else if (photoOnly_ && Uncovered(index)) {
            CopyPhoto(in, out);
            return;
        }
        PixelState st;
        for (int32_t i = 0; i < inRead_; ++i) {
            st.S[i] = in[i];
            st.S8[i] = k16 ? Narrow16(in[i]) : in[i];
        }
        const uint32_t photoAlpha = L_.outputTransparency ? st.S8[nc_] : 255;
        const int64_t column = int64_t{L_.textureStep} * (io_.rect.left + x);
        for (size_t k = 0; k < stepCount_; ++k) AddPass(steps_[k].pass, st, photoAlpha, index, column, x, y, steps_[k].outOfOrder);
        Finish(st, out, mask, index);
    }

    // True when no pass covers the pixel (covering -1) or exactly one opaque pass covers it wholly
    // (covering its index), outside its bevel when it has one; wholly knocked-out passes count as
    // not covering.
    bool Covering(int64_t index, int32_t& covering) const {
        covering = -1;
        for (size_t p = 0; p < passes_.size(); ++p) {
            const uint32_t c = passes_[p].coverage[index];
            if (!Touches(p, index) || KnockedOut(p, index)) continue;
            if (covering >= 0 || c != 255 || !opaque_[p]) return false;
            const BevelShading* bevel = passes_[p].bevel;
            if (bevel && bevel->coverage && bevel->coverage[index] != 0) return false;
            covering = static_cast<int32_t>(p);
        }
        return true;
    }

    // A pass knocked out wholly by its layer's background (q = 255 makes its weight 0) adds
    // nothing to the set; it only changes the union coverage, which an opaque result never reads.
    bool KnockedOut(size_t p, int64_t index) const {
        return knockOut_[p] >= 0 && passes_[knockOut_[p]].coverage[index] == 255;
    }

    // True when pass p may add something to the pixel: its coverage, or for a three-part frame's
    // background the inner coverage it takes as well.
    bool Touches(size_t p, int64_t index) const {
        return passes_[p].coverage[index] != 0 || (innerCounts_[p] && passes_[p].threePart->inner[index] != 0);
    }

    // The background pass a three-part frame with effects on the inner side draws before the
    // first pass of its layer, beneath those effects (its fill inside the frame); it draws again
    // in its own place, in the frame's colour alone, above them. -1 for none.
    int32_t BackgroundBefore(size_t p) const {
        const ThreePartPlanes* frame = passes_[p].threePart;
        if (!frame || !frame->innerEffects || frame->colourSpaceFlag) return -1;
        const int32_t b = frame->backgroundPass;
        if (b < 0 || static_cast<size_t>(b) >= passes_.size()) return -1;
        const ComposePass& background = passes_[b];
        return background.kind == 0 && background.threePart && background.layer == passes_[p].layer ? b : -1;
    }

    // The bevel light where the bevel does not reach (g = 0, no surface texture) depends on the
    // colour alone: ((min((base gain + flat) v + highlight, 0xFF0000) x 255 + 0x800000) >> 24.
    void BuildFlatLight(size_t p, const BevelShading& b) {
        if (flatLight_.empty()) flatLight_.resize(passes_.size() * kMaxColourChannels * 256);
        uint8_t* table = &flatLight_[p * kMaxColourChannels * 256];
        for (int32_t c = 0; c < nc_; ++c)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t colour[kMaxColourChannels] = {};
                colour[c] = v;
                uint32_t lit[kMaxColourChannels];
                std::copy(colour, colour + kMaxColourChannels, lit);
                LightPass(b, nullptr, nullptr, 0, 0, nc_, lit);
                table[c * 256 + v] = static_cast<uint8_t>(lit[c]);
            }
    }

    // What the full steps give for a pixel wholly covered by one opaque pass above the photo: the
    // set's colour is the blended pass colour with alpha 255, so the photo's weight
    // max(0, m_ph (255 - n_ph) A_ph - 255 x 65025) is 0 and the output is that colour, opaque.
    void OpaqueFrame(size_t p, const Sample* in, Sample* out) const {
        const ComposePass& pass = passes_[p];
        const BlendRoute route = routes_[p];
        const uint8_t* lit = pass.bevel ? &flatLight_[p * kMaxColourChannels * 256] : nullptr;
        uint32_t s8[kMaxPixelPlanes];
        for (int32_t c = 0; c < inRead_; ++c) s8[c] = k16 ? Narrow16(in[c]) : in[c];
        const uint32_t photoAlpha = L_.outputTransparency ? s8[nc_] : 255;
        const uint8_t* table = pass.blendTable;
        for (int32_t c = 0; c < nc_; ++c) {
            const uint32_t t = colours_[p][c];
            uint32_t v = route.overAlpha ? BlendOverAlpha(table, t, s8[c], photoAlpha) : BlendOpaque(table, t, s8[c]);
            if (lit) v = lit[c * 256 + v];
            out[c] = static_cast<Sample>(k16 ? Widen8Masked(v) : v);
        }
        if (L_.outputTransparency) out[nc_] = static_cast<Sample>(kMax);
    }

    bool Uncovered(int64_t index) const {
        for (size_t p = 0; p < passes_.size(); ++p)
            if (Touches(p, index)) return false;
        return true;
    }

    // What the full steps give for a pixel no pass covers: with no layer in either set the photo
    // merge weighs the photo alone (its colour wherever its alpha is above 0, else 0) and keeps its
    // alpha: (65025 a + 32385) / 65025 and (2^30 a + 2^29) >> 30 are a.
    void CopyPhoto(const Sample* in, Sample* out) const {
        const bool visible = !L_.outputTransparency || in[nc_] > 0;
        for (int32_t c = 0; c < nc_; ++c) out[c] = visible ? in[c] : Sample{0};
        if (L_.outputTransparency) out[nc_] = in[nc_];
    }

    // Pass p at one pixel. outOfOrder: a three-part frame's background drawn before the first pass
    // of its layer (BackgroundBefore).
    void AddPass(size_t p, PixelState& st, uint32_t photoAlpha, int64_t index, int64_t column, int32_t x, int32_t y,
                 bool outOfOrder) {
        const ComposePass& pass = passes_[p];
        if (!pass.blendTable) return;
        PassSample sample;
        if (!SamplePass(p, st.S8, photoAlpha, index, column, x, y, outOfOrder, sample)) {
            // adds nothing; an opaque colour still resets what shows through
            if (!pass.underPhoto && sample.s == 255) st.T = kFull8Squared;
            return;
        }
        if (pass.underPhoto) {
            Accumulate(st.UN, st.aUn, sample.colour, nc_, sample.s, sample.m);
        } else {
            Accumulate(st.OV, st.aOv, sample.colour, nc_, sample.s, sample.m);
            st.P = UnionCoverage(st.P, sample.c, sample.m);
            st.T = Transmit(st.T, sample.s, sample.m);
        }
    }

    // What a pass brings to one pixel before it is laid over its set: the colour it shows there
    // (its own or its texture's, mixed by a three-part frame's planes, blended with the photo, lit),
    // that colour's alpha s, its coverage c and its weight m.
    struct PassSample {
        uint32_t colour[kMaxColourChannels];
        uint32_t c, s, m;
    };

    // Pass p at one pixel whose photo samples are s8 (8-bit); false where its coverage is 0, with
    // c and s set all the same.
    bool SamplePass(size_t p, const uint32_t* s8, uint32_t photoAlpha, int64_t index, int64_t column, int32_t x, int32_t y,
                    bool outOfOrder, PassSample& sample) {
        const ComposePass& pass = passes_[p];
        uint32_t c = pass.coverage[index];
        uint32_t s = pass.alpha;
        const uint8_t* t = nullptr;
        int32_t inner = kNotThreePart;
        uint8_t mixed[kMaxColourChannels];
        if (pass.threePart) {
            t = Fill(p, column);
            inner = ThreePartPixel(p, index, outOfOrder, c, s, t, mixed);
        }
        sample.c = c;
        sample.s = s;
        if (c == 0) return false;
        if (!t) t = Fill(p, column);
        BlendPass(pass, t, s8, photoAlpha, inLast_, routes_[p], nc_, sample.colour);
        if (pass.bevel) Light(p, *pass.bevel, index, column, x, y, sample.colour, inner);
        sample.m = pass.weight * c;
        if (knockOut_[p] >= 0) sample.m = KnockOut(sample.m, passes_[knockOut_[p]].coverage[index]);
        return true;
    }

    // Pixels [from, to) of row y that SortRow left to the full steps, of a layout that takes the
    // blocks: a pixel the short cuts still resolve (a pass knocked out wholly by its background
    // leaves one opaque pass, or none) takes them, as ComposePixel does; the runs between go through
    // the blocks. in and out are the row's first pixels.
    void FullStepsRun(const Sample* in, Sample* out, int64_t first, int32_t from, int32_t to, int32_t y) {
        int32_t pending = from;
        for (int32_t x = from; x < to; ++x) {
            int32_t covering = -1;
            if (!Covering(first + x, covering)) continue;
            if (pending < x)
                FullStepsBlocks(in + int64_t{pending} * L_.inputStride, out + int64_t{pending} * L_.outputStride, first, pending, x, y);
            const Sample* pixel = in + int64_t{x} * L_.inputStride;
            Sample* result = out + int64_t{x} * L_.outputStride;
            if (covering < 0) CopyPhoto(pixel, result);
            else OpaqueFrame(static_cast<size_t>(covering), pixel, result);
            pending = x + 1;
        }
        if (pending < to)
            FullStepsBlocks(in + int64_t{pending} * L_.inputStride, out + int64_t{pending} * L_.outputStride, first, pending, to, y);
    }

    // A pass without texture, bevel or knock-out at the n pixels from `index` into a block: its own
    // colour, or for a three-part frame's pass its coverage clipped by the frame's masks and the
    // background's colour mixed from the frame's and its fill, blended with the photo; the steps
    // of SamplePass and ThreePartPixel for such a pass, without their tests per pixel. False when
    // it adds nothing there.
    bool LeanPassBlock(size_t p, bool outOfOrder, const uint32_t (*s8)[kMaxPixelPlanes], int64_t index, int32_t n,
                       PassBlock& block) const {
        const ComposePass& pass = passes_[p];
        const uint8_t* clip = nullptr;  // the three-part frame's mask that clips the coverage
        bool mixes = false;             // a three-part frame's background
        if (pass.threePart) {
            const ThreePartPlanes& frame = *pass.threePart;
            switch (pass.kind) {
            case 0:
                mixes = true;
                break;
            case 2:
            case 3:
                if (!frame.outer) return false;
                clip = frame.outer;
                break;
            case -2:
            case -3:
                if (!frame.inner) return false;
                clip = frame.inner;
                break;
            default:
                break;
            }
        }
        if (mixes) return BackgroundBlock(p, outOfOrder, s8, index, n, block);
        const uint8_t* rows[kMaxColourChannels];
        for (int32_t c = 0; c < nc_; ++c) rows[c] = pass.blendTable + colours_[p][c] * 256;
        bool adds = false;
        for (int32_t j = 0; j < n; ++j) {
            uint32_t coverage = pass.coverage[index + j];
            if (clip) coverage &= clip[index + j];
            const uint32_t m = pass.weight * coverage;
            if (m == 0) continue;
            for (int32_t c = 0; c < nc_; ++c) block.colour[c].v[j] = rows[c][s8[j][c]];
            block.s.v[j] = pass.alpha;
            block.m.v[j] = m;
            adds = true;
        }
        return adds;
    }

    // A three-part frame's background (no texture or bevel) into a block, as ThreePartPixel and
    // SamplePass give it pixel by pixel.
    bool BackgroundBlock(size_t p, bool outOfOrder, const uint32_t (*s8)[kMaxPixelPlanes], int64_t index, int32_t n,
                         PassBlock& block) const {
        const ComposePass& pass = passes_[p];
        const ThreePartPlanes& frame = *pass.threePart;
        const uint8_t* inner = innerCounts_[p] && (!frame.innerEffects || outOfOrder) ? frame.inner : nullptr;
        static constexpr uint8_t kNoColour[kMaxColourChannels] = {};
        bool adds = false;
        for (int32_t j = 0; j < n; ++j) {
            const uint32_t c = pass.coverage[index + j], i = inner ? inner[index + j] : 0;
            if (c + i == 0) continue;
            uint32_t s = pass.alpha;
            uint8_t mixed[kMaxColourChannels];
            const uint8_t* frameColour = frame.colour ? frame.colour + (index + j) * nc_ : kNoColour;
            const uint32_t covered = MixFrameBackground(frameColour, colours_[p], c, i, s, nc_, mixed);
            const uint32_t m = pass.weight * covered;
            if (m == 0) continue;
            for (int32_t ch = 0; ch < nc_; ++ch) block.colour[ch].v[j] = BlendOpaque(pass.blendTable, mixed[ch], s8[j][ch]);
            block.s.v[j] = s;
            block.m.v[j] = m;
            adds = true;
        }
        return adds;
    }

    // The full steps over pixels [from, to) of row y (tile coordinates; `first` is the row's first
    // pixel index), kBlockPixels at a time, for a layout of colour samples alone without a host
    // selection (blocks_). Each pass's colour and weight are looked up pixel by pixel into a block,
    // which the vector kernels lay over the block's set above the photo; the set is then merged with
    // the photo. The layers beneath the photo are left out: the photo is opaque here, and the
    // steps' second merge takes nothing of a set beneath a whole alpha. Nor is the union coverage
    // or transmittance kept: only the frame-as-mask routes and a transparent output read them.
    void FullStepsBlocks(const Sample* in, Sample* out, int64_t first, int32_t from, int32_t to, int32_t y) {
        const int32_t nc = nc_;
        for (int32_t x = from; x < to; x += kBlockPixels) {
            const int32_t n = std::min(kBlockPixels, to - x);
            SetBlock set;
            ClearVectors(set);
            Lanes photo[kMaxColourChannels];
            ClearVectors(photo);
            PhotoBlock8 photo8;
            ClearVectors(photo8);
            uint32_t (*s8)[kMaxPixelPlanes] = photo8.v;
            for (int32_t j = 0; j < n; ++j) {
                const Sample* pixel = in + int64_t{j} * L_.inputStride;
                for (int32_t c = 0; c < inRead_; ++c) s8[j][c] = k16 ? Narrow16(pixel[c]) : pixel[c];
                for (int32_t c = 0; c < nc; ++c) photo[c].v[j] = pixel[c];
            }
            for (size_t k = 0; k < stepCount_; ++k) {
                const size_t p = steps_[k].pass;
                if (!passes_[p].blendTable || passes_[p].underPhoto) continue;
                PassBlock block;
                ClearVectors(block);
                if (lean_[p]) {
                    if (LeanPassBlock(p, steps_[k].outOfOrder, s8, first + x, n, block)) blockKernels_.accumulate(set, block, nc);
                    continue;
                }
                bool adds = false;
                for (int32_t j = 0; j < n; ++j) {
                    const int64_t column = int64_t{L_.textureStep} * (io_.rect.left + x + j);
                    PassSample sample;
                    if (!SamplePass(p, s8[j], kFull8, first + x + j, column, x + j, y, steps_[k].outOfOrder, sample) ||
                        sample.m == 0)
                        continue;  // the lane keeps weight 0: the set stays as it is
                    for (int32_t c = 0; c < nc; ++c) block.colour[c].v[j] = sample.colour[c];
                    block.s.v[j] = sample.s;
                    block.m.v[j] = sample.m;
                    adds = true;
                }
                if (adds) blockKernels_.accumulate(set, block, nc);
            }
            Lanes merged[kMaxColourChannels];
            if constexpr (k16) blockKernels_.merge16(set, photo, merged, nc);
            else blockKernels_.merge8(set, photo, merged, nc);
            for (int32_t j = 0; j < n; ++j, out += L_.outputStride)
                for (int32_t c = 0; c < nc; ++c) out[c] = static_cast<Sample>(merged[c].v[j]);
            in += int64_t{n} * L_.inputStride;
        }
    }

    // ---- A three-part frame's own pixels (8 bits)
    //
    // Where a three-part frame's background (no texture, bevel or knock-out, at full weight) covers
    // a pixel wholly and takes none of its inner coverage there, it lays the frame's colour at
    // full weight and alpha: the set takes that colour whole, whatever the steps before left in it,
    // and the merge over the opaque photo gives it back unchanged. Unless a later step adds
    // something, the pixel is the frame's colour blended with the photo, channel by channel.

    // The last step of such a background, or -1. (In 16 bits the merge widens the colour, and the
    // frame's pixels take the block steps.)
    int32_t WholeFrameStep() const {
        for (size_t k = stepCount_; k-- > 0;) {
            const ComposePass& pass = passes_[steps_[k].pass];
            if (lean_[steps_[k].pass] && pass.threePart && pass.kind == 0 && pass.blendTable && !pass.underPhoto &&
                pass.weight == 255)
                return static_cast<int32_t>(k);
        }
        return -1;
    }

    bool WholeFrameAt(int64_t index) const {
        const Step step = steps_[static_cast<size_t>(wholeFrameStep_)];
        const ComposePass& pass = passes_[step.pass];
        if (pass.coverage[index] != 255) return false;
        const ThreePartPlanes& frame = *pass.threePart;
        if (innerCounts_[step.pass] && (!frame.innerEffects || step.outOfOrder) && frame.inner[index] != 0) return false;
        for (size_t k = static_cast<size_t>(wholeFrameStep_) + 1; k < stepCount_; ++k)
            if (!AddsNothing(k, index)) return false;
        return true;
    }

    // WholeFrameAt over 16 pixels from `index`, for those of the full steps in `kind`, which are
    // marked kWholeFrame: by a test that implies it, the later steps' coverage (with a
    // background's inner coverage) being 0 before any clipping.
    __m128i MarkWholeFrame(int64_t index, __m128i kind) const {
        const auto load = [index](const uint8_t* plane) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + index));
        };
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(static_cast<char>(0xFF));
        const Step step = steps_[static_cast<size_t>(wholeFrameStep_)];
        const ComposePass& pass = passes_[step.pass];
        __m128i whole = _mm_and_si128(_mm_cmpeq_epi8(kind, full), _mm_cmpeq_epi8(load(pass.coverage), full));
        const ThreePartPlanes& frame = *pass.threePart;
        if (innerCounts_[step.pass] && (!frame.innerEffects || step.outOfOrder))
            whole = _mm_and_si128(whole, _mm_cmpeq_epi8(load(frame.inner), zero));
        for (size_t k = static_cast<size_t>(wholeFrameStep_) + 1; k < stepCount_; ++k) {
            const size_t p = steps_[k].pass;
            const ComposePass& later = passes_[p];
            if (!later.blendTable || later.underPhoto || later.weight == 0) continue;
            __m128i c = load(later.coverage);
            if (innerCounts_[p]) c = _mm_or_si128(c, load(later.threePart->inner));
            whole = _mm_and_si128(whole, _mm_cmpeq_epi8(c, zero));
        }
        return _mm_or_si128(_mm_and_si128(whole, _mm_set1_epi8(static_cast<char>(kWholeFrame))), _mm_andnot_si128(whole, kind));
    }

    // A run of the frame's own pixels from `index`: its colour blended with the photo.
    void WholeFrameRun(int64_t index, const Sample* in, Sample* out, int32_t count) const {
        const ComposePass& pass = passes_[steps_[static_cast<size_t>(wholeFrameStep_)].pass];
        const uint8_t* table = pass.blendTable;
        const int32_t nc = nc_;
        static constexpr uint8_t kNoColour[kMaxColourChannels] = {};
        const uint8_t* colour = pass.threePart->colour ? pass.threePart->colour + index * nc : kNoColour;
        const int32_t colourStep = pass.threePart->colour ? nc : 0;
        for (int32_t i = 0; i < count; ++i, in += L_.inputStride, out += L_.outputStride, colour += colourStep)
            for (int32_t c = 0; c < nc; ++c) out[c] = static_cast<Sample>(BlendOpaque(table, colour[c], in[c]));
    }

    // Whether step k leaves the set as it is at the pixel: its weight there is 0, as the block
    // steps find it (LeanPassBlock, BackgroundBlock, SamplePass).
    bool AddsNothing(size_t k, int64_t index) const {
        const size_t p = steps_[k].pass;
        const ComposePass& pass = passes_[p];
        if (!pass.blendTable || pass.underPhoto || pass.weight == 0) return true;
        uint32_t c = pass.coverage[index];
        if (!pass.threePart) return c == 0;
        const ThreePartPlanes& frame = *pass.threePart;
        switch (pass.kind) {
        case 0:
            if (innerCounts_[p] && (!frame.innerEffects || steps_[k].outOfOrder)) c |= frame.inner[index];
            return c == 0;
        case 2:
        case 3:
            return !frame.outer || (c & frame.outer[index]) == 0;
        case -2:
        case -3:
            return !frame.inner || (c & frame.inner[index]) == 0;
        default:
            return c == 0;
        }
    }

    // The pass's own colour at a column: its texture's texel, or its colour bytes.
    const uint8_t* Fill(size_t p, int64_t column) const {
        if (!rows_[p].texture) return colours_[p];
        return rows_[p].texture + int64_t{WrapIndex(column, passes_[p].texture->width)} * nc_;
    }

    // A three-part frame's pass at one pixel: the background takes the inner coverage (where its
    // fill shows) unless the layer's inner effects draw it out of order, and mixes the frame's
    // colour with its fill into `mixed`; outer glows and shadows are clipped to the outer mask,
    // inner ones to the inner mask. Answers the inner coverage the pass took (0 for none).
    int32_t ThreePartPixel(size_t p, int64_t index, bool outOfOrder, uint32_t& c, uint32_t& s, const uint8_t*& colour,
                           uint8_t* mixed) const {
        const ComposePass& pass = passes_[p];
        const ThreePartPlanes& frame = *pass.threePart;
        switch (pass.kind) {
        case 0: {
            const uint32_t i = innerCounts_[p] && (!frame.innerEffects || outOfOrder) ? frame.inner[index] : 0;
            if (c + i == 0) return 0;
            static constexpr uint8_t kNoColour[kMaxColourChannels] = {};
            const uint8_t* frameColour = frame.colour ? frame.colour + index * nc_ : kNoColour;
            c = MixFrameBackground(frameColour, colour, c, i, s, nc_, mixed);
            colour = mixed;
            return static_cast<int32_t>(i);
        }
        case 2:
        case 3:
            c &= frame.outer ? frame.outer[index] : 0;
            return 0;
        case -2:
        case -3:
            c &= frame.inner ? frame.inner[index] : 0;
            return 0;
        default:
            return 0;
        }
    }

    void Light(size_t p, const BevelShading& b, int64_t index, int64_t column, int32_t x, int32_t y, uint32_t* colour,
               int32_t innerCoverage) {
        if (!b.light) return;
        const uint32_t g = b.coverage ? b.coverage[index] : 0;
        const uint8_t* surface = rows_[p].surface ? rows_[p].surface + WrapIndex(column, b.surfaceWidth) : nullptr;
        const int32_t heightRow = width_ + 2;
        const uint16_t* height = b.heights ? b.heights + int64_t{y + 1} * heightRow + x + 1 : nullptr;
        LightPass(b, surface, height, heightRow, g, nc_, colour, innerCoverage);
    }

    void Finish(PixelState& st, Sample* out, int32_t mask, int64_t index) {
        const int32_t nc = nc_, O = outSamples_;
        st.OV[nc] = st.aOv;
        st.UN[nc] = st.aUn;
        if (io_.cache) {
            uint8_t* cache = io_.cache + index * (nc + 1);
            for (int32_t c = 0; c < nc; ++c) cache[c] = static_cast<uint8_t>(st.OV[c]);
            cache[nc] = static_cast<uint8_t>(mask >= 0 ? ((mask * st.aOv + 127) * 257) >> 16 : st.aOv);
        }
        // Kept for the new layer, the frames leave the output to the photo.
        if (L_.framesToCacheOnly) ClearSets(st);
        if constexpr (k16) {
            for (int32_t c = 0; c < O; ++c) {
                st.OV[c] = Widen8Masked(st.OV[c]);
                st.UN[c] = Widen8Masked(st.UN[c]);
            }
        }
        if (routeE_) MaskRoute(st, mask);
        if (mask >= 0) {
            const uint32_t k = uint32_t(mask) * 257;
            for (int32_t c = 0; c < O; ++c) {
                if (!routeE_) st.E[c] = MaskSample(st.OV[c], k, kRound);
                st.F[c] = MaskSample(st.UN[c], k, kRound);
            }
        } else {
            if (!routeE_) CopyFew<kMaxPixelPlanes>(static_cast<const uint32_t*>(st.OV), O, static_cast<uint32_t*>(st.E));
            CopyFew<kMaxPixelPlanes>(static_cast<const uint32_t*>(st.UN), O, static_cast<uint32_t*>(st.F));
        }
        const bool maskPlanes = L_.MaskPlanesBothSides();
        if (maskPlanes) {
            if (!routeE_) st.E[outLast_] = st.S[inLast_];
            st.F[outLast_] = st.S[inLast_];
        }
        if (mask >= 0 && !L_.outputTransparency) {
            // Without a transparency plane the sets' alphas weigh the frame against the photo:
            // the selection masks them as it masks the colours, or a pixel outside the selection
            // would take the masked (black) frame colour at the frame's full weight.
            st.aOv = MaskSample(st.aOv, uint32_t(mask) * 257, 127);
            st.aUn = MaskSample(st.aUn, uint32_t(mask) * 257, 127);
        }
        if (L_.photoMerge || L_.preview) MergePhoto(st);
        for (int32_t c = 0; c < O; ++c) out[c] = static_cast<Sample>(st.E[c]);
        if (maskPlanes) out[outLast_] = static_cast<Sample>(st.E[outLast_]);
    }

    // Nothing drawn above or beneath the photo.
    static void ClearSets(PixelState& st) {
        Clear(st.OV);
        Clear(st.UN);
        st.aOv = st.aUn = 0;
        st.P = 0;
        st.T = kFull8Squared;
    }

    // The frame laid over the photo's mask or transparency as a grey level.
    void MaskRoute(PixelState& st, int32_t mask) {
        const int32_t nc = nc_;
        const uint32_t last = st.S[inLast_];
        if (st.P < 255) {
            const uint64_t wo = uint64_t{st.aOv} * 255, wp = uint64_t{255 - st.P} * 255, w = wo + wp;
            for (int32_t c = 0; c < nc; ++c) st.OV[c] = static_cast<uint32_t>((wo * st.OV[c] + w / 2 + uint64_t{last} * wp) / w);
            if (L_.outputTransparency) st.OV[nc] = ((last * (255 - st.P) + st.aOv * kMax + kRound) * 257) >> 16;
        }
        CopyFew<kMaxPixelPlanes>(static_cast<const uint32_t*>(st.S), outSamples_, static_cast<uint32_t*>(st.E));
        uint32_t colour8[kMaxColourChannels];
        if constexpr (k16) {
            for (int32_t c = 0; c < nc; ++c) colour8[c] = Narrow16(st.OV[c]);
        } else {
            CopyFew<kMaxColourChannels>(static_cast<const uint32_t*>(st.OV), nc, colour8);
        }
        uint32_t grey = io_.grey ? io_.grey(io_.greyContext, colour8, nc) : colour8[0];
        if constexpr (k16) grey = Widen8(grey);
        st.E[outLast_] = mask == 0 ? st.S[inLast_] : grey;
    }

    void MergePhoto(PixelState& st) {
        if constexpr (k16) MergePhoto16(st);
        else MergePhoto8(st);
    }

    // The photo's mask m_ph and inverted mask n_ph, and the mask the layers beneath it see.
    void PhotoMasks(const PixelState& st, uint32_t& mph, uint32_t& nph, uint32_t& under) const {
        const int32_t nc = nc_;
        mph = L_.inputLayerMasks > 0 ? st.S[std::min(nc + 1, kMaxPixelPlanes - 1)] : kMax;
        nph = L_.inputInvertedMasks > 0 ? st.S[std::min(nc + 1 + L_.inputLayerMasks, kMaxPixelPlanes - 1)] : 0;
        under = routeE_ && L_.outputLayerMasks > 0 ? st.E[std::min(nc + 1, kMaxPixelPlanes - 1)] : mph;
    }

    void MaxMasks(PixelState& st) const {
        const int32_t nc = nc_;
        if (L_.outputLayerMasks > 0 && nc + 1 < kMaxPixelPlanes) st.E[nc + 1] = std::max(st.E[nc + 1], st.F[nc + 1]);
        const int32_t inverted = nc + 1 + L_.outputLayerMasks;
        if (L_.outputInvertedMasks > 0 && inverted < kMaxPixelPlanes) st.E[inverted] = std::max(st.E[inverted], st.F[inverted]);
    }

    void MergePhoto8(PixelState& st) {
        const int32_t nc = nc_;
        if (!L_.outputTransparency) {
            st.E[nc] = st.aOv;
            st.F[nc] = st.aUn;
        }
        uint32_t mph, nph, under;
        PhotoMasks(st, mph, nph, under);
        const uint32_t photoAlpha = L_.outputTransparency ? st.S8[nc] : 255;
        const int64_t wo = int64_t{st.E[nc]} * kFull8Squared;
        const int64_t wp = std::max<int64_t>(0, int64_t{mph} * (255 - int64_t{nph}) * photoAlpha - wo);
        const int64_t w = wo + wp;
        MixColours(st.E, st.S, wp, wo, w);
        const uint32_t t = (st.T + 127) / 255;
        if (L_.transmittanceAlpha && L_.outputTransparency && t < 255) {
            if (st.P < 255) st.E[nc] = (st.S[nc] * t + 127) / 255;
        } else {
            st.E[nc] = static_cast<uint32_t>((w + 32385) / kFull8Squared);
        }
        if (!L_.layersUnderPhoto) return;
        const int64_t wu = int64_t{under} * (255 - int64_t{nph}) * st.E[nc];
        const int64_t wf = std::max<int64_t>(0, int64_t{st.F[nc]} * kFull8Squared - wu);
        const int64_t w2 = wf + wu;
        if (w2 > 0) {
            MixColours(st.E, st.F, wf, wu, w2);
            if (L_.outputTransparency) st.E[nc] = static_cast<uint32_t>((w2 + 32385) / kFull8Squared);
        }
        MaxMasks(st);
    }

    void MergePhoto16(PixelState& st) {
        const int32_t nc = nc_;
        if (!L_.outputTransparency) {
            st.E[nc] = Widen8Masked(st.aOv);
            st.F[nc] = Widen8Masked(st.aUn);
        }
        uint32_t mph, nph, under;
        PhotoMasks(st, mph, nph, under);
        const int64_t photoAlpha = L_.outputTransparency ? st.S[nc] : kFull16;
        const int64_t wo = int64_t{st.E[nc]} << 30;
        const int64_t wp = std::max<int64_t>(0, int64_t{mph} * photoAlpha * (kFull16 - int64_t{nph}) - wo);
        const int64_t w = wo + wp;
        MixColours(st.E, st.S, wp, wo, w);
        const uint32_t t = (st.T + 127) / 255;
        if (L_.transmittanceAlpha && L_.outputTransparency && t < 255) {
            if (st.P < 255) st.E[nc] = (st.S[nc] * ((t * 32897) >> 8) + 16384) >> 15;
        } else {
            st.E[nc] = static_cast<uint32_t>((w + 0x20000000) >> 30);
        }
        if (!L_.layersUnderPhoto) return;
        const int64_t wu = int64_t{under} * (kFull16 - int64_t{nph}) * st.E[nc];
        const int64_t wf = std::max<int64_t>(0, (int64_t{st.F[nc]} << 30) - wu);
        const int64_t w2 = wf + wu;
        if (w2 > 0) {
            MixColours(st.E, st.F, wf, wu, w2);
            if (L_.outputTransparency) st.E[nc] = static_cast<uint32_t>((w2 + 0x20000000) >> 30);
        }
        MaxMasks(st);
    }

    // dst[c] := (src[c] x wSrc + dst[c] x wDst + w/2) / w for the colour channels; the two ends
    // (nothing of one side) are exact without the division.
    void MixColours(uint32_t* dst, const uint32_t* src, int64_t wSrc, int64_t wDst, int64_t w) const {
        if (w <= 0 || wSrc == 0) return;
        if (wDst == 0) {
            CopyFew<kMaxColourChannels>(src, nc_, dst);
            return;
        }
        for (int32_t c = 0; c < nc_; ++c)
            dst[c] = static_cast<uint32_t>((int64_t{src[c]} * wSrc + int64_t{dst[c]} * wDst + w / 2) / w);
    }

    const ComposeLayout& L_;
    std::span<const ComposePass> passes_;
    const ComposeBuffers& io_;
    int32_t nc_ = 3, outSamples_ = 3, inRead_ = 3, width_ = 0, height_ = 0, inLast_ = 0, outLast_ = 0;
    bool routeE_ = false;
    bool photoOnly_ = false;
    bool blocks_ = false;  // the full steps run a block of pixels at a time in vectors
    ComposeBlockKernels blockKernels_;
    std::array<bool, kMaxPasses> opaque_{};  // the pass alone, wholly covering, makes an opaque frame
    std::array<int32_t, kMaxPasses> knockOut_{};  // the background that knocks the pass out, or -1
    std::array<bool, kMaxPasses> innerCounts_{};  // a three-part frame's background that takes its inner coverage
    std::array<bool, kMaxPasses> lean_{};         // no texture, bevel or knock-out: LeanPassBlock
    struct Step {
        uint8_t pass;
        bool outOfOrder;  // a three-part frame's background drawn before its layer's first pass
    };
    static_assert(kMaxPasses <= 256);
    std::array<Step, 2 * kMaxPasses> steps_{};  // the passes a pixel goes through, in order
    size_t stepCount_ = 0;
    std::vector<uint8_t> flatLight_;         // per bevelled pass: its light where the bevel does not reach
    std::array<BlendRoute, kMaxPasses> routes_{};
    std::array<const uint8_t*, kMaxPasses> colours_{};  // each pass's colour bytes
    std::array<PassRow, kMaxPasses> rows_{};
    int32_t wholeFrameStep_ = -1;  // the step of WholeFrameAt, or -1
};

}  // namespace

void ComposeTilePixels(const ComposeLayout& layout, std::span<const ComposePass> passes, const ComposeBuffers& buffers,
                       VectorWidth width) {
    if (buffers.rect.bottom <= buffers.rect.top || buffers.rect.right <= buffers.rect.left) return;
    passes = passes.first(std::min(passes.size(), kMaxPasses));
    if (layout.sixteenBit) Composer<uint16_t>(layout, passes, buffers, width).Run();
    else Composer<uint8_t>(layout, passes, buffers, width).Run();
}

bool UncoveredPixelsKeepThePhoto(const ComposeLayout& layout) {
    // CopyPhoto writes the colour samples as they are and the transparency as it is, but clears
    // the colour of a pixel whose transparency is 0.
    return UncoveredPixelsCopyThePhoto(layout) && !layout.outputTransparency;
}

void ApplyPassMask(uint8_t* coverage, const uint8_t* mask, const uint8_t* maskBevel, uint32_t opacity, int64_t count) {
    int64_t i = 0;
    // Sixteen pixels at a time: with an opacity byte, c m (opacity 258) + 0x807F00 stays below 2^32
    // (at most 4,286,415,870), so 32-bit lanes hold it exactly. c m fits 16 bits, c m opacity
    // is taken as its low and high 16-bit halves, and x 258 is (x << 8) + (x << 1).
    if (opacity <= 255) {
        const __m128i zero = _mm_setzero_si128(), k = _mm_set1_epi16(static_cast<short>(opacity));
        const __m128i round = _mm_set1_epi32(0x807F00);
        const auto masked = [&](__m128i c16, __m128i m16) {
            const __m128i cm = _mm_mullo_epi16(c16, m16);
            const __m128i low = _mm_mullo_epi16(cm, k), high = _mm_mulhi_epu16(cm, k);
            const auto finish = [&](__m128i x) {
                const __m128i y = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(x, 8), _mm_slli_epi32(x, 1)), round);
                return _mm_srli_epi32(y, 24);
            };
            return _mm_packs_epi32(finish(_mm_unpacklo_epi16(low, high)), finish(_mm_unpackhi_epi16(low, high)));
        };
        for (; i + 16 <= count; i += 16) {
            __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
            if (maskBevel) m = _mm_subs_epu8(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(maskBevel + i)));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coverage + i));
            const __m128i lo = masked(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(m, zero));
            const __m128i hi = masked(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(m, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(coverage + i), _mm_packus_epi16(lo, hi));
        }
    }
    for (; i < count; ++i) {
        const int32_t m = maskBevel ? std::max(0, int32_t{mask[i]} - maskBevel[i]) : mask[i];
        coverage[i] = static_cast<uint8_t>(MaskedCoverage(coverage[i], static_cast<uint32_t>(m), opacity));
    }
}
