#include "SampleRows.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace qvhost {
namespace {

using Vec = __m128i;

Vec Load(const void* at) { return _mm_loadu_si128(static_cast<const Vec*>(at)); }
void Store(void* at, Vec v) { _mm_storeu_si128(static_cast<Vec*>(at), v); }
Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }

// Byte masks of a register: bytes 0..5, 6..11 and 8..13.
Vec Bytes0To5() { return _mm_set_epi64x(0, 0x0000FFFFFFFFFFFF); }
Vec Bytes6To11() { return _mm_set_epi64x(0x00000000FFFFFFFF, static_cast<int64_t>(0xFFFF000000000000)); }
Vec Bytes8To13() { return _mm_set_epi64x(0x0000FFFFFFFFFFFF, 0); }

// Three-sample pixels are handled as four-sample ones with a clear fourth sample; these squeeze
// the clear samples out of a register (its 12 bytes of pixels land in bytes 0..11, 12..15 clear)
// and put them back.

// Four 8-bit pixels of four bytes -> twelve bytes.
Vec Squeeze8(Vec v) {
    const Vec pairs = Or(And(v, _mm_set1_epi64x(0x0000000000FFFFFF)),
                         And(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0x0000FFFFFF000000)));
    return Or(And(pairs, Bytes0To5()), And(_mm_srli_si128(pairs, 2), Bytes6To11()));
}
// Two 16-bit pixels of eight bytes -> twelve bytes.
Vec Squeeze16(Vec v) { return Or(And(v, Bytes0To5()), And(_mm_srli_si128(v, 2), Bytes6To11())); }
// Twelve bytes (bytes 0..11 of the register) -> four 8-bit pixels of four bytes, the fourth clear.
Vec Spread8(Vec v) {
    const Vec pairs = Or(And(v, Bytes0To5()), And(_mm_slli_si128(v, 2), Bytes8To13()));
    return Or(And(pairs, _mm_set1_epi64x(0x0000000000FFFFFF)),
              And(_mm_slli_epi64(pairs, 8), _mm_set1_epi64x(0x00FFFFFF00000000)));
}
// Twelve bytes -> two 16-bit pixels of eight bytes, the fourth sample clear.
Vec Spread16(Vec v) { return Or(And(v, Bytes0To5()), And(_mm_slli_si128(v, 2), Bytes8To13())); }

// Four registers of twelve bytes each (bytes 12..15 clear) -> 48 bytes at `out`.
void StoreTwelves(uint8_t* out, Vec c0, Vec c1, Vec c2, Vec c3) {
    Store(out, Or(c0, _mm_slli_si128(c1, 12)));
    Store(out + 16, Or(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    Store(out + 32, Or(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}
// 48 bytes at `in` -> four registers of twelve bytes each (what lies beyond byte 11 is not clear).
void LoadTwelves(const uint8_t* in, Vec& c0, Vec& c1, Vec& c2, Vec& c3) {
    const Vec a = Load(in), b = Load(in + 16), c = Load(in + 32);
    c0 = a;
    c1 = Or(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4));
    c2 = Or(_mm_srli_si128(b, 8), _mm_slli_si128(c, 8));
    c3 = _mm_srli_si128(c, 4);
}

// Sixteen 8-bit samples of a plane's row (0..255 held in 16 bits) as bytes.
Vec Narrow(const uint16_t* at) { return _mm_packus_epi16(Load(at), Load(at + 8)); }

// 16 pixels of four bytes (the fourth plane clear when `a` is) in four registers, pixel order.
void Interleave8Four(Vec r, Vec g, Vec b, Vec a, Vec q[4]) {
    const Vec rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
    const Vec baLo = _mm_unpacklo_epi8(b, a), baHi = _mm_unpackhi_epi8(b, a);
    q[0] = _mm_unpacklo_epi16(rgLo, baLo);
    q[1] = _mm_unpackhi_epi16(rgLo, baLo);
    q[2] = _mm_unpacklo_epi16(rgHi, baHi);
    q[3] = _mm_unpackhi_epi16(rgHi, baHi);
}
// 8 pixels of four 16-bit samples in four registers, pixel order.
void Interleave16Four(Vec r, Vec g, Vec b, Vec a, Vec q[4]) {
    const Vec rgLo = _mm_unpacklo_epi16(r, g), rgHi = _mm_unpackhi_epi16(r, g);
    const Vec baLo = _mm_unpacklo_epi16(b, a), baHi = _mm_unpackhi_epi16(b, a);
    q[0] = _mm_unpacklo_epi32(rgLo, baLo);
    q[1] = _mm_unpackhi_epi32(rgLo, baLo);
    q[2] = _mm_unpacklo_epi32(rgHi, baHi);
    q[3] = _mm_unpackhi_epi32(rgHi, baHi);
}
// The reverse: 8 pixels of four 16-bit samples (two a register) -> the four planes' 8 samples.
void Deinterleave16Four(const Vec d[4], Vec planes[4]) {
    const Vec t0 = _mm_unpacklo_epi16(d[0], d[1]), t1 = _mm_unpackhi_epi16(d[0], d[1]);
    const Vec t2 = _mm_unpacklo_epi16(d[2], d[3]), t3 = _mm_unpackhi_epi16(d[2], d[3]);
    const Vec u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const Vec u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    planes[0] = _mm_unpacklo_epi64(u0, u2);
    planes[1] = _mm_unpackhi_epi64(u0, u2);
    planes[2] = _mm_unpacklo_epi64(u1, u3);
    planes[3] = _mm_unpackhi_epi64(u1, u3);
}
// 16 pixels of four bytes (four a register) -> plane k's 16 samples, widened to 16 bits, at `out`.
void StoreByteOfPixels(const Vec q[4], int k, uint16_t* out) {
    const Vec low = _mm_set1_epi32(0xFF);
    Vec s[4];
    for (int i = 0; i < 4; ++i) s[i] = And(_mm_srl_epi32(q[i], _mm_cvtsi32_si128(8 * k)), low);
    // Each 32-bit lane holds 0..255: the signed pack is exact.
    Store(out, _mm_packs_epi32(s[0], s[1]));
    Store(out + 8, _mm_packs_epi32(s[2], s[3]));
}

// min(v, full) for 16-bit lanes taken as unsigned (SSE2 has no unsigned minimum).
Vec AtMost(Vec v, Vec full) { return _mm_sub_epi16(v, _mm_subs_epu16(v, full)); }

void InterleaveRest8(const uint16_t* const* planes, int count, int32_t from, int32_t width, uint8_t* out) {
    for (int32_t x = from; x < width; ++x)
        for (int p = 0; p < count; ++p) out[int64_t{x} * count + p] = static_cast<uint8_t>(planes[p][x]);
}
void InterleaveRest16(const uint16_t* const* planes, int count, int32_t from, int32_t width, uint8_t* out) {
    for (int32_t x = from; x < width; ++x)
        for (int p = 0; p < count; ++p) std::memcpy(out + (int64_t{x} * count + p) * 2, &planes[p][x], 2);
}
void DeinterleaveRest8(const uint8_t* in, int count, int32_t from, int32_t width, uint16_t* const* planes) {
    for (int32_t x = from; x < width; ++x)
        for (int p = 0; p < count; ++p) planes[p][x] = in[int64_t{x} * count + p];
}
void DeinterleaveRest16(const uint8_t* in, int count, int32_t from, int32_t width, uint16_t full,
                        uint16_t* const* planes) {
    for (int32_t x = from; x < width; ++x)
        for (int p = 0; p < count; ++p) {
            uint16_t v;
            std::memcpy(&v, in + (int64_t{x} * count + p) * 2, 2);
            planes[p][x] = std::min(v, full);
        }
}

}  // namespace

void InterleaveRow8(const uint16_t* const* planes, int count, int32_t width, uint8_t* out) {
    int32_t x = 0;
    const Vec zero = _mm_setzero_si128();
    Vec q[4];
    switch (count) {
    case 1:
        for (; x + 16 <= width; x += 16) Store(out + x, Narrow(planes[0] + x));
        break;
    case 2:
        for (; x + 16 <= width; x += 16) {
            const Vec a = Narrow(planes[0] + x), b = Narrow(planes[1] + x);
            Store(out + 2 * int64_t{x}, _mm_unpacklo_epi8(a, b));
            Store(out + 2 * int64_t{x} + 16, _mm_unpackhi_epi8(a, b));
        }
        break;
    case 3:
        for (; x + 16 <= width; x += 16) {
            Interleave8Four(Narrow(planes[0] + x), Narrow(planes[1] + x), Narrow(planes[2] + x), zero, q);
            StoreTwelves(out + 3 * int64_t{x}, Squeeze8(q[0]), Squeeze8(q[1]), Squeeze8(q[2]), Squeeze8(q[3]));
        }
        break;
    case 4:
        for (; x + 16 <= width; x += 16) {
            Interleave8Four(Narrow(planes[0] + x), Narrow(planes[1] + x), Narrow(planes[2] + x),
                            Narrow(planes[3] + x), q);
            for (int i = 0; i < 4; ++i) Store(out + 4 * int64_t{x} + 16 * i, q[i]);
        }
        break;
    default:
        break;
    }
    InterleaveRest8(planes, count, x, width, out);
}

void InterleaveRow16(const uint16_t* const* planes, int count, int32_t width, uint8_t* out) {
    int32_t x = 0;
    const Vec zero = _mm_setzero_si128();
    Vec q[4];
    switch (count) {
    case 1:
        std::memcpy(out, planes[0], static_cast<size_t>(std::max(width, 0)) * 2);
        return;
    case 2:
        for (; x + 8 <= width; x += 8) {
            const Vec a = Load(planes[0] + x), b = Load(planes[1] + x);
            Store(out + 4 * int64_t{x}, _mm_unpacklo_epi16(a, b));
            Store(out + 4 * int64_t{x} + 16, _mm_unpackhi_epi16(a, b));
        }
        break;
    case 3:
        for (; x + 8 <= width; x += 8) {
            Interleave16Four(Load(planes[0] + x), Load(planes[1] + x), Load(planes[2] + x), zero, q);
            StoreTwelves(out + 6 * int64_t{x}, Squeeze16(q[0]), Squeeze16(q[1]), Squeeze16(q[2]), Squeeze16(q[3]));
        }
        break;
    case 4:
        for (; x + 8 <= width; x += 8) {
            Interleave16Four(Load(planes[0] + x), Load(planes[1] + x), Load(planes[2] + x), Load(planes[3] + x), q);
            for (int i = 0; i < 4; ++i) Store(out + 8 * int64_t{x} + 16 * i, q[i]);
        }
        break;
    default:
        break;
    }
    InterleaveRest16(planes, count, x, width, out);
}

void DeinterleaveRow8(const uint8_t* in, int count, int32_t width, uint16_t* const* planes) {
    int32_t x = 0;
    const Vec zero = _mm_setzero_si128();
    Vec q[4];
    switch (count) {
    case 1:
        for (; x + 16 <= width; x += 16) {
            const Vec v = Load(in + x);
            Store(planes[0] + x, _mm_unpacklo_epi8(v, zero));
            Store(planes[0] + x + 8, _mm_unpackhi_epi8(v, zero));
        }
        break;
    case 2:
        for (; x + 16 <= width; x += 16) {
            const Vec a = Load(in + 2 * int64_t{x}), b = Load(in + 2 * int64_t{x} + 16);
            const Vec low = _mm_set1_epi16(0xFF);
            Store(planes[0] + x, And(a, low));
            Store(planes[0] + x + 8, And(b, low));
            Store(planes[1] + x, _mm_srli_epi16(a, 8));
            Store(planes[1] + x + 8, _mm_srli_epi16(b, 8));
        }
        break;
    case 3:
        for (; x + 16 <= width; x += 16) {
            LoadTwelves(in + 3 * int64_t{x}, q[0], q[1], q[2], q[3]);
            for (Vec& v : q) v = Spread8(v);
            for (int k = 0; k < 3; ++k) StoreByteOfPixels(q, k, planes[k] + x);
        }
        break;
    case 4:
        for (; x + 16 <= width; x += 16) {
            for (int i = 0; i < 4; ++i) q[i] = Load(in + 4 * int64_t{x} + 16 * i);
            for (int k = 0; k < 4; ++k) StoreByteOfPixels(q, k, planes[k] + x);
        }
        break;
    default:
        break;
    }
    DeinterleaveRest8(in, count, x, width, planes);
}

void DeinterleaveRow16(const uint8_t* in, int count, int32_t width, uint16_t full, uint16_t* const* planes) {
    int32_t x = 0;
    const Vec top = _mm_set1_epi16(static_cast<int16_t>(full));
    Vec d[4], s[4];
    switch (count) {
    case 1:
        for (; x + 8 <= width; x += 8) Store(planes[0] + x, AtMost(Load(in + 2 * int64_t{x}), top));
        break;
    case 2:
        for (; x + 8 <= width; x += 8) {
            const Vec a = AtMost(Load(in + 4 * int64_t{x}), top), b = AtMost(Load(in + 4 * int64_t{x} + 16), top);
            const Vec t0 = _mm_unpacklo_epi16(a, b), t1 = _mm_unpackhi_epi16(a, b);
            const Vec u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
            Store(planes[0] + x, _mm_unpacklo_epi16(u0, u1));
            Store(planes[1] + x, _mm_unpackhi_epi16(u0, u1));
        }
        break;
    case 3:
        for (; x + 8 <= width; x += 8) {
            LoadTwelves(in + 6 * int64_t{x}, d[0], d[1], d[2], d[3]);
            for (Vec& v : d) v = AtMost(Spread16(v), top);
            Deinterleave16Four(d, s);
            for (int k = 0; k < 3; ++k) Store(planes[k] + x, s[k]);
        }
        break;
    case 4:
        for (; x + 8 <= width; x += 8) {
            for (int i = 0; i < 4; ++i) d[i] = AtMost(Load(in + 8 * int64_t{x} + 16 * i), top);
            Deinterleave16Four(d, s);
            for (int k = 0; k < 4; ++k) Store(planes[k] + x, s[k]);
        }
        break;
    default:
        break;
    }
    DeinterleaveRest16(in, count, x, width, full, planes);
}

}  // namespace qvhost
