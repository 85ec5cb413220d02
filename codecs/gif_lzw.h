#pragma once
// The variable-length-code LZW of GIF image data, in three small pieces:
// the string table (a flat hash keyed by prefix code and next index), the
// code packer (codes least significant bit first, width growing with the
// table) and the data sub-blocks (254 bytes each, the last 1..254).

#include <array>
#include <cstddef>
#include <cstdint>

#include "codecs/progress.h"
#include "codecs/sink.h"

namespace velmoran::codecs::gif {

// Bits needed to write v (3 for v < 8, 4 for v < 16, ... 12 for v < 4096).
int CodeBits(std::uint32_t v);

// Cuts a byte stream into data sub-blocks: every block but the last holds 254
// bytes, the last 1..254.
class SubBlockWriter {
public:
    explicit SubBlockWriter(Sink& out) : out_(out) {}
    void append(const std::uint8_t* data, std::size_t size);
    // Writes what is left as the last block (nothing when no byte is left).
    void finish();

private:
    static constexpr std::size_t kBlock = 254;
    static constexpr std::size_t kBatch = 64;  // blocks written per sink call
    void writeBlocks(std::size_t count);

    Sink& out_;
    std::array<std::uint8_t, kBlock * kBatch> pending_{};
    std::size_t pendingSize_ = 0;
    std::array<std::uint8_t, (kBlock + 1) * kBatch> framed_{};
};

// Encodes a stream of colour indices. Feed the pixels top row first in any
// number of pieces, then call finish().
class LzwEncoder {
public:
    // minCodeSize: 8 for 256 colours, 2 for 4 colours. The table is started
    // afresh when it holds `fullAt` entries (its highest code then 4094).
    // Progress is reported after every 400th pixel as a share of `totalPixels`.
    LzwEncoder(int minCodeSize, int fullAt, std::uint64_t totalPixels, SubBlockWriter& out,
               const ProgressFn& progress = {});
    void add(const std::uint8_t* indices, std::size_t count);
    void finish();

private:
    static constexpr int kTableBits = 13;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr std::uint64_t kProgressStep = 400;

    void encode(const std::uint8_t* indices, std::size_t count);
    void clearTable();
    void writeCode(std::uint32_t code, int width);
    void flushPacked();

    const std::uint32_t clearCode_, endCode_, firstFree_, fullAt_;
    const int startWidth_;
    const std::uint64_t totalPixels_;
    SubBlockWriter& out_;
    const ProgressFn& progress_;

    // Entries are key << 12 | code with key = prefix << 8 | index; codes never
    // reach 4095, so an all-ones entry cannot occur and marks an empty slot.
    std::array<std::uint32_t, 1u << kTableBits> table_;
    std::uint32_t entries_ = 0;
    std::uint32_t prefix_ = 0;
    int width_;
    bool started_ = false;
    std::uint64_t seen_ = 0;  // pixels consumed so far

    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::array<std::uint8_t, 4096 + 8> packed_{};
    std::size_t packedSize_ = 0;
};

}  // namespace velmoran::codecs::gif
