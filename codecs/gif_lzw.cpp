#include "codecs/gif_lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmoran::codecs::gif {

namespace {

inline std::uint32_t slotOf(std::uint32_t key, int tableBits) { return (key * 0x9E3779B1u) >> (32 - tableBits); }

inline void store32le(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
        p[3] = std::uint8_t(v >> 24);
    }
}

// 100 * done / total to the nearest integer, halves to even.
int percentHalfEven(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t scaled = 100 * done;
    std::uint64_t q = scaled / total, twiceRest = 2 * (scaled % total);
    if (twiceRest > total || (twiceRest == total && (q & 1))) ++q;
    return int(q);
}

}  // namespace

int CodeBits(std::uint32_t v) { return std::max(3, int(std::bit_width(v))); }

void SubBlockWriter::append(const std::uint8_t* data, std::size_t size) {
    while (size) {
        const std::size_t take = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, data, take);
        pendingSize_ += take;
        data += take;
        size -= take;
        // A full block is never wrong, whether more bytes follow or not.
        if (pendingSize_ == pending_.size()) writeBlocks(kBatch);
    }
}

void SubBlockWriter::finish() {
    writeBlocks(pendingSize_ / kBlock);
    if (pendingSize_) {
        out_.writeByte(std::uint8_t(pendingSize_));
        out_.write(pending_.data(), pendingSize_);
        pendingSize_ = 0;
    }
}

void SubBlockWriter::writeBlocks(std::size_t count) {
    std::uint8_t* dst = framed_.data();
    for (std::size_t b = 0; b < count; ++b) {
        *dst++ = std::uint8_t(kBlock);
        std::memcpy(dst, pending_.data() + b * kBlock, kBlock);
        dst += kBlock;
    }
    out_.write(framed_.data(), std::size_t(dst - framed_.data()));
    const std::size_t used = count * kBlock;
    std::memmove(pending_.data(), pending_.data() + used, pendingSize_ - used);
    pendingSize_ -= used;
}

LzwEncoder::LzwEncoder(int minCodeSize, int fullAt, std::uint64_t totalPixels, SubBlockWriter& out,
                       const ProgressFn& progress)
    : clearCode_(1u << minCodeSize),
      endCode_(clearCode_ + 1),
      firstFree_(clearCode_ + 2),
      fullAt_(std::uint32_t(fullAt)),
      startWidth_(minCodeSize + 1),
      totalPixels_(totalPixels),
      out_(out),
      progress_(progress),
      width_(startWidth_) {
    clearTable();
    writeCode(clearCode_, width_);
}

void LzwEncoder::clearTable() {
    table_.fill(kEmpty);
    entries_ = 0;
}

void LzwEncoder::writeCode(std::uint32_t code, int width) {
    bitBuffer_ |= std::uint64_t(code) << bitCount_;
    bitCount_ += width;
    if (bitCount_ >= 32) {
        store32le(packed_.data() + packedSize_, std::uint32_t(bitBuffer_));
        packedSize_ += 4;
        bitBuffer_ >>= 32;
        bitCount_ -= 32;
        if (packedSize_ >= 4096) flushPacked();
    }
}

void LzwEncoder::flushPacked() {
    out_.append(packed_.data(), packedSize_);
    packedSize_ = 0;
}

void LzwEncoder::add(const std::uint8_t* indices, std::size_t count) {
    if (!count) return;
    if (!started_) {  // a run of one pixel is its own index
        prefix_ = indices[0];
        started_ = true;
        seen_ = 1;
        ++indices;
        --count;
    }
    while (count) {
        std::size_t take = count;
        if (progress_) {
            const std::uint64_t next = (seen_ + kProgressStep - 1) / kProgressStep * kProgressStep;
            take = std::size_t(std::min<std::uint64_t>(count, next - seen_ + 1));
        }
        encode(indices, take);
        indices += take;
        count -= take;
        seen_ += take;
        if (progress_ && (seen_ - 1) % kProgressStep == 0) progress_(percentHalfEven(seen_ - 1, totalPixels_));
    }
}

// The hot loop keeps the encoder's state in locals; writeCode's packing is
// repeated inline for the same reason.
void LzwEncoder::encode(const std::uint8_t* indices, std::size_t count) {
    constexpr std::uint32_t mask = (1u << kTableBits) - 1;
    std::uint32_t* table = table_.data();
    std::uint32_t prefix = prefix_, entries = entries_;
    int width = width_;
    std::uint64_t acc = bitBuffer_;
    int bits = bitCount_;
    std::size_t packedSize = packedSize_;

    auto emit = [&](std::uint32_t code, int w) {
        acc |= std::uint64_t(code) << bits;
        bits += w;
        if (bits >= 32) {
            store32le(packed_.data() + packedSize, std::uint32_t(acc));
            packedSize += 4;
            acc >>= 32;
            bits -= 32;
            if (packedSize >= 4096) {
                out_.append(packed_.data(), packedSize);
                packedSize = 0;
            }
        }
    };

    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t next = indices[k];
        const std::uint32_t key = prefix << 8 | next;
        std::uint32_t slot = slotOf(key, kTableBits);
        std::uint32_t entry;
        while ((entry = table[slot]) != kEmpty && (entry >> 12) != key) slot = (slot + 1) & mask;
        if (entry != kEmpty) {  // the run goes on
            prefix = entry & 0xFFF;
            continue;
        }
        if (entries == fullAt_) {
            // Table full (highest code 4094): send the run at the current width
            // (12), then a clear code at that width; the next run starts afresh.
            emit(prefix, width);
            table_.fill(kEmpty);
            entries = 0;
            emit(clearCode_, width);
            width = startWidth_;
        } else {
            table[slot] = key << 12 | (firstFree_ + entries);
            if (firstFree_ - 1 + entries >= (1u << width)) ++width;  // CodeBits(F - 1 + n) > width
            ++entries;
            emit(prefix, width);
        }
        prefix = next;
    }

    prefix_ = prefix;
    entries_ = entries;
    width_ = width;
    bitBuffer_ = acc;
    bitCount_ = bits;
    packedSize_ = packedSize;
}

void LzwEncoder::finish() {
    // The widths a decoder expects: its table has grown by one more entry
    // for the last run and by one more again before the end code.
    writeCode(prefix_, CodeBits(firstFree_ - 1 + entries_));
    writeCode(endCode_, CodeBits(firstFree_ + entries_));
    while (bitCount_ > 0) {  // the last byte's unused high bits are 0
        packed_[packedSize_++] = std::uint8_t(bitBuffer_);
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
    bitCount_ = 0;
    flushPacked();
    out_.finish();
}

}  // namespace velmoran::codecs::gif
