#pragma once
// Constant tables of the baseline JPEG writer and the per-save tables built
// from them: quantisation values, divisors and Huffman codes.

#include <array>
#include <cstdint>

namespace velmoran::codecs {

// Element k (k = 8 x row + column) is the zigzag position of that coefficient.
extern const std::array<std::uint8_t, 64> ZigZagIndex;
// Element i is the row-major position of zigzag coefficient i (the inverse).
extern const std::array<std::uint8_t, 64> NaturalOrder;

// Example tables of ITU-T T.81 Annex K, row-major.
extern const std::array<std::uint8_t, 64> BaseLumTable;
extern const std::array<std::uint8_t, 64> BaseChromTable;

// Scale factors of the scaled (Arai-Agui-Nakajima) transform outputs.
extern const std::array<float, 8> AanScale;

struct HuffmanTable {
    std::array<std::uint8_t, 16> bits;  // number of codes of length 1..16
    const std::uint8_t* vals;           // symbols in code order
    int valCount;
};
extern const HuffmanTable DcLumHuffman, AcLumHuffman, DcChromHuffman, AcChromHuffman;

struct QuantTables {
    std::array<std::uint8_t, 64> lumTable{};     // zigzag order, as written to the file
    std::array<std::uint8_t, 64> chromTable{};   // zigzag order
    std::array<float, 64> lumDivisors{};         // row-major
    std::array<float, 64> chromDivisors{};       // row-major
};

// Quality 20..100; other qualities are refused before this is called.
QuantTables BuildQuantTables(int quality);

struct HuffmanCode {
    std::uint32_t code = 0;
    std::uint8_t length = 0;  // 0: symbol not defined by the table
};

struct HuffmanCodes {
    std::array<HuffmanCode, 12> dcLum{}, dcChrom{};
    std::array<HuffmanCode, 256> acLum{}, acChrom{};
};

HuffmanCodes BuildHuffmanCodes();

// One table's codes (the code-assignment procedure of T.81 Annex C).
template <std::size_t N>
std::array<HuffmanCode, N> buildCodes(const HuffmanTable& table) {
    std::array<HuffmanCode, N> codes{};
    std::uint32_t code = 0;
    int position = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.bits[length - 1]; ++i) {
            codes[table.vals[position]] = {code, static_cast<std::uint8_t>(length)};
            ++position;
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

}  // namespace velmoran::codecs
