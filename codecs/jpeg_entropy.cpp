/*
 * Gathers variable-length codes into a byte stream and Huffman-codes blocks of 64 zigzag
 * coefficients into it. EncodeBlock lists run and value pairs through PairRuns, while
 * encodeBlockFast walks a bit mask of the non-zero positions. Both return the block's DC, which
 * the caller passes in as previousDc for the next block of the same component. PadFinalByte has to
 * come last, since pending bits are not in the buffer until then.
 */
#include "codecs/jpeg_entropy.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace velmoran::codecs {

namespace {
constexpr std::size_t kInitialBuffer = 1 << 16;
// Eight stuffed bytes take 16, but PadFinalByte can write nine, which is 18 when all are stuffed.
constexpr std::ptrdiff_t kWordRoom = 32;  // one word, every byte stuffed, with slack
}  // namespace

BitWriter::BitWriter() : buffer_(kInitialBuffer) {
    pos_ = buffer_.data();
    end_ = pos_ + buffer_.size();
}

void BitWriter::makeRoom() {
    // size() measures pos_ against the current storage, so it is taken before resize can move the
    // buffer.
    const std::size_t used = size();
    buffer_.resize(buffer_.size() * 2);
    pos_ = buffer_.data() + used;
    end_ = buffer_.data() + buffer_.size();
}

void BitWriter::writeWord() {
    if (end_ - pos_ < kWordRoom) makeRoom();
    // A byte of 0xFF is a zero byte of ~acc_; most words have none.
    const std::uint64_t inverted = ~acc_;
    // The test leaves a high bit set if some byte of inverted is zero. A result of 0 means no
    // stuffing is needed, and the word is copied whole after a swap from little-endian order.
    if (((inverted - 0x0101010101010101ull) & acc_ & 0x8080808080808080ull) == 0) {
        const std::uint64_t bigEndian = __builtin_bswap64(acc_);
        std::memcpy(pos_, &bigEndian, 8);
        pos_ += 8;
        return;
    }
    for (int shift = 56; shift >= 0; shift -= 8) writeByte(static_cast<std::uint8_t>(acc_ >> shift));
}

void BitWriter::PadFinalByte() {
    if (end_ - pos_ < kWordRoom) makeRoom();
    int pending = 64 - free_;
    while (pending >= 8) {
        pending -= 8;
        writeByte(static_cast<std::uint8_t>(acc_ >> pending));
    }
    // pending is 0 to 7 here, so fill is 1 to 8. With bits 101 pending, fill is 5 and the byte is
    // 10111111.
    const int fill = 8 - pending;
    writeByte(static_cast<std::uint8_t>((acc_ << fill) | lowMask(fill)));
    acc_ = 0;
    free_ = 64;
}

int MagnitudeCategory(int value) {
    const unsigned magnitude = static_cast<unsigned>(std::abs(value));
    const int width = std::bit_width(magnitude);
    // The cap keeps the category inside the twelve entries of the DC table.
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
        // A sixteenth zero in a row becomes a pair of its own. For 17 zeros and then a 3, the
        // pairs are 0xF0 with 0, then 1 x 16 + 2 = 0x12 with 3.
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

std::uint64_t nonZeroMask(const std::int16_t coefficients[64]) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) mask |= std::uint64_t(coefficients[i] != 0) << i;
    return mask;
}

namespace {

// Category and bits of a non-zero value in one step.
inline void putValue(BitWriter& out, const HuffmanCode& code, int value, int size) {
    // Adding value >> 31 takes 1 from negative values and leaves the others: -5 of size 3 gives -6
    // & 7 = 2, binary 010. Size 0 leaves just the code.
    const std::uint32_t bits = static_cast<std::uint32_t>(value + (value >> 31)) & ((1u << size) - 1);
    out.putClean((std::uint64_t{code.code} << size) | bits, code.length + size);
}

inline int categoryOf(int value) {
    const int width = std::bit_width(static_cast<unsigned>(value < 0 ? -value : value));
    return width > 11 ? 11 : width;
}

}  // namespace

int encodeBlockFast(BitWriter& out, const std::int16_t coefficients[64], std::uint64_t nonZero,
                    const BlockTables& tables, int previousDc) {
    const int dc = coefficients[0];
    const int diff = dc - previousDc;
    const int dcSize = categoryOf(diff);
    putValue(out, tables.dc[dcSize], diff, dcSize);

    // The mask must match the coefficients: a set bit over a zero coefficient would be coded with
    // size 0.
    std::uint64_t rest = nonZero >> 1;  // positions 1..63, bit 0 is position 1
    int position = 0;                   // the last position coded
    while (rest) {
        const int skip = std::countr_zero(rest);
        int run = skip;
        position += skip + 1;
        rest = (rest >> skip) >> 1;
        // A run of 35 sends two sixteen-zero codes and leaves 3 for the symbol.
        for (; run > 15; run -= 16) {
            const HuffmanCode& zrl = tables.ac[0xF0];
            out.putClean(zrl.code, zrl.length);
        }
        const int value = coefficients[position];
        const int size = categoryOf(value);
        putValue(out, tables.ac[run * 16 + size], value, size);
    }
    // A value at position 63 ends the block by itself, so no end-of-block code follows it.
    if (position < 63) {
        const HuffmanCode& eob = tables.ac[0x00];
        out.putClean(eob.code, eob.length);
    }
    return dc;
}

}  // namespace velmoran::codecs
