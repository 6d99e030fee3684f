/*
 * Gives a plug-in filter the pixels it asks for and puts its output back into the document. A
 * plug-in's advanceState call reaches DeliverRequest, which first commits any output still pending
 * from the previous call. It then checks the input, output and mask rectangles, their plane ranges
 * and a byte budget, and fills three reused buffers from the document, subsampled and padded.
 * Finally it points the record's data fields at those buffers and stores the output geometry in
 * c.pixels, so the next call (or a direct WriteBackOutput) commits exactly what was handed out.
 * DisplayPixels converts a plug-in's pixel map to 32-bit RGB and draws it, and InstallPixelProcs
 * puts both callbacks and the padding and rate defaults into the record.
 */
#include "PixelExchange.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "HostContext.h"
#include "HostPlatform.h"
#include "SampleRows.h"

namespace qvhost {
namespace {

constexpr int16_t kBadParameter = -50;
constexpr int16_t kMemoryFull = -108;
// Padding codes: any value of 0 or more pads with that constant sample, kPadRepeatEdge repeats the
// nearest edge sample, kPadNone pads with 0, and kPadError refuses any request that reaches
// outside the document.
constexpr int16_t kPadRepeatEdge = -1;
constexpr int16_t kPadNone = -2;
constexpr int16_t kPadError = -3;

PixelRect ToPixelRect(const Rect16& r) { return {r.top, r.left, r.bottom, r.right}; }

// Counted in 64 bits so a large width times height cannot overflow, and 0 for an empty rectangle
// whatever its corners hold.
int64_t Area(const PixelRect& r) { return r.Empty() ? 0 : int64_t{r.Width()} * r.Height(); }

// A rate of zero or below means no subsampling, 1.0 in 16.16 fixed point.
Fixed16 RateOrOne(Fixed16 rate) { return rate <= 0 ? 0x10000 : rate; }

// Scales a coordinate by a 16.16 rate. For example, coordinate 10 at rate 0x8000 (one half) reads
// source 5, and at rate 0x20000 it reads source 20.
int32_t Sampled(int32_t coordinate, Fixed16 rate) {
    return static_cast<int32_t>((int64_t{coordinate} * rate) >> 16);
}

// Two-byte samples go through memcpy, so the buffer position need not be aligned; one-byte samples
// keep only the low byte of the value.
void StoreSample(uint8_t* at, int bytes, uint16_t value) {
    if (bytes == 2) std::memcpy(at, &value, 2);
    else *at = static_cast<uint8_t>(value);
}

uint16_t LoadSample(const uint8_t* at, int bytes) {
    if (bytes == 1) return *at;
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// The padding code is an 8-bit value; a 16-bit document gets it widened to its own range.
uint16_t PaddingValue(int16_t padding, const ImageMode& mode) {
    return mode.depth == 16 ? Widen8To16(static_cast<uint16_t>(padding)) : static_cast<uint16_t>(padding);
}

// Where a subsampled coordinate reads in the document, or -1 when it lies outside and is padded.
int32_t SourceCoordinate(int32_t coordinate, Fixed16 rate, int32_t extent, int16_t padding) {
    const int32_t source = Sampled(coordinate, rate);
    if (source >= 0 && source < extent) return source;
    // With extent 100 and source 105, repeat-edge padding reads 99 and every other padding answers
    // -1, so the caller stores the pad value.
    return padding == kPadRepeatEdge ? std::clamp(source, 0, extent - 1) : -1;
}

// Only the first and last sampled row and column are tested. For example, at rate one half a
// request with bottom 200 on a document 100 high samples row 199 as 99, so it needs no padding.
bool NeedsPadding(const PixelRect& request, Fixed16 rate, const Document& document) {
    if (request.Empty()) return false;
    return request.top < 0 || request.left < 0 || Sampled(request.bottom - 1, rate) >= document.Height() ||
           Sampled(request.right - 1, rate) >= document.Width();
}

// Fills interleaved planes lo..hi of a rectangle; sample(plane, x, y) reads the document.
template <typename SampleFn>
void FillArea(std::vector<uint8_t>& buffer, const PixelRect& rect, int lo, int hi, Fixed16 rate, int16_t padding,
              const Document& document, SampleFn sample) {
    // Samples are written in row order, pixel-interleaved, through one running pointer, so the
    // buffer must hold exactly width × height × planes × bytes. The sample callback lets the mask
    // reuse this loop with coverage in place of plane values.
    const int bytes = document.Mode().BytesPerSample();
    const int planes = hi - lo + 1;
    const uint16_t pad = padding >= 0 ? PaddingValue(padding, document.Mode()) : 0;
    uint8_t* at = buffer.data();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const int32_t sy = SourceCoordinate(y, rate, document.Height(), padding);
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const int32_t sx = SourceCoordinate(x, rate, document.Width(), padding);
            for (int p = 0; p < planes; ++p, at += bytes)
                StoreSample(at, bytes, sy < 0 || sx < 0 ? pad : sample(lo + p, sx, sy));
        }
    }
}

// Columns [left, left + width) of the document's row y, planes lo..lo + planes - 1, interleaved at
// `out`, with no per-sample coordinate work.
void TakeDocumentRow(const Document& document, int lo, int planes, int32_t y, int32_t left, int32_t width,
                     uint8_t* out) {
    const int stride = document.SamplePlanes();
    // Indexes sample `lo` of pixel `left` in the row, whose pixels lie `stride` samples apart.
    const size_t first = static_cast<size_t>(left) * stride + lo;
    if (document.Mode().BytesPerSample() == 2) TakeSamples16(document.WideRow(y) + first, stride, planes, width, out);
    else TakeSamples8(document.ByteRow(y) + first, stride, planes, width, out);
}

// The common request, at rate 1: each row's part inside the document is copied whole, and only
// the samples outside it go through the padding, sample by sample.
void FillAtRateOne(std::vector<uint8_t>& buffer, const PixelRect& rect, int lo, int hi, int16_t padding,
                   const Document& document) {
    const int bytes = document.Mode().BytesPerSample();
    const int planes = hi - lo + 1;
    const size_t pixelBytes = static_cast<size_t>(planes) * bytes;
    // Each row's start is computed afresh, because a row is written in three pieces (left padding,
    // copied middle, right padding) rather than through one running pointer.
    const size_t rowBytes = static_cast<size_t>(rect.Width()) * pixelBytes;
    const uint16_t pad = padding >= 0 ? PaddingValue(padding, document.Mode()) : 0;
    // The columns inside the document (none when the request lies wholly beside it).
    const int32_t insideLeft = std::clamp(rect.left, 0, document.Width());
    const int32_t insideRight = std::clamp(rect.right, 0, document.Width());
    const bool anyInside = insideRight > insideLeft;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = buffer.data() + static_cast<size_t>(y - rect.top) * rowBytes;
        // At rate 1.0 Sampled returns the coordinate unchanged, so only the range test and padding
        // apply.
        const int32_t sy = SourceCoordinate(y, 0x10000, document.Height(), padding);
        const auto paddedSamples = [&](int32_t from, int32_t to) {
            uint8_t* at = row + static_cast<size_t>(from - rect.left) * pixelBytes;
            for (int32_t x = from; x < to; ++x) {
                const int32_t sx = SourceCoordinate(x, 0x10000, document.Width(), padding);
                for (int p = 0; p < planes; ++p, at += bytes)
                    StoreSample(at, bytes, sy < 0 || sx < 0 ? pad : document.Sample(lo + p, sx, sy));
            }
        };
        // A row above or below the document, or a request lying wholly beside it, is padded sample
        // by sample. Under repeat-edge padding sy is clamped and never -1, so such rows still copy
        // the nearest document row.
        if (sy < 0 || !anyInside) {
            paddedSamples(rect.left, rect.right);
            continue;
        }
        paddedSamples(rect.left, insideLeft);
        TakeDocumentRow(document, lo, planes, sy, insideLeft, insideRight - insideLeft,
                        row + static_cast<size_t>(insideLeft - rect.left) * pixelBytes);
        paddedSamples(insideRight, rect.right);
    }
}

void FillDocumentArea(std::vector<uint8_t>& buffer, const PixelRect& rect, int lo, int hi, Fixed16 rate,
                      int16_t padding, const Document& document) {
    // Only exactly 1.0 takes the row-copy path; every other rate reads each sample through its
    // coordinate.
    if (rate == 0x10000) {
        FillAtRateOne(buffer, rect, lo, hi, padding, document);
    } else {
        FillArea(buffer, rect, lo, hi, rate, padding, document,
                 [&](int plane, int32_t sx, int32_t sy) { return document.Sample(plane, sx, sy); });
    }
}

// The part of a rectangle that lies in another (empty when they do not meet).
PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                      std::min(a.right, b.right)};
    // A rectangle with no area is turned into PixelRect{}, so callers only test Empty().
    return r.Empty() ? PixelRect{} : r;
}

// Output written back unmasked: each row of the part `kept` straight into the document's pixels,
// clamped to full.
void PutRows(const uint8_t* buffer, size_t rowBytes, const PixelRect& rect, const PixelRect& kept, int lo, int planes,
             Document& document) {
    // The row copies are given `full` only at 16 bits, which clamps each written sample to the
    // mode's full value.
    const int bytes = document.Mode().BytesPerSample();
    const uint16_t full = document.Mode().FullValue();
    const int stride = document.SamplePlanes();
    const size_t first = static_cast<size_t>(kept.left) * stride + lo;
    for (int32_t y = kept.top; y < kept.bottom; ++y) {
        // The buffer's rows begin at rect.top with rowBytes each, so the kept part is found by its
        // offset from rect's corner.
        const uint8_t* row = buffer + static_cast<size_t>(y - rect.top) * rowBytes +
                             static_cast<size_t>(kept.left - rect.left) * planes * bytes;
        if (bytes == 2) PutSamples16(row, planes, kept.Width(), full, stride, document.WideRow(y) + first);
        else PutSamples8(row, planes, kept.Width(), stride, document.ByteRow(y) + first);
    }
}

int64_t TilesCovered(const PixelRect& r, int32_t tile) {
    if (tile <= 0 || r.Empty()) return 0;
    const auto span = [tile](int32_t a, int32_t b) {
        // Divides rounding toward minus infinity so tiles left of or above 0 count. For example,
        // with tile 64, columns -10..69 give floorDiv -1 and 1, so the span is 3 tiles.
        const auto floorDiv = [tile](int32_t v) { return v >= 0 ? v / tile : -((-v + tile - 1) / tile); };
        return int64_t{floorDiv(b - 1) - floorDiv(a) + 1};
    };
    return span(r.top, r.bottom) * span(r.left, r.right);
}

bool PlanesValid(int16_t lo, int16_t hi, int planes) { return lo >= 0 && lo <= hi && hi < planes; }

// What one area of a request needs, checked before anything is filled.
struct AreaRequest {
    PixelRect rect;
    int lo = 0, hi = 0;
    // Area × number of planes × bytes per sample; it stays 0 when the rectangle is empty.
    int64_t bytes = 0;
};

int16_t Check(const AreaRequest& area, int16_t padding, Fixed16 rate, const Document& document) {
    // An empty area is accepted whatever its plane range, because nothing is filled for it.
    if (area.rect.Empty()) return 0;
    if (!PlanesValid(static_cast<int16_t>(area.lo), static_cast<int16_t>(area.hi), document.SamplePlanes()))
        return kBadParameter;
    if (padding == kPadError && NeedsPadding(area.rect, rate, document)) return kBadParameter;
    return 0;
}

}  // namespace

void WriteBackOutput(HostContext& c) {
    PixelExchange& x = c.pixels;
    // The flag is cleared first, so each delivered output is committed once and a second call does
    // nothing.
    if (!x.outputPending) return;
    x.outputPending = false;
    const PixelRect rect = ToPixelRect(x.outRect);
    Document& document = c.document;
    // Only the filter rectangle takes the output, as a host commits a filter: what lies outside
    // the selection's bounds (or outside the document) stays as it was, whatever the plug-in wrote.
    const PixelRect kept = Intersection(rect, document.FilterRect());
    // Nothing inside the filter rectangle means nothing is written or counted.
    if (kept.Empty()) return;
    const int bytes = document.Mode().BytesPerSample();
    const int planes = x.outHiPlane - x.outLoPlane + 1;
    const uint32_t full = document.Mode().FullValue();
    const bool masked = c.record.autoMask && document.HasSelection();
    // Only the kept part is counted, not the whole output rectangle.
    c.statistics.bytesWrittenBack += int64_t{kept.Height()} * kept.Width() * planes * bytes;
    if (!masked) {
        PutRows(x.out.data(), x.outRowBytes, rect, kept, x.outLoPlane, planes, document);
        return;
    }
    for (int32_t y = kept.top; y < kept.bottom; ++y) {
        const uint8_t* row = x.out.data() + static_cast<size_t>(y - rect.top) * x.outRowBytes;
        for (int32_t px = kept.left; px < kept.right; ++px) {
            const uint8_t* pixel = row + static_cast<size_t>(px - rect.left) * planes * bytes;
            const uint32_t coverage = masked ? document.Coverage(px, y) : 255;
            // A pixel with no selection coverage keeps its old value.
            if (coverage == 0) continue;
            for (int p = 0; p < planes; ++p) {
                // Blends toward the clamped output by coverage. For example, old 100, output 200
                // and coverage 128 give 100 + 100 × 128 / 255 = 150.
                const int64_t value = std::min<uint32_t>(LoadSample(pixel + p * bytes, bytes), full);
                const int64_t old = document.Sample(x.outLoPlane + p, px, y);
                document.SetSample(x.outLoPlane + p, px, y,
                                   static_cast<uint16_t>(old + (value - old) * int64_t{coverage} / 255));
            }
        }
    }
}

// Compares the record's data fields with the pointers last handed out, then logs and counts each
// one that changed. AdvanceState only logs this and delivers regardless of the answer.
bool CheckDataFields(HostContext& c, const char* when) {
    const FilterRecord& r = c.record;
    const PixelExchange& x = c.pixels;
    if (r.inData == x.handedIn && r.outData == x.handedOut && r.maskData == x.handedMask) return true;
    ++c.statistics.foreignDataPointers;
    c.log.Format("  %s: the record's data fields hold pointers the host did not hand out (in %s, out %s, mask %s)",
                 when, r.inData == x.handedIn ? "kept" : "changed", r.outData == x.handedOut ? "kept" : "changed",
                 r.maskData == x.handedMask ? "kept" : "changed");
    return false;
}

int16_t DeliverRequest(HostContext& c) {
    // Must come first: the output buffer committed here is resized and refilled below for the new
    // request.
    WriteBackOutput(c);
    FilterRecord& r = c.record;
    PixelExchange& x = c.pixels;
    const Document& document = c.document;
    const int bytes = document.Mode().BytesPerSample();
    ++c.statistics.advanceStateCalls;
    // The statistic keeps the raw rate, before zero or below is read as 1.0.
    c.statistics.lastInputRate = r.inputRate;

    const Fixed16 inRate = RateOrOne(r.inputRate), maskRate = RateOrOne(r.maskRate);
    AreaRequest in{ToPixelRect(r.inRect), r.inLoPlane, r.inHiPlane};
    AreaRequest out{ToPixelRect(r.outRect), r.outLoPlane, r.outHiPlane};
    // With no selection the mask rectangle is empty, so no mask buffer is filled and maskData ends
    // up null.
    AreaRequest mask{document.HasSelection() ? ToPixelRect(r.maskRect) : PixelRect{}, 0, 0};
    for (AreaRequest* area : {&in, &out, &mask})
        area->bytes = Area(area->rect) * std::max(area->hi - area->lo + 1, 0) * bytes;
    // All three checks run before any result is looked at; the first error in the order input,
    // output, mask is returned.
    for (int16_t error : {Check(in, r.inputPadding, inRate, document), Check(out, kPadNone, 0x10000, document),
                          Check(mask, r.maskPadding, maskRate, document)})
        if (error) {
            c.log.Format("  advanceState refused: a rectangle or plane range the document does not have");
            return error;
        }
    // The budget bounds the three buffers together, not each one alone.
    if (in.bytes + out.bytes + mask.bytes > c.options.budget) {
        c.log.Format("  advanceState refused: %lld bytes asked, budget %lld",
                     static_cast<long long>(in.bytes + out.bytes + mask.bytes), static_cast<long long>(c.options.budget));
        return kMemoryFull;
    }

    // Every byte of the three buffers is written below (inside the document or padding): they are
    // sized, not cleared first, which would pass over every byte of each request once more.
    x.in.resize(static_cast<size_t>(in.bytes));
    // The run's starting image serves the input while it still describes the same pixels (the
    // host may have changed the document's planes since, as a new layer does).
    const Document* source = c.inputSource;
    if (source && (source->Width() != document.Width() || source->Height() != document.Height() ||
                   source->SamplePlanes() != document.SamplePlanes() || !(source->Mode() == document.Mode())))
        source = nullptr;
    if (in.bytes) FillDocumentArea(x.in, in.rect, in.lo, in.hi, inRate, r.inputPadding, source ? *source : document);
    x.out.resize(static_cast<size_t>(out.bytes));
    // The output buffer starts as the document's current pixels, so samples the plug-in leaves
    // untouched are written back unchanged.
    if (out.bytes) FillDocumentArea(x.out, out.rect, out.lo, out.hi, 0x10000, kPadNone, document);
    x.mask.resize(static_cast<size_t>(mask.bytes));
    if (mask.bytes) {
        const bool wide = document.Mode().depth == 16;
        // The mask is one plane of selection coverage, widened to the 16-bit range for 16-bit
        // documents.
        FillArea(x.mask, mask.rect, 0, 0, maskRate, r.maskPadding, document, [&](int, int32_t sx, int32_t sy) {
            const uint16_t coverage = document.Coverage(sx, sy);
            return wide ? Widen8To16(coverage) : coverage;
        });
    }
    c.statistics.bytesDelivered += in.bytes + out.bytes + mask.bytes;
    // Counts output pixels outside the filter rectangle, which WriteBackOutput leaves as they
    // were.
    c.statistics.outputPixelsOutsideFilter += Area(out.rect) - Area(Intersection(out.rect, document.FilterRect()));
    c.statistics.tilesAssembled += TilesCovered(in.rect, c.options.tile) + TilesCovered(out.rect, c.options.tile);

    // An empty area is handed a null pointer and zero row bytes, while column and plane bytes are
    // set in every case.
    r.inData = in.bytes ? x.in.data() : nullptr;
    r.inRowBytes = in.bytes ? in.rect.Width() * (in.hi - in.lo + 1) * bytes : 0;
    r.inColumnBytes = (in.hi - in.lo + 1) * bytes;
    r.inPlaneBytes = bytes;
    r.outData = out.bytes ? x.out.data() : nullptr;
    r.outRowBytes = out.bytes ? out.rect.Width() * (out.hi - out.lo + 1) * bytes : 0;
    r.outColumnBytes = (out.hi - out.lo + 1) * bytes;
    r.outPlaneBytes = bytes;
    r.maskData = mask.bytes ? x.mask.data() : nullptr;
    r.maskRowBytes = mask.bytes ? mask.rect.Width() * bytes : 0;
    // These are remembered for CheckDataFields to compare against on the next call.
    x.handedIn = r.inData;
    x.handedOut = r.outData;
    x.handedMask = r.maskData;

    // The output geometry is stored apart from the record, so the write-back uses what was
    // delivered even if the plug-in changes the record's fields before its next call.
    x.outRect = r.outRect;
    x.outLoPlane = r.outLoPlane;
    x.outHiPlane = r.outHiPlane;
    x.outRowBytes = r.outRowBytes;
    x.outputPending = out.bytes > 0;
    return 0;
}

namespace {

// Entry point the plug-in calls through the record; it works on the active host context.
OSErr16 AdvanceState() {
    HostContext& c = *ActiveContext();
    CheckDataFields(c, "advanceState");
    return DeliverRequest(c);
}

// The grey of the checkerboard a host shows under transparent pixels: squares of 8 pixels of the
// window, white and light grey.
constexpr int32_t kCheckSize = 8;
// The squares follow window coordinates. For example, x 10 and y 3 fall in square (1, 0), whose
// sum is odd, so the pixel is 0xCC.
uint32_t CheckerboardAt(int32_t x, int32_t y) { return ((x / kCheckSize + y / kCheckSize) % 2) ? 0xCC : 0xFF; }

// The opacity of a map's pixel (row and column from its bounds' corner) through its mask chain:
// the product of the masks, an inverted mask counting 255 minus its value.
uint32_t MaskOpacity(const PixelMap& map, int32_t row, int32_t column, bool wide) {
    // A mask with no data is skipped and counts as opaque. For example, two masks of 128 give (255
    // × 128 + 127) / 255 = 128, then (128 × 128 + 127) / 255 = 64.
    uint32_t opacity = 255;
    for (const PixelMask* mask = map.masks; mask; mask = mask->next) {
        if (!mask->maskData) continue;
        const uint8_t* at = static_cast<const uint8_t*>(mask->maskData) + int64_t{row} * mask->rowBytes +
                            int64_t{column} * mask->colBytes;
        uint32_t value = wide ? Narrow16To8(LoadSample(at, 2)) : *at;
        if (mask->maskDescription == kMaskDescriptionInvert) value = 255 - value;
        opacity = (opacity * value + 127) / 255;
    }
    return opacity;
}

// Draws a pixel map into the device context: gray, RGB or (inverted) CMYK at 8 or 16 bits, shown
// through the masks of a map of version 1.
OSErr16 DisplayPixels(const PixelMap* source, const Rect32* area, int32_t dstRow, int32_t dstCol, void* platformContext) {
    HostContext& c = *ActiveContext();
    ++c.statistics.displayPixelsCalls;
    if (!source || !area || !source->baseAddr || !platformContext) return kBadParameter;
    const Rect32& b = source->bounds;
    // The area must be non-empty and lie within the map's bounds, because it is read without
    // further checks.
    if (area->top < b.top || area->left < b.left || area->bottom > b.bottom || area->right > b.right ||
        area->bottom <= area->top || area->right <= area->left)
        return kBadParameter;
    const int16_t mode = static_cast<int16_t>(source->imageMode);
    const bool wide = mode == kModeGray16 || mode == kModeRGB48 || mode == kModeCMYK64;
    // The plane count comes from the mode alone; any other mode is refused.
    const int planes = (mode == kModeGrayScale || mode == kModeGray16) ? 1
                       : (mode == kModeRGBColor || mode == kModeRGB48) ? 3
                       : (mode == kModeCMYKColor || mode == kModeCMYK64) ? 4 : 0;
    if (planes == 0) return kBadParameter;
    const int32_t width = area->right - area->left, height = area->bottom - area->top;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    const auto* base = static_cast<const uint8_t*>(source->baseAddr);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t xx = 0; xx < width; ++xx) {
            const uint8_t* pixel = base + int64_t{area->top - b.top + y} * source->rowBytes +
                                   int64_t{area->left - b.left + xx} * source->colBytes;
            uint32_t v[4] = {};
            for (int p = 0; p < planes; ++p) {
                const uint8_t* at = pixel + int64_t{p} * source->planeBytes;
                v[p] = wide ? Narrow16To8(LoadSample(at, 2)) : *at;
            }
            // A gray sample is copied into all three channels.
            if (planes == 1) v[1] = v[2] = v[0];
            // Each of the first three planes is scaled by the fourth, with rounding.
            if (planes == 4)
                for (int i = 0; i < 3; ++i) v[i] = (v[i] * v[3] + 127) / 255;
            // A map of version 1 shows through its masks over the checkerboard of transparency.
            const uint32_t opacity = source->version >= kPixelMapVersionWithMasks
                                         ? MaskOpacity(*source, area->top - b.top + y, area->left - b.left + xx, wide)
                                         : 255;
            if (opacity < 255) {
                // The checkerboard is placed by destination position, so its squares line up
                // between maps drawn at different places.
                const uint32_t check = CheckerboardAt(dstCol + xx, dstRow + y);
                for (int i = 0; i < 3; ++i) v[i] = (v[i] * opacity + check * (255 - opacity) + 127) / 255;
            }
            // Packed as 0x00RRGGBB for the 32-bit bitmap.
            pixels[static_cast<size_t>(y) * width + xx] = (v[0] << 16) | (v[1] << 8) | v[2];
        }
    BITMAPINFO info = TopDown32BitBitmap(width, height);
    const int drawn = SetDIBitsToDevice(static_cast<HDC>(platformContext), dstCol, dstRow, width, height, 0, 0, 0,
                                        height, pixels.data(), &info, DIB_RGB_COLORS);
    // SetDIBitsToDevice answers 0 when it draws no scan line, which is reported as a bad
    // parameter.
    return drawn == 0 ? kBadParameter : 0;
}

}  // namespace

void InstallPixelProcs(HostContext& c) {
    // With noAdvanceState the callback stays null, leaving the plug-in no way to ask for further
    // areas.
    c.record.advanceState = c.options.noAdvanceState ? nullptr : AdvanceState;
    c.record.displayPixels = DisplayPixels;
    c.record.supportsPadding = 1;
    c.record.samplingSupport = 1;
    // Input and mask are padded with the constant 0, the output is never padded, and all rates
    // start at 1.0.
    c.record.inputPadding = c.record.maskPadding = 0;
    c.record.outputPadding = kPadNone;
    c.record.inputRate = c.record.maskRate = 0x10000;
}

}  // namespace qvhost
