/*
 * Turns pixels into strips of Y, Cb and Cr samples, then transforms and quantises 8 x 8 blocks
 * into zigzag coefficients. prepareStrip sizes the planes, convertStrip refills them for each MCU
 * row, and transformBlockFast takes one block and returns the mask of non-zero coefficients in the
 * form encodeBlockFast takes. Row conversion and transform each exist in plain, AVX2 and AVX-512
 * forms, picked at run time from two CPU flags. The vector forms follow the plain arithmetic, so a
 * change to one form has to be made in all three.
 */
#include "codecs/jpeg_fast.h"

#include "codecs/jpeg_entropy.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

// GCC 12 takes the deliberately undefined vectors inside the AVX-512
// intrinsics for uninitialised ones.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace velmoran::codecs {

namespace {

// Luma is stored less 128, so black, 0, becomes -128.
constexpr std::int16_t kBlackLuma = -128;

// --- plain forms --------------------------------------------------------------

void convertRowPlain(const std::uint32_t* pixels, int from, int to, std::int16_t* y, std::int16_t* cb,
                     std::int16_t* cr) {
    // Handles just the columns from..to, which lets the AVX2 form hand over its leftover columns.
    // A null cb means a row without chroma, and cr is then not touched either. Chroma comes from
    // the even columns: x = 6 fills cb[3] and cr[3].
    for (int x = from; x < to; ++x) {
        y[x] = static_cast<std::int16_t>(lumaOf(pixels[x]));
        if (cb && x % 2 == 0) {
            cb[x / 2] = static_cast<std::int16_t>(cbOf(pixels[x]));
            cr[x / 2] = static_cast<std::int16_t>(crOf(pixels[x]));
        }
    }
}

std::uint64_t transformPlain(const std::int16_t* samples, std::ptrdiff_t stride, const double divisors[64],
                             std::int16_t coefficients[64]) {
    // The passes work in place, so the block is copied first and the plane stays unchanged.
    std::int16_t d[64];
    for (int r = 0; r < 8; ++r) std::copy_n(samples + r * stride, 8, d + 8 * r);
    // Rows first, with neighbours 1 apart, then columns, with neighbours 8 apart. Results are held
    // as 16-bit integers between the passes, so swapping the two could change the rounding.
    for (int r = 0; r < 8; ++r) transformPass(d + 8 * r, 1);
    for (int c = 0; c < 8; ++c) transformPass(d + c, 8);
    for (int k = 0; k < 64; ++k) {
        // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and
        // 3.5 gives 4, as nearest does. ZigZagIndex turns the natural position k into its place in
        // zigzag order.
        coefficients[ZigZagIndex[k]] = static_cast<std::int16_t>(std::nearbyint(double(d[k]) * divisors[k]));
    }
    return nonZeroMask(coefficients);
}

// --- AVX2 forms ---------------------------------------------------------------
// No FMA here: every product and sum must round as the plain form's does.

#define VELMORAN_AVX2 __attribute__((target("avx2")))

VELMORAN_AVX2 inline __m256d channelPd(__m128i v) { return _mm256_cvtepi32_pd(v); }

// floor((r x 0.299 + g x 0.587) + b x 0.114) for four pixels.
VELMORAN_AVX2 inline __m128i lumaFloor(__m256d r, __m256d g, __m256d b) {
    // The sum is grouped as in the formula above, since another order can round differently and
    // shift the floor by one.
    __m256d v = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(r, _mm256_set1_pd(0.299)),
                                            _mm256_mul_pd(g, _mm256_set1_pd(0.587))),
                              _mm256_mul_pd(b, _mm256_set1_pd(0.114)));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(v));
}

VELMORAN_AVX2 inline __m128i cbFloor(__m256d r, __m256d g, __m256d b) {
    // Full blue alone gives 127.5, which floors to 127. Full red and green without blue give
    // -127.5, which floors to -128, where plain truncation would give -127.
    __m256d v = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(r, _mm256_set1_pd(-0.1687)),
                                            _mm256_mul_pd(g, _mm256_set1_pd(0.3313))),
                              _mm256_mul_pd(b, _mm256_set1_pd(0.5)));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(v));
}

VELMORAN_AVX2 inline __m128i crFloor(__m256d r, __m256d g, __m256d b) {
    // Full red alone floors 127.5 to 127, and full green and blue without red floor to -128, so
    // the results fit the sample range.
    __m256d v = _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(r, _mm256_set1_pd(0.5)),
                                            _mm256_mul_pd(g, _mm256_set1_pd(0.4187))),
                              _mm256_mul_pd(b, _mm256_set1_pd(0.0813)));
    return _mm256_cvttpd_epi32(_mm256_floor_pd(v));
}

VELMORAN_AVX2 inline __m128i clampSamples(__m128i v) {
    // Works on 16-bit lanes, so callers pack their 32-bit results first; the saturating pack keeps
    // values that are too large or too small on the right side of the clamp.
    return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(127)), _mm_set1_epi16(-128));
}

VELMORAN_AVX2 void convertRowAvx2(const std::uint32_t* pixels, int width, std::int16_t* y, std::int16_t* cb,
                                  std::int16_t* cr) {
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    // Moves lanes 0, 2, 4 and 6 into the low half, across the 128-bit border that most AVX2
    // shuffles do not cross.
    const __m256i evenLanes = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int x = 0;
    // Eight pixels a round, with stores no wider than that, so nothing is written beyond width. x
    // stays a multiple of 8, so x / 2 is the matching chroma column and the plain tail starts on
    // an even column.
    for (; x + 8 <= width; x += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + x));
        // Red is in bits 16 to 23 of a pixel, green in 8 to 15 and blue in 0 to 7; the mask drops
        // the rest.
        __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byteMask);
        __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byteMask);
        __m256i b = _mm256_and_si256(p, byteMask);
        __m128i lo = lumaFloor(channelPd(_mm256_castsi256_si128(r)), channelPd(_mm256_castsi256_si128(g)),
                               channelPd(_mm256_castsi256_si128(b)));
        __m128i hi = lumaFloor(channelPd(_mm256_extracti128_si256(r, 1)), channelPd(_mm256_extracti128_si256(g, 1)),
                               channelPd(_mm256_extracti128_si256(b, 1)));
        // The pack joins the two groups of four in pixel order. A luma of 200 is stored as 72.
        __m128i luma = _mm_sub_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(128));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), clampSamples(luma));
        if (cb) {
            // The top-left pixel of each 2 x 2 cell: the even columns.
            __m256d re = channelPd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, evenLanes)));
            __m256d ge = channelPd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(g, evenLanes)));
            __m256d be = channelPd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(b, evenLanes)));
            __m128i vb = cbFloor(re, ge, be), vr = crFloor(re, ge, be);
            // A round yields four chroma values. Packing the vector with itself fills both halves,
            // and the 64-bit store writes the low one.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), clampSamples(_mm_packs_epi32(vb, vb)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), clampSamples(_mm_packs_epi32(vr, vr)));
        }
    }
    // Up to seven columns are left. For width 30 the loop covers columns 0 to 23 and this call 24
    // to 29.
    convertRowPlain(pixels, x, width, y, cb, cr);
}

VELMORAN_AVX2 inline void transpose8x8(__m128i v[8]) {
    // Three rounds of interleaving, by 16, 32 and 64 bits. Writing rc for row r and column c, a0
    // holds 00 10 01 11 02 12 03 13, b0 holds 00 10 20 30 01 11 21 31, and v[0] ends as 00 10 20
    // up to 70, the whole first column.
    __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

VELMORAN_AVX2 inline __m256d nearest(__m256d v) {
    // The rounding is named in the call, so it does not depend on the rounding mode in force.
    return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// One transform pass on four lanes at once: d[i] holds input i of each lane,
// and receives output i rounded half to even.
VELMORAN_AVX2 inline void passAvx2(__m256d d[8]) {
    // The constants and butterflies are those of the AAN form of the DCT, whose outputs come out
    // scaled by a factor for each position. Nothing here undoes that scaling apart from the later
    // multiplication by the divisors.
    const __m256d c4 = _mm256_set1_pd(0.707106781), c6 = _mm256_set1_pd(0.382683433);
    const __m256d c2m6 = _mm256_set1_pd(0.5411961), c2p6 = _mm256_set1_pd(1.306562965);
    // Inputs are folded about the middle: sums feed the even outputs, differences the odd ones. A
    // flat lane of eight 10s has sums of 20 and differences of 0, so d[0] becomes 80 and the other
    // outputs 0. All eight inputs are read here, before d is overwritten.
    __m256d tmp0 = _mm256_add_pd(d[0], d[7]), tmp7 = _mm256_sub_pd(d[0], d[7]);
    __m256d tmp1 = _mm256_add_pd(d[1], d[6]), tmp6 = _mm256_sub_pd(d[1], d[6]);
    __m256d tmp2 = _mm256_add_pd(d[2], d[5]), tmp5 = _mm256_sub_pd(d[2], d[5]);
    __m256d tmp3 = _mm256_add_pd(d[3], d[4]), tmp4 = _mm256_sub_pd(d[3], d[4]);

    // Even part (sums of small integers are exact in double).
    __m256d tmp10 = _mm256_add_pd(tmp0, tmp3), tmp13 = _mm256_sub_pd(tmp0, tmp3);
    __m256d tmp11 = _mm256_add_pd(tmp1, tmp2), tmp12 = _mm256_sub_pd(tmp1, tmp2);
    d[0] = _mm256_add_pd(tmp10, tmp11);
    d[4] = _mm256_sub_pd(tmp10, tmp11);
    __m256d z1 = _mm256_mul_pd(_mm256_add_pd(tmp12, tmp13), c4);
    d[2] = nearest(_mm256_add_pd(tmp13, z1));
    d[6] = nearest(_mm256_sub_pd(tmp13, z1));

    // Odd part; z13 goes through single precision.
    __m256d o10 = _mm256_add_pd(tmp4, tmp5), o11 = _mm256_add_pd(tmp5, tmp6), o12 = _mm256_add_pd(tmp6, tmp7);
    __m256d z5 = _mm256_mul_pd(_mm256_sub_pd(o10, o12), c6);
    __m256d z2 = _mm256_add_pd(_mm256_mul_pd(c2m6, o10), z5);
    __m256d z4 = _mm256_add_pd(_mm256_mul_pd(c2p6, o12), z5);
    __m256d z3 = _mm256_mul_pd(o11, c4);
    __m256d z11 = _mm256_add_pd(tmp7, z3);
    // The trip through float rounds z13 to 24 significant bits, while z11 stays double. Dropping
    // it here, or adding it to z11, could tip a value near a half to the other integer.
    __m256d z13 = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sub_pd(tmp7, z3)));
    d[5] = nearest(_mm256_add_pd(z13, z2));
    d[3] = nearest(_mm256_sub_pd(z13, z2));
    d[1] = nearest(_mm256_add_pd(z11, z4));
    d[7] = nearest(_mm256_sub_pd(z11, z4));
}

// Runs a pass over eight lanes held as int16 vectors v[0..7] (v[i]: input i).
VELMORAN_AVX2 inline void pass8(__m128i v[8]) {
    __m256d lo[8], hi[8];
    // The widening reads the low four lanes, so the shift by 8 bytes brings the upper four down
    // for hi.
    for (int i = 0; i < 8; ++i) {
        lo[i] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v[i]));
        hi[i] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_srli_si128(v[i], 8)));
    }
    passAvx2(lo);
    passAvx2(hi);
    // passAvx2 leaves whole numbers, so the conversion is exact; the pack puts lanes 0 to 3 and 4
    // to 7 back in order as 16-bit values.
    for (int i = 0; i < 8; ++i) v[i] = _mm_packs_epi32(_mm256_cvtpd_epi32(lo[i]), _mm256_cvtpd_epi32(hi[i]));
}

VELMORAN_AVX2 std::uint64_t transformAvx2(const std::int16_t* samples, std::ptrdiff_t stride,
                                          const double divisors[64], std::int16_t coefficients[64]) {
    __m128i v[8];
    for (int r = 0; r < 8; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + r * stride));
    // A pass takes input i of all lanes in one vector, so the rows have to be turned into columns
    // before the row pass.
    transpose8x8(v);  // v[c]: column c, lanes are rows
    pass8(v);         // row pass: v[k] holds output k of every row
    transpose8x8(v);  // v[r]: row r, lanes are columns
    // Column pass, then quantisation of row k of the result.
    __m256d lo[8], hi[8];
    for (int i = 0; i < 8; ++i) {
        // Unlike in pass8, the results of this pass stay doubles, ready to be multiplied by the
        // divisors.
        lo[i] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v[i]));
        hi[i] = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_srli_si128(v[i], 8)));
    }
    passAvx2(lo);
    passAvx2(hi);
    alignas(16) std::int16_t natural[64];
    for (int k = 0; k < 8; ++k) {
        // The product of a 16-bit integer and a single-precision divisor is exact in double.
        __m256d ql = nearest(_mm256_mul_pd(lo[k], _mm256_loadu_pd(divisors + 8 * k)));
        // hi[k] holds columns 4 to 7 of row k, hence the offset of 4 into that row's divisors.
        __m256d qh = nearest(_mm256_mul_pd(hi[k], _mm256_loadu_pd(divisors + 8 * k + 4)));
        _mm_store_si128(reinterpret_cast<__m128i*>(natural + 8 * k),
                        _mm_packs_epi32(_mm256_cvtpd_epi32(ql), _mm256_cvtpd_epi32(qh)));
    }
    // NaturalOrder[i] is the row-by-row position of zigzag entry i, the reverse of the ZigZagIndex
    // lookup in the plain form.
    for (int i = 0; i < 64; ++i) coefficients[i] = natural[NaturalOrder[i]];
    std::uint64_t mask = 0;
    // Each round tests 32 coefficients: lanes equal to zero become all ones, shrink to a byte each
    // and then to a bit each.
    for (int i = 0; i < 64; i += 32) {
        const __m256i zero = _mm256_setzero_si256();
        __m256i a = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + i)), zero);
        __m256i b = _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + i + 16)), zero);
        // packs interleaves the 128-bit halves: put them back in order.
        __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
        // The bits mark zeros, so they are inverted. The cast to unsigned 32 bits comes before the
        // widening so that the upper half stays clear; otherwise the first round would set bits 32
        // to 63.
        mask |= std::uint64_t(~static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes))) << i;
    }
    return mask;
}

// --- AVX-512 forms ------------------------------------------------------------

#define VELMORAN_AVX512 __attribute__((target("avx512f,avx512bw")))

VELMORAN_AVX512 inline __m512d nearest512(__m512d v) {
    return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

// One transform pass on eight lanes at once, as passAvx2.
VELMORAN_AVX512 inline void pass512(__m512d d[8]) {
    // Constants, order of sums and the float step for z13 have to stay equal to those of passAvx2;
    // a difference could change rounded coefficients from one CPU to another.
    const __m512d c4 = _mm512_set1_pd(0.707106781), c6 = _mm512_set1_pd(0.382683433);
    const __m512d c2m6 = _mm512_set1_pd(0.5411961), c2p6 = _mm512_set1_pd(1.306562965);
    __m512d tmp0 = _mm512_add_pd(d[0], d[7]), tmp7 = _mm512_sub_pd(d[0], d[7]);
    __m512d tmp1 = _mm512_add_pd(d[1], d[6]), tmp6 = _mm512_sub_pd(d[1], d[6]);
    __m512d tmp2 = _mm512_add_pd(d[2], d[5]), tmp5 = _mm512_sub_pd(d[2], d[5]);
    __m512d tmp3 = _mm512_add_pd(d[3], d[4]), tmp4 = _mm512_sub_pd(d[3], d[4]);

    __m512d tmp10 = _mm512_add_pd(tmp0, tmp3), tmp13 = _mm512_sub_pd(tmp0, tmp3);
    __m512d tmp11 = _mm512_add_pd(tmp1, tmp2), tmp12 = _mm512_sub_pd(tmp1, tmp2);
    d[0] = _mm512_add_pd(tmp10, tmp11);
    d[4] = _mm512_sub_pd(tmp10, tmp11);
    __m512d z1 = _mm512_mul_pd(_mm512_add_pd(tmp12, tmp13), c4);
    d[2] = nearest512(_mm512_add_pd(tmp13, z1));
    d[6] = nearest512(_mm512_sub_pd(tmp13, z1));

    __m512d o10 = _mm512_add_pd(tmp4, tmp5), o11 = _mm512_add_pd(tmp5, tmp6), o12 = _mm512_add_pd(tmp6, tmp7);
    __m512d z5 = _mm512_mul_pd(_mm512_sub_pd(o10, o12), c6);
    __m512d z2 = _mm512_add_pd(_mm512_mul_pd(c2m6, o10), z5);
    __m512d z4 = _mm512_add_pd(_mm512_mul_pd(c2p6, o12), z5);
    __m512d z3 = _mm512_mul_pd(o11, c4);
    __m512d z11 = _mm512_add_pd(tmp7, z3);
    __m512d z13 = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_sub_pd(tmp7, z3)));
    d[5] = nearest512(_mm512_add_pd(z13, z2));
    d[3] = nearest512(_mm512_sub_pd(z13, z2));
    d[1] = nearest512(_mm512_add_pd(z11, z4));
    d[7] = nearest512(_mm512_sub_pd(z11, z4));
}

// Transposes eight vectors of eight doubles.
VELMORAN_AVX512 inline void transpose512(__m512d d[8]) {
    // In a two-source permute, indices 0 to 7 pick from the first vector and 8 to 15 from the
    // second. pairsLo takes the first pair of each 256-bit half from both, pairsHi the second
    // pair.
    const __m512i pairsLo = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i pairsHi = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    __m512d e[8], f[8];
    for (int i = 0; i < 8; i += 2) {
        e[i] = _mm512_unpacklo_pd(d[i], d[i + 1]);
        e[i + 1] = _mm512_unpackhi_pd(d[i], d[i + 1]);
    }
    // After this step f[0] holds column 0 of rows 0 to 3, followed by column 4 of the same rows;
    // f[4] holds the same columns of rows 4 to 7.
    for (int i = 0; i < 8; i += 4) {
        f[i] = _mm512_permutex2var_pd(e[i], pairsLo, e[i + 2]);
        f[i + 2] = _mm512_permutex2var_pd(e[i], pairsHi, e[i + 2]);
        f[i + 1] = _mm512_permutex2var_pd(e[i + 1], pairsLo, e[i + 3]);
        f[i + 3] = _mm512_permutex2var_pd(e[i + 1], pairsHi, e[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        // 0x44 joins the low halves of both vectors and 0xEE the high halves, so f[0] and f[4]
        // give columns 0 and 4.
        d[i] = _mm512_shuffle_f64x2(f[i], f[i + 4], 0x44);
        d[i + 4] = _mm512_shuffle_f64x2(f[i], f[i + 4], 0xEE);
    }
}

// floor of the colour sums for eight pixels, as lumaFloor, cbFloor and crFloor.
VELMORAN_AVX512 inline __m256i lumaFloor512(__m512d r, __m512d g, __m512d b) {
    __m512d v = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(r, _mm512_set1_pd(0.299)),
                                            _mm512_mul_pd(g, _mm512_set1_pd(0.587))),
                              _mm512_mul_pd(b, _mm512_set1_pd(0.114)));
    // The value is already whole after rounding down, so the conversion's own rounding has no
    // effect.
    return _mm512_cvtpd_epi32(_mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

VELMORAN_AVX512 inline __m256i cbFloor512(__m512d r, __m512d g, __m512d b) {
    __m512d v = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(r, _mm512_set1_pd(-0.1687)),
                                            _mm512_mul_pd(g, _mm512_set1_pd(0.3313))),
                              _mm512_mul_pd(b, _mm512_set1_pd(0.5)));
    return _mm512_cvtpd_epi32(_mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

VELMORAN_AVX512 inline __m256i crFloor512(__m512d r, __m512d g, __m512d b) {
    __m512d v = _mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(r, _mm512_set1_pd(0.5)),
                                            _mm512_mul_pd(g, _mm512_set1_pd(0.4187))),
                              _mm512_mul_pd(b, _mm512_set1_pd(0.0813)));
    return _mm512_cvtpd_epi32(_mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Sixteen 32-bit samples to 16-bit, limited to -128..127.
VELMORAN_AVX512 inline __m256i samples16(__m512i v) {
    // The limit is applied while lanes are still 32 bits wide, because the narrowing below just
    // drops the upper half: 40000 would otherwise turn into -25536.
    v = _mm512_max_epi32(_mm512_min_epi32(v, _mm512_set1_epi32(127)), _mm512_set1_epi32(-128));
    return _mm512_cvtepi32_epi16(v);
}

VELMORAN_AVX512 inline __m512i join(__m256i lo, __m256i hi) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1);
}

// Doubles of the low and high eight 32-bit lanes.
VELMORAN_AVX512 inline __m512d lo(__m512i v) { return _mm512_cvtepi32_pd(_mm512_castsi512_si256(v)); }
VELMORAN_AVX512 inline __m512d hi(__m512i v) { return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1)); }

VELMORAN_AVX512 void convertRowAvx512(const std::uint32_t* pixels, int width, std::int16_t* y, std::int16_t* cb,
                                      std::int16_t* cr) {
    const __m512i byteMask = _mm512_set1_epi32(0xFF);
    const __m512i evenLanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m512i p = _mm512_loadu_si512(pixels + x);
        __m512i r = _mm512_and_si512(_mm512_srli_epi32(p, 16), byteMask);
        __m512i g = _mm512_and_si512(_mm512_srli_epi32(p, 8), byteMask);
        __m512i b = _mm512_and_si512(p, byteMask);
        __m512i luma = join(lumaFloor512(lo(r), lo(g), lo(b)), lumaFloor512(hi(r), hi(g), hi(b)));
        luma = _mm512_sub_epi32(luma, _mm512_set1_epi32(128));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), samples16(luma));
        if (cb) {
            // The top-left pixel of each 2 x 2 cell: the even columns.
            __m512d re = lo(_mm512_permutexvar_epi32(evenLanes, r));
            __m512d ge = lo(_mm512_permutexvar_epi32(evenLanes, g));
            __m512d be = lo(_mm512_permutexvar_epi32(evenLanes, b));
            // Cb and Cr have eight values each, so they share one vector through the clamp and are
            // split again at the store.
            __m512i both = join(cbFloor512(re, ge, be), crFloor512(re, ge, be));
            __m256i packed = samples16(both);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x / 2), _mm256_castsi256_si128(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x / 2), _mm256_extracti128_si256(packed, 1));
        }
    }
    // Fewer than 16 columns are left. A width of 30 is split into 16 here, 8 in the AVX2 loop and
    // 6 in the plain one. The null checks keep a missing chroma row null instead of offsetting it.
    // CPUs with AVX-512F also have AVX2, so the call needs no test of its own.
    convertRowAvx2(pixels + x, width - x, y + x, cb ? cb + x / 2 : nullptr, cr ? cr + x / 2 : nullptr);
}

struct Avx512Indices {
    // Each table fills one 64-byte vector, and loadIndices uses an aligned load, which faults on
    // an address that is not a multiple of 64.
    alignas(64) std::uint16_t transposeLo[32], transposeHi[32], zigzagLo[32], zigzagHi[32];
};

const Avx512Indices kIndices = [] {
    Avx512Indices t{};
    // Rows 0..3 come from the first vector, rows 4..7 from the second (index + 32).
    auto source = [](int r, int c) { return std::uint16_t(r < 4 ? 8 * r + c : 32 + 8 * (r - 4) + c); };
    for (int p = 0; p < 32; ++p) {
        // Entry p takes row p % 8 of column p / 8, so eight neighbours make up one column. For p =
        // 13 that is row 5, column 1: source gives 32 + 8 + 1 = 41, lane 9 of the second vector.
        t.transposeLo[p] = source(p % 8, p / 8);
        t.transposeHi[p] = source(p % 8, 4 + p / 8);
        // Natural positions from 32 on have bit 5 set, the bit that picks the second vector, so
        // NaturalOrder serves as the index table unchanged.
        t.zigzagLo[p] = NaturalOrder[p];
        t.zigzagHi[p] = NaturalOrder[32 + p];
    }
    return t;
}();

VELMORAN_AVX512 inline __m512i loadIndices(const std::uint16_t* p) { return _mm512_load_si512(p); }

VELMORAN_AVX512 std::uint64_t transformAvx512(const std::int16_t* samples, std::ptrdiff_t stride,
                                              const double divisors[64], std::int16_t coefficients[64]) {
    auto row = [&](int r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + r * stride)); };
    // top gathers rows 0 to 3 and bottom rows 4 to 7, one row in each 128-bit lane, which is the
    // layout that source in kIndices counts on.
    __m512i top = _mm512_castsi128_si512(row(0)), bottom = _mm512_castsi128_si512(row(4));
    // The lane of an insert must be a constant (clang insists; GCC unrolls a loop).
    top = _mm512_inserti32x4(top, row(1), 1);
    top = _mm512_inserti32x4(top, row(2), 2);
    top = _mm512_inserti32x4(top, row(3), 3);
    bottom = _mm512_inserti32x4(bottom, row(5), 1);
    bottom = _mm512_inserti32x4(bottom, row(6), 2);
    bottom = _mm512_inserti32x4(bottom, row(7), 3);
    // Columns 0..3 and 4..7, eight rows each.
    const __m512i cols[2] = {_mm512_permutex2var_epi16(top, loadIndices(kIndices.transposeLo), bottom),
                             _mm512_permutex2var_epi16(top, loadIndices(kIndices.transposeHi), bottom)};
    __m512d d[8];
    for (int h = 0; h < 2; ++h) {
        // Each half of cols[h] holds two columns. They are widened to 32 bits and then to doubles,
        // so d[c] ends up with column c, one row in each lane.
        const __m512i wide0 = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(cols[h]));
        const __m512i wide1 = _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(cols[h], 1));
        d[4 * h + 0] = _mm512_cvtepi32_pd(_mm512_castsi512_si256(wide0));
        d[4 * h + 1] = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(wide0, 1));
        d[4 * h + 2] = _mm512_cvtepi32_pd(_mm512_castsi512_si256(wide1));
        d[4 * h + 3] = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(wide1, 1));
    }
    pass512(d);        // row pass: d[k] holds output k of every row
    transpose512(d);   // d[r]: row r, lanes are columns
    pass512(d);        // column pass: d[k] is row k of the result
    __m256i q[8];
    for (int k = 0; k < 8; ++k) {
        // The product of a 16-bit integer and a single-precision divisor is exact in double.
        q[k] = _mm512_cvtpd_epi32(nearest512(_mm512_mul_pd(d[k], _mm512_loadu_pd(divisors + 8 * k))));
    }
    __m256i pairs[4];
    for (int i = 0; i < 4; ++i) {
        // Rows 2i and 2i + 1 are joined and cut to 16 bits. The cut drops the upper bits where the
        // AVX2 form saturates, so the two agree for values within the 16-bit range.
        pairs[i] = _mm512_cvtepi32_epi16(_mm512_inserti64x4(_mm512_castsi256_si512(q[2 * i]), q[2 * i + 1], 1));
    }
    // From here on lo and hi are vectors of rows 0 to 3 and rows 4 to 7, and hide the functions of
    // the same names.
    const __m512i lo = _mm512_inserti64x4(_mm512_castsi256_si512(pairs[0]), pairs[1], 1);
    const __m512i hi = _mm512_inserti64x4(_mm512_castsi256_si512(pairs[2]), pairs[3], 1);
    const __m512i zz0 = _mm512_permutex2var_epi16(lo, loadIndices(kIndices.zigzagLo), hi);
    const __m512i zz1 = _mm512_permutex2var_epi16(lo, loadIndices(kIndices.zigzagHi), hi);
    _mm512_storeu_si512(coefficients, zz0);
    _mm512_storeu_si512(coefficients + 32, zz1);
    // Testing a vector against itself sets a bit for each non-zero lane, so no inversion is needed
    // as in the AVX2 form. The second mask is widened to 64 bits before the shift by 32.
    return std::uint64_t(_mm512_test_epi16_mask(zz0, zz0)) | std::uint64_t(_mm512_test_epi16_mask(zz1, zz1)) << 32;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
// Both features are asked for because the AVX-512 functions are compiled for both.
const bool kHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");

}  // namespace

void prepareStrip(const JpegGeometry& g, StripPlanes& planes) {
    // For 3 MCUs of 16 the luma plane has a stride of 48 and 16 rows, 768 samples, and each chroma
    // plane a stride of 24 and 8 rows. convertStrip writes chroma row j / 2, so the fixed 8 rows
    // hold for an mcuSize of up to 16 in colour.
    planes.lumaStride = g.mcusPerRow * g.mcuSize;
    planes.y.assign(std::size_t(planes.lumaStride) * g.mcuSize, kBlackLuma);
    if (!g.grey) {
        planes.chromaStride = planes.lumaStride / 2;
        planes.cb.assign(std::size_t(planes.chromaStride) * 8, 0);
        planes.cr.assign(std::size_t(planes.chromaStride) * 8, 0);
    }
}

void convertStrip(const Raster& raster, const JpegGeometry& g, int mcuRow, StripPlanes& planes) {
    const int n = g.mcuSize;
    for (int j = 0; j < n; ++j) {
        const int y = mcuRow * n + j;
        std::int16_t* luma = planes.y.data() + std::ptrdiff_t(j) * planes.lumaStride;
        // Chroma is taken from the even rows; the other rows pass null pointers, which the
        // converters take to mean luma alone.
        const bool chromaRow = !g.grey && j % 2 == 0;
        std::int16_t* cb = chromaRow ? planes.cb.data() + std::ptrdiff_t(j / 2) * planes.chromaStride : nullptr;
        std::int16_t* cr = chromaRow ? planes.cr.data() + std::ptrdiff_t(j / 2) * planes.chromaStride : nullptr;
        // The padded border is black: Y = -128, Cb = Cr = 0.
        const int inside = y < g.height ? g.width : 0;
        // The border is filled before the pixels are converted. With a width of 5 the chroma fill
        // starts at index 2, and the conversion then puts the value of column 4 there; the other
        // way round that value would be lost. The fill recurs for each strip because the planes
        // may still hold an earlier one.
        std::fill(luma + inside, luma + planes.lumaStride, kBlackLuma);
        if (cb) {
            std::fill(cb + inside / 2, cb + planes.chromaStride, std::int16_t{0});
            std::fill(cr + inside / 2, cr + planes.chromaStride, std::int16_t{0});
        }
        // Rows below the picture stay black, and the raster is not asked for a row it does not
        // have.
        if (inside == 0) continue;
        if (kHasAvx512) {
            convertRowAvx512(raster.row(y), inside, luma, cb, cr);
        } else if (kHasAvx2) {
            convertRowAvx2(raster.row(y), inside, luma, cb, cr);
        } else {
            convertRowPlain(raster.row(y), 0, inside, luma, cb, cr);
        }
    }
}

WideDivisors widenDivisors(const QuantTables& tables) {
    WideDivisors w;
    // The divisors are widened once here, so the vector forms can load them straight from memory
    // as doubles.
    for (int k = 0; k < 64; ++k) {
        w.lum[k] = tables.lumDivisors[k];
        w.chrom[k] = tables.chromDivisors[k];
    }
    return w;
}

bool kernelAvailable(Kernel k) {
    switch (k) {
    case Kernel::Plain: return true;
    case Kernel::Avx2: return kHasAvx2;
    case Kernel::Avx512: return kHasAvx512;
    }
    return false;
}

std::uint64_t transformBlockWith(Kernel k, const std::int16_t* samples, std::ptrdiff_t stride,
                                 const double divisors[64], std::int16_t coefficients[64]) {
    // The CPU is not checked here, so callers have to ask kernelAvailable first; a form the CPU
    // lacks would stop on an illegal instruction.
    switch (k) {
    case Kernel::Avx512: return transformAvx512(samples, stride, divisors, coefficients);
    case Kernel::Avx2: return transformAvx2(samples, stride, divisors, coefficients);
    case Kernel::Plain: break;
    }
    return transformPlain(samples, stride, divisors, coefficients);
}

std::uint64_t transformBlockFast(const std::int16_t* samples, std::ptrdiff_t stride, const double divisors[64],
                                 std::int16_t coefficients[64]) {
    // The widest form the CPU has is taken. The flags are set at start-up and stay fixed, so
    // blocks of one picture go through the same form.
    if (kHasAvx512) return transformAvx512(samples, stride, divisors, coefficients);
    if (kHasAvx2) return transformAvx2(samples, stride, divisors, coefficients);
    return transformPlain(samples, stride, divisors, coefficients);
}

}  // namespace velmoran::codecs
