#pragma once
// Second half of the JPEG writer: the bit writer with its 0xFF stuffing and
// the Huffman coding of one block of zigzag coefficients.

#include <cstdint>
#include <vector>

#include "codecs/jpeg_tables.h"

namespace velmoran::codecs {

// Appends bits most significant first into `bytes`, writing 0x00 after every
// completed 0xFF. A 64-bit accumulator holds up to 63 pending bits.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // Appends the low `length` bits of `bits`; length 0..32.
    void PutBits(std::uint32_t bits, int length) {
        acc_ = (acc_ << length) | (bits & lowMask(length));
        count_ += length;
        if (count_ >= 32) emitWord();
    }
    // Completes the last byte with 1-bits and writes it; with nothing pending
    // that is a whole byte 0xFF (and its 0x00).
    void PadFinalByte();

private:
    static std::uint64_t lowMask(int length) { return (std::uint64_t{1} << length) - 1; }
    void emitWord();
    void emitByte(std::uint8_t b) {
        bytes_.push_back(b);
        if (b == 0xFF) bytes_.push_back(0x00);
    }

    std::vector<std::uint8_t>& bytes_;
    std::uint64_t acc_ = 0;
    int count_ = 0;  // pending bits in the low end of acc_
};

// Category of a value by its magnitude: 0 for 0, then 1..11 (1024 and above give 11).
int MagnitudeCategory(int value);

// Bits written for a negative value: the low `category` bits of value - 1.
std::uint32_t ComplementBits(int value);

struct RunPair {
    std::uint8_t symbol;  // zeros x 16 + category; 0xF0 stands for sixteen zeros
    std::int16_t value;
};

// Pairs zigzag positions 1..last (the last non-zero one); returns the count.
int PairRuns(const std::int16_t coefficients[64], int last, RunPair pairs[63]);

struct BlockTables {
    const std::array<HuffmanCode, 12>& dc;
    const std::array<HuffmanCode, 256>& ac;
};

// Codes one block against the previous DC of its component; returns its DC.
int EncodeBlock(BitWriter& out, const std::int16_t coefficients[64], const BlockTables& tables,
                int previousDc);

// The same bits as EncodeBlock, skipping zero runs with a bit mask of the
// non-zero coefficients and writing code and value bits in one go.
int encodeBlockFast(BitWriter& out, const std::int16_t coefficients[64], const BlockTables& tables,
                    int previousDc);

}  // namespace velmoran::codecs
