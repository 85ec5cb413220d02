#pragma once
// Which coefficients of an 8 x 8 block are not zero, as one 64-bit mask in
// the zigzag order the entropy coding visits them: bit k stands for the k-th
// coefficient coded. The coders visit only the set bits instead of all 64.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmoran::jpeg_block {

// Entry k is the natural (row-major) position of the k-th coefficient coded.
inline constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// For each byte of a mask in natural order, the same bits in zigzag order.
struct ZigzagBytes {
    std::uint64_t bits[8][256] = {};
    constexpr ZigzagBytes() {
        int zigzagOf[64] = {};
        for (int k = 0; k < 64; ++k) zigzagOf[kNatural[k]] = k;
        for (int byte = 0; byte < 8; ++byte)
            for (int value = 0; value < 256; ++value)
                for (int bit = 0; bit < 8; ++bit)
                    if ((value >> bit) & 1) bits[byte][value] |= std::uint64_t(1) << zigzagOf[8 * byte + bit];
    }
};
inline constexpr ZigzagBytes kZigzagBytes;

// Bit n set when the coefficient at natural position n is not zero.
inline std::uint64_t nonZeroNatural(const std::int16_t* block) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
        mask |= std::uint64_t(~unsigned(_mm_movemask_epi8(zeros)) & 0xFFFFu) << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int n = 0; n < 64; ++n) mask |= std::uint64_t(block[n] != 0) << n;
    return mask;
#endif
}

inline std::uint64_t toZigzag(std::uint64_t natural) {
    std::uint64_t mask = 0;
    for (int byte = 0; byte < 8; ++byte) mask |= kZigzagBytes.bits[byte][(natural >> (8 * byte)) & 0xFF];
    return mask;
}

inline std::uint64_t nonZeroZigzag(const std::int16_t* block) { return toZigzag(nonZeroNatural(block)); }

}  // namespace velmoran::jpeg_block
