#include "codecs/jpeg_entropy.h"

#include <bit>
#include <cstdlib>

namespace velmoran::codecs {

void BitWriter::emitWord() {
    count_ -= 32;
    const auto word = static_cast<std::uint32_t>(acc_ >> count_);
    // Most words hold no 0xFF byte (no zero byte in ~word) and skip the stuffing checks.
    const std::uint32_t hasFF = (~word - 0x01010101u) & word & 0x80808080u;
    if (hasFF == 0) {
        bytes_.push_back(static_cast<std::uint8_t>(word >> 24));
        bytes_.push_back(static_cast<std::uint8_t>(word >> 16));
        bytes_.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(word));
    } else {
        emitByte(static_cast<std::uint8_t>(word >> 24));
        emitByte(static_cast<std::uint8_t>(word >> 16));
        emitByte(static_cast<std::uint8_t>(word >> 8));
        emitByte(static_cast<std::uint8_t>(word));
    }
}

void BitWriter::PadFinalByte() {
    while (count_ >= 8) {
        count_ -= 8;
        emitByte(static_cast<std::uint8_t>(acc_ >> count_));
    }
    const int fill = 8 - count_;
    emitByte(static_cast<std::uint8_t>((acc_ << fill) | lowMask(fill)));
    acc_ = 0;
    count_ = 0;
}

int MagnitudeCategory(int value) {
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    const int width = std::bit_width(magnitude);
    return width > 11 ? 11 : width;
}

std::uint32_t ComplementBits(int value) {
    const int size = MagnitudeCategory(value);
    return static_cast<std::uint32_t>(value - 1) & ((1u << size) - 1);
}

int PairRuns(const std::int16_t coefficients[64], int last, RunPair pairs[63]) {
    int count = 0;
    int zeros = 0;
    for (int i = 1; i <= last; ++i) {
        if (coefficients[i] != 0 || zeros == 15) {
            pairs[count++] = {static_cast<std::uint8_t>(zeros * 16 + MagnitudeCategory(coefficients[i])),
                              coefficients[i]};
            zeros = 0;
        } else {
            ++zeros;
        }
    }
    return count;
}

namespace {

void putCode(BitWriter& out, const HuffmanCode& c) { out.PutBits(c.code, c.length); }

std::uint32_t valueBits(int value) {
    return value > 0 ? static_cast<std::uint32_t>(value) : ComplementBits(value);
}

}  // namespace

int EncodeBlock(BitWriter& out, const std::int16_t coefficients[64], const BlockTables& tables,
                int previousDc) {
    const int dc = coefficients[0];
    const int diff = dc - previousDc;
    if (diff == 0) {
        putCode(out, tables.dc[0]);
    } else {
        const int size = MagnitudeCategory(diff);
        putCode(out, tables.dc[size]);
        out.PutBits(valueBits(diff), size);
    }
    int last = 0;
    for (int i = 63; i >= 1; --i) {
        if (coefficients[i] != 0) {
            last = i;
            break;
        }
    }
    if (last > 0) {
        RunPair pairs[63];
        const int count = PairRuns(coefficients, last, pairs);
        for (int p = 0; p < count; ++p) {
            putCode(out, tables.ac[pairs[p].symbol]);
            if (pairs[p].value != 0) out.PutBits(valueBits(pairs[p].value), pairs[p].symbol & 15);
        }
    }
    if (last < 63) putCode(out, tables.ac[0x00]);
    return dc;
}

int encodeBlockFast(BitWriter& out, const std::int16_t coefficients[64], const BlockTables& tables,
                    int previousDc) {
    const int dc = coefficients[0];
    const int diff = dc - previousDc;
    {
        const int size = MagnitudeCategory(diff);
        const HuffmanCode& c = tables.dc[size];
        out.PutBits((c.code << size) | (size ? valueBits(diff) : 0), c.length + size);
    }
    std::uint64_t nonZero = 0;
    for (int i = 1; i < 64; ++i) nonZero |= std::uint64_t(coefficients[i] != 0) << i;
    int position = 0;
    while (nonZero) {
        const int i = std::countr_zero(nonZero);
        nonZero &= nonZero - 1;
        int run = i - position - 1;
        position = i;
        for (; run > 15; run -= 16) putCode(out, tables.ac[0xF0]);
        const int value = coefficients[i];
        const int size = MagnitudeCategory(value);
        const HuffmanCode& c = tables.ac[run * 16 + size];
        out.PutBits((c.code << size) | valueBits(value), c.length + size);
    }
    if (position < 63) putCode(out, tables.ac[0x00]);
    return dc;
}

}  // namespace velmoran::codecs
