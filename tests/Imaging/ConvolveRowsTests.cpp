// The blur's weighted sums in every vector form the processor runs, held sample for sample against
// the scalar form: over span lengths that leave every remainder of the vector steps, at radii from
// 1 to beyond a vector's width, with taps along a row and down a column, over samples at the ends
// of their range, written in place as the blur's passes write them, and with weights that are not
// a Gauss kernel's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ConvolveRows.h"
#include "ProcessorFeatures.h"

namespace {

std::vector<VectorWidth> VectorForms() {
    std::vector<VectorWidth> forms = {VectorWidth::Sse2};
    if (ProcessorHasAvx2()) forms.push_back(VectorWidth::Avx2);
    return forms;
}

const char* Name(VectorWidth width) { return width == VectorWidth::Avx2 ? "AVX2" : "SSE2"; }

// A Gauss kernel's weights as the blur builds them: W0 + 2 (W1 + .. + Wr) = 4096.
std::vector<uint32_t> KernelWeights(int32_t radius) {
    std::vector<double> w(static_cast<size_t>(radius) + 1);
    double sum = 0;
    for (int32_t k = 0; k <= radius; ++k) {
        w[k] = std::exp2(-4.0 * k * k / (static_cast<double>(radius) * radius));
        sum += k == 0 ? w[k] : 2 * w[k];
    }
    std::vector<uint32_t> weights(w.size());
    uint32_t total = 0;
    for (int32_t k = 0; k <= radius; ++k) {
        weights[k] = static_cast<uint32_t>(w[k] * 4096 / sum + 0.5);
        total += k == 0 ? weights[k] : 2 * weights[k];
    }
    weights[0] += 4096 - total;
    return weights;
}

template <typename T>
ConvolveSpanKernel<T> SpanOf(VectorWidth width) {
    const ConvolveSpanKernels kernels = ConvolveSpanKernelsOf(width);
    if constexpr (sizeof(T) == 1) return kernels.span8;
    else return kernels.span16;
}

// Samples at random, all at the top of the range, or alternating between its two ends.
enum class Fill { Random, Top, Ends };
template <typename T>
std::vector<T> Samples(size_t count, Fill fill, std::mt19937& random) {
    const uint32_t top = sizeof(T) == 1 ? 255 : 65535;
    std::vector<T> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<T>(fill == Fill::Random ? random() % (top + 1) : fill == Fill::Top ? top : (i % 2) * top);
    return samples;
}

template <typename T>
void ExpectFormsMatchScalar(const char* depth) {
    std::mt19937 random(17);
    const ConvolveSpanKernel<T> scalar = SpanOf<T>(VectorWidth::Scalar);
    for (const VectorWidth width : VectorForms()) {
        const ConvolveSpanKernel<T> vector = SpanOf<T>(width);
        for (const int32_t radius : {1, 2, 5, 17, 40}) {
            const std::vector<uint32_t> weights = KernelWeights(radius);
            for (const int32_t count : {1, 2, 7, 8, 9, 15, 16, 17, 23, 31, 33, 100, 513}) {
                // Taps along a row (1), along interleaved samples (3), and down a column.
                for (const ptrdiff_t stride : {ptrdiff_t{1}, ptrdiff_t{3}, ptrdiff_t{count} + 2 * radius + 5}) {
                    for (const Fill fill : {Fill::Random, Fill::Top, Fill::Ends}) {
                        SCOPED_TRACE(testing::Message() << depth << ", " << Name(width) << ", radius " << radius << ", "
                                                        << count << " samples, tap stride " << stride << ", fill "
                                                        << static_cast<int>(fill));
                        const std::vector<T> data = Samples<T>(count + 2 * radius * stride, fill, random);
                        const T* centre = data.data() + radius * stride;
                        std::vector<T> expected(static_cast<size_t>(count) + 16, static_cast<T>(0xA5)), got(expected);
                        scalar(centre, stride, weights.data(), radius, count, expected.data());
                        vector(centre, stride, weights.data(), radius, count, got.data());
                        EXPECT_EQ(got, expected);  // and nothing written past the span
                    }
                }
            }
        }
    }
}

TEST(ConvolveRows, EightBitFormsMatchTheScalarForm) { ExpectFormsMatchScalar<uint8_t>("8-bit"); }
TEST(ConvolveRows, SixteenBitFormsMatchTheScalarForm) { ExpectFormsMatchScalar<uint16_t>("16-bit"); }

// The blur's own in-place writes: the vertical pass writes a row over the topmost row its taps
// read, the horizontal one packs each row towards the buffer's start over the samples it reads.
template <typename T>
void ExpectInPlaceMatchesScalar() {
    std::mt19937 random(23);
    for (const VectorWidth width : VectorForms()) {
        for (const int32_t radius : {1, 6, 21}) {
            const std::vector<uint32_t> weights = KernelWeights(radius);
            const int32_t count = 45, stride = count + 2 * radius;
            SCOPED_TRACE(testing::Message() << Name(width) << ", radius " << radius);
            const std::vector<T> rows = Samples<T>(static_cast<size_t>(stride) * (2 * radius + 1), Fill::Random, random);
            std::vector<T> expected = rows, got = rows;
            // Down the columns, written over the first row.
            SpanOf<T>(VectorWidth::Scalar)(expected.data() + radius * stride, stride, weights.data(), radius, stride,
                                           expected.data());
            SpanOf<T>(width)(got.data() + radius * stride, stride, weights.data(), radius, stride, got.data());
            EXPECT_EQ(got, expected);
            // Along the last row, packed to the start of that row's place less the padding.
            T* lastExpected = expected.data() + 2 * radius * stride;
            T* lastGot = got.data() + 2 * radius * stride;
            SpanOf<T>(VectorWidth::Scalar)(lastExpected + radius, 1, weights.data(), radius, count, lastExpected);
            SpanOf<T>(width)(lastGot + radius, 1, weights.data(), radius, count, lastGot);
            EXPECT_EQ(got, expected);
        }
    }
}

TEST(ConvolveRows, InPlaceWritesMatchTheScalarForm) {
    ExpectInPlaceMatchesScalar<uint8_t>();
    ExpectInPlaceMatchesScalar<uint16_t>();
}

// Weights that are not a Gauss kernel's (one beyond a signed 16-bit lane, or a total other than
// 4096) give the scalar form's sums all the same, wrapping as its 32-bit sums wrap.
TEST(ConvolveRows, WeightsBeyondTheKernelsBoundsGiveTheScalarSums) {
    std::mt19937 random(29);
    const std::vector<std::vector<uint32_t>> cases = {{40000, 3}, {4000, 100, 200}, {0, 0, 0}, {4096, 1}, {70000, 70000}};
    for (const VectorWidth width : VectorForms()) {
        for (const std::vector<uint32_t>& weights : cases) {
            const int32_t radius = static_cast<int32_t>(weights.size()) - 1, count = 37;
            SCOPED_TRACE(testing::Message() << Name(width) << ", W0 " << weights[0] << ", radius " << radius);
            const std::vector<uint8_t> bytes = Samples<uint8_t>(count + 2 * radius, Fill::Random, random);
            std::vector<uint8_t> expected8(count), got8(count);
            SpanOf<uint8_t>(VectorWidth::Scalar)(bytes.data() + radius, 1, weights.data(), radius, count, expected8.data());
            SpanOf<uint8_t>(width)(bytes.data() + radius, 1, weights.data(), radius, count, got8.data());
            EXPECT_EQ(got8, expected8);
            const std::vector<uint16_t> words = Samples<uint16_t>(count + 2 * radius, Fill::Random, random);
            std::vector<uint16_t> expected16(count), got16(count);
            SpanOf<uint16_t>(VectorWidth::Scalar)(words.data() + radius, 1, weights.data(), radius, count, expected16.data());
            SpanOf<uint16_t>(width)(words.data() + radius, 1, weights.data(), radius, count, got16.data());
            EXPECT_EQ(got16, expected16);
        }
    }
}

// The scalar form itself, by hand: a 16-bit impulse of 65535 under radius 1 weights (3640, 228)
// gives 65535 x 3640 / 4096 and 65535 x 228 / 4096, rounded; a plane at the top stays there.
TEST(ConvolveRows, ScalarSumsByHand) {
    const uint32_t weights[] = {3640, 228};
    const std::vector<uint16_t> impulse = {0, 0, 65535, 0, 0};
    std::vector<uint16_t> out(3);
    SpanOf<uint16_t>(VectorWidth::Scalar)(impulse.data() + 1, 1, weights, 1, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint16_t>{3648, 58239, 3648}));
    const std::vector<uint8_t> top(20, 255);
    std::vector<uint8_t> flat(18);
    SpanOf<uint8_t>(VectorWidth::Scalar)(top.data() + 1, 1, weights, 1, 18, flat.data());
    EXPECT_EQ(flat, std::vector<uint8_t>(18, 255));
}

}  // namespace
