// advanceState: the pixels, mask and output the host hands out, with subsampling and padding,
// and the output's way back into the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "FunctionPlugin.h"
#include "QuorvelHostCore/SampleRows.h"

using namespace hosttest;

namespace {

// Reads one sample of pixel column x, row y from a buffer whose rows lie rowBytes apart. A sample
// is one byte or a native-order 16-bit value. Row 0 with rowBytes 0 gives a flat index, which is
// how the SampleRows test reads its packed rows.
uint16_t Load(const void* data, int32_t rowBytes, int32_t x, int32_t y, int bytes) {
    // The offsets are widened to 64 bits so that y * rowBytes cannot overflow for large buffers.
    const auto* at = static_cast<const uint8_t*>(data) + int64_t{y} * rowBytes + int64_t{x} * bytes;
    if (bytes == 1) return *at;
    uint16_t v;
    // memcpy reads the 16-bit sample whether or not the byte address is aligned for uint16_t.
    std::memcpy(&v, at, 2);
    return v;
}

// Rates are 16.16 fixed point, so 0x10000, 0x30000 and 0x18000 are 1, 3 and 1.5. The rectangle is
// in subsampled coordinates, and each pixel it asks for comes from the document at
// floor(coordinate * rate).
TEST(AdvanceState, HandsOutSubsampledPlanesAtIntegerAndFractionalRates) {
    for (const ImageMode mode : {ImageMode{ColorMode::RGB, 8}, ImageMode{ColorMode::RGB, 16}}) {
        const Document document = Patterned(40, 30, mode);
        const int bytes = mode.BytesPerSample();
        // At rate 3 the farthest pixel asked for, (9, 7), reads document pixel (27, 21), which is
        // still inside the 40 x 30 document.
        for (const Fixed16 rate : {0x10000, 0x30000, 0x18000}) {
            int checked = 0;
            const StartRun run = RunStart(OptionsFor(document), [&](FilterRecord& r) -> int16_t {
                // top 2, left 3, bottom 8, right 10: 6 rows of 7 pixels, each carrying planes 1
                // and 2.
                r.inRect = {2, 3, 8, 10};
                r.inLoPlane = 1;
                r.inHiPlane = 2;
                r.inputRate = rate;
                if (const int16_t error = r.advanceState()) return error;
                // Rows are packed with no slack: 7 pixels, 2 planes each, bytes per sample.
                EXPECT_EQ(r.inRowBytes, 7 * 2 * bytes);
                EXPECT_EQ(r.inColumnBytes, 2 * bytes);
                EXPECT_EQ(r.maskData, nullptr);  // no selection, no mask
                for (int32_t y = 2; y < 8; ++y)
                    for (int32_t x = 3; x < 10; ++x)
                        for (int p = 0; p < 2; ++p, ++checked) {
                            // Worked example at rate 1.5: x = 9 gives (9 * 0x18000) >> 16 = 13, so
                            // buffer column 6 holds document column 13.
                            const int32_t sx = static_cast<int32_t>((int64_t{x} * rate) >> 16);
                            const int32_t sy = static_cast<int32_t>((int64_t{y} * rate) >> 16);
                            // Buffer pixel (x - 3, y - 2), plane p, must hold document plane 1 +
                            // p, because the request starts at plane 1.
                            EXPECT_EQ(Load(r.inData, r.inRowBytes, (x - 3) * 2 + p, y - 2, bytes),
                                      document.Sample(1 + p, sx, sy))
                                << "rate " << rate << " at " << x << "," << y;
                        }
                return 0;
            });
            EXPECT_EQ(run.result.exitCode, 0);
            // 6 rows x 7 columns x 2 planes. This also proves the callback ran and advanceState
            // succeeded, since an early return would leave checked short.
            EXPECT_EQ(checked, 6 * 7 * 2);
        }
    }
}

// A row of the document's pixels (stride samples each) and a request's buffer (count samples a
// pixel, planes lo..lo + count - 1): every count within every stride, and widths round the 16-bit
// clamp's step of 8 samples, match the sample-by-sample meaning, write nothing past the row and
// keep the pixels' other planes. Output samples above the full value go back as the full value.
TEST(SampleRows, MatchSampleBySampleAtEveryPlaneRangeAndWidth) {
    // A fixed seed makes a failing case reproducible under its trace message.
    std::mt19937 random(7);
    // Every plane range that fits in every stride from 1 to 5, at widths 0 and either side of
    // multiples of 8.
    for (const int bytes : {1, 2})
        for (int stride = 1; stride <= 5; ++stride)
            for (int count = 1; count <= stride; ++count)
                for (int lo = 0; lo + count <= stride; ++lo)
                    for (const int32_t width : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 33, 100}) {
                        SCOPED_TRACE(testing::Message() << bytes * 8 << "-bit, planes " << lo << ".." << lo + count - 1
                                                        << " of " << stride << ", width " << width);
                        // The full value is 32768 in 16 bits and 255 in 8 bits. Random samples and
                        // written-back samples are judged against it.
                        const uint16_t full = bytes == 2 ? 32768 : 255;
                        const size_t pixelSamples = static_cast<size_t>(width) * stride;
                        // Guard samples after each row must keep their marker values, so any write
                        // past the row shows up.
                        constexpr size_t kGuard = 32;
                        constexpr uint8_t kUntouched = 0xA5;
                        constexpr uint16_t kUntouchedWide = 0xBEEF;

                        // The document keeps 8-bit samples as bytes and 16-bit ones as 16-bit numbers.
                        std::vector<uint16_t> wide(pixelSamples + kGuard, kUntouchedWide);
                        std::vector<uint8_t> narrow(pixelSamples + kGuard, kUntouched);
                        for (size_t i = 0; i < pixelSamples; ++i) {
                            // Samples are drawn from 0..full inclusive. For 8-bit, full is 255, so
                            // the byte copy in narrow loses nothing.
                            wide[i] = static_cast<uint16_t>(random() % (uint32_t{full} + 1));
                            narrow[i] = static_cast<uint8_t>(wide[i]);
                        }
                        // Reads plane p of pixel x from whichever buffer, wide or narrow, is under
                        // test.
                        const auto pixel = [&](int32_t x, int p) -> uint16_t {
                            const size_t i = static_cast<size_t>(x) * stride + p;
                            return bytes == 2 ? wide[i] : narrow[i];
                        };
                        // The packed request buffer holds width * count samples of the chosen
                        // size, followed by kGuard bytes of kUntouched.
                        std::vector<uint8_t> taken(static_cast<size_t>(width) * count * bytes + kGuard, kUntouched);
                        // The source pointer is offset by lo, so the first sample taken from each
                        // pixel is plane lo. The stride steps from pixel to pixel.
                        if (bytes == 2) TakeSamples16(wide.data() + lo, stride, count, width, taken.data());
                        else TakeSamples8(narrow.data() + lo, stride, count, width, taken.data());
                        for (int32_t x = 0; x < width; ++x)
                            for (int p = 0; p < count; ++p)
                                ASSERT_EQ(Load(taken.data(), 0, x * count + p, 0, bytes), pixel(x, lo + p)) << x << "/" << p;
                        EXPECT_TRUE(std::all_of(taken.end() - kGuard, taken.end(), [](uint8_t b) { return b == kUntouched; }));

                        // Any bytes back, with 16-bit samples above the full value among them.
                        const std::vector<uint16_t> wideBefore = wide;
                        // Copies from before the write-back, used to check that planes outside
                        // lo..lo + count - 1 are left alone.
                        const std::vector<uint8_t> narrowBefore = narrow;
                        std::vector<uint8_t> written(static_cast<size_t>(width) * count * bytes);
                        // Random bytes make 16-bit values up to 65535, so the clamp to 32768 is
                        // exercised. Only the 16-bit put takes the full value.
                        for (uint8_t& b : written) b = static_cast<uint8_t>(random());
                        if (bytes == 2) PutSamples16(written.data(), count, width, full, stride, wide.data() + lo);
                        else PutSamples8(written.data(), count, width, stride, narrow.data() + lo);
                        for (int32_t x = 0; x < width; ++x)
                            for (int p = 0; p < stride; ++p) {
                                const size_t i = static_cast<size_t>(x) * stride + p;
                                // A plane is written only if it lies within the requested range.
                                const bool asked = p >= lo && p < lo + count;
                                const uint16_t before = bytes == 2 ? wideBefore[i] : narrowBefore[i];
                                const uint16_t expected =
                                    asked ? std::min(Load(written.data(), 0, x * count + p - lo, 0, bytes), full) : before;
                                ASSERT_EQ(pixel(x, p), expected) << x << "/" << p;
                            }
                        // The guards are counted in elements of the pixel buffer, 16-bit or 8-bit,
                        // beyond width * stride.
                        if (bytes == 2)
                            EXPECT_TRUE(std::all_of(wide.end() - kGuard, wide.end(), [](uint16_t v) { return v == kUntouchedWide; }));
                        else
                            EXPECT_TRUE(std::all_of(narrow.end() - kGuard, narrow.end(), [](uint8_t v) { return v == kUntouched; }));
                    }
}

// Every mode through advanceState at rate 1, with the request partly outside the document (the
// inside part of each row is copied whole, the rest padded) and the output written back.
TEST(AdvanceState, DeliversAndWritesBackEveryModeAroundTheDocumentsEdges) {
    for (const char* name : {"gray8", "gray16", "rgb8", "rgb16", "cmyk8", "cmyk16"})
        for (const bool transparency : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (transparency ? " with transparency" : ""));
            // Each name in the list is expected to parse, so the optional is dereferenced
            // unchecked.
            const ImageMode mode = *ParseImageMode(name);
            Document document = Patterned(37, 6, mode);
            if (transparency) {
                // After SetTransparency, the transparency plane is indexed by Planes() and gets
                // its own pattern, taken modulo full + 1 to stay in range.
                document.SetTransparency(0);
                for (int32_t y = 0; y < 6; ++y)
                    for (int32_t x = 0; x < 37; ++x)
                        document.SetSample(document.Planes(), x, y, static_cast<uint16_t>((x * 11 + y) % (mode.FullValue() + 1)));
            }
            const int planes = document.SamplePlanes(), bytes = mode.BytesPerSample();
            const uint16_t full = mode.FullValue();
            const StartRun run = RunStart(OptionsFor(document), [&](FilterRecord& r) -> int16_t {
                // Column 35 is inside the 37-wide document, so the right side needs no padding.
                // Only the top, bottom and left are padded.
                r.inRect = {-1, -3, 7, 36};  // rows -1..6, columns -3..35: padded on three sides
                r.inLoPlane = 0;
                r.inHiPlane = static_cast<int16_t>(planes - 1);
                // A non-negative padding is a fixed value. The PadsOutsideTheDocumentAsAsked test
                // shows which negative values the host honours.
                r.inputPadding = 9;
                // Rows 1..4 and columns 2..36: the output reaches the document's right edge.
                r.outRect = {1, 2, 5, 37};
                r.outLoPlane = 0;
                r.outHiPlane = static_cast<int16_t>(planes - 1);
                if (const int16_t error = r.advanceState()) return error;
                // In 16 bits the padding value is widened the same way Widen8To16 widens any 8-bit
                // sample.
                const uint16_t pad = bytes == 2 ? Widen8To16(9) : 9;
                for (int32_t y = -1; y < 7; ++y)
                    for (int32_t x = -3; x < 36; ++x)
                        for (int p = 0; p < planes; ++p) {
                            // No x in the loop passes column 36, so only the left edge and the top
                            // and bottom rows lie outside.
                            const bool inside = y >= 0 && y < 6 && x >= 0;
                            // Buffer row y + 1 and pixel x + 3 map the request's origin (-1, -3)
                            // to (0, 0).
                            EXPECT_EQ(Load(r.inData, r.inRowBytes, (x + 3) * planes + p, y + 1, bytes),
                                      inside ? document.Sample(p, x, y) : pad)
                                << x << "," << y << " plane " << p;
                        }
                // The output starts as the document; each sample written becomes a new value, and
                // in 16 bits the last column asks for more than full.
                for (int32_t y = 1; y < 5; ++y)
                    for (int32_t x = 2; x < 37; ++x)
                        for (int p = 0; p < planes; ++p) {
                            EXPECT_EQ(Load(r.outData, r.outRowBytes, (x - 2) * planes + p, y - 1, bytes),
                                      document.Sample(p, x, y));
                            auto* at = static_cast<uint8_t*>(r.outData) + int64_t{y - 1} * r.outRowBytes +
                                       int64_t{(x - 2) * planes + p} * bytes;
                            // Each sample is inverted as full minus its value. In 16 bits, column
                            // 36 instead gets 40000, above the full 32768, to test the clamp on
                            // the way back.
                            const uint16_t value = x == 36 && bytes == 2 ? uint16_t{40000} : static_cast<uint16_t>(full - document.Sample(p, x, y));
                            std::memcpy(at, &value, bytes);
                        }
                return 0;
            });
            // ASSERT stops here on failure, so the document is not inspected after a failed run.
            ASSERT_EQ(run.result.exitCode, 0);
            const Document& after = run.session->GetDocument();
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 37; ++x)
                    for (int p = 0; p < planes; ++p) {
                        const bool written = y >= 1 && y < 5 && x >= 2;
                        // Inside the output rectangle the inverted value is expected. The 16-bit
                        // over-full column is clamped to full. Everything else keeps the original
                        // sample.
                        const uint16_t expected = !written ? document.Sample(p, x, y)
                                                  : x == 36 && bytes == 2 ? full
                                                  : static_cast<uint16_t>(full - document.Sample(p, x, y));
                        EXPECT_EQ(after.Sample(p, x, y), expected) << x << "," << y << " plane " << p;
                    }
        }
}

// A request for some of the planes (the colour without the transparency, one plane inside the
// pixel, the transparency alone) takes them out of each pixel and puts only them back: the pixels'
// other planes keep their samples, at the document's right and bottom edges too.
TEST(AdvanceState, DeliversAndWritesBackPlaneRangesAndKeepsThePixelsOtherPlanes) {
    for (const char* name : {"gray16", "rgb8", "rgb16", "cmyk8"}) {
        const ImageMode mode = *ParseImageMode(name);
        Document document = Patterned(29, 7, mode);
        // Every document gets a transparency plane with its own pattern, so its samples can be
        // told apart from the colour planes'.
        document.SetTransparency(0);
        const uint16_t full = mode.FullValue();
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 29; ++x)
                document.SetSample(document.Planes(), x, y, static_cast<uint16_t>((x * 11 + y * 5) % (full + 1)));
        const int planes = document.SamplePlanes(), bytes = mode.BytesPerSample();
        struct Range {
            int lo, hi;
        };
        // The colour without transparency, plane 1 alone, the last plane alone, and planes 1 to
        // the end.
        for (const Range range : {Range{0, planes - 2}, Range{1, 1}, Range{planes - 1, planes - 1}, Range{1, planes - 1}}) {
            SCOPED_TRACE(testing::Message() << name << " planes " << range.lo << ".." << range.hi << " of " << planes);
            const int count = range.hi - range.lo + 1;
            const StartRun run = RunStart(OptionsFor(document), [&](FilterRecord& r) -> int16_t {
                r.inRect = {0, 3, 7, 29};  // top, left, bottom, right: to the right edge
                r.inLoPlane = r.outLoPlane = static_cast<int16_t>(range.lo);
                r.inHiPlane = r.outHiPlane = static_cast<int16_t>(range.hi);
                // Rows 2..6 reach the bottom edge of the 7-row document; columns 0..19 stop short
                // of its right edge.
                r.outRect = {2, 0, 7, 20};
                if (const int16_t error = r.advanceState()) return error;
                // Each delivered pixel holds only the requested planes: count samples of bytes
                // each.
                EXPECT_EQ(r.inColumnBytes, count * bytes);
                for (int32_t y = 0; y < 7; ++y)
                    for (int32_t x = 3; x < 29; ++x)
                        for (int p = 0; p < count; ++p)
                            EXPECT_EQ(Load(r.inData, r.inRowBytes, (x - 3) * count + p, y, bytes),
                                      document.Sample(range.lo + p, x, y))
                                << x << "," << y << " plane " << range.lo + p;
                for (int32_t y = 2; y < 7; ++y)
                    for (int32_t x = 0; x < 20; ++x)
                        for (int p = 0; p < count; ++p) {
                            auto* at = static_cast<uint8_t*>(r.outData) + int64_t{y - 2} * r.outRowBytes +
                                       int64_t{x * count + p} * bytes;
                            // The inverted value of the requested plane goes back, so a write to
                            // the wrong plane or pixel changes the checked sample.
                            const uint16_t value = static_cast<uint16_t>(full - document.Sample(range.lo + p, x, y));
                            std::memcpy(at, &value, bytes);
                        }
                return 0;
            });
            ASSERT_EQ(run.result.exitCode, 0);
            const Document& after = run.session->GetDocument();
            // Writing back a plane range must not change the document's plane count.
            ASSERT_EQ(after.SamplePlanes(), planes);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 29; ++x)
                    for (int p = 0; p < planes; ++p) {
                        // A sample changes only if it lies inside the output rectangle and its
                        // plane lies in the range.
                        const bool written = y >= 2 && x < 20 && p >= range.lo && p <= range.hi;
                        const uint16_t before = document.Sample(p, x, y);
                        EXPECT_EQ(after.Sample(p, x, y), written ? full - before : before) << x << "," << y << " plane " << p;
                    }
        }
    }
}

// A request wholly beside the document (to its left, its right, above it) is all padding: the
// value asked for, or the nearest edge pixel.
TEST(AdvanceState, PadsRequestsWhollyBesideTheDocument) {
    const Document document = Patterned(20, 4, ImageMode{ColorMode::RGB, 8});
    // Columns -8..-3 (left of the document), columns 22..29 (right of its 20 columns), and rows
    // -3..-2 (above it).
    for (const Rect16 rect : {Rect16{0, -8, 4, -2}, Rect16{1, 22, 3, 30}, Rect16{-3, 2, -1, 19}})
        for (const int16_t padding : {int16_t{7}, int16_t{-1}}) {
            SCOPED_TRACE(testing::Message() << rect.top << "," << rect.left << " padding " << padding);
            const StartRun run = RunStart(OptionsFor(document), [&](FilterRecord& r) -> int16_t {
                r.inRect = rect;
                r.inLoPlane = 0;
                r.inHiPlane = 2;
                r.inputPadding = padding;
                if (const int16_t error = r.advanceState()) return error;
                for (int32_t y = rect.top; y < rect.bottom; ++y)
                    for (int32_t x = rect.left; x < rect.right; ++x)
                        for (int p = 0; p < 3; ++p)
                            EXPECT_EQ(Load(r.inData, r.inRowBytes, (x - rect.left) * 3 + p, y - rect.top, 1),
                                      padding == 7 ? 7 : document.Sample(p, std::clamp(x, 0, 19), std::clamp(y, 0, 3)))
                                << x << "," << y;
                return 0;
            });
            EXPECT_EQ(run.result.exitCode, 0);
        }
}

// A 5 x 5 request from (-2, -2): buffer pixel (0, 0) is the padded corner, and buffer pixel (2, 2)
// is document pixel (0, 0).
TEST(AdvanceState, PadsOutsideTheDocumentAsAsked) {
    const Document document = Patterned(10, 10, ImageMode{ColorMode::Gray, 8});
    struct Case {
        int16_t padding;
        int16_t expectedError;
        uint16_t corner;  // what pixel (-2, -2) becomes
    };
    // Padding 7 fills with 7. Padding -1 repeats the nearest edge pixel, here document (0, 0).
    // Padding -2 fills with 0. Padding -3 is refused with -50, and then no buffer is read.
    for (const Case c : {Case{7, 0, 7}, Case{-1, 0, Pattern(0, 0, 0)}, Case{-2, 0, 0}, Case{-3, -50, 0}}) {
        // answered starts at 1, which no case expects, so a callback that never ran fails the
        // check.
        int16_t answered = 1;
        RunStart(OptionsFor(document), [&](FilterRecord& r) -> int16_t {
            r.inRect = {-2, -2, 3, 3};
            r.inLoPlane = r.inHiPlane = 0;
            r.inputPadding = c.padding;
            // The result is kept instead of returned, so a refused request still lets the run
            // finish normally.
            answered = r.advanceState();
            if (answered == 0) {
                EXPECT_EQ(Load(r.inData, r.inRowBytes, 0, 0, 1), c.corner) << c.padding;
                EXPECT_EQ(Load(r.inData, r.inRowBytes, 2, 2, 1), document.Sample(0, 0, 0));
            }
            return 0;
        });
        EXPECT_EQ(answered, c.expectedError) << c.padding;
    }
}

// The output goes back only inside the filter rectangle, whatever the plug-in asked for; inside
// it, autoMask blends by the selection's coverage (a hole stays, a soft pixel mixes), and without
// autoMask the plug-in's pixels go in as they are.
TEST(AdvanceState, WritesOutputBackOnlyInsideTheFilterRectAndWhereSelectedWithAutoMask) {
    // The filter rectangle is expected to match this selection: rows and columns 2..5.
    const PixelRect selection{2, 2, 6, 6};  // top, left, bottom, right
    struct Shaped {
        int32_t x, y;
        uint8_t coverage;
    };
    // Within the selection: a hole at (3, 3), half coverage at (4, 4), and quarter coverage at (5,
    // 2).
    const Shaped shape[] = {{3, 3, 0}, {4, 4, 128}, {5, 2, 64}};
    Document shaped = Patterned(12, 12, ImageMode{ColorMode::RGB, 8});
    shaped.Select(selection);
    for (const Shaped& s : shape) shaped.SetCoverage(s.x, s.y, s.coverage);
    for (const bool autoMask : {true, false}) {
        const StartRun run = RunStart(OptionsFor(shaped), [&](FilterRecord& r) -> int16_t {
            EXPECT_EQ(r.filterRect.left, 2);
            EXPECT_EQ(r.filterRect.bottom, 6);
            r.autoMask = autoMask;
            r.outRect = {0, 0, 8, 8};
            r.outLoPlane = 0;
            r.outHiPlane = 2;
            r.maskRect = {0, 0, 4, 4};
            // At rate 2, mask pixel (x, y) is the coverage of document pixel (2x, 2y).
            r.maskRate = 0x20000;
            if (const int16_t error = r.advanceState()) return error;
            // The mask at half resolution: the coverage of the sampled pixel.
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    EXPECT_EQ(Load(r.maskData, r.maskRowBytes, x, y, 1), shaped.Coverage(2 * x, 2 * y)) << x << "," << y;
            auto* out = static_cast<uint8_t*>(r.outData);
            // Inverts all three planes of the 8 x 8 output, assuming its rows are packed at 8 * 3
            // bytes.
            for (int32_t i = 0; i < 8 * 8 * 3; ++i) out[i] = static_cast<uint8_t>(255 - out[i]);
            // Output goes back at the next request too; an empty one asks for nothing more.
            r.outRect = r.maskRect = {};
            // The first output is written back during this call. Its result becomes the
            // callback's, so a failure in the write-back fails the run.
            return r.advanceState();
        });
        ASSERT_EQ(run.result.exitCode, 0);
        // 64 pixels asked for, 16 of them inside the filter rectangle.
        EXPECT_EQ(run.session->Statistics().outputPixelsOutsideFilter, 8 * 8 - 4 * 4);
        const Document& after = run.session->GetDocument();
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // Only plane 1 is checked. The plug-in wrote the inverse of the document's
                // pattern.
                const int32_t old = Pattern(1, x, y), written = 255 - old;
                const bool inFilter = x >= 2 && x < 6 && y >= 2 && y < 6;
                int32_t expected = old;
                // Example: coverage 128, old 100, written 155 gives 100 + 55 * 128 / 255 = 100 +
                // 27 = 127, since integer division truncates. Coverage 0 keeps old.
                if (inFilter) expected = autoMask ? old + (written - old) * shaped.Coverage(x, y) / 255 : written;
                EXPECT_EQ(after.Sample(1, x, y), expected) << "autoMask " << autoMask << " at " << x << "," << y;
            }
    }
}

TEST(AdvanceState, RefusesPlanesTheDocumentLacksAndRequestsOverTheBudget) {
    HostOptions options = OptionsFor(Patterned(100, 100, ImageMode{ColorMode::Gray, 16}));
    // One byte less than a whole 100 x 100 plane of 16-bit samples (20000 bytes).
    options.budget = 100 * 100 * 2 - 1;
    int16_t planes = 0, budget = 0, fits = 1;
    RunStart(options, [&](FilterRecord& r) -> int16_t {
        r.inRect = {0, 0, 10, 10};
        r.inLoPlane = 0;
        r.inHiPlane = 1;  // a gray document has one plane
        planes = r.advanceState();
        r.inHiPlane = 0;
        r.inRect = {0, 0, 100, 100};
        // The whole plane needs 20000 bytes, one over the budget, and is expected to be refused
        // with -108.
        budget = r.advanceState();
        r.inRect = {0, 0, 99, 100};
        // 99 rows need 19800 bytes, which fits.
        fits = r.advanceState();
        return 0;
    });
    EXPECT_EQ(planes, -50);
    EXPECT_EQ(budget, -108);
    EXPECT_EQ(fits, 0);
}

// With 4-pixel tiles, rows 1..10 touch tiles 0, 1 and 2, and so do columns 2..11. The request
// spans 3 x 3 = 9 tiles and is expected to arrive as one buffer.
TEST(AdvanceState, ServesRequestsLargerThanATileWholeFromTheTilesTheyCover) {
    HostOptions options = OptionsFor(Patterned(20, 20, ImageMode{ColorMode::Gray, 8}));
    options.tile = 4;
    int32_t tileSize = 0;
    const StartRun run = RunStart(options, [&](FilterRecord& r) -> int16_t {
        tileSize = r.documentInfo->targetCompositeChannels->tileSize.h;
        r.inRect = {1, 2, 11, 12};  // rows 1..10 and columns 2..11: three tiles each way
        r.inLoPlane = r.inHiPlane = 0;
        if (const int16_t error = r.advanceState()) return error;
        // Buffer pixel (9, 9) is document pixel (11, 10), the far corner, which lies in the last
        // tile.
        EXPECT_EQ(Load(r.inData, r.inRowBytes, 9, 9, 1), Pattern(0, 11, 10));
        return 0;
    });
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(tileSize, 4);
    EXPECT_EQ(run.session->Statistics().tilesAssembled, 9);
}

TEST(Session, ServesRectanglesLeftAfterStartThroughContinueCalls) {
    // The plug-in asks for a 2 x 2 output at start. The host must deliver it on a continue call,
    // whose empty rectangle then ends the requests.
    gBody = [](int16_t selector, FilterRecord& r) -> int16_t {
        if (selector == kSelectorStart) {
            r.outRect = {0, 0, 2, 2};
            r.outLoPlane = r.outHiPlane = 0;
        } else if (selector == kSelectorContinue) {
            // A continue without an output buffer fails the run with -1.
            if (!r.outData) return -1;
            // Four bytes fill the 2 x 2 gray output, assuming its rows are packed at 2 bytes.
            std::memset(r.outData, 200, 4);
            r.outRect = {};
        }
        return 0;
    };
    HostOptions options = OptionsFor(Patterned(4, 4, ImageMode{ColorMode::Gray, 8}));
    options.entry = FunctionPlugin;
    HostSession session(options);
    const HostRunResult result = session.Run();
    // gBody is cleared before any ASSERT can return early, so later tests do not run this body.
    gBody = nullptr;
    ASSERT_EQ(result.exitCode, 0);
    std::vector<int16_t> selectors;
    for (const CallRecord& call : result.calls) selectors.push_back(call.selector);
    EXPECT_EQ(selectors, (std::vector<int16_t>{kSelectorPrepare, kSelectorStart, kSelectorContinue, kSelectorFinish}));
    EXPECT_EQ(session.GetDocument().Sample(0, 1, 1), 200);
    // Pixel (2, 2) lies outside the 2 x 2 output and keeps its pattern.
    EXPECT_EQ(session.GetDocument().Sample(0, 2, 2), Pattern(0, 2, 2));
}

TEST(Session, CountsProgressAndAbortsAfterN) {
    HostOptions options = OptionsFor(Patterned(4, 4, ImageMode{ColorMode::Gray, 8}));
    // The third abortProc call is expected to answer true, so the loop stops at i = 2.
    options.abortAfter = 3;
    int firstAbort = -1;
    const StartRun run = RunStart(options, [&](FilterRecord& r) -> int16_t {
        for (int i = 0; i < 10; ++i) {
            // Progress is reported before each abort check, so three progress calls precede the
            // abort.
            r.progressProc(i, 10);
            if (r.abortProc()) {
                firstAbort = i;
                // The run's exit code is expected to be non-zero, and the session is expected to
                // record the abort.
                return 32512;
            }
        }
        return 0;
    });
    EXPECT_EQ(firstAbort, 2);
    EXPECT_EQ(run.session->Statistics().progressCalls, 3);
    EXPECT_TRUE(run.session->Statistics().aborted);
    EXPECT_NE(run.result.exitCode, 0);
}

}  // namespace
