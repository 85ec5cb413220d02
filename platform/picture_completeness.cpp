#include "platform/picture_completeness.h"

#include <cstdint>
#include <cstdlib>

namespace velmoran {
namespace {

std::uint32_t u16(const QByteArray& b, qsizetype at) { return uchar(b[at]) | uchar(b[at + 1]) << 8; }
std::uint32_t u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

// Skips a chain of GIF data sub-blocks; -1 when the file ends inside it.
qsizetype skipSubBlocks(const QByteArray& b, qsizetype at) {
    while (at < b.size()) {
        const int length = uchar(b[at]);
        if (length == 0) return at + 1;
        at += 1 + length;
    }
    return -1;
}

qsizetype colourTableSize(std::uint8_t packed) { return (packed & 0x80) ? 3 * (qsizetype(2) << (packed & 7)) : 0; }

}  // namespace

bool bmpIsComplete(const QByteArray& b) {
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return true;
    if (b.size() < 26) return false;
    const qint64 offset = u32(b, 10);
    const std::uint32_t headerSize = u32(b, 14);
    qint64 width = 0, height = 0, bits = 0, compression = kBiRgb, imageSize = 0;
    if (headerSize == 12) {
        width = u16(b, 18);
        height = u16(b, 20);
        bits = u16(b, 24);
    } else {
        if (b.size() < 38) return false;
        width = std::abs(qint64(std::int32_t(u32(b, 18))));
        height = std::abs(qint64(std::int32_t(u32(b, 22))));
        bits = u16(b, 28);
        compression = u32(b, 30);
        imageSize = u32(b, 34);
    }
    const bool plain = compression == kBiRgb || compression == kBiBitfields || compression == kBiAlphaBitfields;
    const qint64 pixelBytes = plain ? (width * bits + 31) / 32 * 4 * height : imageSize;
    return b.size() >= offset + pixelBytes;
}

bool gifFirstFrameIsComplete(const QByteArray& b) {
    if (!b.startsWith("GIF8")) return true;
    if (b.size() < 13) return false;
    qsizetype at = 13 + colourTableSize(uchar(b[10]));
    while (at < b.size()) {
        const uchar block = uchar(b[at]);
        if (block == 0x21) {  // extension: label, then sub-blocks
            at = at + 2 < b.size() ? skipSubBlocks(b, at + 2) : -1;
        } else if (block == 0x2C) {  // image: descriptor, colour table, code size, data
            if (at + 10 > b.size()) return false;
            at += 10 + colourTableSize(uchar(b[at + 9]));
            return at + 1 < b.size() && skipSubBlocks(b, at + 1) > 0;
        } else {
            return true;  // trailer or something the reader will judge itself
        }
        if (at < 0) return false;
    }
    return false;
}

}  // namespace velmoran
