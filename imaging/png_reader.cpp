#include "imaging/png_reader.h"

#include <QLoggingCategory>

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "imaging/exif_orientation.h"
#include "imaging/picture_memory.h"

namespace velmoran {
namespace {

Q_LOGGING_CATEGORY(lcPng, "velmoran.png")

std::uint32_t be32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(uchar(b[at])) << 24 | uchar(b[at + 1]) << 16 | uchar(b[at + 2]) << 8 | uchar(b[at + 3]);
}

// Hands libpng's last message on, then lets go of what it holds.
PngPicture failed(png_image& png, PngStatus status) {
    if (png.message[0] != '\0') qCWarning(lcPng, "libpng error: %s", png.message);
    png_image_free(&png);
    return PngPicture{QImage(), QByteArray(), 1, status};
}

bool outOfMemory(const png_image& png) { return std::strstr(png.message, "memory") != nullptr; }

// The body of the first chunk of `wanted` type; nothing when there is none
// before the image data (or, with `afterData`, before the end).
QByteArray chunkBody(const QByteArray& b, const char* wanted, bool afterData) {
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = be32(b, at);
        if (length > std::uint32_t(b.size() - at - 12)) return {};
        const QByteArray type = b.mid(at + 4, 4);
        if (type == wanted) return b.mid(at + 8, length);
        if (type == "IEND" || (type == "IDAT" && !afterData)) return {};
        at += 12 + qsizetype(length);
    }
    return {};
}

// The profile of the iCCP chunk (a name, a compression byte, then a zlib
// stream), or nothing when the file has none or it does not inflate.
QByteArray iccProfileOf(const QByteArray& b) {
    constexpr qsizetype kLargestProfile = 16 << 20;
    const QByteArray body = chunkBody(b, "iCCP", false);
    const qsizetype nameEnd = body.indexOf('\0');
    if (nameEnd < 0 || nameEnd + 2 > body.size()) return {};
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData() + nameEnd + 2));
    z.avail_in = uInt(body.size() - nameEnd - 2);
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK && out.size() < kLargestProfile) {
        const qsizetype had = out.size();
        out.resize(had + 65536);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        z.avail_out = 65536;
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - qsizetype(z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

bool isPng(const QByteArray& bytes) { return bytes.startsWith("\x89PNG\r\n\x1A\n"); }

QSize pngHeaderSize(const QByteArray& b) {
    if (!isPng(b) || b.size() < 24 || b.mid(12, 4) != "IHDR") return {};
    const std::uint32_t width = be32(b, 16), height = be32(b, 20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return {};
    return QSize(int(width), int(height));
}

int pngOrientation(const QByteArray& bytes) {
    // Writers put eXIf before the image data or, as some older ones did, after it.
    const QByteArray exif = chunkBody(bytes, "eXIf", true);
    if (exif.isEmpty()) return 1;
    return exifBlockOrientation(reinterpret_cast<const std::uint8_t*>(exif.constData()), std::size_t(exif.size()));
}

PngPicture readPng(const QByteArray& bytes) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), std::size_t(bytes.size())))
        return failed(png, outOfMemory(png) ? PngStatus::OutOfMemory : PngStatus::Damaged);
    const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    const QSize size(int(png.width), int(png.height));
    // Little-endian B, G, R, A bytes are Qt's 32-bit pixels; an opaque
    // picture's alpha bytes come out 255, as RGB32 wants them.
    png.format = PNG_FORMAT_BGRA;
    // Without this libpng takes 16-bit samples as linear light.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    QImage image = alpha ? QImage(size, QImage::Format_ARGB32) : newRgb32Picture(size);
    if (image.isNull()) return failed(png, PngStatus::OutOfMemory);
    if (!png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr))
        return failed(png, outOfMemory(png) ? PngStatus::OutOfMemory : PngStatus::Damaged);
    if (png.warning_or_error & PNG_IMAGE_WARNING) qCInfo(lcPng, "libpng warning: %s", png.message);
    return PngPicture{std::move(image), iccProfileOf(bytes), pngOrientation(bytes), PngStatus::Ok};
}

}  // namespace velmoran
