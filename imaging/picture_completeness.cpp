#include "imaging/picture_completeness.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace velmoran {
namespace {

std::uint32_t u16(const QByteArray& b, qsizetype at) { return uchar(b[at]) | uchar(b[at + 1]) << 8; }
std::uint32_t u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }
std::uint32_t be16(const QByteArray& b, qsizetype at) { return uchar(b[at]) << 8 | uchar(b[at + 1]); }
std::uint32_t be32(const QByteArray& b, qsizetype at) { return be16(b, at) << 16 | be16(b, at + 2); }

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
// Qt's BMP reader refuses pictures with more pixels than this.
constexpr qint64 kMaxBmpPixels = qint64(1) << 31;
// libpng's default limit on either side.
constexpr std::uint32_t kMaxPngSide = 1000000;
// libjpeg's limit on either side.
constexpr std::uint32_t kMaxJpegSide = 65500;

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

bool bmpBitCount(qint64 bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// zlib's checksum, many times faster than a table a byte at a time on a large IDAT.
std::uint32_t crc32(const char* data, qsizetype size) {
    return std::uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data), uInt(size)));
}

// The fields of a PNG header that libpng refuses with an error.
Completeness pngHeader(const QByteArray& b, qsizetype at) {
    const std::uint32_t width = be32(b, at), height = be32(b, at + 4);
    const int depth = uchar(b[at + 8]), colour = uchar(b[at + 9]);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return Completeness::Damaged;
    bool depthFits = false;
    switch (colour) {
    case 0: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthFits = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: depthFits = depth == 8 || depth == 16; break;
    default: break;
    }
    if (!depthFits || b[at + 10] != 0 || b[at + 11] != 0 || uchar(b[at + 12]) > 1) return Completeness::Damaged;
    if (width > kMaxPngSide || height > kMaxPngSide) return Completeness::TooWide;
    return Completeness::Whole;
}

bool isJpegFrame(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

Completeness bmpCompleteness(const QByteArray& b) {
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return Completeness::Whole;
    if (b.size() < 26) return Completeness::Truncated;
    const qint64 offset = u32(b, 10);
    const std::uint32_t headerSize = u32(b, 14);
    qint64 width = 0, height = 0, bits = 0, compression = kBiRgb, imageSize = 0;
    if (headerSize == 12) {
        width = u16(b, 18);
        height = u16(b, 20);
        bits = u16(b, 24);
    } else {
        if (b.size() < 38) return Completeness::Truncated;
        width = std::abs(qint64(std::int32_t(u32(b, 18))));
        height = std::abs(qint64(std::int32_t(u32(b, 22))));
        bits = u16(b, 28);
        compression = u32(b, 30);
        imageSize = u32(b, 34);
    }
    const bool plain = compression == kBiRgb || compression == kBiBitfields || compression == kBiAlphaBitfields;
    if (!plain) return b.size() >= offset + imageSize ? Completeness::Whole : Completeness::Truncated;
    // Sides up to 2^31 and 32 bits a pixel: a row fits in 64 bits, the
    // product of the pixels is checked.
    if (!bmpBitCount(bits) || width * height > kMaxBmpPixels) return Completeness::Damaged;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    qint64 pixelBytes = 0;
    if (__builtin_mul_overflow(rowBytes, height, &pixelBytes)) return Completeness::Damaged;
    return b.size() >= offset + pixelBytes ? Completeness::Whole : Completeness::Truncated;
}

Completeness gifCompleteness(const QByteArray& b) {
    if (!b.startsWith("GIF8")) return Completeness::Whole;
    if (b.size() < 13) return Completeness::Truncated;
    qsizetype at = 13 + colourTableSize(uchar(b[10]));
    while (at < b.size()) {
        const uchar block = uchar(b[at]);
        if (block == 0x21) {  // extension: label, then sub-blocks
            at = at + 2 < b.size() ? skipSubBlocks(b, at + 2) : -1;
        } else if (block == 0x2C) {  // image: descriptor, colour table, code size, data
            if (at + 10 > b.size()) return Completeness::Truncated;
            at += 10 + colourTableSize(uchar(b[at + 9]));
            const bool whole = at + 1 < b.size() && skipSubBlocks(b, at + 1) > 0;
            return whole ? Completeness::Whole : Completeness::Truncated;
        } else {
            return Completeness::Whole;  // trailer or something the reader will judge itself
        }
        if (at < 0) return Completeness::Truncated;
    }
    return Completeness::Truncated;
}

Completeness pngCompleteness(const QByteArray& b) {
    if (!b.startsWith("\x89PNG\r\n\x1A\n")) return Completeness::Whole;
    qsizetype at = 8;
    bool first = true;
    while (true) {
        if (b.size() - at < 12) return Completeness::Truncated;
        const qint64 length = be32(b, at);
        if (length > 0x7FFFFFFF) return Completeness::Damaged;
        if (b.size() - at - 12 < length) return Completeness::Truncated;
        const QByteArray type = b.mid(at + 4, 4);
        const bool critical = !(uchar(type[0]) & 0x20);
        if (critical && crc32(b.constData() + at + 4, 4 + length) != be32(b, at + 8 + length))
            return Completeness::Damaged;
        if (first) {
            if (type != "IHDR" || length != 13) return Completeness::Damaged;
            if (Completeness header = pngHeader(b, at + 8); header != Completeness::Whole) return header;
            first = false;
        }
        if (type == "IEND") return Completeness::Whole;
        at += 12 + length;
    }
}

Completeness jpegCompleteness(const QByteArray& b) {
    if (b.size() < 3 || uchar(b[0]) != 0xFF || uchar(b[1]) != 0xD8) return Completeness::Whole;
    qsizetype at = 2;
    while (true) {
        // Stray bytes before a marker are skipped, as libjpeg does.
        while (at < b.size() && uchar(b[at]) != 0xFF) ++at;
        while (at < b.size() && uchar(b[at]) == 0xFF) ++at;  // a marker and its fill bytes
        if (at >= b.size()) return Completeness::Truncated;
        const int marker = uchar(b[at++]);
        if (marker == 0x00) continue;
        if (marker == 0xD9) return Completeness::Whole;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (b.size() - at < 2) return Completeness::Truncated;
        const qsizetype length = be16(b, at);
        if (length < 2) return Completeness::Damaged;
        if (b.size() - at < length) return Completeness::Truncated;
        if (isJpegFrame(marker) && length >= 7 && (be16(b, at + 3) > kMaxJpegSide || be16(b, at + 5) > kMaxJpegSide))
            return Completeness::TooWide;
        at += length;
        if (marker == 0xDA) {  // a scan: its data runs to the end marker
            static const char kEnd[] = "\xFF\xD9";
            const auto end = std::search(b.cbegin() + at, b.cend(), kEnd, kEnd + 2);
            return end == b.cend() ? Completeness::Truncated : Completeness::Whole;
        }
    }
}

Completeness pictureCompleteness(const QByteArray& bytes) {
    for (auto check : {bmpCompleteness, gifCompleteness, pngCompleteness, jpegCompleteness})
        if (Completeness c = check(bytes); c != Completeness::Whole) return c;
    return Completeness::Whole;
}

QSize declaredSize(const QByteArray& b) {
    if (b.startsWith("GIF8") && b.size() >= 10) return QSize(int(u16(b, 6)), int(u16(b, 8)));
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return {};
    if (u32(b, 14) == 12) return QSize(int(u16(b, 18)), int(u16(b, 20)));
    constexpr qint64 kLargest = 0x7FFFFFFF;
    const qint64 width = std::abs(qint64(std::int32_t(u32(b, 18))));
    const qint64 height = std::abs(qint64(std::int32_t(u32(b, 22))));
    return QSize(int(std::min(width, kLargest)), int(std::min(height, kLargest)));
}

}  // namespace velmoran
