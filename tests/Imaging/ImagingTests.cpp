/*
 * Checks the imaging kernels against known numbers and against plain restatements of their
 * formulas: Gaussian and disc kernels, blurs of 8-bit, 16-bit and interleaved planes, spread and
 * choke, the distance pass, noise, lookup tables, bevel light, affine transforms and splines. Each
 * ImagingTest starts from reset host memory under a HostCallScope bound to a blank FilterRecord.
 * It builds its kernels into the fixture's buffer records and frees every buffer before the scope
 * ends. Inputs are padded by the radius on every side, and results come back packed as width x
 * height samples, either at the start of the plane or in a separate output. Random planes use
 * fixed seeds, so any mismatch repeats on every run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "HostMemory.h"
#include "HostCall.h"
#include "Kernels.h"

namespace {

// Kernels live in buffer records taken from global memory (a host without buffer procedures).
class ImagingTest : public testing::Test {
protected:
    void SetUp() override {
        // Memory is reset before the scope opens, so the call starts with no buffers left from an
        // earlier test. The scope sits in an optional so that it can be opened here and closed in
        // TearDown instead of at construction.
        ResetHostMemoryForTesting();
        call_.emplace(HostCall{.record = &record_});
    }
    void TearDown() override {
        // Buffers are released while the host call is still open, the reverse of SetUp's order.
        FreeAllBuffers();
        call_.reset();
    }

    // Builds or keeps the Gaussian kernel of this radius in kernel_ and copies out its weights:
    // the centre weight, then one weight per offset 1..radius, each used on both sides. The count
    // comes from the header's radius, so radius 4 yields five values.
    std::vector<uint32_t> GaussWeights(int32_t radius) {
        ImageMakeGaussKernel(kernel_, radius);
        // The weights follow the header directly in the locked block, and the block is unlocked
        // only after the copy is made.
        const auto* header = reinterpret_cast<const GaussKernelHeader*>(kernel_.Lock());
        const auto* w = reinterpret_cast<const uint32_t*>(header + 1);
        std::vector<uint32_t> weights(w, w + header->radius + 1);
        kernel_.Unlock();
        return weights;
    }
    // Disc weight at offset (dx, dy) from the centre of the kernel held in disc_.
    uint16_t DiscAt(int32_t dx, int32_t dy) {
        // The weights form a row-major square of side 2|radius| + 1 after the header. The absolute
        // value lets choke kernels, built with a negative radius, be read the same way. For radius
        // 3 the side is 7, and the centre (0, 0) is entry 3 * 7 + 3 = 24.
        const auto* header = reinterpret_cast<const DiscKernelHeader*>(disc_.Lock());
        const int32_t reach = std::abs(header->radius), side = 2 * reach + 1;
        const uint16_t weight = reinterpret_cast<const uint16_t*>(header + 1)[(dy + reach) * side + dx + reach];
        disc_.Unlock();
        return weight;
    }

    // Its address is handed to HostCall in SetUp, so it must outlive call_. Because it is declared
    // first, it is destroyed after call_.
    FilterRecord record_{};
    std::optional<HostCallScope> call_;
    BufferRecord kernel_;
    BufferRecord disc_;
};

// Rect16 takes top, left, bottom, right, so this is a width x height rectangle at the origin.
// Sizes past the int16_t range would wrap.
Rect16 RectOf(int width, int height) { return Rect16{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)}; }

template <typename T>
std::vector<T> RandomPlane(size_t count, unsigned seed, int maximum) {
    // A fixed seed makes the same plane on every run, and the values are uniform over 0..maximum
    // inclusive.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> value(0, maximum);
    std::vector<T> plane(count);
    for (T& v : plane) v = static_cast<T>(value(generator));
    return plane;
}

// The blur written out plainly: vertical pass over the padded width, then horizontal.
std::vector<int> ReferenceBlur(const std::vector<uint8_t>& in, int width, int height, const std::vector<uint32_t>& w) {
    // r is the kernel radius and p the padded row width; the input is (width + 2r) x (height +
    // 2r). The vertical pass covers every padded column, so the horizontal pass finds r neighbours
    // on each side of every output pixel.
    const int r = static_cast<int>(w.size()) - 1, p = width + 2 * r;
    std::vector<int> vertical(static_cast<size_t>(p) * height), out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < p; ++x) {
            int64_t sum = w[0] * in[(y + r) * p + x];
            for (int k = 1; k <= r; ++k) sum += w[k] * (in[(y + r - k) * p + x] + in[(y + r + k) * p + x]);
            // The weights sum to 4096, so adding 2048 and shifting by 12 rounds half up. For an
            // impulse of 255 and weights {3640, 228}: (3640 * 255 + 2048) >> 12 = 227 at the
            // centre and (228 * 255 + 2048) >> 12 = 14 beside it.
            vertical[y * p + x] = static_cast<int>((sum + 2048) >> 12);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int64_t sum = w[0] * vertical[y * p + x + r];
            for (int k = 1; k <= r; ++k) sum += w[k] * (vertical[y * p + x + r - k] + vertical[y * p + x + r + k]);
            // In the second pass the impulse gives (3640 * 227 + 2048) >> 12 = 202 at the centre
            // and (228 * 227 + 2048) >> 12 = 13 beside it, the figures the impulse test expects.
            out[y * width + x] = static_cast<int>((sum + 2048) >> 12);
        }
    return out;
}

// ---- Gauss kernel and blurs

TEST_F(ImagingTest, GaussKernelsSumTo4096AndRadiusOneIsExact) {
    // Radius 0 gives the factor 1.0 and allocates no kernel buffer, so the record's id stays null.
    EXPECT_DOUBLE_EQ(ImageMakeGaussKernel(kernel_, 0), 1.0);
    EXPECT_EQ(kernel_.id, nullptr);  // no kernel for radius 0

    EXPECT_DOUBLE_EQ(ImageMakeGaussKernel(kernel_, 1), 1.1);
    // 3640 + 2 * 228 = 4096: the centre counts once and each side weight twice.
    EXPECT_EQ(GaussWeights(1), (std::vector<uint32_t>{3640, 228}));

    for (int32_t radius : {2, 3, 7, 24, 60}) {
        const std::vector<uint32_t> w = GaussWeights(radius);
        ASSERT_EQ(w.size(), static_cast<size_t>(radius) + 1);
        uint32_t sum = w[0];
        for (int32_t k = 1; k <= radius; ++k) {
            sum += 2 * w[k];
            // Weights never rise away from the centre.
            EXPECT_LE(w[k], w[k - 1]) << radius;
        }
        EXPECT_EQ(sum, 4096u) << radius;
    }

    // An unchanged radius keeps the kernel as it is.
    GaussWeights(5);
    // Word 4 of the block is the centre weight, as the read-back below shows, so the header takes
    // the first four words.
    reinterpret_cast<uint32_t*>(kernel_.Lock())[4] = 999;
    kernel_.Unlock();
    // Rebuilding with an unchanged radius leaves the block alone, so the planted 999 survives.
    EXPECT_DOUBLE_EQ(ImageMakeGaussKernel(kernel_, 5), 1.5);
    EXPECT_EQ(GaussWeights(5)[0], 999u);
}

TEST_F(ImagingTest, BlurOfAnImpulseIsTheKernelTwiceRounded) {
    ImageMakeGaussKernel(kernel_, 1);
    // A 3 x 3 rectangle with radius 1 needs a 5 x 5 padded plane. The impulse sits at padded (2,
    // 2), which is output pixel (1, 1).
    std::vector<uint8_t> plane(5 * 5, 0);
    plane[2 * 5 + 2] = 255;
    ImageBlurPlane(&kernel_, RectOf(3, 3), plane.data());
    // Vertical: 227 at the centre, 14 above and below; then horizontally again.
    const uint8_t expected[9] = {1, 12, 1, 13, 202, 13, 1, 12, 1};
    // Only the first nine bytes are compared, because the blur packs its 3 x 3 result at the start
    // of the buffer.
    EXPECT_EQ(std::memcmp(plane.data(), expected, 9), 0);
}

TEST_F(ImagingTest, BlurKeepsAConstantPlaneInEveryForm) {
    ImageMakeGaussKernel(kernel_, 6);
    // Radius 6 pads each side by 6, so the plane is 52 x 19 samples.
    const int width = 40, height = 7, padded = (width + 12) * (height + 12);
    std::vector<uint8_t> plane(padded, 200);
    ImageBlurPlane(&kernel_, RectOf(width, height), plane.data());
    // A constant survives exactly: (200 * 4096 + 2048) >> 12 is 200 in both passes.
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(plane[i], 200) << i;

    std::vector<uint16_t> deep(padded, 32768);
    ImageBlurPlane16(&kernel_, RectOf(width, height), deep.data());
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(deep[i], 32768) << i;

    std::vector<uint8_t> pixels(static_cast<size_t>(padded) * 3);
    // Each interleaved channel holds its own constant, so any mixing between channels would show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 10 : i % 3 == 1 ? 128 : 255);
    ImageBlurInterleaved(&kernel_, RectOf(width, height), pixels.data(), 3);
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(pixels[3 * i], 10);
        ASSERT_EQ(pixels[3 * i + 1], 128);
        ASSERT_EQ(pixels[3 * i + 2], 255);
    }
}

TEST_F(ImagingTest, BlursAgreeWithTheTwoPassFormulaAndWithEachOther) {
    // 700 columns exceed one working chunk, so chunk boundaries fall inside each row.
    const int width = 700, height = 9, radius = 4;  // wider than one working chunk
    const std::vector<uint32_t> w = GaussWeights(radius);
    const size_t padded = static_cast<size_t>(width + 2 * radius) * (height + 2 * radius);
    const std::vector<uint8_t> source = RandomPlane<uint8_t>(padded, 7, 255);
    const std::vector<int> expected = ReferenceBlur(source, width, height, w);

    std::vector<uint8_t> plane = source;
    ImageBlurPlane(&kernel_, RectOf(width, height), plane.data());
    // Widening the 8-bit source into 16-bit samples keeps the values, so the 16-bit blur must give
    // the same integers.
    std::vector<uint16_t> deep(source.begin(), source.end());
    ImageBlurPlane16(&kernel_, RectOf(width, height), deep.data());
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(plane[i], expected[i]) << i;
        ASSERT_EQ(deep[i], expected[i]) << i;  // 8-bit values take the same path at 16 bits
    }

    // Three interleaved channels blur as three planes.
    std::vector<uint8_t> pixels(padded * 3);
    for (size_t i = 0; i < padded; ++i) {
        pixels[3 * i] = source[i];
        pixels[3 * i + 1] = static_cast<uint8_t>(255 - source[i]);
        pixels[3 * i + 2] = 77;
    }
    ImageBlurInterleaved(&kernel_, RectOf(width, height), pixels.data(), 3);
    for (int i = 0; i < width * height; ++i) {
        ASSERT_EQ(pixels[3 * i], expected[i]) << i;
        ASSERT_EQ(pixels[3 * i + 2], 77) << i;
    }

    // Without a kernel nothing moves.
    BufferRecord none;
    std::vector<uint8_t> untouched = source;
    // A default BufferRecord holds no kernel, and the blur leaves even the padded samples
    // unchanged.
    ImageBlurPlane(&none, RectOf(10, 10), untouched.data());
    EXPECT_EQ(untouched, source);
}

// ---- Disc, spread and choke

TEST_F(ImagingTest, DiscKernelIsARoundedCircle) {
    // As with the Gaussian kernel, radius 0 gives 1.0 and no buffer.
    EXPECT_DOUBLE_EQ(ImageMakeDiscKernel(disc_, 0), 1.0);
    EXPECT_EQ(disc_.id, nullptr);
    EXPECT_DOUBLE_EQ(ImageMakeDiscKernel(disc_, 3), 1.18);
    EXPECT_EQ(DiscAt(0, 0), 256);
    EXPECT_EQ(DiscAt(2, 0), 256);  // (2.5)^2 + 0.25 <= 3.5^2
    EXPECT_EQ(DiscAt(3, 3), 0);    // (2.5)^2 + (2.5)^2 > 3.5^2
    const uint16_t edge = DiscAt(3, 0);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 256);
    // Every weight equals its mirror across the vertical axis and across the diagonal, so the disc
    // has the square's full symmetry.
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            EXPECT_EQ(DiscAt(dx, dy), DiscAt(-dx, dy));
            EXPECT_EQ(DiscAt(dx, dy), DiscAt(dy, dx));
        }
    // A negative radius returns the same factor, and the edge weight read back shows the same
    // disc.
    EXPECT_DOUBLE_EQ(ImageMakeDiscKernel(disc_, -3), 1.18);  // a choke of the same size
    EXPECT_EQ(DiscAt(3, 0), edge);
}

TEST_F(ImagingTest, SpreadAndChokeOnSmallPlanes) {
    // Square window of radius 1 over a 3 x 3 rectangle (5 x 5 padded).
    std::vector<uint8_t> plane(25, 0);
    plane[0] = 255;  // padded corner: reaches only the first pixel
    // With a null kernel the window is the full (2r + 1) square, and each pixel takes that
    // window's maximum.
    ImageSpreadPlane(nullptr, 1, RectOf(3, 3), plane.data());
    EXPECT_EQ(std::vector<uint8_t>(plane.begin(), plane.begin() + 9), (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0, 0, 0}));

    std::vector<uint8_t> holes(25, 255);
    holes[12] = 0;  // the centre: every window holds it
    // A negative radius takes the minimum over the window instead, so the one empty centre sample
    // empties all nine pixels.
    ImageSpreadPlane(nullptr, -1, RectOf(3, 3), holes.data());
    EXPECT_EQ(std::vector<uint8_t>(holes.begin(), holes.begin() + 9), std::vector<uint8_t>(9, 0));

    // Through the disc the diagonal neighbour only gets its share.
    ImageMakeDiscKernel(disc_, 1);
    // side and corner are the disc's weights one step straight and one step diagonally from the
    // centre.
    const uint16_t side = DiscAt(1, 0), corner = DiscAt(1, 1);
    ASSERT_LT(corner, 256);
    std::vector<uint8_t> dot(25, 0);
    dot[12] = 255;
    ImageSpreadPlane(&disc_, 1, RectOf(3, 3), dot.data());
    // Spread takes the maximum of (v * k + 127) >> 8 over the window. The centre weight 256 keeps
    // 255 itself, since (255 * 256 + 127) >> 8 = 255.
    const uint8_t s = static_cast<uint8_t>((255 * side + 127) >> 8), c = static_cast<uint8_t>((255 * corner + 127) >> 8);
    EXPECT_EQ(std::vector<uint8_t>(dot.begin(), dot.begin() + 9), (std::vector<uint8_t>{c, s, c, s, 255, s, c, s, c}));

    ImageMakeDiscKernel(disc_, -1);
    std::vector<uint8_t> pit(25, 255);
    pit[12] = 0;
    ImageSpreadPlane(&disc_, -1, RectOf(3, 3), pit.data());
    // Choke is spread on the complement: 255 minus the rounded weighted complement, so the ring
    // values become 255 - s and 255 - c.
    const uint8_t cs = static_cast<uint8_t>(255 - s), cc = static_cast<uint8_t>(255 - c);
    EXPECT_EQ(std::vector<uint8_t>(pit.begin(), pit.begin() + 9), (std::vector<uint8_t>{cc, cs, cc, cs, 0, cs, cc, cs, cc}));
}

TEST_F(ImagingTest, DiscSpreadMatchesTheWindowFormulaAcrossChunks) {
    for (const int radius : {3, 9}) {
        const int width = 600, height = 5, p = width + 2 * radius;  // wider than one working chunk
        const size_t samples = static_cast<size_t>(p) * (height + 2 * radius);
        // Uniform noise, and planes nearly full or nearly empty (where whole chunks reach the limit).
        std::vector<uint8_t> full(samples, 255), empty(samples, 0);
        // Every 97th sample breaks the uniform planes, leaving long runs at the limit next to
        // isolated changes.
        for (size_t i = 0; i < samples; i += 97) {
            full[i] = static_cast<uint8_t>(i % 200);
            empty[i] = static_cast<uint8_t>(55 + i % 200);
        }
        const std::vector<uint8_t> sources[] = {RandomPlane<uint8_t>(samples, 11 + radius, 255), full, empty};
        for (const std::vector<uint8_t>& source : sources) {
            for (const int sign : {1, -1}) {
                ImageMakeDiscKernel(disc_, sign * radius);
                std::vector<uint8_t> plane = source;
                ImageSpreadPlane(&disc_, sign * radius, RectOf(width, height), plane.data());
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        // The brute-force window starts from the identity of max (0) or min (255).
                        // It folds in every weighted sample of the (2r + 1) square, with the same
                        // rounding as the small-plane test.
                        int value = sign > 0 ? 0 : 255;
                        for (int dy = 0; dy <= 2 * radius; ++dy)
                            for (int dx = 0; dx <= 2 * radius; ++dx) {
                                const int v = source[(y + dy) * p + x + dx], k = DiscAt(dx - radius, dy - radius);
                                value = sign > 0 ? std::max(value, (v * k + 127) >> 8)
                                                 : std::min(value, 255 - (((255 - v) * k + 127) >> 8));
                            }
                        ASSERT_EQ(plane[y * width + x], value) << radius * sign << " at " << x << "," << y;
                    }
            }
        }
    }
}

// ---- Distance

TEST_F(ImagingTest, DistancesOnAHandCheckedRow) {
    // A 5 x 1 rectangle with radius 2: 9 x 5 padded, one partly covered sample at the first pixel.
    std::vector<uint8_t> plane(9 * 5, 255);
    // Sample (row 2, column 2) of the 9 x 5 plane is the first pixel, covered to 100; every other
    // sample is full.
    plane[2 * 9 + 2] = 100;
    std::vector<uint16_t> out(5);
    // The distances go to a separate 16-bit output, one value per pixel.
    ImageDistancePass(2, RectOf(5, 1), plane.data(), out.data());
    // Its own value; then sqrt(100^2 + 255^2 k^2) rounded; then nothing within reach: 3 x 255.
    EXPECT_EQ(out, (std::vector<uint16_t>{100, 274, 520, 765, 765}));

    // An edge two rows above a single pixel.
    std::vector<uint8_t> column(5 * 5, 255);
    // Padded row 0 is two rows above the pixel at row 2, so its 0 gives 255 * 2 + 0 = 510 through
    // the vertical scan.
    column[0 * 5 + 2] = 0;
    uint16_t single = 0;
    ImageDistancePass(2, RectOf(1, 1), column.data(), &single);
    EXPECT_EQ(single, 510);
}

TEST_F(ImagingTest, DistanceRowGrowsAndLargeRadiiSaturate) {
    std::vector<uint8_t> small(9 * 5, 255);
    std::vector<uint16_t> out(5);
    // A small first call comes before a wider one, which must grow the working row the pass keeps.
    ImageDistancePass(2, RectOf(5, 1), small.data(), out.data());

    // A later, wider call: the working row grows with it.
    const int radius = 40, width = 300;
    std::vector<uint8_t> wide(static_cast<size_t>(width + 2 * radius) * (1 + 2 * radius), 255);
    wide[radius * (width + 2 * radius) + radius + width - 1] = 0;  // at the last pixel
    std::vector<uint16_t> row(width);
    ImageDistancePass(radius, RectOf(width, 1), wide.data(), row.data());
    EXPECT_EQ(row[width - 1], 0);
    EXPECT_EQ(row[width - 2], 255);
    // The lone edge is 299 columns from pixel 0, past radius 40, so that pixel gets (40 + 1) * 255
    // = 10455.
    EXPECT_EQ(row[0], 41 * 255);

    // (r + 1) x 255 passes 16 bits here: the result saturates instead of wrapping.
    const int big = 300;
    std::vector<uint8_t> full(static_cast<size_t>(1 + 2 * big) * (1 + 2 * big), 255);
    uint16_t distance = 0;
    ImageDistancePass(big, RectOf(1, 1), full.data(), &distance);
    EXPECT_EQ(distance, 65535);
    // An edge 300 columns away is 300 * 255 = 76500 away, still beyond 16 bits.
    full[big * (1 + 2 * big)] = 0;  // 300 columns to the left
    ImageDistancePass(big, RectOf(1, 1), full.data(), &distance);
    EXPECT_EQ(distance, 65535);
    full[big * (1 + 2 * big) + big - 200] = 0;  // 200 columns away: 51000
    ImageDistancePass(big, RectOf(1, 1), full.data(), &distance);
    EXPECT_EQ(distance, 51000);
}

// The distance by its definition: a vertical scan with early stops, then the neighbouring
// columns within (d - 1) / 255.
std::vector<uint16_t> ReferenceDistances(const std::vector<uint8_t>& plane, int width, int height, int r) {
    const int p = width + 2 * r;
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    std::vector<int64_t> d(p);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < p; ++x) {
            // A column with nothing below 255 within reach counts as (r + 1) * 255.
            d[x] = int64_t{r + 1} * 255;
            for (int k = 0; k <= r; ++k) {
                const int u = plane[(y + r - k) * p + x], w = plane[(y + r + k) * p + x];
                if (u < w) { d[x] = 255 * k + u; break; }
                if (w != 255) { d[x] = 255 * k + w; break; }
            }
        }
        for (int x = 0; x < width; ++x) {
            const int64_t own = d[x + r];
            int64_t best = own * own;
            // Beyond k = (own - 1) / 255, the horizontal term 65025 k^2 alone is at least own^2,
            // so no further column can be nearer. The scan also ends once a zero distance is
            // found.
            for (int64_t k = 1; k <= (own - 1) / 255 && best > 0; ++k)
                best = std::min({best, d[x + r - k] * d[x + r - k] + 65025 * k * k, d[x + r + k] * d[x + r + k] + 65025 * k * k});
            // The root is rounded half up and capped at 65535, the saturation the large-radius
            // test expects.
            out[y * width + x] = static_cast<uint16_t>(std::min(std::trunc(std::sqrt(double(best)) + 0.5), 65535.0));
        }
    }
    return out;
}

TEST_F(ImagingTest, DistancesMatchTheColumnScanOnRandomCoverage) {
    std::mt19937 generator(21);
    for (int radius : {1, 5, 37, 260}) {
        const int width = 300, height = 3, p = width + 2 * radius;
        std::vector<uint8_t> plane(static_cast<size_t>(p) * (height + 2 * radius));
        // Mostly covered, with scattered edge samples and a few empty runs.
        for (uint8_t& v : plane) {
            // About 98.5% of samples are full, 1% partly covered with 0..254, and 0.5% empty.
            const unsigned roll = generator() % 1000;
            v = roll < 985 ? 255 : roll < 995 ? static_cast<uint8_t>(generator() % 255) : 0;
        }
        std::vector<uint16_t> out(static_cast<size_t>(width) * height);
        ImageDistancePass(radius, RectOf(width, height), plane.data(), out.data());
        EXPECT_EQ(out, ReferenceDistances(plane, width, height, radius)) << radius;
    }
}

// Coverage as a frame's placement gives it: empty outside an outline, full inside, partly covered
// along it, with a hole; the distances skip columns that cannot be nearest (runs of empty ones,
// ones with nothing within reach) and follow each column's nearest edge up and down, so they are
// held against the column scan at every radius, over widths of every remainder of eight and runs
// that reach the plane's sides.
TEST_F(ImagingTest, DistancesMatchTheColumnScanOverOutlines) {
    std::mt19937 generator(5);
    // The widths cover every remainder modulo eight, radius 0 included, and heights are drawn from
    // the same generator.
    for (int radius : {0, 1, 3, 8, 37, 257}) {
        for (int width : {1, 7, 8, 9, 17, 64, 131}) {
            const int height = 1 + static_cast<int>(generator() % 80), p = width + 2 * radius;
            const int rows = height + 2 * radius;
            std::vector<uint8_t> plane(static_cast<size_t>(p) * rows);
            // The outline is a ring centred off the middle and stretched by 1.3 along y, with a
            // hole at 30% of its outer radius.
            const double cx = p * 0.45, cy = rows * 0.55, outer = 0.4 * std::max(p, rows), hole = outer * 0.3;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < p; ++x) {
                    const double d = std::hypot(x - cx, (y - cy) * 1.3);
                    const double edge = std::min(outer - d, d - hole);  // inside the ring: positive
                    plane[static_cast<size_t>(y) * p + x] =
                        edge >= 1 ? 255 : edge <= 0 ? 0 : static_cast<uint8_t>(generator() % 255);
                }
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", width " << width << ", height " << height);
            std::vector<uint16_t> out(static_cast<size_t>(width) * height);
            ImageDistancePass(radius, RectOf(width, height), plane.data(), out.data());
            EXPECT_EQ(out, ReferenceDistances(plane, width, height, radius));
        }
    }
}

// ---- Noise

TEST_F(ImagingTest, NoiseAdvancesItsSeedAndFollowsTheLightOrDark) {
    std::vector<uint8_t> plane = RandomPlane<uint8_t>(64, 3, 255);
    const std::vector<uint8_t> original = plane;
    // The seed is multiplied by 987654321 once per pixel, wrapping at 32 bits, even when the
    // amount is 0 and no sample changes.
    uint32_t expectedSeed = ImageNoiseSeed();
    for (int i = 0; i < 64; ++i) expectedSeed *= 987654321u;
    ImageAddNoise(RectOf(8, 8), 0, plane.data());
    EXPECT_EQ(plane, original);
    EXPECT_EQ(ImageNoiseSeed(), expectedSeed);

    std::vector<uint8_t> first(64, 128), second(64, 128);
    ImageAddNoise(RectOf(8, 8), 100, first.data());
    ImageAddNoise(RectOf(8, 8), 100, second.data());
    // The second call starts from the advanced seed, so equal inputs get different noise.
    EXPECT_NE(first, second);
    EXPECT_NE(first, std::vector<uint8_t>(64, 128));

    std::vector<uint8_t> black(64, 0), white(64, 255);
    // A positive amount changes only light parts and a negative one only dark parts, so pure black
    // and pure white each survive.
    ImageAddNoise(RectOf(8, 8), 250, black.data());   // light parts only
    ImageAddNoise(RectOf(8, 8), -250, white.data());  // dark parts only
    EXPECT_EQ(black, std::vector<uint8_t>(64, 0));
    EXPECT_EQ(white, std::vector<uint8_t>(64, 255));
}

// ---- Tables and light

TEST(ImagingTables, EntriesAtTheirKnownPoints) {
    // The tables are filled here, and the reads below rely on these builds having run.
    ImageBuildSqrtTable();
    ImageBuildGaussTable();
    ImageBuildCosineTable();
    EXPECT_EQ(ImageSqrtTable()[0], 0);
    EXPECT_EQ(ImageSqrtTable()[2500], 32768);
    EXPECT_EQ(ImageSqrtTable()[10000], 65535);
    EXPECT_EQ(ImageGaussTable()[0], 255);
    EXPECT_EQ(ImageGaussTable()[100], 155);
    EXPECT_EQ(ImageGaussTable()[400], 0);
    EXPECT_EQ(ImageCosineTable()[0], 0);
    EXPECT_EQ(ImageCosineTable()[7500], 127);  // 127.49999998: the constant pi is a little long
    EXPECT_EQ(ImageCosineTable()[15000], 255);

    // The expected values at 0.5 and -2 are those of the error function, and at 6 and -7 the
    // result is exactly 1 and -1.
    EXPECT_EQ(ImageShade(0.0), 0.0);
    EXPECT_NEAR(ImageShade(0.5), 0.5204998778130465, 1e-15);
    EXPECT_NEAR(ImageShade(-2.0), -0.9953222650189527, 1e-15);
    EXPECT_EQ(ImageShade(6.0), 1.0);
    EXPECT_EQ(ImageShade(-7.0), -1.0);
}

TEST(ImagingLight, PlasticLightFromAbove) {
    const uint8_t plastic[4] = {4, 40, 15, 40};
    BevelLight light{};
    ImageSetupBevelLight(light, std::numbers::pi / 2, 0.0, plastic);
    EXPECT_NEAR(light.zenith, 0.0, 1e-9);
    EXPECT_NEAR(light.lightZ, 1.0, 1e-12);
    EXPECT_NEAR(light.lightY, 0.0, 1e-12);
    EXPECT_EQ(light.level0, 154 << 8);
    EXPECT_EQ(light.level1, 154 * 102);
    EXPECT_EQ(light.level2, 102 * 102);
    // The profile falls without rising from fully lit at index 0 to dark at index 360.
    EXPECT_EQ(light.profile[0], 255);
    EXPECT_EQ(light.profile[360], 0);
    EXPECT_EQ(light.profile[180], 128);  // the terminator: half lit
    for (int k = 1; k < kLightProfileLength; ++k) EXPECT_LE(light.profile[k], light.profile[k - 1]);
    EXPECT_DOUBLE_EQ(light.norm0, 1.0);
    EXPECT_DOUBLE_EQ(light.norm1, light.norm0);

    // A softness of 0 degrees stays finite.
    const uint8_t sharp[4] = {1, 90, 0, 100};
    ImageSetupBevelLight(light, -std::numbers::pi / 2, 1.0, sharp);
    EXPECT_TRUE(std::isfinite(light.softness));
    EXPECT_TRUE(std::isfinite(light.norm1));
}

// ---- Transforms

TEST(ImagingTransforms, RectangleMapsOntoTheUnitSquareAndInverts) {
    const Rect16 rect{0, 0, 100, 200};
    AffineTransform t{};
    // The rectangle is 200 wide and 100 tall. With unit scales and no turn, its corners map to -1
    // and 1 and its centre (100, 50) maps to 0.
    ImageMakeRectTransform(t, rect, 1.0, 1.0, 0.0);
    EXPECT_FALSE(t.mirror);
    EXPECT_NEAR(t.a * 0 + t.b * 0 + t.c, -1.0, 1e-12);
    EXPECT_NEAR(t.d * 200 + t.e * 100 + t.f, 1.0, 1e-12);
    EXPECT_NEAR(t.a * 100 + t.b * 50 + t.c, 0.0, 1e-12);

    // A negative scale sets mirror, and a point mapped forward and back must return within 1e-9.
    ImageMakeRectTransform(t, rect, -2.0, 1.0, std::numbers::pi / 2);
    EXPECT_TRUE(t.mirror);
    AffineTransform inverse = t;
    ImageInvertTransform(inverse);
    const double x = 37.0, y = 81.0;
    const double u = t.a * x + t.b * y + t.c, v = t.d * x + t.e * y + t.f;
    EXPECT_NEAR(inverse.a * u + inverse.b * v + inverse.c, x, 1e-9);
    EXPECT_NEAR(inverse.d * u + inverse.e * v + inverse.f, y, 1e-9);

    // An unturned rotation scales the rectangle's half extents to 1 about its centre.
    ImageMakeRotation(t, rect, 0.0);
    // Half width 100 and half height 50 give a = 1/100 and e = 1/50, while c and f carry the
    // centre (100, 50) to 0.
    EXPECT_NEAR(t.a, 1.0 / 100, 1e-15);
    EXPECT_NEAR(t.e, 1.0 / 50, 1e-15);
    EXPECT_NEAR(t.a * 100 + t.c, 0.0, 1e-12);
    EXPECT_NEAR(t.e * 50 + t.f, 0.0, 1e-12);
    EXPECT_FALSE(t.mirror);
}

// ---- Splines

TEST(ImagingSplines, PathsPassThroughTheirPoints) {
    const double x[] = {0.0, 0.5, 1.5, 2.0, 4.0, 4.5};
    const double y[] = {0.0, 2.0, 1.0, -1.0, 3.0, 3.5};
    SplinePath path;
    // Six points produce eight control points, two more than the data, and status 0 means the path
    // was made.
    ImageMakeSplinePath(path, 6, x, y);
    ASSERT_EQ(path.status, 0);
    ASSERT_EQ(path.controlCount, 8);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(path.values[i], y[i], 1e-9) << i;
        EXPECT_NEAR(ImageSplineValue(path, x[i]), y[i], 1e-9) << i;
    }
    double w[4];
    // Outside the first and last x, the basis reports -1. Otherwise it returns the interval index
    // and fills four weights that sum to 1.
    EXPECT_EQ(ImageSplineBasis(-0.1, 8, path.knots.data(), w), -1);
    EXPECT_EQ(ImageSplineBasis(4.6, 8, path.knots.data(), w), -1);
    EXPECT_EQ(ImageSplineBasis(4.5, 8, path.knots.data(), w), 7);  // the last point: the last interval
    EXPECT_EQ(ImageSplineBasis(1.7, 8, path.knots.data(), w), 5);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-12);

    // Points on a line give the line between them.
    const double lx[] = {0.0, 1.0, 3.0}, ly[] = {1.0, 3.0, 7.0};
    ImageMakeSplinePath(path, 3, lx, ly);
    ASSERT_EQ(path.status, 0);
    // The points lie on y = 2x + 1, so 2.25 gives 5.5 and 0.4 gives 1.8.
    EXPECT_NEAR(ImageSplineValue(path, 2.25), 5.5, 1e-9);
    EXPECT_NEAR(ImageSplineValue(path, 0.4), 1.8, 1e-9);

    // One point is too few, and a repeated x leaves the abscissae not strictly increasing; both
    // cases set status -1.
    ImageMakeSplinePath(path, 1, lx, ly);
    EXPECT_EQ(path.status, -1);
    const double backwards[] = {0.0, 2.0, 2.0};
    ImageMakeSplinePath(path, 3, backwards, ly);
    EXPECT_EQ(path.status, -1);
}

}  // namespace
