#include "imaging/data_completeness.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace velmoran {
namespace {

std::uint32_t u16(const QByteArray& b, qsizetype at) { return uchar(b[at]) | uchar(b[at + 1]) << 8; }
std::uint32_t u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::uint32_t be16(const QByteArray& b, qsizetype at) { return uchar(b[at]) << 8 | uchar(b[at + 1]); }
std::uint32_t be32(const QByteArray& b, qsizetype at) { return be16(b, at) << 16 | be16(b, at + 2); }

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// --- JPEG -----------------------------------------------------------------------

// The least number of bits the scans of a frame header (SOF segment at `at`,
// after its length) need: `perBlock` bits for each 8 x 8 block of each
// component, counted without the padding blocks of an interleaved scan.
std::uint64_t jpegLeastBits(const QByteArray& b, qsizetype at, qsizetype length, int perBlock) {
    if (length < 8) return 0;
    const std::uint64_t height = be16(b, at + 3), width = be16(b, at + 5);
    const int components = uchar(b[at + 7]);
    if (length < 8 + 3 * components || components == 0) return 0;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        const int sampling = uchar(b[at + 9 + 3 * c]);
        hMax = std::max(hMax, sampling >> 4);
        vMax = std::max(vMax, sampling & 15);
    }
    std::uint64_t blocks = 0;
    for (int c = 0; c < components; ++c) {
        const int sampling = uchar(b[at + 9 + 3 * c]);
        const int h = std::max(1, sampling >> 4), v = std::max(1, sampling & 15);
        blocks += ceilDiv(ceilDiv(width * h, hMax), 8) * ceilDiv(ceilDiv(height * v, vMax), 8);
    }
    return blocks * perBlock;
}

// --- GIF ------------------------------------------------------------------------

qsizetype colourTableSize(std::uint8_t packed) { return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0; }

// Reads LZW codes out of a chain of GIF data sub-blocks.
struct SubBlockBits {
    const QByteArray& b;
    qsizetype at;         // the next byte to take
    qsizetype blockEnd;   // the end of the current sub-block
    std::uint32_t bits = 0;
    int count = 0;

    // The next code of `width` bits; false when the data ends first.
    bool next(int width, int& code) {
        while (count < width) {
            if (at == blockEnd) {  // the next sub-block, or the chain's end
                if (at >= b.size() || uchar(b[at]) == 0) return false;
                blockEnd = at + 1 + uchar(b[at]);
                ++at;
                if (blockEnd > b.size()) blockEnd = b.size();
                if (at == blockEnd) return false;
            }
            bits |= std::uint32_t(uchar(b[at++])) << count;
            count += 8;
        }
        code = int(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        return true;
    }
};

// The pixels the LZW data at `at` (its minimum code size byte) gives, up to
// `wanted`: each code's string length is known from the string it extends.
std::uint64_t lzwPixels(const QByteArray& b, qsizetype at, std::uint64_t wanted, bool& understood) {
    understood = true;
    const int minCodeSize = uchar(b[at]);
    if (minCodeSize < 1 || minCodeSize > 11) {
        understood = false;
        return 0;
    }
    const int clear = 1 << minCodeSize, end = clear + 1;
    std::array<std::uint16_t, 4096> length{};
    SubBlockBits in{b, at + 1, at + 1};
    int width = minCodeSize + 1, next = clear + 2, previous = -1, code = 0;
    std::uint64_t pixels = 0;
    auto lengthOf = [&](int c) -> std::uint32_t { return c < clear ? 1 : length[std::size_t(c)]; };
    while (pixels < wanted && in.next(width, code)) {
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        if (previous < 0) {
            if (code >= clear) break;  // no string to extend: the reader judges such data
            pixels += 1;
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) {
            understood = false;
            break;
        }
        // A code not yet in the table is the previous string plus one pixel.
        pixels += code == next ? lengthOf(previous) + 1 : lengthOf(code);
        if (next < 4096) {
            length[std::size_t(next)] = std::uint16_t(std::min<std::uint32_t>(lengthOf(previous) + 1, 4096));
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    return pixels;
}

// --- BMP ------------------------------------------------------------------------

constexpr std::uint32_t kBiRle8 = 1, kBiRle4 = 2;

// --- TIFF -----------------------------------------------------------------------

// The first directory of a classic TIFF file (BigTIFF is left to the reader),
// read in the file's byte order.
class TiffDirectory {
public:
    explicit TiffDirectory(const QByteArray& b) : b_(b), big_(b.startsWith("MM")) {}

    // Finds the first directory; false when the file ends before its entries do.
    bool find() {
        if (b_.size() < 8) return false;
        const std::uint64_t at = u32at(4);
        if (at + 2 > std::uint64_t(b_.size())) return false;
        entries_ = qsizetype(at) + 2;
        count_ = int(u16at(qsizetype(at)));
        return std::uint64_t(entries_) + 12ull * count_ <= std::uint64_t(b_.size());
    }

    // The values of `tag` (SHORT or LONG); `whole` is false when they lie past the end.
    std::vector<std::uint64_t> values(int tag, bool& whole) const {
        whole = true;
        for (int i = 0; i < count_; ++i) {
            const qsizetype e = entries_ + 12 * i;
            if (int(u16at(e)) != tag) continue;
            const int type = int(u16at(e + 2));
            const std::uint64_t n = u32at(e + 4), width = type == 3 ? 2 : type == 4 ? 4 : 0;
            if (width == 0) return {};
            const std::uint64_t from = n * width <= 4 ? std::uint64_t(e + 8) : u32at(e + 8);
            if (from + n * width > std::uint64_t(b_.size())) {
                whole = false;
                return {};
            }
            std::vector<std::uint64_t> out(n);
            for (std::uint64_t k = 0; k < n; ++k)
                out[k] = width == 2 ? u16at(qsizetype(from + 2 * k)) : u32at(qsizetype(from + 4 * k));
            return out;
        }
        return {};
    }

private:
    std::uint32_t u16at(qsizetype at) const { return big_ ? be16(b_, at) : u16(b_, at); }
    std::uint64_t u32at(qsizetype at) const { return big_ ? be32(b_, at) : u32(b_, at); }

    const QByteArray& b_;
    bool big_;
    qsizetype entries_ = 0;
    int count_ = 0;
};

}  // namespace

Completeness jpegDataCompleteness(const QByteArray& b) {
    if (b.size() < 3 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8) return Completeness::Whole;
    qsizetype at = 2;
    std::uint64_t leastBits = 0;
    while (true) {
        while (at < b.size() && uchar(b[at]) != 0xFF) ++at;
        while (at < b.size() && uchar(b[at]) == 0xFF) ++at;
        if (at >= b.size()) return Completeness::Whole;  // the structure checks tell of this
        const int marker = uchar(b[at++]);
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || b.size() - at < 2) return Completeness::Whole;
        const qsizetype length = be16(b, at);
        if (length < 2 || b.size() - at < length) return Completeness::Whole;
        // Huffman-coded frames: sequential (two bits a block at least) and
        // progressive (its first DC scans, one bit a block at least).
        if (marker == 0xC0 || marker == 0xC1) leastBits = jpegLeastBits(b, at, length, 2);
        if (marker == 0xC2) leastBits = jpegLeastBits(b, at, length, 1);
        at += length;
        if (marker == 0xDA) {
            const std::uint64_t held = std::uint64_t(b.size() - at) * 8;
            return held < leastBits ? Completeness::Truncated : Completeness::Whole;
        }
    }
}

Completeness gifDataCompleteness(const QByteArray& b) {
    if (!b.startsWith("GIF8") || b.size() < 13) return Completeness::Whole;
    qsizetype at = 13 + colourTableSize(uchar(b[10]));
    while (at < b.size()) {
        const uchar block = uchar(b[at]);
        if (block == 0x21) {  // extension: label, then sub-blocks
            at += 2;
            while (at < b.size() && uchar(b[at]) != 0) at += 1 + uchar(b[at]);
            ++at;
        } else if (block == 0x2C) {
            if (at + 10 > b.size()) return Completeness::Whole;
            const std::uint64_t pixels = std::uint64_t(u16(b, at + 5)) * u16(b, at + 7);
            at += 10 + colourTableSize(uchar(b[at + 9]));
            if (at >= b.size() || pixels == 0) return Completeness::Whole;
            bool understood = true;
            const std::uint64_t given = lzwPixels(b, at, pixels, understood);
            return understood && given < pixels ? Completeness::Truncated : Completeness::Whole;
        } else {
            return Completeness::Whole;
        }
    }
    return Completeness::Whole;
}

Completeness bmpDataCompleteness(const QByteArray& b) {
    if (b.size() < 38 || b[0] != 'B' || b[1] != 'M' || u32(b, 14) < 40) return Completeness::Whole;
    const std::uint32_t compression = u32(b, 30);
    if (compression != kBiRle8 && compression != kBiRle4) return Completeness::Whole;
    const std::int64_t rows = std::abs(std::int64_t(std::int32_t(u32(b, 22))));
    std::int64_t rowsEnded = 0;
    for (qsizetype at = u32(b, 10); at + 1 < b.size();) {
        const int count = uchar(b[at]), value = uchar(b[at + 1]);
        at += 2;
        if (count != 0) continue;  // a run of one colour
        if (value == 1) return Completeness::Whole;  // end of the picture
        if (value == 0) {  // end of a row
            if (++rowsEnded >= rows) return Completeness::Whole;
        } else if (value == 2) {  // a move right and down
            if (at + 1 >= b.size()) break;
            rowsEnded += uchar(b[at + 1]);
            at += 2;
        } else {  // pixels given one by one, padded to whole 16-bit words
            const qsizetype bytes = compression == kBiRle8 ? value : (value + 1) / 2;
            at += (bytes + 1) & ~qsizetype(1);
        }
    }
    return Completeness::Truncated;
}

Completeness pngDataCompleteness(const QByteArray& b) {
    if (!b.startsWith("\x89PNG\r\n\x1A\n") || b.size() < 33) return Completeness::Whole;
    const std::uint64_t width = be32(b, 16), height = be32(b, 20);
    const int depth = uchar(b[24]), colour = uchar(b[25]);
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    const std::uint64_t pixelBytes = ceilDiv(width * std::uint64_t(channels * depth), 8) * height;
    std::uint64_t data = 0;
    for (qsizetype at = 8; b.size() - at >= 12;) {
        const qint64 length = be32(b, at);
        if (b.mid(at + 4, 4) == "IDAT") data += std::uint64_t(length);
        if (length > b.size() - at - 12) break;
        at += 12 + length;
    }
    // Six bytes of the zlib stream are its header and checksum.
    constexpr std::uint64_t kBestRatio = 1032;
    return (data > 6 ? data - 6 : 0) * kBestRatio < pixelBytes ? Completeness::Truncated : Completeness::Whole;
}

Completeness tiffDataCompleteness(const QByteArray& b) {
    if (!b.startsWith(QByteArray("II*\0", 4)) && !b.startsWith(QByteArray("MM\0*", 4))) return Completeness::Whole;
    TiffDirectory directory(b);
    if (!directory.find()) return Completeness::Truncated;
    // The strips of the first page, or its tiles: each must end within the file.
    for (const auto& [offsetsTag, countsTag] : {std::pair{273, 279}, std::pair{324, 325}}) {
        bool offsetsWhole = true, countsWhole = true;
        const std::vector<std::uint64_t> offsets = directory.values(offsetsTag, offsetsWhole);
        const std::vector<std::uint64_t> counts = directory.values(countsTag, countsWhole);
        if (!offsetsWhole || !countsWhole) return Completeness::Truncated;
        for (std::size_t i = 0; i < std::min(offsets.size(), counts.size()); ++i)
            if (offsets[i] + counts[i] > std::uint64_t(b.size())) return Completeness::Truncated;
    }
    return Completeness::Whole;
}

Completeness dataCompleteness(const QByteArray& bytes) {
    for (auto check :
         {jpegDataCompleteness, gifDataCompleteness, bmpDataCompleteness, pngDataCompleteness, tiffDataCompleteness})
        if (Completeness c = check(bytes); c != Completeness::Whole) return c;
    return Completeness::Whole;
}

}  // namespace velmoran
