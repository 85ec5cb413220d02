#pragma once
// Second half of the JPEG writer: the bit writer with its 0xFF stuffing and
// the Huffman coding of one block of zigzag coefficients.

#include <cstdint>
#include <vector>

#include "codecs/jpeg_tables.h"

namespace velmoran::codecs {

// Appends bits most significant first into its own buffer, writing 0x00
// after every completed 0xFF. Bits gather in a 64-bit word that goes out
// eight bytes at a time, checked for 0xFF bytes as a whole.
class BitWriter {
public:
    BitWriter();

    // Appends the low `length` bits of `bits`; length 0..32.
    void PutBits(std::uint32_t bits, int length) {
        putClean(bits & static_cast<std::uint32_t>(lowMask(length)), length);
    }
    // Like PutBits for `bits` with nothing above its low `length` bits.
    void putClean(std::uint64_t bits, int length) {
        free_ -= length;
        if (free_ >= 0) {
            acc_ = (acc_ << length) | bits;
            return;
        }
        // The word is full: top it up, write it, keep the remaining bits.
        // Bits already written stay above the pending ones and shift out later.
        acc_ = (acc_ << (length + free_)) | (bits >> -free_);
        writeWord();
        free_ += 64;
        acc_ = bits;
    }
    // Completes the last byte with 1-bits and writes it; with nothing pending
    // that is a whole byte 0xFF (and its 0x00).
    void PadFinalByte();

    // Completed bytes so far; `clear` drops them once they are passed on.
    const std::uint8_t* data() const { return buffer_.data(); }
    std::size_t size() const { return static_cast<std::size_t>(pos_ - buffer_.data()); }
    void clear() { pos_ = buffer_.data(); }
    std::vector<std::uint8_t> bytes() const { return {data(), data() + size()}; }

private:
    static std::uint64_t lowMask(int length) { return (std::uint64_t{1} << length) - 1; }
    void writeWord();
    void writeByte(std::uint8_t b) {
        *pos_++ = b;
        if (b == 0xFF) *pos_++ = 0x00;
    }
    void makeRoom();

    std::vector<std::uint8_t> buffer_;
    std::uint8_t* pos_ = nullptr;
    std::uint8_t* end_ = nullptr;
    std::uint64_t acc_ = 0;
    int free_ = 64;  // unused bits of acc_; the pending bits are its low 64 - free_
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

// The same bits as EncodeBlock, given the mask of the non-zero coefficients
// (bit i for zigzag position i): zero runs are skipped with the mask, and code
// and value bits go out in one step.
int encodeBlockFast(BitWriter& out, const std::int16_t coefficients[64], std::uint64_t nonZero,
                    const BlockTables& tables, int previousDc);

// Bit i set when coefficients[i] is not zero.
std::uint64_t nonZeroMask(const std::int16_t coefficients[64]);

}  // namespace velmoran::codecs
