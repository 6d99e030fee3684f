// The B-spline's row kernels in every vector form the processor runs, held byte for byte against
// the scalar form: with the kernel's own weights at many fractions, with weights that put sums on
// the rounding boundary, over row lengths that leave every remainder of the vector steps, stored
// and ORed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ProcessorFeatures.h"
#include "RenderArithmetic.h"
#include "SplineRows.h"

namespace {

// The vector forms this processor can run.
std::vector<VectorWidth> VectorForms() {
    std::vector<VectorWidth> forms = {VectorWidth::Sse2};
    if (ProcessorHasAvx2()) forms.push_back(VectorWidth::Avx2);
    return forms;
}

const char* Name(VectorWidth width) { return width == VectorWidth::Avx2 ? "AVX2" : "SSE2"; }

// Weights for sample j: the kernel's at a fraction that changes along the row, or (every fourth
// row case) weights of 0.5 and 0 that put the sums of odd totals on .5 exactly.
struct Weights {
    std::vector<double> w[4];
};
Weights WeightsFor(int64_t count, bool halves, std::mt19937& random) {
    Weights out;
    for (int32_t k = 0; k < 4; ++k) out.w[k].resize(static_cast<size_t>(count));
    for (int64_t j = 0; j < count; ++j) {
        const RenderMath::SplineWeights s = RenderMath::SplineColumnWeights(static_cast<double>(random() % 65536) / 65536);
        for (int32_t k = 0; k < 4; ++k) out.w[k][static_cast<size_t>(j)] = halves ? (k < 2 ? 0.5 : 0.0) : s.w[k];
    }
    return out;
}

TEST(SplineRows, HorizontalSumsMatchTheScalarForm) {
    std::mt19937 random(7);
    const SplineRowKernels scalar = SplineRowKernelsOf(VectorWidth::Scalar);
    std::vector<uint8_t> row(300);
    for (const VectorWidth width : VectorForms()) {
        const SplineRowKernels vector = SplineRowKernelsOf(width);
        for (const int64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 250}) {
            for (const bool halves : {false, true}) {
                SCOPED_TRACE(testing::Message() << Name(width) << ", " << count << " samples" << (halves ? ", halves" : ""));
                for (uint8_t& v : row) v = static_cast<uint8_t>(random());
                // Sums of 255 reach the top of the range.
                for (size_t i = 0; i < row.size(); i += 7) row[i] = 255;
                std::vector<int32_t> at[4];
                for (int32_t k = 0; k < 4; ++k)
                    for (int64_t j = 0; j < count; ++j) at[k].push_back(static_cast<int32_t>(random() % row.size()));
                const Weights weights = WeightsFor(count, halves, random);
                SplineRowTaps taps;
                for (int32_t k = 0; k < 4; ++k) {
                    taps.at[k] = at[k].data();
                    taps.weight[k] = weights.w[k].data();
                }
                std::vector<uint8_t> expected(static_cast<size_t>(count) + 8, 0xA5), got(expected);
                scalar.horizontal(row.data(), taps, count, expected.data());
                vector.horizontal(row.data(), taps, count, got.data());
                EXPECT_EQ(got, expected);  // the guard bytes past count as well: nothing written beyond
            }
        }
    }
}

// The vertical sums of both forms over the same rows: stored over guard bytes of `fill` (count
// samples and 8 more), and ORed into the same random bytes (random() & orMask) in each.
struct VerticalBoth {
    std::vector<uint8_t> expected, got;            // stored: the scalar form's, the vector form's
    std::vector<uint8_t> expectedOred, gotOred;    // ORed
};
VerticalBoth VerticalSumsBothForms(const SplineRowKernels& scalar, const SplineRowKernels& vector, const uint8_t* const rows[4],
                                   const double u[4], int64_t count, uint8_t fill, std::mt19937& random, uint8_t orMask) {
    VerticalBoth both;
    both.expected.assign(static_cast<size_t>(count) + 8, fill);
    both.got = both.expected;
    scalar.vertical(rows, u, count, both.expected.data());
    vector.vertical(rows, u, count, both.got.data());
    both.expectedOred.resize(both.expected.size());
    both.gotOred.resize(both.expected.size());
    for (size_t i = 0; i < both.expectedOred.size(); ++i)
        both.expectedOred[i] = both.gotOred[i] = static_cast<uint8_t>(random() & orMask);
    scalar.verticalOr(rows, u, count, both.expectedOred.data());
    vector.verticalOr(rows, u, count, both.gotOred.data());
    return both;
}

TEST(SplineRows, VerticalSumsMatchTheScalarFormStoredAndOred) {
    std::mt19937 random(11);
    const SplineRowKernels scalar = SplineRowKernelsOf(VectorWidth::Scalar);
    for (const VectorWidth width : VectorForms()) {
        const SplineRowKernels vector = SplineRowKernelsOf(width);
        for (const int64_t count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 1001}) {
            for (int32_t fraction = 0; fraction < 65536; fraction += 4099) {
                SCOPED_TRACE(testing::Message() << Name(width) << ", " << count << " samples, fraction " << fraction);
                std::vector<uint8_t> sums[4];
                for (auto& s : sums) {
                    s.resize(static_cast<size_t>(count));
                    for (uint8_t& v : s) v = static_cast<uint8_t>(random() % 3 == 0 ? 255 : random());
                }
                const uint8_t* rows[4] = {sums[0].data(), sums[1].data(), sums[2].data(), sums[3].data()};
                const RenderMath::SplineWeights u = RenderMath::SplineRowWeights(fraction / 65536.0);
                const VerticalBoth both = VerticalSumsBothForms(scalar, vector, rows, u.w, count, 0x5A, random, 0x81);
                EXPECT_EQ(both.got, both.expected);
                // ORed into bytes already there.
                EXPECT_EQ(both.gotOred, both.expectedOred);
            }
        }
    }
}

// Rows of sums that hold one value over long stretches (a frame's plain inside and outside), with
// single samples breaking them at every position of a vector step, under the kernel's weights and
// under weights that do not add up to one (there a run of v is not v): every form gives the scalar
// form's bytes, stored and ORed.
TEST(SplineRows, RunsOfOneValueMatchTheScalarForm) {
    std::mt19937 random(13);
    const SplineRowKernels scalar = SplineRowKernelsOf(VectorWidth::Scalar);
    const int64_t count = 517;
    // Never negative and at most one in all, as the kernels take them.
    const double uneven[3][4] = {{0.6, 0.3, 0, 0}, {0.25, 0.25, 0.25, 0.2}, {0.3, 0.3, 0.3, 0}};
    for (const VectorWidth width : VectorForms()) {
        const SplineRowKernels vector = SplineRowKernelsOf(width);
        for (int32_t weights = 0; weights < 8; ++weights) {
            RenderMath::SplineWeights u = RenderMath::SplineRowWeights(weights / 5.0);
            if (weights >= 5) std::copy(uneven[weights - 5], uneven[weights - 5] + 4, u.w);
            for (int32_t breaks = 0; breaks < 40; ++breaks) {
                SCOPED_TRACE(testing::Message() << Name(width) << ", weights " << weights << ", breaks " << breaks);
                std::vector<uint8_t> sums[4];
                for (auto& row : sums) row.assign(static_cast<size_t>(count), 0);
                // Stretches of one value in all four rows; then a few samples of one row changed.
                for (int64_t j = 0; j < count;) {
                    const int64_t length = 1 + random() % 90;
                    const uint8_t v = static_cast<uint8_t>(random() % 4 == 0 ? 255 : random());
                    for (int64_t i = j; i < std::min(count, j + length); ++i)
                        for (auto& row : sums) row[static_cast<size_t>(i)] = v;
                    j += length;
                }
                for (int32_t b = 0; b < breaks; ++b)
                    sums[random() % 4][random() % count] ^= static_cast<uint8_t>(1 + random() % 255);
                const uint8_t* rows[4] = {sums[0].data(), sums[1].data(), sums[2].data(), sums[3].data()};
                const VerticalBoth both = VerticalSumsBothForms(scalar, vector, rows, u.w, count, 0x5A, random, 0x42);
                ASSERT_EQ(both.got, both.expected);
                ASSERT_EQ(both.gotOred, both.expectedOred);
            }
        }
    }
}

// Sums that land on .5 round up in every form: a two-tap mean of 3 and 4 is 3.5, which gives 4.
TEST(SplineRows, HalfwaySumsRoundUpInEveryForm) {
    const std::vector<uint8_t> three(20, 3), four(20, 4), zero(20, 0);
    const uint8_t* rows[4] = {three.data(), four.data(), zero.data(), zero.data()};
    const double u[4] = {0.5, 0.5, 0, 0};
    std::vector<VectorWidth> forms = VectorForms();
    forms.push_back(VectorWidth::Scalar);
    for (const VectorWidth width : forms) {
        std::vector<uint8_t> out(20, 0);
        SplineRowKernelsOf(width).vertical(rows, u, 20, out.data());
        EXPECT_EQ(out, std::vector<uint8_t>(20, 4));
    }
}

}  // namespace
