// Generated frame shapes: set-ups, inside-tests and the rasteriser.
#include "ImageShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

#include <immintrin.h>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;

double Square(double v) { return v * v; }

// ---- Parameter positions

namespace Ellipse {
enum : int { kFx, kFy };
}
namespace RoundRect {
enum : int { kHalfWidth, kHalfHeight, kRadius, kSignedRadiusSquared, kCornerX, kCornerY, kConcave };
}

// Turns (x, y) by whole sectors of the polygon until it lies in the sector around the positive
// y axis; the x coordinate keeps its sign.
inline void FoldIntoSector(double x, double y, const double* p, double& foldedX, double& foldedY) {
    double fx = std::abs(x), fy = y;
    while (fy < 0.0 || fx > fy * p[7]) {
        const double nx = fx * p[3] + fy * p[2];
        fy = fx * p[1] + fy * p[0];
        fx = nx;
    }
    foldedX = fx;
    foldedY = fy;
}

// ---- The rectangle's two forms, without branches: the rasteriser's loops run them in vectors,
// with the parameters held by value (a parameter read through a pointer would be read again for
// every point, as a result byte stored might have changed it).

struct RoundCorners {
    double halfWidth, halfHeight, cornerX, cornerY, radius;
    explicit RoundCorners(const double* p)
        : halfWidth(p[RoundRect::kHalfWidth]), halfHeight(p[RoundRect::kHalfHeight]), cornerX(p[RoundRect::kCornerX]),
          cornerY(p[RoundRect::kCornerY]), radius(p[RoundRect::kRadius]) {}
    bool operator()(double x, double y) const {
        const double ax = std::abs(x), ay = std::abs(y);
        const double cornerDistance = Square(ax - cornerX) + Square(ay - cornerY);
        return ((ax < halfWidth) & (ay < cornerY)) | ((ax < cornerX) & (ay < halfHeight)) |
               (cornerDistance < radius * radius);
    }
};

struct ConcaveCorners {
    double halfWidth, halfHeight, cornerX, cornerY, signedRadiusSquared;
    explicit ConcaveCorners(const double* p)
        : halfWidth(p[RoundRect::kHalfWidth]), halfHeight(p[RoundRect::kHalfHeight]), cornerX(p[RoundRect::kCornerX]),
          cornerY(p[RoundRect::kCornerY]), signedRadiusSquared(p[RoundRect::kSignedRadiusSquared]) {}
    bool operator()(double x, double y) const {
        const double ax = std::abs(x), ay = std::abs(y);
        const double cornerDistance = Square(ax - cornerX) + Square(ay - cornerY);
        return (ax < halfWidth) & (ay < halfHeight) & (signedRadiusSquared > -cornerDistance);
    }
};

// The star, folded into the sector round the positive y axis: inside the tangent line from the
// rounded tip's circle, beyond the tip's line, or inside its circle.
struct StarPoints {
    double c0, c1, c2, c3, tanHalf, tipRadiusSquared, tipY, tipX, tangentY, tangentX, n17, n18, n19, n20;
    explicit StarPoints(const double* p)
        : c0(p[0]), c1(p[1]), c2(p[2]), c3(p[3]), tanHalf(p[7]), tipRadiusSquared(p[6]), tipY(p[11]), tipX(p[12]),
          tangentY(p[15]), tangentX(p[16]), n17(p[17]), n18(p[18]), n19(p[19]), n20(p[20]) {}
    bool operator()(double x, double y) const {
        double fx = std::abs(x), fy = y;
        while (fy < 0.0 || fx > fy * tanHalf) {
            const double nx = fx * c3 + fy * c2;
            fy = fx * c1 + fy * c0;
            fx = nx;
        }
        const double ax = std::abs(fx);
        if (!((ax - tangentX) * n20 + (fy - tangentY) * n19 < 0.0)) return false;
        if ((ax - tangentX) * n18 + (fy - tangentY) * n17 > 0.0) return true;
        return Square(ax - tipX) + Square(fy - tipY) < tipRadiusSquared;  // the rounded tip
    }
};

// ---- The same tests two points at a time (SSE2), lane by lane the same arithmetic

inline __m128d Abs(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
inline __m128d SquareOf(__m128d v) { return _mm_mul_pd(v, v); }
inline __m128d Choose(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// Stores the two lanes' results as bytes 0 or 1; answers how many are inside.
inline int32_t StoreTwo(__m128d inside, uint8_t* out) {
    const int bits = _mm_movemask_pd(inside);
    out[0] = static_cast<uint8_t>(bits & 1);
    out[1] = static_cast<uint8_t>(bits >> 1);
    return (bits & 1) + (bits >> 1);
}

inline __m128d InsideTwo(const RoundCorners& s, __m128d x, __m128d y) {
    const __m128d ax = Abs(x), ay = Abs(y);
    const __m128d cornerX = _mm_set1_pd(s.cornerX), cornerY = _mm_set1_pd(s.cornerY);
    const __m128d cornerDistance = _mm_add_pd(SquareOf(_mm_sub_pd(ax, cornerX)), SquareOf(_mm_sub_pd(ay, cornerY)));
    const __m128d wide = _mm_and_pd(_mm_cmplt_pd(ax, _mm_set1_pd(s.halfWidth)), _mm_cmplt_pd(ay, cornerY));
    const __m128d tall = _mm_and_pd(_mm_cmplt_pd(ax, cornerX), _mm_cmplt_pd(ay, _mm_set1_pd(s.halfHeight)));
    const __m128d round = _mm_cmplt_pd(cornerDistance, _mm_set1_pd(s.radius * s.radius));
    return _mm_or_pd(_mm_or_pd(wide, tall), round);
}

inline __m128d InsideTwo(const StarPoints& s, __m128d x, __m128d y) {
    __m128d fx = Abs(x), fy = y;
    const __m128d zero = _mm_setzero_pd(), tanHalf = _mm_set1_pd(s.tanHalf);
    for (;;) {
        const __m128d turn = _mm_or_pd(_mm_cmplt_pd(fy, zero), _mm_cmpgt_pd(fx, _mm_mul_pd(fy, tanHalf)));
        if (_mm_movemask_pd(turn) == 0) break;
        const __m128d nx = _mm_add_pd(_mm_mul_pd(fx, _mm_set1_pd(s.c3)), _mm_mul_pd(fy, _mm_set1_pd(s.c2)));
        const __m128d ny = _mm_add_pd(_mm_mul_pd(fx, _mm_set1_pd(s.c1)), _mm_mul_pd(fy, _mm_set1_pd(s.c0)));
        fx = Choose(turn, nx, fx);
        fy = Choose(turn, ny, fy);
    }
    const __m128d ax = Abs(fx);
    const __m128d dx = _mm_sub_pd(ax, _mm_set1_pd(s.tangentX)), dy = _mm_sub_pd(fy, _mm_set1_pd(s.tangentY));
    const __m128d within =
        _mm_cmplt_pd(_mm_add_pd(_mm_mul_pd(dx, _mm_set1_pd(s.n20)), _mm_mul_pd(dy, _mm_set1_pd(s.n19))), zero);
    const __m128d beyond =
        _mm_cmpgt_pd(_mm_add_pd(_mm_mul_pd(dx, _mm_set1_pd(s.n18)), _mm_mul_pd(dy, _mm_set1_pd(s.n17))), zero);
    const __m128d tip = _mm_cmplt_pd(
        _mm_add_pd(SquareOf(_mm_sub_pd(ax, _mm_set1_pd(s.tipX))), SquareOf(_mm_sub_pd(fy, _mm_set1_pd(s.tipY)))),
        _mm_set1_pd(s.tipRadiusSquared));
    return _mm_and_pd(within, _mm_or_pd(beyond, tip));
}

// ---- The same tests four points at a time (AVX2); the comparisons are the ordered, quiet ones
// SSE2's are (false where a value is not a number)

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256d Abs(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
QV_AVX2 inline __m256d SquareOf(__m256d v) { return _mm256_mul_pd(v, v); }
QV_AVX2 inline __m256d Less(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
QV_AVX2 inline __m256d Greater(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }

QV_AVX2 inline __m256d InsideFour(const RoundCorners& s, __m256d x, __m256d y) {
    const __m256d ax = Abs(x), ay = Abs(y);
    const __m256d cornerX = _mm256_set1_pd(s.cornerX), cornerY = _mm256_set1_pd(s.cornerY);
    const __m256d cornerDistance =
        _mm256_add_pd(SquareOf(_mm256_sub_pd(ax, cornerX)), SquareOf(_mm256_sub_pd(ay, cornerY)));
    const __m256d wide = _mm256_and_pd(Less(ax, _mm256_set1_pd(s.halfWidth)), Less(ay, cornerY));
    const __m256d tall = _mm256_and_pd(Less(ax, cornerX), Less(ay, _mm256_set1_pd(s.halfHeight)));
    const __m256d round = Less(cornerDistance, _mm256_set1_pd(s.radius * s.radius));
    return _mm256_or_pd(_mm256_or_pd(wide, tall), round);
}

QV_AVX2 inline __m256d InsideFour(const StarPoints& s, __m256d x, __m256d y) {
    __m256d fx = Abs(x), fy = y;
    const __m256d zero = _mm256_setzero_pd(), tanHalf = _mm256_set1_pd(s.tanHalf);
    for (;;) {
        const __m256d turn = _mm256_or_pd(Less(fy, zero), Greater(fx, _mm256_mul_pd(fy, tanHalf)));
        if (_mm256_movemask_pd(turn) == 0) break;
        const __m256d nx = _mm256_add_pd(_mm256_mul_pd(fx, _mm256_set1_pd(s.c3)), _mm256_mul_pd(fy, _mm256_set1_pd(s.c2)));
        const __m256d ny = _mm256_add_pd(_mm256_mul_pd(fx, _mm256_set1_pd(s.c1)), _mm256_mul_pd(fy, _mm256_set1_pd(s.c0)));
        fx = _mm256_blendv_pd(fx, nx, turn);
        fy = _mm256_blendv_pd(fy, ny, turn);
    }
    const __m256d ax = Abs(fx);
    const __m256d dx = _mm256_sub_pd(ax, _mm256_set1_pd(s.tangentX)), dy = _mm256_sub_pd(fy, _mm256_set1_pd(s.tangentY));
    const __m256d within =
        Less(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(s.n20)), _mm256_mul_pd(dy, _mm256_set1_pd(s.n19))), zero);
    const __m256d beyond =
        Greater(_mm256_add_pd(_mm256_mul_pd(dx, _mm256_set1_pd(s.n18)), _mm256_mul_pd(dy, _mm256_set1_pd(s.n17))), zero);
    const __m256d tip = Less(_mm256_add_pd(SquareOf(_mm256_sub_pd(ax, _mm256_set1_pd(s.tipX))),
                                           SquareOf(_mm256_sub_pd(fy, _mm256_set1_pd(s.tipY)))),
                             _mm256_set1_pd(s.tipRadiusSquared));
    return _mm256_and_pd(within, _mm256_or_pd(beyond, tip));
}

// ---- The rasteriser's batches
//
// The rasteriser maps a batch of points to the shape's plane first and asks the inside-test about
// all of them in one plain loop after, which the compiler can keep free of calls. Each point is
// mapped as (q a + r b) + c, (q d + r e) + f, with the products and sums in that order: the same
// doubles whichever way the points are grouped.

constexpr int32_t kBatch = 256;

struct alignas(32) PointBatch {
    double x[kBatch];
    double y[kBatch];
};

// The tests that have forms in vectors run four points at a time (AVX2, where the form asked for
// is that) or two (SSE2); the scalar form asks about every point on its own.
template <typename Inside>
concept InsideInVectors = requires(const Inside& test, __m128d v) { InsideTwo(test, v, v); };

// Points 0 .. count - 1, count a multiple of four, in AVX2; answers how many are inside.
template <typename Inside>
QV_AVX2 int32_t InsideBatchAvx2(const PointBatch& points, int32_t count, uint8_t* inside, const Inside& test) {
    int32_t total = 0;
    for (int32_t i = 0; i < count; i += 4) {
        const int bits = _mm256_movemask_pd(InsideFour(test, _mm256_load_pd(points.x + i), _mm256_load_pd(points.y + i)));
        for (int32_t k = 0; k < 4; ++k) inside[i + k] = static_cast<uint8_t>((bits >> k) & 1);
        total += __builtin_popcount(static_cast<unsigned>(bits));
    }
    return total;
}

template <typename Inside>
inline int32_t InsideBatch(const PointBatch& points, int32_t count, uint8_t* inside, Inside test, VectorWidth form) {
    int32_t total = 0, i = 0;
    if constexpr (InsideInVectors<Inside>) {
        if (form == VectorWidth::Avx2) {
            i = count & ~3;
            total = InsideBatchAvx2(points, i, inside, test);
        }
        if (form != VectorWidth::Scalar) {
            for (; i + 2 <= count; i += 2)
                total += StoreTwo(InsideTwo(test, _mm_load_pd(points.x + i), _mm_load_pd(points.y + i)), inside + i);
        }
    }
    for (; i < count; ++i) {
        const uint8_t in = test(points.x[i], points.y[i]) ? 1 : 0;
        inside[i] = in;
        total += in;
    }
    return total;
}

// The inside results of grid points (left + i, r), i = 0 .. count - 1.
template <typename Inside>
void CornerRow(const AffineTransform& t, int32_t left, int32_t count, int32_t r, uint8_t* corners, Inside test,
               VectorWidth form) {
    PointBatch points;
    const double rb = r * t.b, re = r * t.e;
    for (int32_t start = 0; start < count; start += kBatch) {
        const int32_t n = std::min(kBatch, count - start);
        for (int32_t i = 0; i < n; ++i) {
            const double q = left + start + i;
            points.x[i] = q * t.a + rb + t.c;
            points.y[i] = q * t.d + re + t.f;
        }
        InsideBatch(points, n, corners + start, test, form);
    }
}

// Coverage of a mixed pixel: sampled at n x n points centred in the square (q - 1, r - 1) ..
// (q, r), n at most 16 (a batch holds them all).
template <typename Inside>
uint8_t SampledCoverage(int32_t q, int32_t r, int32_t n, const AffineTransform& t, const double* steps, Inside test,
                        VectorWidth form) {
    const double lead = static_cast<double>(2 * n - 1) / (2 * n);
    const double baseQ = q - lead, baseR = r - lead;
    PointBatch points;
    double columnX[16], columnY[16];
    for (int32_t i = 0; i < n; ++i) {
        const double sq = baseQ + steps[i];
        columnX[i] = sq * t.a;
        columnY[i] = sq * t.d;
    }
    for (int32_t j = 0; j < n; ++j) {
        const double sr = baseR + steps[j];
        const double rb = sr * t.b, re = sr * t.e;
        for (int32_t i = 0; i < n; ++i) {
            points.x[j * n + i] = columnX[i] + rb + t.c;
            points.y[j * n + i] = columnY[i] + re + t.f;
        }
    }
    const int32_t samples = n * n;
    uint8_t inside[kBatch];
    const int32_t count = InsideBatch(points, samples, inside, test, form);
    return static_cast<uint8_t>((count * 255 + samples / 2) / samples);
}

// A mixed pixel sampled at n x n points for n above 16: a row of samples at a time.
template <typename Inside>
uint8_t SampledCoverageLarge(int32_t q, int32_t r, int32_t n, const AffineTransform& t, const double* steps,
                             Inside test) {
    const double lead = static_cast<double>(2 * n - 1) / (2 * n);
    const double baseQ = q - lead, baseR = r - lead;
    int64_t count = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double sr = baseR + steps[j];
        for (int32_t i = 0; i < n; ++i) {
            const double sq = baseQ + steps[i];
            count += test(sq * t.a + sr * t.b + t.c, sq * t.d + sr * t.e + t.f) ? 1 : 0;
        }
    }
    const int64_t samples = int64_t{n} * n;
    return static_cast<uint8_t>((count * 255 + samples / 2) / samples);
}

// The scan: the inside results of the grid row above and of the one below each row of pixels. A
// pixel whose four corners agree is 0 or 255; sixteen such pixels in a row are written at once.
template <typename Inside>
void RasterizeRows(const AffineTransform& t, const Rect16& rect, uint8_t* out, uint8_t* above, uint8_t* below,
                   int32_t n, const double* steps, Inside test, VectorWidth form) {
    const int32_t left = rect.left, width = rect.right - rect.left;
    CornerRow(t, left, width + 1, rect.top, above, test, form);
    for (int32_t r = rect.top + 1; r <= rect.bottom; ++r) {
        CornerRow(t, left, width + 1, r, below, test, form);
        int32_t i = 0;
        while (i < width) {
            if (i + 17 <= width + 1) {
                const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
                const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
                const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i + 1));
                const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i + 1));
                const __m128i first = _mm_set1_epi8(static_cast<char>(above[i]));
                const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a0, first), _mm_cmpeq_epi8(b0, first)),
                                                   _mm_and_si128(_mm_cmpeq_epi8(a1, first), _mm_cmpeq_epi8(b1, first)));
                if (_mm_movemask_epi8(same) == 0xFFFF) {
                    std::memset(out + i, above[i] ? 255 : 0, 16);
                    i += 16;
                    continue;
                }
            }
            const int32_t corners = above[i] + above[i + 1] + below[i] + below[i + 1];
            uint8_t v;
            if (corners == 0) v = 0;
            else if (corners == 4) v = 255;
            else if (n < 2) v = corners < 2 ? 0 : 255;
            else if (n <= 16) v = SampledCoverage(left + i + 1, r, n, t, steps, test, form);
            else v = SampledCoverageLarge(left + i + 1, r, n, t, steps, test);
            out[i] = v;
            ++i;
        }
        out += width;
        std::swap(above, below);
    }
}

}  // namespace

// ---- Set-ups

void SetupEllipse(double* p, int32_t aspect) {
    p[Ellipse::kFx] = 1.0;
    p[Ellipse::kFy] = 1.0;
    if (aspect < 0) p[Ellipse::kFx] = 100.0 / (aspect + 100);
    else p[Ellipse::kFy] = 100.0 / (100 - aspect);
}

void SetupRoundRect(double* p, double ks, int32_t height, int32_t width) {
    using namespace RoundRect;
    double hw = 1.0, hh = 1.0;
    if (height > 0 && width > 0) {
        if (height > width) hw = static_cast<double>(width) / height;
        else hh = static_cast<double>(height) / width;
    }
    const double r = std::min(hw, hh) / std::max(hw, hh) * std::abs(ks);
    const bool concave = ks < 0.0;
    p[kHalfWidth] = hw;
    p[kHalfHeight] = hh;
    p[kRadius] = r;
    p[kSignedRadiusSquared] = r * r * (concave ? -1.0 : 1.0);
    p[kCornerX] = concave ? hw : hw - r;
    p[kCornerY] = concave ? hh : hh - r;
    p[kConcave] = concave ? 1.0 : 0.0;
}

void ImageMakePolygon(double* p, int32_t sides, double corner, double inset) {
    const int32_t n = std::max(sides, 3);
    const double sector = 2.0 * kPi / n, half = kPi / n;
    const double cosHalf = std::cos(half), sinHalf = std::sin(half);
    const double c = std::abs(corner);
    p[0] = std::cos(sector);
    p[1] = std::sin(sector);
    p[2] = -std::sin(sector);
    p[3] = std::cos(sector);
    p[4] = c;
    p[5] = 1.0 - c;
    p[6] = c * c;
    p[7] = std::tan(half);
    p[8] = cosHalf * (1.0 - c) + c;  // the edge line
    p[9] = sinHalf * (1.0 - c);
    p[10] = corner < 0.0 ? 1.0 : 0.0;
    p[11] = cosHalf * (1.0 - c);  // the corner circle's centre: y, x
    p[12] = sinHalf * (1.0 - c);

    double rho = inset < 0.0 ? p[8] : inset;
    // Without a corner circle there is no tangent from it to reach.
    const double u0 = c > 0.0 ? -(p[12] / c) : -std::numeric_limits<double>::infinity();
    if (u0 >= -1.0) rho = std::max(rho, std::sqrt(1.0 - u0 * u0) * c + p[11]);
    const double a = Square(1.0 - c) - 2.0 * (1.0 - c) * rho * cosHalf + rho * rho;
    const double b = (rho - p[11]) * c;
    const double d = b * b - (c * c - Square(1.0 - c) * sinHalf * sinHalf) * a;
    double u, w;
    if (d > 0.0) {
        u = std::min((std::sqrt(d) + b) / a, 1.0);
        w = -std::sqrt(1.0 - u * u);
    } else {
        u = std::sqrt(1.0 - u0 * u0);
        w = u0;
    }
    if (rho > p[8]) w = -w;
    p[19] = u;  // the tangent's normal
    p[20] = w;
    p[17] = w;
    p[18] = -u;
    p[15] = c * u + p[11];  // the tangent point: y, x
    p[16] = c * w + p[12];
    const double m = 2.0 * c * std::max(0.0, sinHalf * w + cosHalf * u);
    p[13] = m * cosHalf + p[11];  // the concave circle's centre: y, x
    p[14] = m * sinHalf + p[12];
}

void SetupArrow(double* p, double head, double base, double k) {
    const double g = head * 0.5 * k;
    const double e = (kSqrt2 - 1.0) * g + head;
    const double j = e + ((1.0 - kSqrt2) * g - 1.0);  // the head's base line
    const double v = j - g;
    const double z = e - g / std::tan(0.39269908175);
    const double l = g - 1.0;
    const double sw = (z + g) * base * 0.99999;  // the shaft's half width
    const double sr = sw * k;
    p[0] = g * g;
    p[1] = l;
    p[2] = l - g * kSqrt2 / 2.0;
    p[3] = l - g * kSqrt2;
    p[4] = z;
    p[5] = v;
    p[6] = v - g * kSqrt2 / 2.0;
    p[7] = std::max(sw, z);
    p[8] = j;
    p[9] = 1.0 - sr;
    p[10] = sw;
    p[11] = sw - sr;
    p[12] = sr * sr;
}

void SetupHeart(double* h, double k, bool broken) {
    const double a = kSqrt2 / (kSqrt2 + 1.0);
    const double b = (2.0 - a - a * 3.0 * kSqrt2 * 0.5) * 0.5;
    const double p = 1.0 - b;
    const double q = a - a / kSqrt2 - 1.0 + b;
    const double quarter = -kPi / 4.0;
    const double crack = 0.5235987756666667;
    const double d = (p - q) / 9.25;
    h[0] = broken ? 1.0 : 0.0;
    h[1] = 1.0 / d;  // the crack's zig-zag steps
    h[2] = d;
    h[3] = q - d * 0.5;
    h[4] = h[7] = std::cos(-crack);
    h[6] = std::sin(-crack);
    h[5] = -std::sin(-crack);
    h[8] = h[11] = std::cos(crack);
    h[10] = std::sin(crack);
    h[9] = -std::sin(crack);
    h[12] = h[15] = std::cos(quarter);  // the lower point's edges
    h[14] = std::sin(quarter);
    h[13] = -std::sin(quarter);
    h[16] = q;
    h[17] = 2.0 * a;
    h[18] = p - a * k * kSqrt2 * 0.5;
    h[19] = 1.0 - a;  // the lobe circle
    h[20] = a - 1.0 + b;
    h[21] = 0.0;
    h[22] = p - a * k * kSqrt2;  // the tip circle
    h[23] = a * a;
    h[24] = a * a * k * k;
}

// ---- Inside-tests

bool InsideEllipse(double x, double y, const double* p) {
    return Square(x * p[Ellipse::kFx]) + Square(y * p[Ellipse::kFy]) <= 1.0;
}

bool InsideRoundRect(double x, double y, const double* p) {
    return p[RoundRect::kConcave] != 0.0 ? ConcaveCorners(p)(x, y) : RoundCorners(p)(x, y);
}

bool InsidePolygon(double x, double y, const double* p) {
    double fx, fy;
    FoldIntoSector(x, y, p, fx, fy);
    if (fy >= p[8]) return false;
    const double ax = std::abs(fx);
    if (ax >= p[9] && !(Square(fy - p[11]) + Square(ax - p[12]) < p[6])) return false;
    if (p[10] == 0.0) return true;
    return Square(fy - p[13]) + Square(ax - p[14]) > p[6];
}

bool InsideStar(double x, double y, const double* p) { return StarPoints(p)(x, y); }

bool InsideArrow(double x, double y, const double* p) {
    const double ax = std::abs(x);
    if (y >= p[8]) {  // the shaft
        if (y >= 1.0 || ax >= p[10]) return false;
        if (ax - p[11] < 0.0 || y - p[9] < 0.0) return true;
        return Square(ax - p[11]) + Square(y - p[9]) < p[12];
    }
    if (y <= -1.0) return false;
    if (y <= p[2]) return ax * ax + Square(y - p[1]) < p[0];  // the rounded tip
    if (ax >= p[7] && y >= p[6]) return Square(ax - p[4]) + Square(y - p[5]) < p[0];  // a rounded barb
    return y - p[3] > ax;  // the head's 45-degree edges
}

bool InsideHeart(double x, double y, const double* h) {
    if (h[0] != 0.0) {
        // The crack zig-zags down the middle, alternating between two slants each step.
        const double step = std::trunc((y - h[3]) * h[1]);
        const int32_t i = std::fmod(step, 2.0) != 0.0 ? 2 : 1;
        const double distance = (y - h[3] - (step + 0.5) * h[2]) * h[4 * i + 1] + x * h[4 * i];
        if (std::abs(distance) < 0.05) return false;
    }
    if (y > h[18]) return Square(y - h[22]) + x * x < h[24];
    const double ax = std::abs(x);
    if (Square(ax - h[19]) + Square(y - h[20]) < h[23]) return true;
    if (!((y - h[16]) * h[15] + ax * h[14] > 0.0)) return false;
    return h[17] > (y - h[16]) * h[13] + ax * h[12];
}

bool InsideShape(const ShapeTest& shape, double x, double y) {
    const double* p = shape.params.data();
    switch (shape.kind) {
    case ShapeKind::Ellipse: return InsideEllipse(x, y, p);
    case ShapeKind::Rectangle: return InsideRoundRect(x, y, p);
    case ShapeKind::Polygon: return InsidePolygon(x, y, p);
    case ShapeKind::Star: return InsideStar(x, y, p);
    case ShapeKind::Arrow: return InsideArrow(x, y, p);
    case ShapeKind::Heart: return InsideHeart(x, y, p);
    case ShapeKind::None: break;
    }
    return false;
}

// ---- Rasterising

ErrorCode ImageRasterize(const AffineTransform& t, const Rect16& rect, uint8_t* out, const ShapeTest& shape,
                         int32_t n) {
    return ImageRasterizeIn(WidestVectors(), t, rect, out, shape, n);
}

ErrorCode ImageRasterizeIn(VectorWidth form, const AffineTransform& t, const Rect16& rect, uint8_t* out,
                           const ShapeTest& shape, int32_t n) {
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return 0;
    // Two rows of corners: the grid row above the pixels and the one below.
    const size_t cornerRow = static_cast<size_t>(width) + 1;
    const std::unique_ptr<uint8_t[]> corners(new (std::nothrow) uint8_t[2 * cornerRow]);
    if (!corners) return Err::MemoryFull;
    const int32_t samples = std::max(n, 1);
    std::unique_ptr<double[]> steps(new (std::nothrow) double[static_cast<size_t>(samples)]);
    if (!steps) return Err::MemoryFull;
    for (int32_t i = 0; i < samples; ++i) steps[i] = static_cast<double>(i) / samples;

    const double* p = shape.params.data();
    auto scan = [&](auto inside) {
        RasterizeRows(t, rect, out, corners.get(), corners.get() + cornerRow, n, steps.get(), inside, form);
    };
    switch (shape.kind) {
    case ShapeKind::Ellipse: scan([p](double x, double y) { return InsideEllipse(x, y, p); }); break;
    case ShapeKind::Rectangle:
        if (p[RoundRect::kConcave] != 0.0) scan(ConcaveCorners(p));
        else scan(RoundCorners(p));
        break;
    case ShapeKind::Polygon: scan([p](double x, double y) { return InsidePolygon(x, y, p); }); break;
    case ShapeKind::Star: scan(StarPoints(p)); break;
    case ShapeKind::Arrow: scan([p](double x, double y) { return InsideArrow(x, y, p); }); break;
    case ShapeKind::Heart: scan([p](double x, double y) { return InsideHeart(x, y, p); }); break;
    case ShapeKind::None: std::fill_n(out, static_cast<size_t>(width) * height, uint8_t{0}); break;
    }
    return 0;
}
